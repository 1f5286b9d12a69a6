// Browser tests of the application frame and the shared widgets: every route
// inside the layout, the phone drawer, the sync badge, the data table, the
// three export formats and the colour themes.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { mkdtemp, readFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { randomUUID } from 'node:crypto';
import * as XLSX from '@e965/xlsx';
import type { Browser, Page } from 'playwright-core';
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
import { signInToLayout } from './appDriver';

let server: StaticServer;
let browser: Browser;
let app: AppContext;
let page: Page;
let downloads: string;
let accessToken: string;
const email = uniqueEmail('shell');
const password = newPassword();

async function insertSites(accessToken: string, userId: string) {
  const parent = randomUUID();
  const rows = [
    { name: 'Poker Stars', slug: 'poker-stars', color: '#dc2626', id: parent, parent_site_id: null, is_active: true },
    {
      name: 'Stars Spain',
      slug: 'stars-spain',
      color: '#f59e0b',
      id: randomUUID(),
      parent_site_id: parent,
      is_active: true,
    },
    { name: 'GG', slug: 'gg', color: '#16a34a', id: randomUUID(), parent_site_id: null, is_active: true },
    { name: 'Closed Site', slug: 'closed', color: '#737373', id: randomUUID(), parent_site_id: null, is_active: false },
  ].map((row, i) => ({ ...row, user_id: userId, sort_order: i }));
  const { url, publishableKey } = backend();
  const res = await fetch(`${url}/rest/v1/poker_sites`, {
    method: 'POST',
    headers: { apikey: publishableKey, authorization: `Bearer ${accessToken}`, 'content-type': 'application/json' },
    body: JSON.stringify(rows),
  });
  if (!res.ok) throw new Error(`insert poker_sites: ${res.status} ${await res.text()}`);
}

const heading = (p: Page) => p.locator('[data-testid="page-header"] h1');

async function goto(path: string) {
  await page.goto(`${server.url}${path}`);
}

/** The test page of the shared widgets, with its handles ready; stays on it when it is already open. */
async function openKit() {
  if (new URL(page.url()).pathname === '/e2e-kit' && (await page.evaluate(() => !!window.__qbKit))) return;
  await goto('/e2e-kit');
  await page.locator('[data-testid="data-table"]').waitFor();
  await page.waitForFunction(() => !!window.__qbKit);
}

async function signIn(p: Page) {
  await signInToLayout(p, email, password);
}

beforeAll(async () => {
  server = await startStaticServer();
  browser = await launchBrowser();
  downloads = await mkdtemp(join(tmpdir(), 'qb-shell-e2e-'));
  const userId = await createConfirmedUser(email, password);
  const session = await apiSignIn(email, password);
  if (!session) throw new Error('API sign-in failed');
  accessToken = session.accessToken;
  await insertSites(session.accessToken, userId);

  app = await newApp(browser, server.url);
  page = await app.open('/');
  await signIn(page);
});

afterAll(async () => {
  await app?.context.close();
  await browser?.close();
  await server?.close();
});

