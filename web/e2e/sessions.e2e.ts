// Browser tests of the session records: the Log/Edit Session form, tournament
// groups, the Sessions page and Time Tracking, against the local backend.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { mkdtemp, readFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { randomUUID } from 'node:crypto';
import type { Browser, Page } from 'playwright-core';
import { appHandle, signInToLayout } from './appDriver';
import {
  apiSelect,
  apiSignIn,
  backend,
  createConfirmedUser,
  launchBrowser,
  newApp,
  newPassword,
  screenshot,
  startStaticServer,
  uniqueEmail,
  type AppContext,
  type StaticServer,
} from './harness';

let server: StaticServer;
let browser: Browser;
let app: AppContext;
let page: Page;
let token: string;
let userId: string;
let downloads: string;
const email = uniqueEmail('sessions');
const password = newPassword();

const site = {
  alpha: randomUUID(),
  beta: randomUUID(),
  gamma: randomUUID(),
  study: randomUUID(),
  closed: randomUUID(),
};

async function rest(method: 'POST' | 'PATCH' | 'DELETE', table: string, body?: unknown, query = ''): Promise<void> {
  const { url, publishableKey } = backend();
  const res = await fetch(`${url}/rest/v1/${table}${query}`, {
    method,
    headers: { apikey: publishableKey, authorization: `Bearer ${token}`, 'content-type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  if (!res.ok) throw new Error(`${method} ${table}: ${res.status} ${await res.text()}`);
}

const sessionRow = (over: Record<string, unknown>) => ({
  id: randomUUID(),
  user_id: userId,
  site_id: site.beta,
  session_date: '2026-01-10',
  starting_balance: 0,
  ending_balance: 0,
  game_type: 'cash',
  custom_fields: {},
  ...over,
});

const select = (table: string, query: string) => apiSelect(token, table, query);
const sessionsOn = (date: string) => select('sessions', `select=*&session_date=eq.${date}&order=created_at`);
const entriesOn = (date: string) => select('time_entries', `select=*&entry_date=eq.${date}&order=session_number`);

async function goto(path: string) {
  await page.goto(`${server.url}${path}`);
  await page.locator('[data-testid="page-header"] h1').waitFor();
}

async function openLogForm() {
  await goto('/sessions');
  await page.getByRole('button', { name: 'Log Session', exact: true }).click();
  await page.locator('[data-testid="session-form"]').waitFor();
}

const form = () => page.locator('[data-testid="session-form"]');
const saveButton = () => form().locator('button[type="submit"]');

async function fill(selector: string, value: string) {
  await form().locator(selector).fill(value);
}

async function formClosed() {
  await expect.poll(() => form().count()).toBe(0);
}

beforeAll(async () => {
  server = await startStaticServer();
  browser = await launchBrowser();
  downloads = await mkdtemp(join(tmpdir(), 'qb-sessions-e2e-'));
  userId = await createConfirmedUser(email, password);
  const session = await apiSignIn(email, password);
  if (!session) throw new Error('API sign-in failed');
  token = session.accessToken;
  const sites = [
    {
      id: site.alpha,
      name: 'Alpha',
      slug: 'alpha',
      color: '#dc2626',
      bankroll_allocation_pct: 50,
      custom_fields_schema: [{ key: 'rb', label: 'Rakeback', type: 'number' }],
    },
    { id: site.beta, name: 'Beta', slug: 'beta', color: '#16a34a' },
    { id: site.gamma, name: 'Gamma', slug: 'gamma', color: '#2563eb' },
    { id: site.study, name: 'Study', slug: 'study', color: '#9333ea', is_non_play: true },
    { id: site.closed, name: 'Closed Room', slug: 'closed-room', color: '#737373', is_active: false },
  ].map((s, i) => ({
    is_active: true,
    is_non_play: false,
    starting_balance: 0,
    parent_site_id: null,
    bankroll_allocation_pct: 100,
    custom_fields_schema: [],
    ...s,
    user_id: userId,
    sort_order: i,
  }));
  await rest('POST', 'poker_sites', sites);
  // Alpha's balance comes from its last cash session.
  await rest('POST', 'sessions', [
    sessionRow({
      site_id: site.alpha,
      session_date: '2025-12-01',
      starting_balance: 0,
      ending_balance: 1000,
      ending_hand_count: 5000,
    }),
  ]);

  app = await newApp(browser, server.url);
  page = await app.open('/');
  await signInToLayout(page, email, password);
});

afterAll(async () => {
  await app?.context.close();
  await browser?.close();
  await server?.close();
});

describe('Log Session', () => {
  it('logs a cash session on three sites at once: three rows, one time entry', async () => {
    await openLogForm();
    await form().locator('#session-site').selectOption(site.alpha);
    await fill('#session-date', '2026-02-01');
    // the balance rule fills the start and the hand count
    await expect.poll(() => form().locator('#starting_balance').inputValue()).toBe('1000');
    await expect.poll(() => form().locator('#starting_hand_count').inputValue()).toBe('5000');
    await fill('#ending_balance', '1100');
    await fill('#ending_hand_count', '5300');
    await fill('#duration_minutes', '90');
    for (const s of [site.beta, site.gamma]) {
      await form().getByRole('button', { name: 'Add another site balance' }).click();
      await form().getByLabel('Additional site').last().selectOption(s);
    }
    const rows = form().locator('[data-testid="extra-site-row"]');
    await rows.nth(0).locator('input[id$="-end"]').fill('40');
    await rows.nth(1).locator('input[id$="-end"]').fill('25');
    await form().locator('#custom-rb').fill('3.5');
    await expect.poll(() => saveButton().textContent()).toBe('Log 3 Sessions');
    await screenshot(page, 'sessions-form-1280');
    await saveButton().click();
    await formClosed();

    const saved = await sessionsOn('2026-02-01');
    expect(saved).toHaveLength(3);
    const primary = saved.find((r) => r.site_id === site.alpha)!;
    expect(primary).toMatchObject({
      starting_balance: 1000,
      ending_balance: 1100,
      hands_played: 300,
      duration_minutes: 90,
      session_group_id: null,
      custom_fields: { rb: 3.5 },
    });
    expect(
      saved
        .filter((r) => r.site_id !== site.alpha)
        .map((r) => [r.duration_minutes, r.session_group_id, r.ending_balance])
        .sort(),
    ).toEqual([
      [null, null, 25],
      [null, null, 40],
    ]);
    const entries = await entriesOn('2026-02-01');
    expect(entries).toEqual([
      expect.objectContaining({ session_id: primary.id, duration_minutes: 90, site_id: site.alpha, session_number: 1 }),
    ]);
  });

  it('logs a tournament with two more in one group, shown as one row with sums', async () => {
    await openLogForm();
    await form().getByRole('button', { name: 'Tournament', exact: true }).click();
    await form().locator('#session-site').selectOption(site.beta);
    await fill('#session-date', '2026-02-02');
    await fill('#starting_balance', '10');
    await fill('#ending_balance', '0');
    await fill('#duration_minutes', '120');
    for (const [buyIn, cashOut] of [
      ['20', '70'],
      ['5', '0'],
    ]) {
      await form().getByRole('button', { name: 'Add another tournament' }).click();
      const row = form().locator('[data-testid="extra-tournament-row"]').last();
      await row.locator('input[id$="-buyin"]').fill(buyIn);
      await row.locator('input[id$="-cashout"]').fill(cashOut);
    }
    await expect.poll(() => saveButton().textContent()).toBe('Log 3 Tournaments');
    await saveButton().click();
    await formClosed();

    const saved = await sessionsOn('2026-02-02');
    expect(saved).toHaveLength(3);
    const groups = new Set(saved.map((r) => r.session_group_id));
    expect(groups.size).toBe(1);
    expect(saved.map((r) => r.id)).not.toContain([...groups][0]);
    expect(saved.every((r) => r.game_type === 'tournament' && r.stake_id === null && r.hands_played === null)).toBe(
      true,
    );
    expect((await entriesOn('2026-02-02')).length).toBe(1);

    const merged = page.locator('tr', { has: page.getByRole('button', { name: '3 tourneys' }) });
    await merged.waitFor();
    expect(await merged.textContent()).toContain('$35.00');
    expect(await merged.textContent()).toContain('+$35.00');
    expect(await merged.textContent()).toContain('2h 0m');
  });

  it('logs time on a non-play site: zero balances, no game, and its time entry', async () => {
    await openLogForm();
    await form().locator('#session-site').selectOption(site.study);
    await fill('#session-date', '2026-02-03');
    expect(await form().locator('#starting_balance').count()).toBe(0);
    expect(await form().getByText('Non-play activity').count()).toBe(1);
    await fill('#duration_minutes', '45');
    await saveButton().click();
    await formClosed();
    const [row] = await sessionsOn('2026-02-03');
    expect(row).toMatchObject({
      starting_balance: 0,
      ending_balance: 0,
      game_type: null,
      stake_id: null,
      hands_played: null,
      duration_minutes: 45,
    });
    expect(await entriesOn('2026-02-03')).toEqual([
      expect.objectContaining({ session_id: row.id, duration_minutes: 45 }),
    ]);
  });

  it('blocks a save with a cleared date or an empty amount and says why', async () => {
    await openLogForm();
    await form().locator('#session-site').selectOption(site.gamma);
    await fill('#session-date', '');
    await fill('#ending_balance', '');
    await saveButton().click();
    await expect.poll(() => form().getByText('Date is required').count()).toBe(1);
    expect(await form().getByText('Enter an amount').count()).toBe(1);
    await page.getByRole('button', { name: 'Close' }).click();
  });
});

/** Opens the edit action of the table row that contains the text. */
async function editRowWith(text: string) {
  const row = page.locator('tbody tr', { hasText: text });
  await row.first().waitFor();
  await row.first().getByRole('button', { name: 'Edit' }).click();
}

describe('Edit Session', () => {
  it.each([
    [
      'a sit-n-go row opens as cash and saves cash',
      { game_type: 'sit_n_go', notes: 'edit-sng' },
      async () => {},
      { game_type: 'cash' },
      null,
    ],
    [
      'clearing the duration deletes its time entry',
      { notes: 'edit-clear', duration_minutes: 60 },
      async () => fill('#duration_minutes', ''),
      { duration_minutes: null },
      [],
    ],
    [
      'adding a duration makes a time entry',
      { notes: 'edit-add' },
      async () => fill('#duration_minutes', '30'),
      { duration_minutes: 30 },
      [{ duration_minutes: 30, entry_date: '2026-01-10', session_number: 1 }],
    ],
    [
      'changing only the date moves the entry and keeps its number',
      { notes: 'edit-date', duration_minutes: 60, session_date: '2026-01-11' },
      async () => fill('#session-date', '2026-01-12'),
      { session_date: '2026-01-12' },
      [{ duration_minutes: 60, entry_date: '2026-01-12', session_number: 7 }],
    ],
  ] as const)('%s', async (_, seedRow, act, rowAfter, entriesAfter) => {
    const seed = seedRow as { notes: string; duration_minutes?: number };
    const row = sessionRow(seed);
    await rest('POST', 'sessions', [row]);
    if (seed.duration_minutes) {
      await rest('POST', 'time_entries', [
        {
          id: randomUUID(),
          user_id: userId,
          entry_date: row.session_date,
          session_number: 7,
          duration_minutes: seed.duration_minutes,
          site_id: row.site_id,
          session_id: row.id,
        },
      ]);
    }
    await goto('/sessions');
    await editRowWith(seed.notes);
    await expect.poll(() => saveButton().textContent()).toBe('Update Session');
    expect(await form().getByRole('button', { name: 'Cash Game' }).getAttribute('aria-pressed')).toBe('true');
    await act();
    await saveButton().click();
    await formClosed();
    const [saved] = await select('sessions', `select=*&id=eq.${row.id}`);
    expect(saved).toMatchObject(rowAfter);
    if (entriesAfter) {
      const entries = await select('time_entries', `select=*&session_id=eq.${row.id}`);
      expect(entries).toEqual(entriesAfter.map((e) => expect.objectContaining(e)));
    }
  });

  it('keeps and shows a site made inactive since the row was logged', async () => {
    const row = sessionRow({ site_id: site.closed, notes: 'edit-inactive', ending_balance: 10 });
    await rest('POST', 'sessions', [row]);
    await goto('/sessions');
    await editRowWith('edit-inactive');
    const chosen = form().locator('#session-site option:checked');
    await expect.poll(() => chosen.textContent()).toBe('Closed Room');
    await fill('#session-notes', 'edit-inactive kept');
    await saveButton().click();
    await formClosed();
    const [saved] = await select('sessions', `select=site_id,notes&id=eq.${row.id}`);
    expect(saved).toEqual({ site_id: site.closed, notes: 'edit-inactive kept' });
  });
});

describe('failures and offline', () => {
  it('a time entry that fails once, then Log again: exactly one row and one entry', async () => {
    let failures = 0;
    await page.route('**/rest/v1/time_entries*', async (route) => {
      if (route.request().method() === 'POST' && failures === 0) {
        failures += 1;
        await route.fulfill({
          status: 500,
          contentType: 'application/json',
          body: JSON.stringify({ message: 'entry write refused', code: 'XX000' }),
        });
        return;
      }
      await route.fallback();
    });
    try {
      await openLogForm();
      await form().locator('#session-site').selectOption(site.gamma);
      await fill('#session-date', '2026-02-05');
      await fill('#ending_balance', '15');
      await fill('#duration_minutes', '50');
      await saveButton().click();
      await expect.poll(() => form().getByText('Error: entry write refused').count()).toBe(1);
      await saveButton().click();
      await formClosed();
    } finally {
      await page.unroute('**/rest/v1/time_entries*');
    }
    const rows = await sessionsOn('2026-02-05');
    expect(rows).toHaveLength(1);
    expect(await entriesOn('2026-02-05')).toEqual([
      expect.objectContaining({ session_id: rows[0].id, session_number: 1 }),
    ]);
  });

  it('offline: two logs on one date are numbered 1 and 2, queued, then synced', async () => {
    // a date of its own, so that a second try does not count the first one's rows
    const date = `2027-03-${String(10 + Math.floor(Math.random() * 18)).padStart(2, '0')}`;
    await goto('/sessions');
    await appHandle(page).syncStarted();
    await app.context.setOffline(true);
    try {
      for (const end of ['11', '12']) {
        await page.getByRole('button', { name: 'Log Session', exact: true }).click();
        await form().locator('#session-site').selectOption(site.gamma);
        await fill('#session-date', date);
        await fill('#ending_balance', end);
        await fill('#duration_minutes', '20');
        await saveButton().click();
        await formClosed();
      }
      await expect
        .poll(() => page.locator('[data-testid="sync-badge"]').getAttribute('aria-label'))
        .toMatch(/^Offline \(\d+ pending\)$/);
      expect(await sessionsOn(date)).toHaveLength(0);
    } finally {
      await app.context.setOffline(false);
    }
    await expect
      .poll(async () => (await entriesOn(date)).map((e) => e.session_number), { timeout: 45000 })
      .toEqual([1, 2]);
    const rows = await sessionsOn(date);
    expect(rows.map((r) => r.ending_balance)).toEqual([11, 12]);
  });
});

describe('Edit Tournaments', () => {
  it('adds two entries 1 and 2 ms after the newest member and removes one', async () => {
    const group = randomUUID();
    const members = [0, 1, 2].map((i) =>
      sessionRow({
        site_id: site.beta,
        session_date: '2026-01-20',
        game_type: 'tournament',
        session_group_id: group,
        starting_balance: 10 + i,
        ending_balance: 0,
        created_at: `2026-01-20T10:00:00.00${i}Z`,
        duration_minutes: i === 0 ? 60 : null,
        notes: 'group-edit',
      }),
    );
    await rest('POST', 'sessions', members);
    await goto('/sessions');
    const row = page.locator('tbody tr', { hasText: 'group-edit' });
    await row.getByRole('button', { name: '3 tourneys' }).click();
    const dialog = page.locator('[data-testid="edit-tournaments-form"]');
    await dialog.waitFor();
    await dialog.getByRole('button', { name: 'Remove tournament 2' }).click();
    for (const buyIn of ['30', '40']) {
      await dialog.getByRole('button', { name: 'Add another tournament' }).click();
      await dialog.locator('[data-testid="tournament-row"]').last().locator('input[id$="-buyin"]').fill(buyIn);
    }
    await expect.poll(() => dialog.locator('h3').first().textContent()).toBe('4 Tournaments');
    await screenshot(page, 'sessions-edit-tournaments');
    await dialog.getByRole('button', { name: 'Save Changes' }).click();
    await expect.poll(() => dialog.count()).toBe(0);

    const saved = await select(
      'sessions',
      `select=id,created_at,starting_balance,session_group_id&session_group_id=eq.${group}&order=created_at`,
    );
    expect(saved.map((r) => [r.created_at, Number(r.starting_balance)])).toEqual([
      ['2026-01-20T10:00:00+00:00', 10],
      ['2026-01-20T10:00:00.002+00:00', 12],
      ['2026-01-20T10:00:00.003+00:00', 30],
      ['2026-01-20T10:00:00.004+00:00', 40],
    ]);
    expect(saved.map((r) => r.id)).not.toContain(members[1].id);
  });
});

describe('Sessions page', () => {
  const group = randomUUID();
  beforeAll(async () => {
    // A page of its own data: one day in 2028, where nothing else is logged.
    const rows = [
      sessionRow({
        site_id: site.alpha,
        session_date: '2028-05-01',
        game_type: 'cash',
        starting_balance: 100,
        ending_balance: 300,
        notes: 'page-cash',
      }),
      sessionRow({
        site_id: site.beta,
        session_date: '2028-05-01',
        game_type: 'sit_n_go',
        starting_balance: 10,
        ending_balance: 30,
        notes: 'page-sng',
      }),
      sessionRow({
        site_id: site.study,
        session_date: '2028-05-01',
        game_type: null,
        notes: 'page-study',
        duration_minutes: 30,
      }),
      ...[0, 1, 2].map((i) =>
        sessionRow({
          site_id: site.gamma,
          session_date: '2028-05-02',
          game_type: 'tournament',
          session_group_id: group,
          starting_balance: 10,
          ending_balance: i === 0 ? 50 : 0,
          created_at: `2028-05-02T10:00:00.00${i}Z`,
          notes: 'page-mtt',
          duration_minutes: i === 0 ? 90 : null,
        }),
      ),
    ];
    for (const row of rows) await rest('POST', 'sessions', [row]);
  });

  async function setRange(from: string, to: string) {
    const button = page.locator('[data-testid="filter-bar"] button[aria-haspopup="dialog"]', { hasText: /^Date/ });
    await button.click();
    await page.getByLabel('From').fill(from);
    await page.getByLabel('To').fill(to);
    await button.click();
  }
  async function openRange() {
    await goto('/sessions');
    await setRange('2028-05-01', '2028-05-02');
    await expect.poll(() => page.locator('tbody tr').count()).toBe(4);
  }
  const rowTexts = () => page.locator('tbody tr').allTextContents();
  const figure = (id: string) => page.locator(`[data-testid="${id}"]`).textContent();

  it('shows a group as one row with sums, and the totals of the range', async () => {
    await openRange();
    const merged = page.locator('tbody tr', { hasText: '3 tourneys' });
    expect(await merged.textContent()).toContain('+$20.00');
    expect(await figure('total-pnl')).toContain('+$240.00');
    expect(await figure('session-count')).toBe('Sessions3+1 study');
    await screenshot(page, 'sessions-page-1280');
  });

  it('the Cash filter keeps cash, sit-n-go and non-play rows', async () => {
    await openRange();
    await page.locator('[data-testid="filter-bar"] button[aria-haspopup="dialog"]', { hasText: /^Game/ }).click();
    await page.getByRole('menuitemradio', { name: 'Cash' }).click();
    await expect
      .poll(async () => (await rowTexts()).map((t) => /page-\w+/.exec(t)?.[0]).sort())
      .toEqual(['page-cash', 'page-sng', 'page-study']);
  });

  it('Adjusted halves the profit of a site at 50 %', async () => {
    await openRange();
    await page.getByRole('switch', { name: 'Adjusted' }).click();
    await expect.poll(() => figure('total-pnl')).toContain('+$140.00');
    expect(await page.locator('tbody tr', { hasText: 'page-cash' }).textContent()).toContain('+$100.00');
    await page.getByRole('switch', { name: 'Adjusted' }).click();
  });

  it('exports the stored rows and a TOTAL line as CSV', async () => {
    await openRange();
    await page.locator('[data-testid="page-header"]').getByRole('button', { name: 'Export' }).click();
    const [download] = await Promise.all([
      page.waitForEvent('download'),
      page.getByRole('menuitem', { name: 'Export CSV' }).click(),
    ]);
    const path = join(downloads, download.suggestedFilename());
    await download.saveAs(path);
    const lines = (await readFile(path, 'utf8'))
      .replace(/^\uFEFF/, '')
      .replaceAll('"', '')
      .trim()
      .split(/\r?\n/);
    expect(lines).toHaveLength(1 + 6 + 1);
    expect(lines[0]).toContain('Date,Site,Category,Starting Balance,Ending Balance,Profit');
    expect(lines[7]).toMatch(/^TOTAL,4 sessions,,,,\$240\.00,120,/);
  });

  it('an unknown slug shows every session under "All Sessions"; a known one filters', async () => {
    await goto('/sessions/no-such-site');
    await expect.poll(() => page.locator('[data-testid="page-header"] h1').textContent()).toBe('All Sessions');
    await goto('/sessions/gamma');
    await expect.poll(() => page.locator('[data-testid="page-header"] h1').textContent()).toBe('Gamma Sessions');
  });

  it('bulk delete of a merged row cut by the date filter removes every member', async () => {
    await goto('/sessions');
    await setRange('2028-05-02', '2028-05-02');
    await expect.poll(() => page.locator('tbody tr').count()).toBe(1);
    await page.locator('tbody tr').first().getByLabel('Select row').check();
    await page.locator('[data-testid="selection-bar"]').getByRole('button', { name: 'Delete' }).click();
    await page.getByRole('button', { name: 'Delete', exact: true }).last().click();
    await expect.poll(async () => (await select('sessions', `select=id&session_group_id=eq.${group}`)).length).toBe(0);
  });

  it('lays out at phone width', async () => {
    await page.setViewportSize({ width: 375, height: 812 });
    try {
      await goto('/sessions');
      await page.locator('tbody tr').first().waitFor();
      await screenshot(page, 'sessions-page-375');
      await page.getByRole('button', { name: 'Log Session', exact: true }).click();
      await form().waitFor();
      await screenshot(page, 'sessions-form-375');
    } finally {
      await page.setViewportSize({ width: 1280, height: 800 });
    }
  });
});

describe('Time Tracking', () => {
  const entryRow = (over: Record<string, unknown>) => ({
    id: randomUUID(),
    user_id: userId,
    session_number: 1,
    duration_minutes: 60,
    site_id: null,
    session_id: null,
    session_type: null,
    notes: null,
    ...over,
  });

  it('the month total counts this calendar month only, per type in the order first met', async () => {
    const days = await page.evaluate(() => {
      const key = (d: Date) =>
        `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
      const now = new Date();
      return {
        prev: key(new Date(now.getFullYear(), now.getMonth(), 0)),
        first: key(new Date(now.getFullYear(), now.getMonth(), 1)),
        last: key(new Date(now.getFullYear(), now.getMonth() + 1, 0)),
        next: key(new Date(now.getFullYear(), now.getMonth() + 1, 1)),
      };
    });
    await rest('POST', 'time_entries', [
      entryRow({ entry_date: days.prev, duration_minutes: 600, session_type: 'night' }),
      entryRow({ entry_date: days.first, duration_minutes: 90, session_type: 'study' }),
      entryRow({ entry_date: days.last, duration_minutes: 30, session_type: 'night' }),
      entryRow({ entry_date: days.next, duration_minutes: 600, session_type: 'morning' }),
    ]);
    await goto('/time-tracking');
    const totals = page.locator('[data-testid="month-totals"]');
    await expect.poll(() => totals.textContent()).toBe('This month: 2.0hNight Session: 0.5hStudy Session: 1.5h');
    await screenshot(page, 'time-tracking-1280');
    await page.setViewportSize({ width: 375, height: 812 });
    try {
      await screenshot(page, 'time-tracking-375');
    } finally {
      await page.setViewportSize({ width: 1280, height: 800 });
    }
  });

  it.each([
    [20, 1],
    [89, 1],
    [90, 2],
  ])('a stopwatch stopped after %d s saves %d min', async (seconds, minutes) => {
    await page.clock.install();
    await goto('/time-tracking');
    await page.getByLabel('Stopwatch session type').selectOption('study');
    await page.getByRole('button', { name: 'Start', exact: true }).click();
    await page.clock.fastForward(seconds * 1000);
    await expect
      .poll(() => page.locator('[data-testid="stopwatch"]').textContent())
      .toBe(`00:${String(Math.floor(seconds / 60)).padStart(2, '0')}:${String(seconds % 60).padStart(2, '0')}`);
    await page.getByRole('button', { name: 'Stop & Save' }).click();
    await expect.poll(() => page.locator('[data-testid="stopwatch"]').textContent()).toBe('00:00:00');
    const [entry] = await select(
      'time_entries',
      `select=*&session_type=eq.study&start_time=gt.2000-01-01&order=created_at.desc&limit=1`,
    );
    expect(entry.duration_minutes).toBe(minutes);
    expect(Date.parse(entry.end_time as string) - Date.parse(entry.start_time as string)).toBeGreaterThanOrEqual(
      seconds * 1000,
    );
  });

  it('a stopwatch started at 23:50 and stopped after midnight keeps its start day', async () => {
    await page.clock.install();
    await goto('/time-tracking');
    const start = await page.evaluate(() => {
      const d = new Date();
      d.setDate(d.getDate() - 1);
      d.setHours(23, 50, 0, 0);
      return {
        ms: d.getTime(),
        key: `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`,
      };
    });
    await page.clock.setSystemTime(start.ms);
    await page.getByLabel('Stopwatch session type').selectOption('night');
    await page.getByRole('button', { name: 'Start', exact: true }).click();
    await page.clock.fastForward(20 * 60 * 1000);
    await page.getByRole('button', { name: 'Stop & Save' }).click();
    await expect.poll(() => page.locator('[data-testid="stopwatch"]').textContent()).toBe('00:00:00');
    const [entry] = await select(
      'time_entries',
      'select=*&session_type=eq.night&start_time=gt.2000-01-01&order=start_time&limit=1',
    );
    expect(entry).toMatchObject({ entry_date: start.key, duration_minutes: 20 });
  });
});
