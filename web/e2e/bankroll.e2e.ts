// Browser tests of the Sites and Categories pages against the local backend:
// sites and sub-sites through the form, balances on the cards in both
// modes, and the four vocabularies with their defaults.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { mkdtemp, readFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import {
  apiSelect,
  apiSignIn,
  createConfirmedUser,
  newApp,
  newPassword,
  screenshot,
  uniqueEmail,
  useServedBrowser,
  type AppContext,
} from './harness';
import { appHandle, signInWithForm } from './appDriver';

const served = useServedBrowser();
let app: AppContext;
let page: Page;
let token: string;
const email = uniqueEmail('bankroll');
const password = newPassword();

const heading = (p: Page) => p.locator('[data-testid="page-header"] h1');
const siteCard = (name: string) => page.locator(`[data-testid="site-card"][data-site="${name}"]`);
const form = () => page.locator('[data-testid="site-form"]');

async function goto(p: Page, path: string) {
  await p.goto(`${served.server.url}${path}`);
  await p.locator('[data-testid="app-layout"]').waitFor();
}

async function sites() {
  return apiSelect(token, 'poker_sites', 'select=*&order=created_at');
}

beforeAll(async () => {
  await createConfirmedUser(email, password);
  const session = await apiSignIn(email, password);
  if (!session) throw new Error('API sign-in failed');
  token = session.accessToken;
  app = await newApp(served.browser, served.server.url);
  page = await app.open('/');
  await signInWithForm(page, email, password);
  await page.locator('[data-testid="app-layout"]').waitFor();
});

afterAll(async () => {
  await app?.context.close();
});