describe('routes and layout', () => {
  it('opens Help on the first visit, in place of the dashboard entry', async () => {
    await expect.poll(() => page.evaluate(() => location.pathname)).toBe('/help');
    await expect.poll(() => heading(page).textContent()).toBe('Help');
    // Help took the place of the landing entry: no dashboard entry under it
    expect(await page.evaluate(() => [history.length, history.state?.sentinel ?? null])).toEqual([2, null]);
    await page.goBack();
    await expect.poll(() => page.url()).toBe('about:blank');
  });

  it('opens the dashboard when the same user signs in again after the session ended elsewhere', async () => {
    await goto('/');
    await heading(page).waitFor();
    // the stored sign-in goes away without a sign-out; the preferences stay
    await page.evaluate(() => {
      for (const key of Object.keys(localStorage)) if (key.startsWith('sb-')) localStorage.removeItem(key);
    });
    await page.reload();
    await signIn(page);
    await expect.poll(() => heading(page).textContent()).toBe('Dashboard');
    expect(await page.evaluate(() => location.pathname)).toBe('/');
  });

  it('seeds the eleven default stakes of a new account once', async () => {
    const stakes = () =>
      apiSelect(accessToken, 'stakes_config', 'select=sort_order,small_blind,big_blind&order=sort_order');
    await expect.poll(async () => (await stakes()).length, { timeout: 10000 }).toBe(11);
    const rows = await stakes();
    expect(rows.map((r) => r.sort_order)).toEqual([0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10]);
    expect(rows.map((r) => [Number(r.small_blind), Number(r.big_blind)])[10]).toEqual([25, 50]);
    await page.reload();
    await page.locator('[data-testid="app-layout"]').waitFor();
    await page.waitForLoadState('networkidle');
    expect(await stakes()).toHaveLength(11);
  });

  it('shows no companion button in a plain browser', async () => {
    expect(await page.getByRole('button', { name: /Notes companion/ }).count()).toBe(0);
  });

  it.each([
    ['/', 'Dashboard'],
    ['/sessions', 'All Sessions'],
    ['/sessions/poker-stars', 'Poker Stars Sessions'],
    ['/balance-log', 'Balance Log'],
    ['/time-tracking', 'Time Tracking'],
    ['/assets', 'Assets'],
    ['/transfers', 'Transfers'],
    ['/players', 'Player Notes'],
    ['/players/some-player', 'Player Notes'],
    ['/reports', 'Reports'],
    ['/reports/new', 'Report Builder'],
    // a report's page header holds only the back link
    ['/reports/some-report', ''],
    ['/sites', 'Poker Sites'],
    ['/categories', 'Categories & Types'],
    ['/settings', 'Settings'],
    ['/help', 'Help'],
  ])('%s renders %s inside the layout', async (path, title) => {
    await goto(path);
    await page.locator('[data-testid="app-layout"]').waitFor();
    await expect.poll(() => heading(page).textContent()).toBe(title);
    expect(await page.locator('[data-testid="sidebar"]').isVisible()).toBe(true);
    expect(await page.locator('[data-testid="sync-badge"]').isVisible()).toBe(true);
  });

  it.each(['/timer', '/companion', '/no-such-page'])('%s has no navigation frame', async (path) => {
    await goto(path);
    await page.waitForLoadState('networkidle');
    expect(await page.locator('[data-testid="app-layout"]').count()).toBe(0);
    if (path === '/no-such-page') expect(await page.textContent('body')).toContain('404');
  });

  it('lists the active sites under Sessions, children behind their own chevron', async () => {
    await goto('/');
    const list = page.locator('[data-testid="sidebar"] [data-testid="site-list"]');
    await list.waitFor();
    expect(await list.locator('a').allTextContents()).toEqual(['Poker Stars', 'GG']);
    await page.getByRole('button', { name: 'Show Poker Stars sites' }).click();
    expect(await list.locator('a').allTextContents()).toEqual(['Poker Stars', 'Stars Spain', 'GG']);
    await list.getByText('Stars Spain').click();
    await expect.poll(() => page.evaluate(() => location.pathname)).toBe('/sessions/stars-spain');
    await expect
      .poll(() => page.locator('[data-testid="sidebar"] a[aria-current="page"]').allTextContents())
      .toEqual(['Sessions', 'Stars Spain']);
  });

  it('collapses the sidebar to icons', async () => {
    const sidebar = page.locator('[data-testid="sidebar"]');
    await page.getByRole('button', { name: 'Collapse sidebar' }).click();
    await expect.poll(async () => (await sidebar.boundingBox())?.width).toBe(64);
    // the logo stays, inside the narrow bar beside its button
    const logo = sidebar.locator('[data-testid="sidebar-header"] img');
    expect(await logo.isVisible()).toBe(true);
    const logoBox = (await logo.boundingBox())!;
    const buttonBox = (await page.getByRole('button', { name: 'Expand sidebar' }).boundingBox())!;
    expect(logoBox.x).toBeGreaterThanOrEqual(0);
    expect(buttonBox.x + buttonBox.width).toBeLessThanOrEqual(64);
    expect(logoBox.x + logoBox.width).toBeLessThanOrEqual(buttonBox.x);
    await screenshot(page, 'shell-sidebar-collapsed');
    await page.getByRole('button', { name: 'Expand sidebar' }).click();
    await expect.poll(async () => (await sidebar.boundingBox())?.width).toBe(240);
  });

  it("keeps the active entry's colour under the pointer", async () => {
    await goto('/sessions');
    const entry = page.locator('[data-testid="sidebar"] nav a[aria-current="page"]').first();
    await entry.waitFor();
    const colour = () => entry.evaluate((el) => getComputedStyle(el).color);
    await page.mouse.move(900, 400);
    const resting = await colour();
    await entry.hover();
    // give a colour transition time to run, then it must still be the resting one
    await expect.poll(() => entry.evaluate((el) => el.getAnimations().length)).toBe(0);
    expect(await colour()).toBe(resting);
  });

  it('takes a desktop screenshot', async () => {
    await goto('/sessions');
    await heading(page).waitFor();
    await screenshot(page, 'shell-desktop');
  });
});

