// Browser tests of live play: starting, keeping and ending a timed session,
// tournaments during it, retries and offline ends, late-registration alarms,
// and a second user on the same browser.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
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
const email = uniqueEmail('live');
const password = newPassword();
const site = { alpha: randomUUID(), beta: randomUUID(), study: randomUUID() };

async function rest(table: string, rows: unknown[], auth = token): Promise<void> {
  const { url, publishableKey } = backend();
  const res = await fetch(`${url}/rest/v1/${table}`, {
    method: 'POST',
    headers: { apikey: publishableKey, authorization: `Bearer ${auth}`, 'content-type': 'application/json' },
    body: JSON.stringify(rows),
  });
  if (!res.ok) throw new Error(`POST ${table}: ${res.status} ${await res.text()}`);
}

const select = (table: string, query: string) => apiSelect(token, table, query);
const card = () => page.locator('[data-testid="live-session-card"]');
const endForm = () => page.locator('[data-testid="end-session-form"]');
const endSave = () => endForm().locator('button[type="submit"]');

async function goto(path: string) {
  await page.goto(`${server.url}${path}`);
  await page.locator('[data-testid="page-header"] h1').waitFor();
}

async function signIn(p: Page, mail: string, pass: string) {
  await signInToLayout(p, mail, pass);
}

/** Starts a live session from the Sessions page. */
async function start(siteId: string, game: 'Cash Game' | 'Tournament', fill?: () => Promise<void>) {
  await goto('/sessions');
  await page.getByRole('button', { name: 'Start Timed Session' }).click();
  const form = page.locator('[data-testid="start-session-form"]');
  await form.locator('#start-site').selectOption(siteId);
  const toggle = form.getByRole('button', { name: game, exact: true });
  if (await toggle.count()) await toggle.click();
  await fill?.();
  await form.getByRole('button', { name: 'Start Session' }).click();
  await card().waitFor();
}

async function openEnd() {
  await card().getByRole('button', { name: 'End Session' }).click();
  await endForm().waitFor();
}

/** The session rows and time entries linked to the newest end, by the end's primary id. */
async function endedRows(since: string) {
  const rows = await select('sessions', `select=*&created_at=gt.${encodeURIComponent(since)}&order=created_at`);
  const entries = await select('time_entries', `select=*&created_at=gt.${encodeURIComponent(since)}`);
  return { rows, entries };
}

beforeAll(async () => {
  server = await startStaticServer();
  browser = await launchBrowser();
  userId = await createConfirmedUser(email, password);
  token = (await apiSignIn(email, password))!.accessToken;
  await rest(
    'poker_sites',
    [
      { id: site.alpha, name: 'Alpha', slug: 'alpha', color: '#dc2626', is_non_play: false },
      { id: site.beta, name: 'Beta', slug: 'beta', color: '#16a34a', is_non_play: false },
      { id: site.study, name: 'Study', slug: 'study', color: '#9333ea', is_non_play: true },
    ].map((s, i) => ({ ...s, user_id: userId, sort_order: i, is_active: true, starting_balance: 0 })),
  );
  await rest('sessions', [
    {
      id: randomUUID(),
      user_id: userId,
      site_id: site.alpha,
      session_date: '2025-12-01',
      starting_balance: 0,
      ending_balance: 1000,
      game_type: 'cash',
      custom_fields: {},
    },
  ]);
  app = await newApp(browser, server.url);
  page = await app.open('/');
  await signIn(page, email, password);
});

afterAll(async () => {
  await app?.context.close();
  await browser?.close();
  await server?.close();
});

describe('a live cash session', () => {
  it('starts with the auto-filled balance, survives a reload, and ends with one row and one entry', async () => {
    const since = new Date().toISOString();
    await start(site.alpha, 'Cash Game', async () => {
      await expect.poll(() => page.locator('#start-amount').inputValue()).toBe('1000');
    });
    expect(await card().textContent()).toContain('$1,000.00');
    await screenshot(page, 'live-card-1280');
    await page.reload();
    await card().waitFor();
    await expect.poll(() => card().locator('[data-testid="live-clock"]').textContent()).not.toBe('00:00:00');
    expect(await page.getByRole('button', { name: 'Start Timed Session' }).isDisabled()).toBe(true);
    await openEnd();
    await endSave().click({ force: true });
    expect(await endForm().getByText("Required — the site's balance now").count()).toBe(1);
    await endForm().locator('#ending_balance').fill('1060');
    await expect.poll(() => endSave().textContent()).toBe('Save Session');
    await screenshot(page, 'live-end-1280');
    await endSave().click();
    await expect.poll(() => card().count()).toBe(0);
    const { rows, entries } = await endedRows(since);
    expect(rows).toEqual([
      expect.objectContaining({
        site_id: site.alpha,
        starting_balance: 1000,
        ending_balance: 1060,
        game_type: 'cash',
        duration_minutes: 1,
      }),
    ]);
    expect(entries).toEqual([expect.objectContaining({ session_id: rows[0].id, duration_minutes: 1 })]);
    expect(entries[0].start_time).toBeTruthy();
  });

  it('a non-play session has no amounts and ends as one row of zeros', async () => {
    const since = new Date().toISOString();
    await start(site.study, 'Cash Game');
    expect(await card().getByRole('button', { name: 'Add/Report Tournament' }).count()).toBe(0);
    await openEnd();
    expect(await endForm().locator('#ending_balance').count()).toBe(0);
    await endSave().click();
    await expect.poll(() => card().count()).toBe(0);
    const { rows, entries } = await endedRows(since);
    expect(rows).toEqual([
      expect.objectContaining({ site_id: site.study, starting_balance: 0, ending_balance: 0, game_type: null }),
    ]);
    expect(entries).toHaveLength(1);
  });
});

