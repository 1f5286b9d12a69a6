// Browser tests of money movements against the local backend: a transfer
// from a fund to a site made, changed and deleted through the Transfers page,
// with the fund, the site card and the mirror row checked after each step;
// offline, a site-only deposit queues while a fund transaction is refused.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import {
  apiSelect,
  apiSignIn,
  backend,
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
let userId: string;
let fundId: string;
let siteId: string;
const email = uniqueEmail('money');
const password = newPassword();

async function apiInsert(table: string, row: Record<string, unknown>): Promise<string> {
  const { url, publishableKey } = backend();
  const res = await fetch(`${url}/rest/v1/${table}?select=id`, {
    method: 'POST',
    headers: {
      apikey: publishableKey,
      authorization: `Bearer ${token}`,
      'content-type': 'application/json',
      prefer: 'return=representation',
    },
    body: JSON.stringify({ ...row, user_id: userId }),
  });
  if (!res.ok) throw new Error(`insert ${table}: ${res.status} ${await res.text()}`);
  return ((await res.json()) as { id: string }[])[0].id;
}

async function goto(path: string) {
  await page.goto(`${served.server.url}${path}`);
  await page.locator('[data-testid="app-layout"]').waitFor();
}

const fundBalance = async () =>
  Number((await apiSelect(token, 'offsite_funds', `select=current_balance&id=eq.${fundId}`))[0].current_balance);
const transfers = () => apiSelect(token, 'transfers', 'select=id,amount');
const mirrors = () => apiSelect(token, 'asset_transactions', 'select=id,amount,transfer_id&category=eq.transfer');
const transferForm = () => page.locator('[data-testid="transfer-form"]');
const txForm = () => page.locator('[data-testid="transaction-form"]');

async function siteCardBalance(): Promise<string | null> {
  await goto('/sites');
  const card = page.locator('[data-testid="site-card"][data-site="Club S"] [data-testid="site-balance"]');
  await card.waitFor();
  return card.textContent();
}

beforeAll(async () => {
  await createConfirmedUser(email, password);
  const session = await apiSignIn(email, password);
  if (!session) throw new Error('API sign-in failed');
  token = session.accessToken;
  userId = session.userId;
  siteId = await apiInsert('poker_sites', { name: 'Club S', slug: 'club-s', starting_balance: 0 });
  fundId = await apiInsert('offsite_funds', { name: 'Fund F', fund_type: 'bank', current_balance: 1000 });
  app = await newApp(served.browser, served.server.url);
  page = await app.open('/');
  await signInWithForm(page, email, password);
  await page.locator('[data-testid="app-layout"]').waitFor();
});

afterAll(async () => {
  await app?.context.close();
});