describe('phone width', () => {
  beforeAll(async () => {
    await page.setViewportSize({ width: 375, height: 812 });
  });
  afterAll(async () => {
    await page.setViewportSize({ width: 1280, height: 800 });
  });

  it('replaces the sidebar with the bottom bar and the drawer', async () => {
    await goto('/');
    await page.locator('[data-testid="bottom-nav"]').waitFor();
    expect(await page.locator('[data-testid="sidebar"]').count()).toBe(0);
    expect(await page.locator('[data-testid="bottom-nav"] a').allTextContents()).toEqual([
      'Dashboard',
      'Sessions',
      'Players',
      'Reports',
    ]);
    expect(await page.getByRole('button', { name: 'New player note' }).isVisible()).toBe(true);
    await screenshot(page, 'shell-phone');

    await page.getByRole('button', { name: 'Open navigation' }).click();
    const drawer = page.locator('[data-testid="mobile-drawer"]');
    await drawer.waitFor();
    expect(await drawer.getByText('Money').isVisible()).toBe(true);
    await screenshot(page, 'shell-phone-drawer');
    await drawer.getByRole('link', { name: 'Assets' }).click();
    await expect.poll(() => drawer.count()).toBe(0);
    await expect.poll(() => heading(page).textContent()).toBe('Assets');
  });

  it('closes the drawer by Escape, by the backdrop and by the back button without leaving the page', async () => {
    const drawer = page.locator('[data-testid="mobile-drawer"]');
    await page.getByRole('button', { name: 'Open navigation' }).click();
    await page.keyboard.press('Escape');
    await expect.poll(() => drawer.count()).toBe(0);

    await page.getByRole('button', { name: 'Open navigation' }).click();
    await page.locator('[data-testid="drawer-backdrop"]').click({ position: { x: 340, y: 400 } });
    await expect.poll(() => drawer.count()).toBe(0);

    await page.getByRole('button', { name: 'Open navigation' }).click();
    await page.goBack();
    await expect.poll(() => drawer.count()).toBe(0);
    await expect.poll(() => page.evaluate(() => location.pathname)).toBe('/assets');
    await expect.poll(() => heading(page).textContent()).toBe('Assets');
  });

  it("shows only the phone columns of a table; the View menu's Reset returns to the full set", async () => {
    const table = page.locator('[data-testid="data-table"]');
    const headers = () => table.locator('thead th').allTextContents();
    const view = page.getByRole('button', { name: /View/ });
    await goto('/e2e-kit');
    await table.waitFor();
    await expect.poll(headers).toEqual(['Name', 'Profit']);
    expect(await view.count()).toBe(0);
    await screenshot(page, 'shell-phone-table');
    // crossing the breakpoint shows every column and the View menu
    await page.setViewportSize({ width: 1280, height: 800 });
    await expect.poll(headers).toEqual(['', 'Name', 'Site', 'Profit', 'Hours']);
    await view.click();
    await page.getByRole('dialog').getByText('Site').click();
    await page.getByRole('dialog').getByText('Hours').click();
    await expect.poll(headers).toEqual(['', 'Name', 'Profit']);
    await page.getByRole('dialog').getByRole('button', { name: 'Reset' }).click();
    await expect.poll(headers).toEqual(['', 'Name', 'Site', 'Profit', 'Hours']);
    await heading(page).click();
    // and back to a phone's width, the phone columns again
    await page.setViewportSize({ width: 375, height: 812 });
    await expect.poll(headers).toEqual(['Name', 'Profit']);
  });

  it('shows the live session in a strip above the bottom bar', async () => {
    await goto('/');
    await heading(page).waitFor();
    const strip = page.locator('[data-testid="live-session-bar"]');
    expect(await strip.count()).toBe(0);
    await page.evaluate(() =>
      window.__qbApp!.useUiStore.getState().startLiveSession({
        siteId: 's1',
        siteName: 'GG',
        siteColor: '#16a34a',
        startingBalance: 100,
        startingHandCount: null,
        categoryId: null,
        gameType: 'tournament',
      }),
    );
    await strip.waitFor();
    expect(await strip.textContent()).toMatch(/^GGT\d{2}:\d{2}:\d{2}$/);
    const buttons = () => strip.getByRole('button').evaluateAll((els) => els.map((e) => e.getAttribute('aria-label')));
    expect(await buttons()).toEqual(['Write a player note', 'Add or report tournament', 'End session']);
    await screenshot(page, 'shell-phone-live-session');

    // the hours grow past two digits
    await page.evaluate(() =>
      window
        .__qbApp!.useUiStore.getState()
        .updateLiveSession({ startTime: new Date(Date.now() - 100 * 3600_000 - 2000).toISOString() }),
    );
    await expect.poll(() => strip.textContent()).toMatch(/100:00:\d{2}$/);

    await strip.getByRole('button', { name: 'End session' }).click();
    await expect.poll(() => page.evaluate(() => location.pathname)).toBe('/sessions');
    // the Sessions page answers the request: its End dialog opens and the request leaves the history state
    await page.locator('[data-testid="end-session-form"]').waitFor();
    expect(await page.evaluate(() => (history.state as { usr?: unknown }).usr)).toEqual({});
    await page.getByRole('button', { name: 'Close' }).click();

    await page.evaluate(() =>
      window.__qbApp!.useUiStore.getState().updateLiveSession({ nonPlay: true, gameType: 'cash' }),
    );
    await expect.poll(buttons).toEqual(['End session']);
    await page.locator('[data-testid="bottom-nav"]').getByText('Dashboard').click();
    await expect.poll(() => heading(page).textContent()).toBe('Dashboard');
    await strip.click({ position: { x: 40, y: 10 } });
    await expect.poll(() => page.evaluate(() => location.pathname)).toBe('/sessions');

    await page.evaluate(() => window.__qbApp!.useUiStore.getState().clearLiveSession());
    await expect.poll(() => strip.count()).toBe(0);
  });

  it('keeps back on the dashboard on the dashboard', async () => {
    await goto('/transfers');
    await page.locator('[data-testid="bottom-nav"]').getByText('Dashboard').click();
    await expect.poll(() => heading(page).textContent()).toBe('Dashboard');
    // the dashboard has put its own entry on the history
    await page.waitForFunction(() => (history.state as { sentinel?: boolean } | null)?.sentinel === true);
    await page.goBack();
    await page.waitForTimeout(100);
    expect(await page.evaluate(() => location.pathname)).toBe('/');
  });
});