describe('a live tournament session', () => {
  it('three entries, one unreported: "Save 3 Tournaments", one group under the primary id', async () => {
    const since = new Date().toISOString();
    await start(site.beta, 'Tournament', async () => {
      await page.locator('#start-buyin').fill('10');
      for (let i = 0; i < 2; i++) await page.getByRole('button', { name: 'Add another tournament' }).click();
      const rows = page.locator('[data-testid="start-session-form"] [data-testid="tournament-row"]');
      await rows.nth(0).locator('input[id$="-buyin"]').fill('20');
      await rows.nth(1).locator('input[id$="-buyin"]').fill('5');
    });
    expect(await card().locator('text=$20.00').count()).toBe(1);
    await openEnd();
    const rows = endForm().locator('[data-testid="tournament-row"]');
    await rows.nth(0).locator('input[id$="-cashout"]').fill('30');
    await rows.nth(1).locator('input[id$="-cashout"]').fill('0');
    await expect.poll(() => endSave().textContent()).toBe('Save 3 Tournaments');
    expect(await endForm().getByText('1 tournament has no cash-out').count()).toBe(1);
    await endSave().click();
    await expect.poll(() => card().count()).toBe(0);
    const saved = (await endedRows(since)).rows;
    expect(saved.map((r) => [Number(r.starting_balance), Number(r.ending_balance)])).toEqual([
      [10, 30],
      [20, 0],
      [5, 0],
    ]);
    expect(new Set(saved.map((r) => r.session_group_id))).toEqual(new Set([saved[0].id]));
    expect(saved[0].duration_minutes).toBe(1);
  });
});

describe('ending that fails or runs offline', () => {
  it('an entry insert that fails once, then a retry: one entry and no duplicate rows', async () => {
    const since = new Date().toISOString();
    await start(site.beta, 'Cash Game');
    let failed = false;
    await page.route('**/rest/v1/time_entries*', async (route) => {
      if (route.request().method() === 'POST' && !failed) {
        failed = true;
        await route.fulfill({
          status: 500,
          contentType: 'application/json',
          body: JSON.stringify({ message: 'entry refused', code: 'XX000' }),
        });
        return;
      }
      await route.fallback();
    });
    try {
      await openEnd();
      await endForm().locator('#ending_balance').fill('5');
      await endSave().click();
      await expect.poll(() => endForm().getByText('Error: entry refused').count()).toBe(1);
      await endSave().click();
      await expect.poll(() => card().count()).toBe(0);
    } finally {
      await page.unroute('**/rest/v1/time_entries*');
    }
    const { rows, entries } = await endedRows(since);
    expect(rows).toHaveLength(1);
    expect(entries).toEqual([expect.objectContaining({ session_id: rows[0].id })]);
  });

  it('offline: the rows and then the entry are queued and reach the backend', async () => {
    const since = new Date().toISOString();
    await start(site.beta, 'Cash Game');
    await appHandle(page).syncStarted();
    await app.context.setOffline(true);
    try {
      await openEnd();
      await endForm().locator('#ending_balance').fill('7');
      await endSave().click();
      await expect.poll(() => card().count()).toBe(0);
    } finally {
      await app.context.setOffline(false);
    }
    await expect.poll(async () => (await endedRows(since)).entries.length, { timeout: 45000 }).toBe(1);
    const { rows, entries } = await endedRows(since);
    expect(rows).toHaveLength(1);
    expect(entries[0].session_id).toBe(rows[0].id);
  });
});