describe('transfers', () => {
  it('a transfer of 200 from a fund to a site, edited to 150, then deleted, moves each balance once', async () => {
    await goto('/transfers');
    await page.getByRole('button', { name: 'New Transfer' }).click();
    await transferForm().getByLabel('From').selectOption({ label: 'Fund F' });
    await transferForm().getByLabel('To').selectOption({ label: 'Club S' });
    await transferForm().getByLabel('Amount').fill('200');
    await transferForm().getByRole('button', { name: 'Create Transfer' }).click();
    await transferForm().waitFor({ state: 'detached' });
    await expect.poll(() => page.getByTestId('transfer-total').textContent()).toBe('$200.00');
    expect(await page.locator('tbody').textContent()).toContain('Fund F(fund)');
    await screenshot(page, 'money-transfers');

    expect(await fundBalance()).toBe(800);
    const [mirror] = await mirrors();
    expect(mirror.transfer_id).toBe((await transfers())[0].id);
    expect(await siteCardBalance()).toBe('$200.00');

    // the mirror row: muted, counted in neither card, not editable here
    await goto('/assets');
    await expect.poll(() => page.getByTestId('transfer-amount').textContent()).toBe('$200.00');
    expect(await page.getByTestId('total-in').textContent()).toBe('$0.00');
    expect(await page.getByTestId('total-out').textContent()).toBe('$0.00');
    expect(await page.locator('tbody').getByRole('button', { name: 'Edit' }).count()).toBe(0);
    await screenshot(page, 'money-assets-transactions');
    await page.getByRole('tab', { name: 'Offsite Funds' }).click();
    await expect.poll(() => page.getByTestId('fund-balance').textContent()).toBe('$800.00');
    await screenshot(page, 'money-assets-funds');

    await goto('/transfers');
    await page.getByRole('button', { name: 'Edit transfer' }).click();
    expect(await transferForm().getByLabel('Amount').inputValue()).toBe('200');
    await transferForm().getByLabel('Amount').fill('150');
    await transferForm().getByRole('button', { name: 'Save Changes' }).click();
    await transferForm().waitFor({ state: 'detached' });
    await expect.poll(fundBalance).toBe(850);
    expect((await mirrors()).map((m) => Number(m.amount))).toEqual([150]);
    expect(await siteCardBalance()).toBe('$150.00');

    await goto('/transfers');
    await page.getByRole('button', { name: 'Delete transfer' }).click();
    await page.getByRole('button', { name: 'Delete', exact: true }).click();
    await expect.poll(() => page.getByTestId('transfer-count').textContent()).toBe('0');
    expect(await fundBalance()).toBe(1000);
    expect(await mirrors()).toEqual([]);
    expect(await siteCardBalance()).toBe('$0.00');
  });

  it('the transfer form reports its checks in order and writes nothing', async () => {
    await goto('/transfers');
    await page.getByRole('button', { name: 'New Transfer' }).click();
    const alert = () => transferForm().getByRole('alert').textContent();
    await transferForm().getByRole('button', { name: 'Create Transfer' }).click();
    await expect.poll(alert).toBe('Select both endpoints');
    // A as To first, then A as From: the To list no longer offers A
    await transferForm().getByLabel('To').selectOption({ label: 'Club S' });
    await transferForm().getByLabel('From').selectOption({ label: 'Club S' });
    await transferForm().getByRole('button', { name: 'Create Transfer' }).click();
    await expect.poll(alert).toBe('Source and destination must differ');
    await transferForm().getByLabel('To').selectOption({ label: 'Fund F' });
    await transferForm().getByRole('button', { name: 'Create Transfer' }).click();
    await expect.poll(alert).toBe('Amount must be positive');
    await screenshot(page, 'money-transfer-form');
    await page.getByRole('dialog').getByRole('button', { name: 'Close' }).click();
    expect(await transfers()).toEqual([]);
  });
});

describe('bulk delete', () => {
  it('deletes the chosen transfers one after another and gives each fund back once', async () => {
    const { url, publishableKey } = backend();
    for (const amount of [100, 200]) {
      const res = await fetch(`${url}/rest/v1/rpc/create_transfer`, {
        method: 'POST',
        headers: { apikey: publishableKey, authorization: `Bearer ${token}`, 'content-type': 'application/json' },
        body: JSON.stringify({
          p_transfer_date: '2026-03-02',
          p_amount: amount,
          p_source_fund_id: fundId,
          p_destination_site_id: siteId,
        }),
      });
      expect(res.ok).toBe(true);
    }
    expect(await fundBalance()).toBe(700);
    await goto('/transfers');
    await expect.poll(() => page.getByTestId('transfer-count').textContent()).toBe('2');
    await page.setViewportSize({ width: 375, height: 812 });
    await screenshot(page, 'money-transfers-narrow');
    await page.setViewportSize({ width: 1280, height: 800 });
    await page.getByRole('checkbox', { name: 'Select page' }).click();
    await page.getByTestId('selection-bar').getByRole('button', { name: 'Delete' }).click();
    await page.getByRole('alertdialog').getByRole('button', { name: 'Delete' }).click();
    await expect.poll(() => page.getByTestId('transfer-count').textContent()).toBe('0');
    expect(await fundBalance()).toBe(1000);
    expect(await mirrors()).toEqual([]);
  });
});