describe('inside the desktop host', () => {
  let hosted: AppContext;
  let main: Page;

  beforeAll(async () => {
    hosted = await newApp(browser, server.url, { hosted: true });
    main = await hosted.open('/', 'main');
    await signIn(main);
    for (let i = 0; i < 100 && hosted.host!.listenerCount('open-player') === 0; i++) await main.waitForTimeout(50);
  });
  afterAll(async () => {
    await hosted?.context.close();
  });

  it('opens one companion window from the header, and focuses it after', async () => {
    const host = hosted.host!;
    const button = main.getByRole('button', { name: /Notes companion/ });
    await button.click();
    await expect.poll(() => host.calls.filter((c) => c.cmd === 'plugin:webview|create_webview_window').length).toBe(1);
    const before = host.calls.length;
    await button.click();
    await host.emit('open-companion', null);
    await expect.poll(() => host.calls.slice(before).filter((c) => c.cmd === 'plugin:window|set_focus').length).toBe(2);
    expect(host.calls.filter((c) => c.cmd === 'plugin:webview|create_webview_window')).toHaveLength(1);
  });

  it('follows requests of the other windows', async () => {
    const host = hosted.host!;
    const path = () => main.evaluate(() => location.pathname);
    const playerId = '0b7f4c1e-2a3d-4e5f-8a9b-0c1d2e3f4a5b';
    await host.emit('open-player', { playerId });
    await expect.poll(path).toBe(`/players/${playerId}`);
    // only a player id is followed
    await host.emit('open-player', { playerId: '../settings' });
    await host.emit('open-player', {});
    await host.emit('open-end-session', {});
    await expect.poll(path).toBe('/sessions');
    // with nothing live the Sessions page opens no dialog and clears the request from the history state
    await host.emit('open-manage-tournaments', {});
    await expect.poll(() => main.evaluate(() => (history.state as { usr?: unknown } | null)?.usr)).toEqual({});
    expect(await main.locator('[role="dialog"]').count()).toBe(0);
  });
});