describe('alarms', () => {
  it('a set alarm rings, snoozes from the click time, and is dismissed', async () => {
    await page.clock.install();
    await goto('/sessions');
    await page.getByRole('button', { name: 'Set Alarm' }).click();
    const form = page.locator('[data-testid="set-alarm-form"]');
    await form.locator('#alarm-minutes').fill('0');
    expect(await form.getByRole('button', { name: 'Set Alarm' }).isDisabled()).toBe(true);
    await form.getByRole('button', { name: 'Ring at…' }).click();
    await form.locator('#alarm-clock').fill('24:00');
    expect(await form.getByRole('button', { name: 'Set Alarm' }).isDisabled()).toBe(true);
    await form.getByRole('button', { name: 'Ring in…' }).click();
    await form.locator('#alarm-minutes').fill('1');
    await form.locator('#alarm-label').fill('Main event');
    await form.getByRole('button', { name: 'Set Alarm' }).click();
    await page.locator('[data-testid="alarm-item"]').waitFor();
    await page.clock.fastForward(61_000);
    const dialog = page.locator('[data-testid="alarm-dialog"]');
    await dialog.waitFor();
    expect(await dialog.textContent()).toContain('Main event');
    await screenshot(page, 'live-alarm-1280');
    const clicked = await page.evaluate(() => Date.now());
    await dialog.getByRole('button', { name: 'Snooze 5 min' }).click();
    await expect.poll(() => dialog.count()).toBe(0);
    const fireAt = await page.evaluate(() => window.__qbApp!.useUiStore.getState().alarms[0]?.fireAt);
    expect(Date.parse(fireAt!) - clicked).toBeGreaterThanOrEqual(300_000);
    expect(Date.parse(fireAt!) - clicked).toBeLessThan(310_000);
    await page.clock.fastForward(301_000);
    await dialog.waitFor();
    await dialog.getByRole('button', { name: 'Dismiss' }).click();
    await expect.poll(() => dialog.count()).toBe(0);
    expect(await page.evaluate(() => window.__qbApp!.useUiStore.getState().alarms.length)).toBe(0);
  });
});

describe('another user on the same browser', () => {
  it('signing out while live leaves the next user with no live session or alarms', async () => {
    await page.goto(`${server.url}/sessions`);
    await start(site.alpha, 'Cash Game');
    await page.evaluate(() =>
      window.__qbApp!.useUiStore.getState().addAlarm({
        id: 'a1',
        label: 'x',
        fireAt: new Date(Date.now() + 3_600_000).toISOString(),
        createdAt: new Date().toISOString(),
      }),
    );
    await page.evaluate(() => window.__qbApp!.useAuthStore.getState().logout({ confirmDiscard: () => true }));
    await page.locator('#signin-email').waitFor();
    const other = uniqueEmail('live-other');
    const otherPassword = newPassword();
    await createConfirmedUser(other, otherPassword);
    await signIn(page, other, otherPassword);
    await goto('/sessions');
    expect(await card().count()).toBe(0);
    const state = await page.evaluate(() => {
      const s = window.__qbApp!.useUiStore.getState();
      return { live: s.liveSession, alarms: s.alarms.length };
    });
    expect(state).toEqual({ live: null, alarms: 0 });
  });
});

describe('the timer window', () => {
  it('closes itself in the host when nothing is live', async () => {
    const hosted = await newApp(browser, server.url, { hosted: true });
    try {
      const main = await hosted.open('/', 'main');
      await signIn(main, email, password);
      const timer = await hosted.open('/timer', 'timer');
      await expect.poll(() => timer.isClosed()).toBe(true);
    } finally {
      await hosted.context.close();
    }
  });
});

describe('the timer window with a live session', () => {
  it('Pop-out opens it once, its End Session raises the main window with the End dialog, and ending closes it', async () => {
    const hosted = await newApp(browser, server.url, { hosted: true });
    const host = hosted.host!;
    try {
      const main = await hosted.open('/sessions', 'main');
      await signIn(main, email, password);
      await main.goto(`${server.url}/sessions`);
      await main.getByRole('button', { name: 'Start Timed Session' }).click();
      await main.locator('#start-site').selectOption(site.alpha);
      await main.getByRole('button', { name: 'Start Session' }).click();
      const liveCard = main.locator('[data-testid="live-session-card"]');
      await liveCard.waitFor();
      await liveCard.getByRole('button', { name: 'Pop-out' }).click();
      const created = () => host.calls.filter((c) => c.cmd === 'plugin:webview|create_webview_window').length;
      await expect.poll(created).toBe(1);
      await expect.poll(() => hosted.context.pages().some((p) => p.url().endsWith('/timer'))).toBe(true);
      const timer = hosted.context.pages().find((p) => p.url().endsWith('/timer'))!;
      await timer.locator('[data-testid="timer-clock"]').waitFor();
      expect(await timer.locator('[data-testid="timer-window"]').textContent()).toContain('Alpha');
      await timer.setViewportSize({ width: 320, height: 250 });
      await screenshot(timer, 'live-timer-window');
      const focusBefore = host.calls.filter((c) => c.cmd === 'plugin:window|set_focus').length;
      await liveCard.getByRole('button', { name: 'Pop-out' }).click();
      await expect
        .poll(() => host.calls.filter((c) => c.cmd === 'plugin:window|set_focus').length)
        .toBeGreaterThan(focusBefore);
      expect(created()).toBe(1);

      await timer.getByRole('button', { name: 'End Session' }).click();
      const end = main.locator('[data-testid="end-session-form"]');
      await end.waitFor();
      expect(await main.evaluate(() => (history.state as { usr?: unknown } | null)?.usr)).toEqual({});
      await end.locator('#ending_balance').fill('1070');
      await end.locator('button[type="submit"]').click();
      await expect.poll(() => timer.isClosed()).toBe(true);
      await expect.poll(() => liveCard.count()).toBe(0);
    } finally {
      await hosted.context.close();
    }
  });
});
