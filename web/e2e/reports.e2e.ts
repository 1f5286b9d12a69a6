// Browser tests of the report builder and the saved-report viewer against the
// local backend: sample and real data, saving, copying, a vanished report,
// the viewer's runs and its workbook export.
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
let token: string;
let userId: string;
let downloads: string;
const email = uniqueEmail('reports');
const password = newPassword();

async function api(method: string, table: string, query: string, body?: unknown): Promise<Record<string, unknown>[]> {
  const { url, publishableKey } = backend();
  const res = await fetch(`${url}/rest/v1/${table}?${query}`, {
    method,
    headers: {
      apikey: publishableKey,
      authorization: `Bearer ${token}`,
      'content-type': 'application/json',
      prefer: 'return=representation',
    },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  if (!res.ok) throw new Error(`${method} ${table}: ${res.status} ${await res.text()}`);
  const text = await res.text();
  return text ? (JSON.parse(text) as Record<string, unknown>[]) : [];
}

const localDay = (daysAgo: number) => {
  const d = new Date();
  d.setDate(d.getDate() - daysAgo);
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
};

function reportConfig(name: string) {
  return {
    version: 2,
    name,
    description: 'Profit by site',
    chartType: 'bar',
    xAxisGrouping: 'site',
    filters: {
      dateFrom: localDay(60),
      dateTo: localDay(0),
      siteIds: [],
      categoryIds: [],
      stakeIds: [],
      gameTypes: [],
      assetCategories: [],
    },
    series: [
      {
        id: randomUUID(),
        dataSource: 'sessions',
        metric: 'profit',
        aggregation: 'sum',
        color: 'oklch(0.62 0.18 265)',
        label: 'Profit',
      },
    ],
    comparison: { enabled: false },
    showDataTable: true,
  };
}

async function insertReport(name: string): Promise<string> {
  const [row] = await api('POST', 'saved_reports', 'select=id', {
    user_id: userId,
    name,
    report_type: 'custom_v2',
    config: reportConfig(name),
  });
  return String(row.id);
}

const goto = (path: string) => page.goto(`${server.url}${path}`);
/** A full-page picture from the top (the header and sidebar stay in place while the page scrolls). */
async function shot(name: string) {
  await page.evaluate(() => window.scrollTo(0, 0));
  await screenshot(page, name);
}
const watermark = () => page.locator('[data-testid="sample-watermark"]');
const dataTable = () => page.locator('[data-testid="report-data-table"]');
const actions = () => page.locator('[data-testid="builder-actions"]');
const nameInput = () => page.getByLabel('Report Name');

beforeAll(async () => {
  server = await startStaticServer();
  browser = await launchBrowser();
  downloads = await mkdtemp(join(tmpdir(), 'qb-reports-e2e-'));
  userId = await createConfirmedUser(email, password);
  const session = await apiSignIn(email, password);
  if (!session) throw new Error('API sign-in failed');
  token = session.accessToken;
  const sites = await api('POST', 'poker_sites', 'select=id,name', [
    { user_id: userId, name: 'Alpha', slug: 'alpha', sort_order: 0, bankroll_allocation_pct: 50 },
    { user_id: userId, name: 'Beta', slug: 'beta', sort_order: 1, bankroll_allocation_pct: 100 },
  ]);
  const [alpha, beta] = sites.map((s) => String(s.id));
  await api('POST', 'sessions', 'select=id', [
    {
      user_id: userId,
      site_id: alpha,
      session_date: localDay(3),
      starting_balance: 100,
      ending_balance: 250,
      hands_played: 400,
      duration_minutes: 120,
    },
    {
      user_id: userId,
      site_id: alpha,
      session_date: localDay(10),
      starting_balance: 250,
      ending_balance: 200,
      hands_played: 300,
      duration_minutes: 90,
    },
    {
      user_id: userId,
      site_id: beta,
      session_date: localDay(20),
      starting_balance: 0,
      ending_balance: 75,
      hands_played: 100,
      duration_minutes: 60,
    },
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

describe('report builder', () => {
  it('shows sample data, runs on real rows, and goes back to sample on an edit', async () => {
    await goto('/reports/new');
    await watermark().waitFor();
    expect(await actions().getByRole('button', { name: 'Save' }).isDisabled()).toBe(true);
    expect(await page.getByText('Run the report to see aggregated data here.').isVisible()).toBe(true);

    await page.getByLabel('Group By (X-Axis)').selectOption('site');
    await actions().getByRole('button', { name: 'Run Report' }).click();
    await dataTable().waitFor();
    expect(await watermark().count()).toBe(0);
    const cells = await dataTable()
      .locator('tbody tr')
      .evaluateAll((rows) => rows.map((r) => [...r.querySelectorAll('td')].map((td) => td.textContent)));
    expect(cells).toEqual([
      ['Alpha', '100'],
      ['Beta', '75'],
    ]);
    expect(await actions().getByRole('button', { name: 'Export' }).isVisible()).toBe(true);

    await nameInput().fill('W');
    await watermark().waitFor();
    expect(await dataTable().count()).toBe(0);
    expect(await actions().getByRole('button', { name: 'Export' }).count()).toBe(0);
    expect(await actions().getByRole('button', { name: 'Save' }).isDisabled()).toBe(false);
    await nameInput().fill('   ');
    expect(await actions().getByRole('button', { name: 'Save' }).isDisabled()).toBe(true);
  });

  it('overlays the previous period of a comparison on real rows only', async () => {
    await goto('/reports/new');
    await watermark().waitFor();
    await page.getByLabel('Group By (X-Axis)').selectOption('site');
    await page.getByLabel('Compare with previous period').check();
    const legend = page.locator('[data-testid="report-chart"] .recharts-legend-wrapper');
    expect(await legend.textContent()).not.toContain('(prev)');
    await actions().getByRole('button', { name: 'Run Report' }).click();
    await dataTable().waitFor();
    await expect.poll(() => legend.textContent()).toContain('Total Profit (prev)');
    // the table holds the current period only
    expect(await dataTable().locator('thead th').allTextContents()).toEqual(['Group', 'Total Profit']);
  });

  it('draws every chart kind', async () => {
    await goto('/reports/new');
    await watermark().waitFor();
    await page.getByRole('button', { name: 'Add Series' }).click();
    const kinds = ['bar', 'line', 'area', 'pie', 'stacked_bar', 'stacked_area', 'combo'];
    for (const kind of kinds) {
      await page.getByLabel('Chart Type', { exact: true }).first().selectOption(kind);
      if (kind === 'combo') {
        const second = page.locator('[data-testid="series-editor"]').nth(1);
        await second.locator('button').first().click();
        await second.getByLabel('Metric').selectOption('hands');
        await second.getByLabel('Chart Type').selectOption('line');
        await second.getByLabel('Y-Axis').selectOption('right');
      }
      const chart = page.locator(`[data-testid="report-chart"][data-chart-type="${kind}"]`);
      await chart.locator('svg.recharts-surface').first().waitFor();
      const marks =
        kind === 'pie'
          ? '.recharts-pie-sector'
          : kind.includes('area')
            ? '.recharts-area'
            : kind === 'line'
              ? '.recharts-line'
              : '.recharts-bar-rectangle';
      await expect.poll(() => chart.locator(marks).count()).toBeGreaterThan(0);
      if (kind === 'combo') {
        await expect.poll(() => chart.locator('.recharts-line').count()).toBe(1);
        await expect.poll(() => chart.locator('.recharts-yAxis').count()).toBe(2);
      }
      // the picture once the chart has stopped moving
      let last = '';
      await expect
        .poll(async () => {
          const now = await chart.innerHTML();
          const same = now === last;
          last = now;
          return same;
        })
        .toBe(true);
      if (kind === 'pie')
        expect(await chart.locator('.recharts-pie-label-text').first().textContent()).toMatch(/^\d{4}-\d{2} -?\d+%$/);
      await shot(`report-builder-${kind}`);
      const overflow = await page.evaluate(() => ({
        page: document.documentElement.scrollWidth,
        view: window.innerWidth,
        x: window.scrollX,
      }));
      expect(overflow.page, JSON.stringify(overflow)).toBeLessThanOrEqual(overflow.view);
    }
  });

  it('saves a new report and lands on Reports', async () => {
    await goto('/reports/new');
    await watermark().waitFor();
    await nameInput().fill('Weekly');
    await actions().getByRole('button', { name: 'Save' }).click();
    await expect.poll(() => page.evaluate(() => location.pathname)).toBe('/reports');
    const rows = await apiSelect(token, 'saved_reports', 'select=name,report_type,config&name=eq.Weekly');
    expect(rows).toHaveLength(1);
    expect(rows[0].report_type).toBe('custom_v2');
    expect((rows[0].config as { name: string; version: number }).version).toBe(2);
  });

  it('copies a report into a new row', async () => {
    const name = `Monthly ${randomUUID().slice(0, 8)}`;
    const id = await insertReport(name);
    await goto(`/reports/new?duplicate=${id}`);
    await expect.poll(() => nameInput().inputValue()).toBe(`${name} (Copy)`);
    expect(await page.locator('[data-testid="page-header"] h1').textContent()).toBe('Duplicate Report');
    await actions().getByRole('button', { name: 'Save' }).click();
    await expect.poll(() => page.evaluate(() => location.pathname)).toBe('/reports');
    const rows = await apiSelect(token, 'saved_reports', 'select=id,name,config');
    const copies = rows.filter((r) => String(r.name).startsWith(name));
    expect(copies.map((r) => r.name).sort()).toEqual([name, `${name} (Copy)`]);
    const copy = copies.find((r) => r.id !== id)!;
    expect((copy.config as { xAxisGrouping: string }).xAxisGrouping).toBe('site');
  });

  it('keeps the builder open when the edited report has gone', async () => {
    const id = await insertReport('Short lived');
    await goto(`/reports/new?edit=${id}`);
    await expect.poll(() => nameInput().inputValue()).toBe('Short lived');
    // deleted elsewhere while the builder is open
    await api('DELETE', 'saved_reports', `id=eq.${id}`);
    await nameInput().fill('Short lived 2');
    await actions().getByRole('button', { name: 'Update' }).click();
    await expect
      .poll(() => page.locator('[data-testid="save-error"]').textContent())
      .toBe('Report not found — it may have been deleted');
    expect(await page.evaluate(() => location.pathname)).toBe('/reports/new');
    // opening the edit of a deleted report says so at once
    await goto(`/reports/new?edit=${id}`);
    await expect
      .poll(() => page.locator('[data-testid="save-error"]').textContent())
      .toBe('Report not found — it may have been deleted');
    await shot('report-builder-not-found');
  });
});

describe('saved report viewer', () => {
  it('runs once by itself, refreshes, and exports a workbook of a name with forbidden characters', async () => {
    const id = await insertReport('P/L: [x]');
    const sessionReads: string[] = [];
    page.on('request', (r) => {
      // report reads name their columns; the sync engine's pulls do not
      if (r.url().includes('/rest/v1/sessions') && r.url().includes('session_profit')) sessionReads.push(r.url());
    });
    await goto(`/reports/${id}`);
    const view = page.locator('[data-testid="custom-report-view"]');
    await view.locator('[data-testid="report-data-table"]').waitFor();
    expect(await view.getByText('Profit by site').isVisible()).toBe(true);
    await page.waitForLoadState('networkidle');
    expect(sessionReads).toHaveLength(1);

    // Hold the next read so the running state can be seen.
    let release!: () => void;
    const held = new Promise<void>((ok) => (release = ok));
    await page.route('**/rest/v1/sessions**', async (route) => {
      await held;
      await route.continue();
    });
    await view.getByRole('button', { name: 'Refresh' }).click();
    const running = view.getByRole('button', { name: 'Running...' });
    await running.waitFor();
    expect(await running.isDisabled()).toBe(true);
    release();
    await view.getByRole('button', { name: 'Refresh' }).waitFor();
    await page.unroute('**/rest/v1/sessions**');
    expect(sessionReads).toHaveLength(2);
    await shot('report-viewer');

    await view.getByRole('button', { name: 'Export' }).click();
    const [download] = await Promise.all([
      page.waitForEvent('download'),
      page.getByRole('menuitem', { name: 'Export XLSX' }).click(),
    ]);
    const path = join(downloads, download.suggestedFilename());
    await download.saveAs(path);
    expect(download.suggestedFilename()).toMatch(/^PL x-\d{4}-\d{2}-\d{2}\.xlsx$/);
    const wb = XLSX.read(await readFile(path), { type: 'buffer' });
    expect(wb.SheetNames).toHaveLength(1);
    const rows = XLSX.utils.sheet_to_json<unknown[]>(wb.Sheets[wb.SheetNames[0]], { header: 1 });
    expect(rows).toEqual([
      ['Group', 'Profit'],
      ['Alpha', 100],
      ['Beta', 75],
    ]);
  });
});

describe('reports page and built-in reports', () => {
  it('lists the built-in reports, the custom card and saved reports starred first', async () => {
    const plain = await insertReport(`Plain ${randomUUID().slice(0, 6)}`);
    const starred = await insertReport(`Starred ${randomUUID().slice(0, 6)}`);
    await api('PATCH', 'saved_reports', `id=eq.${starred}`, { is_favorite: true });
    await goto('/reports');
    const cards = page.locator('[data-testid="built-in-card"]');
    await expect.poll(() => cards.allTextContents()).toHaveLength(4);
    const titles = await cards.evaluateAll((els) => els.map((e) => e.querySelector('span.font-medium')?.textContent));
    expect(titles).toEqual(['Monthly Summary', 'P&L Breakdown', 'Session Analytics', 'Bankroll History']);
    expect(await page.locator('[data-testid="custom-report-card"]').textContent()).toContain('Custom Report');
    const names = page.locator('[data-testid="saved-report-name"]');
    await expect.poll(async () => (await names.allTextContents()).includes(await apiName(plain))).toBe(true);
    expect((await names.allTextContents())[0]).toBe(await apiName(starred));
    await shot('reports-page');

    // cancelling the confirmation deletes nothing
    const count = (await apiSelect(token, 'saved_reports', 'select=id')).length;
    page.once('dialog', (d) => void d.dismiss());
    const card = page.locator('[data-testid="saved-report-card"]').filter({ hasText: await apiName(plain) });
    await card.hover();
    await card.getByRole('button', { name: 'Delete' }).click();
    await page.waitForLoadState('networkidle');
    expect(await apiSelect(token, 'saved_reports', 'select=id')).toHaveLength(count);
    // accepting deletes it
    page.once('dialog', (d) => void d.accept());
    await card.getByRole('button', { name: 'Delete' }).click();
    await expect.poll(async () => (await apiSelect(token, 'saved_reports', 'select=id')).length).toBe(count - 1);
    await expect.poll(() => card.count()).toBe(0);
  });

  it('shows the older-format message for a report of the old kind', async () => {
    const [row] = await api('POST', 'saved_reports', 'select=id', {
      user_id: userId,
      name: 'Old one',
      report_type: 'custom',
      config: { version: 1 },
    });
    await goto(`/reports/${row.id}`);
    await page.getByText('This report was created with an older version and is no longer supported.').waitFor();
  });

  it('P&L Breakdown with and without data; its Adjusted switch survives a reload', async () => {
    await goto('/reports/pl-breakdown');
    const total = page.locator('[data-testid="stat-card"]').filter({ hasText: 'Total P&L' });
    await expect.poll(() => total.textContent()).toBe('Total P&L$175.00');
    await page.locator('[data-testid="pl-table"]').waitFor();
    await shot('report-pl-breakdown');
    const adjusted = page.getByRole('switch', { name: 'Adjusted' });
    expect(await adjusted.getAttribute('aria-checked')).toBe('false');
    await adjusted.click();
    await expect.poll(() => total.textContent()).toBe('Total P&L$125.00');
    await page.reload();
    await expect.poll(() => page.getByRole('switch', { name: 'Adjusted' }).getAttribute('aria-checked')).toBe('true');
    await expect.poll(() => total.textContent()).toBe('Total P&L$125.00');
    await page.getByLabel('From').fill('2020-01-01');
    await page.getByLabel('To').fill('2020-01-31');
    await page.getByText('No data for selected filters.').waitFor();
    await shot('report-pl-breakdown-empty');
  });

  it('Monthly Summary reads no saved reports, with and without data', async () => {
    const savedReads: string[] = [];
    const watch = (r: { url(): string }) => {
      // a read of one saved report by its id (the sync engine's pulls and counts read by user)
      if (r.url().includes('/rest/v1/saved_reports') && /[?&]id=eq\./.test(r.url())) savedReads.push(r.url());
    };
    page.on('request', watch);
    await goto('/reports/monthly');
    await page.getByRole('heading', { name: 'Monthly Summary' }).waitFor();
    await page.waitForLoadState('networkidle');
    page.off('request', watch);
    expect(savedReads).toEqual([]);
    await shot('report-monthly');
    const months = await page
      .getByLabel('Month')
      .locator('option')
      .evaluateAll((o) => o.map((x) => (x as HTMLOptionElement).value));
    expect(months).toHaveLength(12);
    await page.getByLabel('Month').selectOption(months[11]);
    await page.getByText('No activity this month.').waitFor();
    await shot('report-monthly-empty');
  });
});

describe('session analytics', () => {
  it('with data and without', async () => {
    await goto('/reports/session-analytics');
    const total = page.locator('[data-testid="stat-card"]').filter({ hasText: 'Total Sessions' });
    await expect.poll(() => total.textContent()).toBe('Total Sessions3');
    await expect.poll(() => page.locator('[data-testid="best-sessions"] li').count()).toBe(2);
    await shot('report-session-analytics');
    await page.getByLabel('From').fill('2020-01-01');
    await page.getByLabel('To').fill('2020-01-31');
    await expect.poll(() => page.locator('[data-testid="best-sessions"]').textContent()).toContain('No sessions yet.');
    await shot('report-session-analytics-empty');
  });
});

describe('bankroll history', () => {
  it('says so with one snapshot, draws the series with more', async () => {
    // The snapshot schedule has already captured today for this new user; this
    // road starts from the one snapshot it writes itself.
    await api('DELETE', 'daily_snapshots', `user_id=eq.${userId}`);
    await api('POST', 'daily_snapshots', 'select=id', {
      user_id: userId,
      snapshot_date: localDay(5),
      total_bankroll: 1000,
    });
    await goto('/reports/bankroll-history');
    await page.getByText('Not enough snapshot data.', { exact: false }).waitFor();
    await shot('report-bankroll-history-empty');
    await api('POST', 'daily_snapshots', 'select=id', [
      { user_id: userId, snapshot_date: localDay(4), total_bankroll: 1200 },
      { user_id: userId, snapshot_date: localDay(3), total_bankroll: 900 },
    ]);
    await page.reload();
    const chart = page.locator('.recharts-area');
    await chart.first().waitFor();
    await page.getByLabel('Drawdown %').check();
    await expect.poll(() => page.locator('.recharts-yAxis').count()).toBe(2);
    // Alpha ends its last session at 250, counted at 50 %; Beta at 75
    const current = page.locator('[data-testid="stat-card"]').filter({ hasText: 'Current Bankroll' });
    await expect.poll(() => current.textContent()).toBe('Current Bankroll$200.00');
    const peak = page.locator('[data-testid="stat-card"]').filter({ hasText: 'All-Time Peak' });
    expect(await peak.textContent()).toBe('All-Time Peak$1,200.00');
    await shot('report-bankroll-history');
  });
});

async function apiName(id: string): Promise<string> {
  const [row] = await apiSelect(token, 'saved_reports', `select=name&id=eq.${id}`);
  return String(row.name);
}