describe('small windows', () => {
  it('never seed stakes', async () => {
    const auxEmail = uniqueEmail('shell-aux');
    const auxPassword = newPassword();
    await createConfirmedUser(auxEmail, auxPassword);
    const token = (await apiSignIn(auxEmail, auxPassword))!.accessToken;
    const ctx = await newApp(browser, server.url, { hosted: true });
    try {
      // the timer window closes itself while nothing is live, so the companion window stands for both
      const small = await ctx.open('/companion', 'companion');
      await small.locator('#signin-email').fill(auxEmail);
      await small.locator('#signin-password').fill(auxPassword);
      await small.locator('form button[type="submit"]').click();
      await small.locator('[data-testid="companion"]').waitFor();
      await small.waitForLoadState('networkidle');
      expect(await apiSelect(token, 'stakes_config', 'select=id')).toHaveLength(0);
    } finally {
      await ctx.context.close();
    }
  });
});

describe('sync badge', () => {
  const badge = () => page.locator('[data-testid="sync-badge"]');
  const set = (status: Record<string, unknown>) =>
    page.evaluate((s) => window.__qbKit!.setSyncStatus(s as never), status);

  it('shows each state of the engine and of the browser', async () => {
    await openKit();
    const cases: [Record<string, unknown>, boolean, string, string, boolean][] = [
      [{ status: 'syncing', pendingCount: 0, lastError: null }, true, 'syncing', 'Syncing...', false],
      [{ status: 'error', pendingCount: 2, lastError: 'permission denied' }, true, 'error', 'permission denied', true],
      [{ status: 'error', pendingCount: 2, lastError: null }, true, 'error', 'Sync error', true],
      [{ status: 'idle', pendingCount: 3, lastError: null }, true, 'pending', '3 pending', false],
      [{ status: 'idle', pendingCount: 0, lastError: null }, true, 'synced', 'Synced', false],
      [{ status: 'idle', pendingCount: 3, lastError: null }, false, 'offline', 'Offline (3 pending)', false],
      [{ status: 'syncing', pendingCount: 0, lastError: null }, false, 'offline', 'Offline', false],
    ];
    try {
      for (const [status, online, dot, text, retry] of cases) {
        await app.context.setOffline(!online);
        // set again on every poll, and read all at once: the engine's own
        // runs may publish in between
        await expect
          .poll(async () => {
            await set(status);
            return badge().evaluate((el) => [el.getAttribute('data-state'), el.textContent, el.getAttribute('title')]);
          })
          .toEqual([dot, text, retry ? 'Click to retry' : null]);
      }
    } finally {
      // the tests after this one load pages
      await app.context.setOffline(false);
    }
    await set({ status: 'idle', pendingCount: 0, lastError: null });
  });
});

