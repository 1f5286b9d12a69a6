// Browser tests of the workbook import on the Settings page, against the
// local backend: upload, review with corrections, the run, and what is stored.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import * as XLSX from '@e965/xlsx';
import type { Browser, Page } from 'playwright-core';
import {
  apiSelect,
  apiSignIn,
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
const email = uniqueEmail('import');
const password = newPassword();

function workbook(sheets: Record<string, unknown[][]>): Buffer {
  const book = XLSX.utils.book_new();
  for (const [name, rows] of Object.entries(sheets))
    XLSX.utils.book_append_sheet(book, XLSX.utils.aoa_to_sheet(rows), name);
  return Buffer.from(XLSX.write(book, { type: 'buffer', bookType: 'xlsx' }) as Buffer);
}

const SESSIONS = Array.from({ length: 120 }, (_, i) => [45292 + (i % 30), 1000 + i, 1010 + i, 100, 45, 1.5]);

const BOOK = workbook({
  'Main Stars': [['Date', 'Start BR', 'End BR', 'Hands', 'Duration', 'Hrs'], ...SESSIONS],
  Log: [
    ['Date', 'Bank', 'PokerStars', 'Party'],
    [45292, 500, 100, 50],
    [45293, 500, 120, 40],
  ],
  'Time Log': [
    ['Date', 'Duration', 'Site'],
    ['1/1/2024', 1.5, 'main stars'],
    ['1/2/2024', 2, 'elsewhere'],
  ],
  Summary: [
    ['Date', 'Start BR', 'End BR'],
    [45292, 1, 2],
    [45293, 2, 3],
  ],
});

async function signIn(p: Page) {
  await signInToLayout(p, email, password);
}

async function upload(name: string, buffer: Buffer) {
  await page.locator('[data-testid="import-file"]').setInputFiles({
    name,
    mimeType: 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet',
    buffer,
  });
}

const card = (sheet: string) => page.locator(`[data-testid="sheet-card"][data-sheet="${sheet}"]`);

beforeAll(async () => {
  server = await startStaticServer();
  browser = await launchBrowser();
  await createConfirmedUser(email, password);
  token = (await apiSignIn(email, password))!.accessToken;
  app = await newApp(browser, server.url);
  page = await app.open('/settings');
  await signIn(page);
  await page.goto(`${server.url}/settings`);
  await page.locator('[data-testid="import-wizard"]').waitFor();
});

afterAll(async () => {
  await app?.context.close();
  await browser?.close();
  await server?.close();
});

describe('workbook import', () => {
  it('refuses a file that is not a workbook with a clear message, staying on the upload step', async () => {
    await upload('notes.xlsx', Buffer.from('Date,Start BR\n1,2\n'));
    await expect.poll(() => page.getByRole('alert').textContent()).toContain('not an Excel workbook');
    expect(await page.getByText('Upload Your Excel Workbook').isVisible()).toBe(true);
  });

  it('reviews the sheets, takes corrections, imports and stores what it says', async () => {
    await upload('history.xlsx', BOOK);
    await page.getByText('Detected 4 sheets.', { exact: false }).waitFor();
    expect(await card('Summary').getByText('This sheet will not be imported.').isVisible()).toBe(true);
    expect(await page.locator('[data-testid="import-summary"]').textContent()).toBe(
      'Will import: 1 session sheet, 1 snapshot sheet, 1 time sheet · ~124 total records',
    );

    // The duration column was written in minutes; the player points it at the hours column instead.
    expect(await card('Main Stars').locator('[data-testid="duration-note"]').textContent()).toBe(
      'Duration detected as minutes',
    );
    await card('Main Stars').getByLabel('Main Stars Duration').selectOption('Hrs');
    expect(await card('Main Stars').locator('[data-testid="duration-note"]').textContent()).toBe(
      'Duration detected as hours (will convert to minutes ×60)',
    );
    // Skipping the only snapshot sheet and bringing it back changes the count both ways.
    await card('Log').getByLabel('Type of Log').selectOption('skip');
    await expect
      .poll(() => page.getByRole('button', { name: /^Import \d+ records$/ }).textContent())
      .toBe('Import 122 records');
    await card('Log').getByLabel('Type of Log').selectOption('snapshot');
    await screenshot(page, 'import-review');

    await page.getByRole('button', { name: 'Import 124 records' }).click();
    await page.locator('[data-testid="import-done"]').waitFor({ timeout: 60000 });
    expect(await page.locator('[data-testid="import-done"] h3').textContent()).toBe('Import Complete!');
    expect(await page.locator('[data-testid="import-stored"]').textContent()).toBe('Stored 124 of 124 rows read.');
    const log = await page.locator('[data-testid="import-log"]').textContent();
    expect(log).toContain('Creating site: Main Stars\n  ✓ Imported 120 sessions');
    expect(log).toContain('  ✓ Imported 2 snapshots');
    expect(log).toContain('  ✓ Imported 2 time entries\nImport complete!');
    await screenshot(page, 'import-done');

    const sites = await apiSelect(token, 'poker_sites', 'select=id,name,slug');
    expect(sites).toEqual([{ id: expect.any(String), name: 'Main Stars', slug: 'main-stars' }]);
    const sessions = await apiSelect(token, 'sessions', 'select=site_id,duration_minutes');
    expect(sessions).toHaveLength(120);
    expect(new Set(sessions.map((s) => `${s.site_id}/${s.duration_minutes}`))).toEqual(new Set([`${sites[0].id}/90`]));
    // The schedule's own capture of today may sit beside the imported days.
    const snapshots = await apiSelect(
      token,
      'daily_snapshots',
      'select=snapshot_date,site_balances,total_bankroll&snapshot_date=lt.2025-01-01&order=snapshot_date',
    );
    expect(snapshots.map((s) => [s.snapshot_date, s.total_bankroll])).toEqual([
      ['2024-01-01', 650],
      ['2024-01-02', 660],
    ]);
    expect(snapshots[0].site_balances).toEqual({ PokerStars: 100, Party: 50 });
    const entries = await apiSelect(
      token,
      'time_entries',
      'select=entry_date,duration_minutes,site_id&order=entry_date',
    );
    expect(entries).toEqual([
      { entry_date: '2024-01-01', duration_minutes: 90, site_id: sites[0].id },
      { entry_date: '2024-01-02', duration_minutes: 120, site_id: null },
    ]);
  });

  it('a second import adds sessions again, replaces same-day snapshots, and reports a failed batch honestly', async () => {
    await page.getByRole('button', { name: 'Import Another' }).click();
    // One row's hand count does not fit the column: its batch of 100 is refused.
    const broken = [...SESSIONS];
    broken[5] = [45292, 1, 2, 99_999_999_999, 90, 1.5];
    await upload(
      'again.xlsx',
      workbook({
        'Main Stars': [['Date', 'Start BR', 'End BR', 'Hands', 'Duration'], ...broken],
        Log: [
          ['Date', 'Bank', 'PokerStars'],
          [45292, 1, 2],
          [45293, 3, 4],
        ],
      }),
    );
    await page.getByRole('button', { name: 'Import 122 records' }).click();
    await page.locator('[data-testid="import-done"]').waitFor({ timeout: 60000 });
    expect(await page.locator('[data-testid="import-done"] h3').textContent()).toBe('Import finished with errors');
    expect(await page.getByText('Some rows were not imported — see the log below.').isVisible()).toBe(true);
    expect(await page.locator('[data-testid="import-stored"]').textContent()).toBe('Stored 22 of 122 rows read.');
    expect(await page.locator('[data-testid="import-log"]').textContent()).toContain('  ✗ Session batch error: ');

    expect(await apiSelect(token, 'sessions', 'select=id')).toHaveLength(140);
    const snapshots = await apiSelect(
      token,
      'daily_snapshots',
      'select=snapshot_date,total_bankroll&snapshot_date=lt.2025-01-01&order=snapshot_date',
    );
    expect(snapshots).toEqual([
      { snapshot_date: '2024-01-01', total_bankroll: 3 },
      { snapshot_date: '2024-01-02', total_bankroll: 7 },
    ]);
    expect(await apiSelect(token, 'poker_sites', 'select=id')).toHaveLength(1);
  });
});