describe('offline', () => {
  it('a site-only deposit queues; a transaction from a fund is refused with nothing queued', async () => {
    await goto('/assets');
    // the engine listens for the network's return once its start-up pull is done
    await appHandle(page).syncStarted();
    await app.context.setOffline(true);
    try {
      await page.getByRole('button', { name: 'Add Transaction' }).click();
      await txForm().getByLabel('Description').fill('Offline deposit');
      await txForm().getByLabel('Amount (use - for outgoing)').fill('50');
      await txForm().getByLabel('To (optional)').selectOption({ label: 'Club S' });
      await txForm().getByRole('button', { name: 'Add Transaction' }).click();
      await txForm().waitFor({ state: 'detached' });
      await expect.poll(() => page.locator('[data-testid="sync-badge"]').textContent()).toBe('Offline (1 pending)');

      await page.getByRole('button', { name: 'Add Transaction' }).click();
      await txForm().getByLabel('Description').fill('From the bank');
      await txForm().getByLabel('Amount (use - for outgoing)').fill('100');
      await txForm().getByLabel('From (optional)').selectOption({ label: 'Fund F' });
      await txForm().getByLabel('To (optional)').selectOption({ label: 'Club S' });
      await txForm().getByRole('button', { name: 'Add Transaction' }).click();
      await expect.poll(() => txForm().getByRole('alert').textContent()).toBe('TypeError: Failed to fetch');
      await screenshot(page, 'money-offline-refused');
      expect(await page.locator('[data-testid="sync-badge"]').textContent()).toBe('Offline (1 pending)');
      await page.getByRole('dialog').getByRole('button', { name: 'Close' }).click();
    } finally {
      await app.context.setOffline(false);
    }
    await expect.poll(() => page.locator('[data-testid="sync-badge"]').textContent()).toBe('Synced');
    const rows = await apiSelect(token, 'asset_transactions', 'select=description,amount,destination_site_id');
    expect(rows).toEqual([{ description: 'Offline deposit', amount: 50, destination_site_id: siteId }]);
    expect(await fundBalance()).toBe(1000);
  });
});

describe('rakeback and funds', () => {
  it('the rakeback form checks its amount and site, then the entry counts in its tab', async () => {
    await goto('/assets');
    await page.getByRole('tab', { name: 'Rakeback & Bonuses' }).click();
    await page.getByRole('button', { name: 'Add Rakeback' }).click();
    expect(await txForm().getByRole('heading').textContent()).toBe('Add Rakeback');
    await txForm().getByLabel('Description').fill('March rakeback');
    await txForm().getByLabel('Amount', { exact: true }).fill('0');
    await txForm().getByRole('button', { name: 'Add Rakeback' }).click();
    await expect.poll(() => txForm().getByRole('alert').textContent()).toBe('Amount must be a positive number');
    await txForm().getByLabel('Amount', { exact: true }).fill('12.5');
    await txForm().getByRole('button', { name: 'Add Rakeback' }).click();
    await expect.poll(() => txForm().getByRole('alert').textContent()).toBe('Select a site');
    await txForm().getByLabel('Site').selectOption({ label: 'Club S' });
    await txForm().getByRole('button', { name: 'Add Rakeback' }).click();
    await txForm().waitFor({ state: 'detached' });
    await expect.poll(() => page.getByTestId('rakeback-tab').textContent()).toContain('1 entry');
    expect(await page.getByTestId('rakeback-tab').textContent()).toContain('$12.50');
    await screenshot(page, 'money-assets-rakeback');
    const [row] = await apiSelect(
      token,
      'asset_transactions',
      'select=category,amount,destination_site_id,site_id&category=eq.rakeback',
    );
    expect(row).toEqual({ category: 'rakeback', amount: 12.5, destination_site_id: siteId, site_id: siteId });
  });

  it('editing a fund without touching its balance keeps a balance moved meanwhile', async () => {
    await goto('/assets');
    await page.getByRole('tab', { name: 'Offsite Funds' }).click();
    await page.getByTestId('fund-row').hover();
    await page.getByRole('button', { name: 'Edit fund' }).click();
    const fundForm = page.locator('[data-testid="fund-form"]');
    expect(await fundForm.getByLabel('Current Balance ($)').inputValue()).toBe('1000');
    // another window moves the fund while this dialog is open
    const { url, publishableKey } = backend();
    const moved = await fetch(`${url}/rest/v1/offsite_funds?id=eq.${fundId}`, {
      method: 'PATCH',
      headers: { apikey: publishableKey, authorization: `Bearer ${token}`, 'content-type': 'application/json' },
      body: JSON.stringify({ current_balance: 1234 }),
    });
    expect(moved.ok).toBe(true);
    await fundForm.getByLabel('Name').fill('Fund F renamed');
    await fundForm.getByRole('button', { name: 'Save Changes' }).click();
    await fundForm.waitFor({ state: 'detached' });
    await expect.poll(() => page.getByTestId('fund-row').textContent()).toContain('Fund F renamed');
    expect(await fundBalance()).toBe(1234);
    expect(await page.getByTestId('fund-balance').textContent()).toBe('$1,234.00');
  });
});