describe('data table', () => {
  const table = () => page.locator('[data-testid="data-table"]');
  const firstNames = () => table().locator('tbody tr td:nth-child(2)').allTextContents();
  const pager = () => page.locator('[data-testid="pager"] span').textContent();

  beforeAll(openKit);

  it('pages, sorts, searches and filters', async () => {
    expect(await pager()).toBe('Page 1 of 5 (45 rows)');
    await screenshot(page, 'shell-kit');
    await page.getByRole('button', { name: 'Next page' }).click();
    expect(await pager()).toBe('Page 2 of 5 (45 rows)');
    expect((await firstNames())[0]).toBe('Special 11');

    await table().getByRole('button', { name: 'Name' }).click();
    expect(await pager()).toBe('Page 1 of 5 (45 rows)');
    expect((await firstNames()).slice(0, 2)).toEqual(['Player 02', 'Player 03']);
    await table().getByRole('button', { name: 'Name' }).click();
    expect((await firstNames()).slice(0, 2)).toEqual(['Special 41', 'Special 36']);
    await table().getByRole('button', { name: 'Name' }).click();
    expect((await firstNames())[0]).toBe('Special 1');

    await page.getByPlaceholder('Search...').fill('SPECIAL');
    expect(await firstNames()).toHaveLength(9);
    expect(await page.locator('[data-testid="pager"]').count()).toBe(0);
    await page.getByPlaceholder('Search...').fill('');

    await page.getByRole('button', { name: 'Sites', exact: true }).click();
    await page.getByRole('menuitemradio', { name: 'GG' }).click();
    expect(await pager()).toBe('Page 1 of 2 (15 rows)');
    expect(await page.locator('[data-chip="filter-site"]').textContent()).toBe('Site:GG');
    await page.getByRole('button', { name: 'Clear all' }).click();
    expect(await pager()).toBe('Page 1 of 5 (45 rows)');
  });

  it('hides and shows columns from the View menu', async () => {
    await page.getByRole('button', { name: /View/ }).click();
    await page.getByRole('dialog').getByText('Hours').click();
    expect(await table().locator('thead th').allTextContents()).toEqual(['', 'Name', 'Site', 'Profit']);
    await page.getByRole('button', { name: 'Show all' }).click();
    expect(await table().locator('thead th').allTextContents()).toEqual(['', 'Name', 'Site', 'Profit', 'Hours']);
    await heading(page).click();
    expect(await page.getByRole('dialog').count()).toBe(0);
  });

  it('finds a filter option through its search box', async () => {
    const options = () => page.getByRole('dialog').getByRole('menuitemradio').allTextContents();
    await page.getByRole('button', { name: 'Stakes', exact: true }).click();
    const search = page.getByPlaceholder('Search stakes...');
    await expect.poll(() => search.evaluate((el) => el === document.activeElement)).toBe(true);
    await search.fill('nl1');
    expect(await options()).toEqual(['All stakes', 'NL10', 'NL100']);
    await search.fill('zzz');
    expect(await page.getByRole('dialog').getByText('No matches').isVisible()).toBe(true);
    await search.fill('PLO');
    await page.getByRole('menuitemradio', { name: 'PLO50' }).click();
    // rows 8, 16, 24, 32 and 40: one page, no pager
    await expect.poll(() => firstNames()).toEqual(['Player 08', 'Special 16', 'Player 24', 'Player 32', 'Player 40']);
    expect(await page.locator('[data-chip="filter-stake"]').textContent()).toBe('Stake:PLO50');
    // the search starts empty when the list opens again
    await page.getByRole('button', { name: /^Stakes/ }).click();
    expect(await search.inputValue()).toBe('');
    await heading(page).click();
    await page.getByRole('button', { name: 'Clear all' }).click();
    expect(await pager()).toBe('Page 1 of 5 (45 rows)');
  });

  it('filters by a custom date range whose fields fit the pop-over, also in a dark theme', async () => {
    await page.evaluate(() => window.__qbKit!.setTheme('dark'));
    await page.getByRole('button', { name: 'Date', exact: true }).click();
    const panel = page.getByRole('dialog');
    const from = panel.getByLabel('From');
    const to = panel.getByLabel('To');
    const box = (await panel.boundingBox())!;
    for (const field of [from, to]) {
      const b = (await field.boundingBox())!;
      expect(b.x).toBeGreaterThanOrEqual(box.x);
      expect(b.x + b.width).toBeLessThanOrEqual(box.x + box.width);
      // the native calendar icon is drawn for a dark background
      expect(await field.evaluate((el) => getComputedStyle(el).colorScheme)).toBe('dark');
    }
    await from.fill('2025-01-10');
    await to.fill('2025-01-24');
    await screenshot(page, 'shell-kit-date-range-dark');
    await expect.poll(() => pager()).toBe('Page 1 of 2 (15 rows)');
    expect((await firstNames())[0]).toBe('Player 10');
    expect(await page.locator('[data-chip="date-range"]').textContent()).toContain('Date:');
    await heading(page).click();
    await page.getByRole('button', { name: 'Clear all' }).click();
    expect(await pager()).toBe('Page 1 of 5 (45 rows)');
    await page.evaluate(() => window.__qbKit!.setTheme('light'));
  });

  it('switches Adjusted and Rakeback, by the switch and by the label, and keeps them', async () => {
    const toggles = page.locator('[data-testid="kit-toggles"]');
    const adjusted = toggles.getByRole('switch', { name: 'Adjusted' });
    const rakeback = toggles.getByRole('switch', { name: 'Rakeback' });
    const stored = () =>
      page.evaluate(() => {
        const s = window.__qbApp!.useUiStore.getState();
        return [s.allocationAdjusted.dashboard, s.includeRakeback];
      });
    expect([await adjusted.getAttribute('aria-checked'), await rakeback.getAttribute('aria-checked')]).toEqual([
      'false',
      'false',
    ]);
    await adjusted.click();
    await toggles.getByText('Rakeback', { exact: true }).click();
    expect([await adjusted.getAttribute('aria-checked'), await rakeback.getAttribute('aria-checked')]).toEqual([
      'true',
      'true',
    ]);
    expect(await stored()).toEqual([true, true]);
    const info = toggles.getByText(/rakeback and bonuses logged in Assets/);
    await toggles.getByRole('button', { name: 'About Rakeback' }).hover();
    await info.waitFor();
    await heading(page).hover();
    await expect.poll(() => info.count()).toBe(0);
    await page.reload();
    await adjusted.waitFor();
    expect([await adjusted.getAttribute('aria-checked'), await rakeback.getAttribute('aria-checked')]).toEqual([
      'true',
      'true',
    ]);
    await toggles.getByText('Adjusted', { exact: true }).click();
    await rakeback.click();
    expect(await stored()).toEqual([false, false]);
  });

  it('selects across pages and deletes after confirmation', async () => {
    await goto('/e2e-kit');
    await table().waitFor();
    const rowBoxes = table().getByRole('checkbox', { name: 'Select row' });
    await rowBoxes.nth(0).click();
    await page.getByRole('button', { name: 'Next page' }).click();
    await rowBoxes.nth(1).click();
    expect(await page.locator('[data-testid="selection-bar"]').textContent()).toContain('2 selected');
    await page.locator('[data-testid="selection-bar"]').getByRole('button', { name: 'Delete' }).click();
    const confirm = page.getByRole('alertdialog');
    expect(await confirm.getByRole('heading').textContent()).toBe('Delete 2 selected rows?');
    await screenshot(page, 'shell-kit-confirm');
    await confirm.getByRole('button', { name: 'Delete' }).click();
    await expect.poll(() => pager()).toBe('Page 1 of 5 (43 rows)');
    expect(await page.evaluate(() => window.__qbKit!.bulkDeleted)).toEqual([['row-01', 'row-12']]);
  });
});