describe('Sites page', () => {
  it('adds a site with the defaults of empty fields and its slug', async () => {
    await goto(page, '/sites');
    expect(await heading(page).textContent()).toBe('Poker Sites');
    await page.getByRole('button', { name: 'Add Site' }).click();
    expect(await form().getByRole('heading').textContent()).toBe('Add Poker Site');
    await form().getByLabel('Site Name').fill('Club Alpha');
    await form().getByLabel('Starting Balance (USD)').fill('500');
    await form().getByLabel('Exchange Rate (to USD)').fill('0');
    await form().getByLabel('Allocation %').fill('');
    await form().getByRole('button', { name: 'Add Site' }).click();
    await form().waitFor({ state: 'detached' });

    const [row] = await sites();
    expect(row).toMatchObject({
      name: 'Club Alpha',
      slug: 'club-alpha',
      currency_unit: 'USD',
      is_active: true,
      is_non_play: false,
      parent_site_id: null,
    });
    expect([Number(row.starting_balance), Number(row.exchange_rate), Number(row.bankroll_allocation_pct)]).toEqual([
      500, 1, 100,
    ]);
    await expect
      .poll(() => siteCard('Club Alpha').locator('[data-testid="site-balance"]').textContent())
      .toBe('$500.00');
    expect(await siteCard('Club Alpha').locator('[data-testid="site-allocation"]').textContent()).toBe('100%');
  });

  it('refuses a second site with the same slug and keeps what was typed', async () => {
    await page.getByRole('button', { name: 'Add Site' }).click();
    await form().getByLabel('Site Name').fill('club alpha');
    await form().getByRole('button', { name: 'Add Site' }).click();
    await expect.poll(() => form().getByRole('alert').textContent()).toMatch(/^Error: .+/);
    expect(await form().getByLabel('Site Name').inputValue()).toBe('club alpha');
    expect(await form().getAttribute('data-unsaved')).toBe('true');
    await form().getByRole('button', { name: 'Cancel' }).click();
    await form().waitFor({ state: 'detached' });
    expect(await sites()).toHaveLength(1);
  });

  it('adds a sub-site under a non-play parent, inheriting the flag, with a custom field of each type', async () => {
    await page.getByRole('button', { name: 'Add Site' }).click();
    await form().getByLabel('Site Name').fill('Study Hub');
    await form().getByRole('checkbox', { name: 'Non-play activity (study, coaching…)' }).click();
    await form().getByRole('button', { name: 'Add Site' }).click();
    await form().waitFor({ state: 'detached' });

    const hub = siteCard('Study Hub');
    await expect.poll(() => hub.textContent()).toContain('Non-play activity — time only');
    await hub.getByRole('button', { name: 'Add Sub-site' }).click();
    expect(await form().getByRole('heading').textContent()).toBe('Add Sub-site');
    const inherited = form().getByRole('checkbox', { name: 'Non-play activity (study, coaching…)' });
    expect(await inherited.getAttribute('aria-checked')).toBe('true');
    expect(await inherited.isDisabled()).toBe(true);
    expect(await form().getByTestId('non-play-note').textContent()).toBe('Inherited from the parent site.');
    await form().getByLabel('Sub-site Name').fill('Coaching');

    const fields: Array<[string, string]> = [
      ['Table', 'Text'],
      ['Buy-in Level 2', 'Number'],
      ['Format', 'Select'],
      ['Bounty', 'Yes/No'],
    ];
    for (const [i, [label, type]] of fields.entries()) {
      await form().getByRole('button', { name: 'Add Field' }).click();
      await form().locator(`#field-label-${i}`).fill(label);
      await form().locator(`#field-type-${i}`).selectOption({ label: type });
    }
    await form().locator('#field-options-2').fill('a, b,,c');
    await form().getByRole('button', { name: 'Add Sub-site' }).click();
    await form().waitFor({ state: 'detached' });

    const all = await sites();
    const parent = all.find((s) => s.name === 'Study Hub')!;
    const sub = all.find((s) => s.name === 'Coaching')!;
    expect(sub).toMatchObject({ slug: 'coaching', parent_site_id: parent.id, is_non_play: false });
    expect(sub.custom_fields_schema).toEqual([
      { key: 'table', label: 'Table', type: 'text' },
      { key: 'buy-in-level-2', label: 'Buy-in Level 2', type: 'number' },
      { key: 'format', label: 'Format', type: 'select', options: ['a', 'b', 'c'] },
      { key: 'bounty', label: 'Bounty', type: 'boolean' },
    ]);
    const subCard = siteCard('Coaching');
    await expect.poll(() => subCard.textContent()).toContain('Non-play activity — time only');
    expect(await subCard.textContent()).toContain('Custom fields4');

    // the chevron collapses and expands the sub-sites
    await page.getByRole('button', { name: 'Collapse Study Hub sub-sites' }).click();
    expect(await subCard.count()).toBe(0);
    await page.getByRole('button', { name: 'Expand Study Hub sub-sites' }).click();
    expect(await subCard.count()).toBe(1);
  });

  it('shows the balance rule on the card in both modes, from sessions and a deposit written through the data layer', async () => {
    const alpha = (await sites()).find((s) => s.name === 'Club Alpha')!;
    const driver = appHandle(page);
    await driver.insert('sessions', {
      site_id: alpha.id,
      session_date: '2024-03-10',
      game_type: 'cash',
      starting_balance: 500,
      ending_balance: 800,
      duration_minutes: 60,
    });
    // entered after the cash session but dated before it, busting a buy-in of 11 and cashing 51
    await driver.insert('sessions', {
      site_id: alpha.id,
      session_date: '2024-03-08',
      game_type: 'tournament',
      starting_balance: 11,
      ending_balance: 51,
    });
    await driver.insert('asset_transactions', {
      transaction_date: '2024-03-11',
      category: 'deposit',
      description: 'Top up',
      amount: 100,
      site_id: alpha.id,
      destination_site_id: alpha.id,
      destination: 'Club Alpha',
    });
    const balance = siteCard('Club Alpha').locator('[data-testid="site-balance"]');
    // absolute by date: 800 + the deposit dated after the anchor; the back-dated tournament is left out
    await expect.poll(() => balance.textContent()).toBe('$900.00');
    await page.getByTestId('balance-mode').click();
    expect(await page.getByTestId('balance-mode').textContent()).toBe('Cumulative');
    // cumulative: the site's 500 (the oldest row is a tournament) + 300 + 40 + 100
    await expect.poll(() => balance.textContent()).toBe('$940.00');

    await siteCard('Club Alpha').getByRole('button', { name: 'View transactions of Club Alpha' }).click();
    const list = siteCard('Club Alpha').getByTestId('site-transactions');
    await expect.poll(() => list.textContent()).toContain('2024-03-11Top up+$100.00');
    await siteCard('Study Hub').getByRole('button', { name: 'View transactions of Study Hub' }).click();
    await expect
      .poll(() => siteCard('Study Hub').getByTestId('site-transactions').textContent())
      .toContain('No transactions');
    expect(await list.count()).toBe(0);

    await page.getByRole('button', { name: 'About balance modes' }).hover();
    await page.getByRole('tooltip').waitFor();
    await screenshot(page, 'bankroll-sites');
    await page.getByTestId('balance-mode').click();
    await expect.poll(() => balance.textContent()).toBe('$900.00');
  });
});