describe('exports', () => {
  beforeAll(openKit);
  async function exportVia(container: string, entry: string): Promise<{ name: string; bytes: Buffer }> {
    await page.locator(container).getByRole('button', { name: 'Export' }).click();
    const [download] = await Promise.all([
      page.waitForEvent('download'),
      page.getByRole('menuitem', { name: entry }).click(),
    ]);
    const path = join(downloads, download.suggestedFilename());
    await download.saveAs(path);
    return { name: download.suggestedFilename(), bytes: await readFile(path) };
  }
  const today = () =>
    page.evaluate(() => {
      const d = new Date();
      return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
    });
  const pngSize = (b: Buffer) => ({ width: b.readUInt32BE(16), height: b.readUInt32BE(20) });
  const PNG_SIGNATURE = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);

  it('writes a CSV of the rows shown', async () => {
    const { name, bytes } = await exportVia('[data-testid="page-header"]', 'Export CSV');
    expect(name).toBe(`kit-${await today()}.csv`);
    const lines = bytes.toString('utf8').split('\n');
    expect(lines[0]).toBe('"Name","Site","Profit","Hours"');
    expect(lines).toHaveLength(44);
    expect(lines[1]).toBe('"Player 02","GG","$-34.75","1h 30m"');
  });

  it('writes an XLSX workbook that reads back', async () => {
    const { name, bytes } = await exportVia('[data-testid="page-header"]', 'Export XLSX');
    expect(name).toBe(`kit-${await today()}.xlsx`);
    const wb = XLSX.read(bytes, { type: 'buffer' });
    expect(wb.SheetNames).toEqual(['Kit rows']);
    const rows = XLSX.utils.sheet_to_json<unknown[]>(wb.Sheets['Kit rows'], { header: 1 });
    expect(rows).toHaveLength(44);
    expect(rows[1]).toEqual(['Player 02', 'GG', '$-34.75', '1h 30m']);
  });

  it('writes a PNG of an SVG chart at twice its size', async () => {
    const { name, bytes } = await exportVia('[data-testid="page-header"]', 'Export PNG');
    expect(name).toBe(`kit-${await today()}.png`);
    expect(bytes.subarray(0, 8).equals(PNG_SIGNATURE)).toBe(true);
    expect(pngSize(bytes)).toEqual({ width: 400, height: 200 });
  });

  it('writes a PNG of a card through the page renderer', async () => {
    const { name, bytes } = await exportVia('[data-testid="kit-card-export"]', 'Export PNG');
    expect(name).toBe('kit-card.png');
    expect(bytes.subarray(0, 8).equals(PNG_SIGNATURE)).toBe(true);
    const box = (await page.locator('[data-testid="kit-card"]').boundingBox())!;
    expect(Math.abs(pngSize(bytes).width - box.width * 2)).toBeLessThanOrEqual(2);
  });
});

describe('themes', () => {
  const rootState = () =>
    page.evaluate(() => ({
      classes: [...document.documentElement.classList],
      background: getComputedStyle(document.documentElement).getPropertyValue('--background').trim(),
      primary: getComputedStyle(document.documentElement).getPropertyValue('--primary').trim(),
      inline: document.documentElement.style.getPropertyValue('--background'),
      body: getComputedStyle(document.body).backgroundColor,
    }));
  const setTheme = (t: string) => page.evaluate((theme) => window.__qbKit!.setTheme(theme), t);

  beforeAll(openKit);

  it.each([
    ['light', 'oklch(100% 0 0)', 'oklch(45% .18 265)'],
    ['dark', 'oklch(14.5% 0 0)', 'oklch(62% .18 265)'],
    ['midnight', 'oklch(12% .035 240)', 'oklch(65% .2 240)'],
    ['felt', 'oklch(13% .04 145)', 'oklch(72% .16 80)'],
    ['rose', 'oklch(98.5% .006 10)', 'oklch(56% .2 15)'],
    ['ocean', 'oklch(14% .03 205)', 'oklch(65% .17 188)'],
    ['amber', 'oklch(98.5% .01 75)', 'oklch(62% .18 60)'],
    ['dark-rose', 'oklch(14% .02 10)', 'oklch(62% .2 15)'],
    ['dark-amber', 'oklch(14% .02 75)', 'oklch(68% .18 60)'],
  ])('%s applies its palette', async (theme, background, primary) => {
    await setTheme(theme);
    await expect.poll(async () => (await rootState()).background).toBe(background);
    const state = await rootState();
    expect(state.primary).toBe(primary);
    expect(state.classes.filter((c) => c !== 'light')).toEqual(theme === 'light' ? [] : [theme]);
    expect(state.body).toMatch(/^oklch\(/);
  });

  it('custom sets inline colours without a class; a named theme removes them', async () => {
    await setTheme('midnight');
    await setTheme('custom');
    await expect.poll(async () => (await rootState()).inline).not.toBe('');
    expect((await rootState()).classes).toEqual([]);
    await setTheme('rose');
    await expect.poll(async () => (await rootState()).classes).toEqual(['rose']);
    expect((await rootState()).inline).toBe('');
    await setTheme('dark');
  });
});