describe('Categories page', () => {
  it('gives a new player the eight default types once, with two windows open', async () => {
    const second = await app.open('/');
    await second.locator('[data-testid="app-layout"]').waitFor();
    await Promise.all([goto(page, '/categories'), goto(second, '/categories')]);
    const types = () => apiSelect(token, 'transaction_types', 'select=name,sort_order&order=sort_order');
    await expect.poll(async () => (await types()).length).toBe(8);
    const chips = page.getByTestId('types-section').getByTestId('chip-label');
    await expect
      .poll(() => chips.allTextContents())
      .toEqual(['Deposit', 'Withdrawal', 'Subscription', 'Expense', 'Transfer', 'Income', 'Rakeback', 'Bonus']);
    await second.waitForLoadState('networkidle');
    await second.reload();
    await second.getByTestId('types-section').getByTestId('chip-label').first().waitFor();
    await second.close();
    expect((await types()).map((t) => t.name)).toEqual([
      'deposit',
      'withdrawal',
      'subscription',
      'expense',
      'transfer',
      'income',
      'rakeback',
      'bonus',
    ]);
  });

  it('refuses a type of spaces', async () => {
    await page.getByRole('button', { name: 'Add type' }).click();
    await page.getByLabel('New type name').fill('   ');
    expect(await page.getByRole('button', { name: 'Add', exact: true }).isDisabled()).toBe(true);
    await page.getByRole('button', { name: 'Cancel' }).click();
  });

  it('adds a category', async () => {
    await page.getByRole('button', { name: 'Add Category' }).click();
    const dialog = page.getByTestId('category-form');
    await dialog.getByLabel('Name').fill('Active Bankroll');
    await dialog.getByLabel('Description (optional)').fill('Money in play');
    await dialog.getByRole('button', { name: 'Create Category' }).click();
    await dialog.waitFor({ state: 'detached' });
    await expect.poll(() => page.getByTestId('category-card').textContent()).toContain('Active BankrollMoney in play');
  });

  it('previews a stake label and orders the chips by blinds', async () => {
    const chips = page.getByTestId('stakes-section').getByTestId('chip-label');
    await expect.poll(async () => (await chips.allTextContents()).length).toBeGreaterThan(0);
    await page.getByRole('button', { name: 'Add Stake' }).click();
    const dialog = page.getByTestId('stake-form');
    expect(await dialog.getByTestId('stake-preview').textContent()).toBe('Preview: —');
    await dialog.getByRole('radio', { name: 'NL' }).click();
    await dialog.getByLabel('Small Blind').fill('1');
    await dialog.getByLabel('Big Blind').fill('2');
    await dialog.getByLabel('Straddle').fill('4');
    await dialog.getByLabel('Ante').fill('0.5');
    expect(await dialog.getByTestId('stake-preview').textContent()).toBe('Preview: NL 1/2/4(0.5)');
    await dialog.getByRole('button', { name: 'Create Stake' }).click();
    await dialog.waitFor({ state: 'detached' });
    await expect.poll(() => chips.allTextContents()).toContain('NL 1/2/4(0.5)');
    // by big blind, then small blind; the new stake ties with 1/2 and keeps the read order
    const labels = await chips.allTextContents();
    const at = (l: string) => labels.indexOf(l);
    expect(at('0.5/1')).toBeGreaterThanOrEqual(0);
    expect(at('0.5/1')).toBeLessThan(at('1/2'));
    expect(at('1/2')).toBeLessThan(at('1/3'));
    expect(at('0.5/1')).toBeLessThan(at('NL 1/2/4(0.5)'));
    expect(at('NL 1/2/4(0.5)')).toBeLessThan(at('1/3'));
  });

  it('shows the message of a buy-in added twice', async () => {
    for (const attempt of [1, 2]) {
      await page.getByRole('button', { name: 'Add Buy-in' }).first().click();
      const dialog = page.getByTestId('buy-in-form');
      await dialog.getByLabel('Amount').fill('11');
      await dialog.getByRole('button', { name: 'Add Buy-in' }).click();
      if (attempt === 1) {
        await dialog.waitFor({ state: 'detached' });
        await expect
          .poll(() => page.getByTestId('buy-ins-section').getByTestId('chip-label').allTextContents())
          .toEqual(['$11.00']);
      } else {
        await expect
          .poll(() => dialog.getByRole('alert').textContent())
          .toBe('Error: $11.00 is already in your buy-ins.');
        expect(await dialog.getByLabel('Amount').inputValue()).toBe('11');
      }
    }
    await screenshot(page, 'bankroll-categories-buy-in-error');
    await page.getByTestId('buy-in-form').getByRole('button', { name: 'Cancel' }).click();
    await screenshot(page, 'bankroll-categories');
  });

  it('deletes a stake after asking', async () => {
    const section = page.getByTestId('stakes-section');
    const before = await apiSelect(token, 'stakes_config', 'select=id');
    const chip = section.getByTestId('chip').filter({ hasText: 'NL 1/2/4(0.5)' }).first();
    await chip.hover();
    await chip.getByRole('button', { name: /^Delete / }).click();
    const question = page.getByRole('alertdialog');
    expect(await question.textContent()).toContain('Delete stake "NL 1/2/4(0.5)"?');
    expect(await question.textContent()).toContain('Sessions using this stake will have their stake cleared.');
    await page.getByRole('button', { name: 'Delete', exact: true }).click();
    await expect
      .poll(async () => (await apiSelect(token, 'stakes_config', 'select=id')).length)
      .toBe(before.length - 1);
    await expect.poll(() => section.getByTestId('chip').count()).toBe(before.length - 1);
  });
});

describe('Dashboard and Balance Log', () => {
  const todayKey = () =>
    page.evaluate(() => {
      const d = new Date();
      return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
    });

  it("shows the anchor rule's total and the period figures", async () => {
    await goto(page, '/');
    const total = page.getByTestId('total-bankroll-value');
    // by entry time: 800 + the tournament (+40) and the deposit (+100) entered after the cash session
    await expect.poll(() => total.textContent()).toBe('$940.00');
    expect(await page.getByTestId('total-bankroll-sub').textContent()).toBe('1 site + 0 funds');

    const alpha = (await sites()).find((s) => s.name === 'Club Alpha')!;
    await appHandle(page).insert('sessions', {
      site_id: alpha.id,
      session_date: await todayKey(),
      game_type: 'cash',
      starting_balance: 940,
      ending_balance: 1000,
      duration_minutes: 90,
    });
    await expect.poll(() => total.textContent()).toBe('$1,000.00');
    await expect.poll(() => page.getByTestId('period-pnl-value').textContent()).toContain('+$60.00');
    expect(await page.getByTestId('period-pnl-sub').textContent()).toBe('1 session');
    expect(await page.getByTestId('hours-played-value').textContent()).toBe('1.5');
    expect(await page.getByTestId('hourly-rate-value').textContent()).toBe('+$40.00/hr');
    expect(await page.getByTestId('hourly-rate-sub').textContent()).toBe('1.5 hours played');

    await page.getByTestId('total-bankroll').getByRole('button', { name: 'Hide' }).click();
    expect(await total.textContent()).toBe('••••••');
    await page.getByTestId('total-bankroll').getByRole('button', { name: 'Show' }).click();
    await screenshot(page, 'bankroll-dashboard');
  });

  it("Capture Now updates today's row, and the CSV has the log's columns", async () => {
    await goto(page, '/balance-log');
    const table = page.getByTestId('data-table');
    // the schedule (daily at 00:00, never run) captured at sign-in, before the sessions existed
    await expect.poll(async () => (await apiSelect(token, 'daily_snapshots', 'select=id')).length).toBe(1);
    const [scheduled] = await apiSelect(token, 'daily_snapshots', 'select=*');
    expect(scheduled.snapshot_date).toBe(await todayKey());
    await expect.poll(() => page.getByTestId('last-snapshot').textContent()).toBe(`Last snapshot: ${await todayKey()}`);
    expect(await page.getByTestId('next-snapshot').textContent()).toBe('Next: Tomorrow at 00:00');

    await page.getByRole('button', { name: 'Capture Now' }).click();
    await expect
      .poll(async () => Number((await apiSelect(token, 'daily_snapshots', 'select=total_bankroll'))[0].total_bankroll))
      .toBe(1000);
    const rows = await apiSelect(token, 'daily_snapshots', 'select=*');
    expect(rows).toHaveLength(1);
    expect(rows[0].id).toBe(scheduled.id);
    await expect.poll(() => table.locator('tbody tr').first().textContent()).toContain('$1,000.00');
    expect(await table.locator('thead th').allTextContents()).toEqual(
      expect.arrayContaining(['Date', 'Club Alpha', 'Bank', 'Crypto', 'Total BR', 'Notes']),
    );

    const downloads = await mkdtemp(join(tmpdir(), 'qb-bankroll-e2e-'));
    await page.getByTestId('page-header').getByRole('button', { name: 'Export' }).click();
    const [download] = await Promise.all([
      page.waitForEvent('download'),
      page.getByRole('menuitem', { name: 'Export CSV' }).click(),
    ]);
    const path = join(downloads, download.suggestedFilename());
    await download.saveAs(path);
    const csv = (await readFile(path, 'utf8')).replace(/^\uFEFF/, '');
    const [header, line] = csv.split(/\r?\n/);
    const cells = (text: string) =>
      [...text.matchAll(/"((?:[^"]|"")*)"|([^,]*)/g)]
        .filter((m) => m.index === 0 || text[m.index - 1] === ',')
        .map((m) => m[1] ?? m[2]);
    expect(cells(header)).toEqual(['Date', 'Club Alpha', 'Bank', 'Crypto', 'Total BR', 'Notes']);
    expect(cells(line)[0]).toBe(await todayKey());
    expect(cells(line).slice(1, 5)).toEqual(['$1,000.00', '$0.00', '$0.00', '$1,000.00']);
    expect(download.suggestedFilename()).toMatch(/^balance-log.*\.csv$/);
    await screenshot(page, 'bankroll-balance-log');
  });
});

describe('snapshots by hand and from the tray', () => {
  it("a manual snapshot shows its live total; moving it onto a taken date shows the backend's message", async () => {
    await goto(page, '/balance-log');
    await page.getByRole('button', { name: 'Add Manual' }).click();
    const dialog = page.getByTestId('snapshot-form');
    expect(await dialog.getByRole('heading').textContent()).toBe('Manual Snapshot');
    await dialog.getByLabel('Date').fill('2024-03-05');
    await dialog.getByLabel('Club Alpha').fill('100');
    await dialog.getByLabel('Bank Balance').fill('20');
    expect(await dialog.getByTestId('snapshot-total').textContent()).toBe('Total BR: $120.00');
    await dialog.getByRole('button', { name: 'Save Snapshot' }).click();
    await dialog.waitFor({ state: 'detached' });
    await expect.poll(async () => (await apiSelect(token, 'daily_snapshots', 'select=id')).length).toBe(2);

    const table = page.getByTestId('data-table');
    await expect.poll(() => table.locator('tbody tr').count()).toBe(2);
    await table
      .locator('tbody tr')
      .filter({ hasText: '3/5/24' })
      .getByRole('button', { name: 'Edit snapshot' })
      .click();
    expect(await dialog.getByRole('heading').textContent()).toBe('Edit Snapshot');
    const today = await page.evaluate(() => {
      const d = new Date();
      return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
    });
    await dialog.getByLabel('Date').fill(today);
    await dialog.getByRole('button', { name: 'Update' }).click();
    await expect.poll(() => dialog.getByRole('alert').textContent()).toMatch(/duplicate|unique/i);
    await dialog.getByRole('button', { name: 'Cancel' }).click();
  });

  it("the tray entry captures with the schedule set to never, into today's one row", async () => {
    const hosted = await newApp(served.browser, served.server.url, { hosted: true });
    try {
      const main = await hosted.open('/balance-log', 'main');
      await signInWithForm(main, email, password);
      await main.locator('[data-testid="app-layout"]').waitFor();
      // a fresh profile has never captured: the schedule captures at once; let it finish first
      await main.waitForFunction(() => window.__qbApp?.useUiStore.getState().lastAutoSnapshotDate != null);
      await main.evaluate(() => window.__qbApp!.useUiStore.getState().setSnapshotInterval('never'));
      const before = await apiSelect(token, 'daily_snapshots', 'select=id,updated_at&order=snapshot_date.desc');
      await hosted.host!.emit('capture-snapshot', null);
      await expect
        .poll(
          async () =>
            (await apiSelect(token, 'daily_snapshots', 'select=updated_at&order=snapshot_date.desc'))[0].updated_at,
        )
        .not.toBe(before[0].updated_at);
      expect(await apiSelect(token, 'daily_snapshots', 'select=id')).toHaveLength(before.length);
    } finally {
      await hosted.context.close();
    }
  });
});
