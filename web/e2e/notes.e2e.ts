// Browser tests of the player notes: the quick note from anywhere with Alt+N,
// drafts, the duplicate-name rule, what a sign-out leaves behind, and the
// companion following a note written in the main window.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { randomUUID } from 'node:crypto';
import { readFile } from 'node:fs/promises';
import { join } from 'node:path';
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
  WEB_DIR,
  type AppContext,
  type StaticServer,
} from './harness';

let server: StaticServer;
let browser: Browser;
let app: AppContext;
let page: Page;
let tokenA: string;
const emailA = uniqueEmail('notes-a');
const emailB = uniqueEmail('notes-b');
const password = newPassword();
const siteId = randomUUID();

async function insertRows(token: string, table: string, rows: Record<string, unknown>[]) {
  const { url, publishableKey } = backend();
  const res = await fetch(`${url}/rest/v1/${table}`, {
    method: 'POST',
    headers: { apikey: publishableKey, authorization: `Bearer ${token}`, 'content-type': 'application/json' },
    body: JSON.stringify(rows),
  });
  if (!res.ok) throw new Error(`insert ${table}: ${res.status} ${await res.text()}`);
}

async function signIn(p: Page, email: string) {
  await p.locator('#signin-email').fill(email);
  await p.locator('#signin-password').fill(password);
  await p.locator('form button[type="submit"]').click();
  await p.locator('[data-testid="app-layout"]').waitFor();
}

const dialog = () => page.locator('[data-testid="quick-note"]');
const dialogTitle = () => dialog().locator('h2').textContent();

/** Alt+N while a text field of the page has the focus. */
async function altNFromAnInput() {
  await page.evaluate(() => {
    let input = document.getElementById('e2e-focus') as HTMLInputElement | null;
    if (!input) {
      input = document.createElement('input');
      input.id = 'e2e-focus';
      document.body.appendChild(input);
    }
    input.focus();
  });
  await page.keyboard.press('Alt+KeyN');
  await dialog().waitFor();
}

async function chooseInSearch(name: string) {
  const box = dialog().getByRole('textbox', { name: 'Find a player' });
  await box.fill(name);
  await box.press('Enter');
  await dialog().getByRole('textbox', { name: 'Note' }).waitFor();
}

const stored = (key: string) => page.evaluate((k) => localStorage.getItem(k), key);

beforeAll(async () => {
  server = await startStaticServer();
  browser = await launchBrowser();
  const userA = await createConfirmedUser(emailA, password);
  await createConfirmedUser(emailB, password);
  tokenA = (await apiSignIn(emailA, password))!.accessToken;
  await insertRows(tokenA, 'poker_sites', [
    { id: siteId, user_id: userA, name: 'Felt Club', slug: 'felt-club', color: '#16a34a', sort_order: 0 },
  ]);
  await insertRows(tokenA, 'players', [{ user_id: userA, name: 'Dup' }]);
  app = await newApp(browser, server.url);
  page = await app.open('/');
  await signIn(page, emailA);
  // the first visit moves to Help; start from there
  await page.waitForURL('**/help');
});

afterAll(async () => {
  await app?.context.close();
  await browser?.close();
  await server?.close();
});

describe('quick note', () => {
  let playerId = '';

  it('writes a note on a new player from a focused input and opens the player', async () => {
    await altNFromAnInput();
    expect(await dialogTitle()).toBe('Quick note');
    await dialog().getByRole('combobox', { name: "Site you're playing" }).selectOption({ label: 'Felt Club' });
    await chooseInSearch('Ranger Rick');
    expect(await dialogTitle()).toBe('New player: Ranger Rick');
    await dialog().getByRole('button', { name: '#Preflop' }).click();
    await screenshot(page, 'notes-quick-note-composer');
    await dialog().getByRole('textbox', { name: 'Note' }).press('Control+Enter');
    const toast = page.getByRole('status').filter({ hasText: 'Note saved on' });
    await toast.waitFor();
    expect(await toast.textContent()).toContain('Note saved on Ranger Rick');
    expect(await dialog().count()).toBe(0);
    const players = await apiSelect(tokenA, 'players', 'select=id,name,site_id&name=eq.Ranger%20Rick');
    expect(players).toHaveLength(1);
    expect(players[0].site_id).toBe(siteId);
    playerId = String(players[0].id);
    const notes = await apiSelect(tokenA, 'player_notes', `select=tags,body&player_id=eq.${playerId}`);
    expect(notes).toEqual([{ tags: ['Preflop'], body: '' }]);
    await toast.getByRole('button', { name: 'Open' }).click();
    await expect.poll(() => page.evaluate(() => location.pathname)).toBe(`/players/${playerId}`);
  });

  it('keeps typed text as a draft when Escape closes the dialog', async () => {
    await altNFromAnInput();
    await chooseInSearch('Ranger Rick');
    expect(await dialogTitle()).toBe('Note on Ranger Rick');
    await dialog().getByRole('textbox', { name: 'Note' }).fill('limps then shoves the river');
    await page.keyboard.press('Escape');
    await expect.poll(() => dialog().count()).toBe(0);
    await altNFromAnInput();
    // the roster offers the player noted this session
    await dialog()
      .locator('[data-testid="session-roster"]')
      .getByRole('button', { name: /Ranger Rick/ })
      .click();
    await dialog().getByText('Draft restored').waitFor();
    expect(await dialog().getByRole('textbox', { name: 'Note' }).inputValue()).toBe('limps then shoves the river');
    await screenshot(page, 'notes-quick-note-draft');
    await page.keyboard.press('Escape');
    await expect.poll(() => dialog().count()).toBe(0);
  });

  it('ignores Ctrl+Alt+N', async () => {
    await page.evaluate(() => (document.getElementById('e2e-focus') as HTMLInputElement | null)?.focus());
    await page.keyboard.press('Control+Alt+KeyN');
    // let the page handle the key and render
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    expect(await dialog().count()).toBe(0);
  });

  it('refuses a second player of the same name without a site and writes no note', async () => {
    await altNFromAnInput();
    await dialog().getByRole('combobox', { name: "Site you're playing" }).selectOption({ label: 'Any site' });
    await chooseInSearch('Dupe');
    const name = dialog().getByRole('textbox', { name: 'Screen name' });
    await name.fill('Dup');
    await dialog().getByRole('textbox', { name: 'Note' }).fill('should not be stored');
    await dialog()
      .getByRole('button', { name: /Save note/ })
      .click();
    await dialog().getByRole('alert').waitFor();
    expect(await dialog().getByRole('alert').textContent()).toBe(
      '"Dup" is already in your notes for that site — search for them instead.',
    );
    expect(await apiSelect(tokenA, 'players', 'select=id&name=eq.Dup')).toHaveLength(1);
    expect(await apiSelect(tokenA, 'player_notes', 'select=id&body=eq.should%20not%20be%20stored')).toHaveLength(0);
    await screenshot(page, 'notes-duplicate-name');
    await page.keyboard.press('Escape');
    await expect.poll(() => dialog().count()).toBe(0);
  });
});

describe('companion', () => {
  it('lists a player noted in the main window under "This session"', async () => {
    const companion = await app.open('/companion');
    await companion.setViewportSize({ width: 380, height: 620 });
    await companion.getByRole('textbox', { name: 'Find or add a player' }).waitFor();
    expect(await companion.getByRole('heading', { name: 'This session' }).count()).toBe(1);
    await altNFromAnInput();
    await chooseInSearch('Silent Sam');
    await dialog().getByRole('button', { name: '#Limps' }).click();
    await dialog()
      .getByRole('button', { name: /Save note/ })
      .click();
    await page.getByRole('status').filter({ hasText: 'Note saved on Silent Sam' }).waitFor();
    const rows = companion.locator('[data-testid="companion-row"]');
    await expect.poll(() => rows.first().textContent()).toContain('Silent Sam');
    await screenshot(companion, 'notes-companion-home');
    await rows.first().locator('button').first().click();
    await companion.getByRole('button', { name: 'Full page' }).waitFor();
    await companion.locator('[data-testid="companion-note"]').first().waitFor();
    await screenshot(companion, 'notes-companion-player');
    await companion.close();
  });
});

describe('players page', () => {
  it('lists, sorts and filters the players, and opens one from the search', async () => {
    await page.goto(`${server.url}/players`);
    const list = page.locator('[data-testid="player-list"]');
    await list.waitFor();
    expect(await list.locator('h2').textContent()).toBe('Recent players 3');
    const names = () => list.locator('[data-testid="player-row"] .font-medium').allTextContents();
    await page.getByRole('combobox', { name: 'Sort players' }).selectOption('name');
    expect(await names()).toEqual(['Dup', 'Ranger Rick', 'Silent Sam']);
    await page.getByRole('button', { name: 'Filter', exact: true }).click();
    await page.getByRole('combobox', { name: 'Site', exact: true }).selectOption({ label: 'Felt Club' });
    expect(await names()).toEqual(['Ranger Rick']);
    expect(await list.locator('h2').textContent()).toBe('Players 1 of 3');
    await page.getByRole('checkbox').check();
    await page.getByText('No players match these filters.').waitFor();
    await screenshot(page, 'notes-players-filtered');
    await page.getByRole('button', { name: 'Clear', exact: true }).click();
    expect(await names()).toHaveLength(3);
    const search = page.getByRole('textbox', { name: 'Find a player' });
    await search.fill('rang');
    await search.press('Enter');
    await expect.poll(() => page.evaluate(() => location.pathname)).toMatch(/^\/players\/[0-9a-f-]{36}$/);
    const detail = page.locator('[data-testid="player-detail"]');
    await detail.waitFor();
    expect(await page.locator('[data-testid="page-header"] h1').textContent()).toBe('Ranger Rick');
    await detail.getByRole('button', { name: 'Pin to top' }).click();
    await detail.getByRole('heading', { name: 'Pinned' }).waitFor();
    expect(await apiSelect(tokenA, 'player_notes', 'select=is_pinned&body=eq.')).toContainEqual({ is_pinned: true });
    await screenshot(page, 'notes-player-page');
    await page.goto(`${server.url}/players/${randomUUID()}`);
    await page.getByText("This player wasn't found — they may have been deleted.").waitFor();
  });

  it('shows every note in one table, searched by text and deleted after a question', async () => {
    await page.goto(`${server.url}/players`);
    await page.getByRole('button', { name: 'All notes' }).click();
    const view = page.locator('[data-testid="all-notes"]');
    await view.waitFor();
    const count = view.locator('[data-testid="notes-count"]');
    await expect.poll(() => count.textContent()).toBe('2 notes');
    await view.getByRole('textbox', { name: 'Search notes' }).fill('limps');
    expect(await count.textContent()).toBe('1 of 2 notes');
    await screenshot(page, 'notes-all-notes');
    await view.getByRole('button', { name: 'Delete note' }).click();
    await page.getByRole('alertdialog').getByRole('button', { name: 'Delete' }).click();
    await expect.poll(() => count.textContent()).toBe('0 of 1 notes');
    expect(await apiSelect(tokenA, 'player_notes', 'select=id')).toHaveLength(1);
  });
});

describe('hands', () => {
  it('attaches hands from two files sharing one hand, skipping the one already attached', async () => {
    const lines = (await readFile(join(WEB_DIR, 'hands/fixtures/multi-hand.txt'), 'utf8')).split('\n');
    const first = lines.slice(4, 24).join('\n');
    const second = lines.slice(33, 58).join('\n').replaceAll('Adalbert', 'Ostrava');
    const userA = (await apiSelect(tokenA, 'players', 'select=user_id&limit=1'))[0].user_id as string;
    await insertRows(tokenA, 'players', [{ user_id: userA, name: 'Ostrava' }]);
    const [{ id }] = await apiSelect(tokenA, 'players', 'select=id&name=eq.Ostrava');
    await page.goto(`${server.url}/players/${String(id)}`);
    const detail = page.locator('[data-testid="player-detail"]');
    await detail.waitFor();
    const attach = async (files: { name: string; text: string }[]) => {
      await detail.getByRole('button', { name: 'Hand history' }).click();
      await page
        .locator('input[type="file"][aria-label="Hand history files"]')
        .setInputFiles(files.map((f) => ({ name: f.name, mimeType: 'text/plain', buffer: Buffer.from(f.text) })));
      await page.getByRole('button', { name: /^Attach \d+ hands?$/ }).click();
    };
    await attach([{ name: 'one.txt', text: first }]);
    const rows = detail.locator('[data-testid="hand-row"]');
    await expect.poll(() => rows.count()).toBe(1);
    await attach([
      { name: 'one.txt', text: first },
      { name: 'two.txt', text: `${first}\n\n\n${second}` },
    ]);
    await page.getByText('Attached 1 hand; 1 already attached was skipped.').waitFor();
    await screenshot(page, 'notes-attach-done');
    await page.getByRole('button', { name: 'Done' }).click();
    await expect.poll(() => rows.count()).toBe(2);
    expect(
      await apiSelect(tokenA, 'player_hands', `select=hand_number&player_id=eq.${String(id)}&order=hand_number`),
    ).toHaveLength(2);
    await screenshot(page, 'notes-hands-tab');
  });

  it('attaches screenshots under their own paths, refuses a disguised file, and shows one', async () => {
    const png = Buffer.from(
      'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==',
      'base64',
    );
    const detail = page.locator('[data-testid="player-detail"]');
    const form = page.locator('[data-testid="screenshot-form"]');
    const input = page.locator('input[type="file"][aria-label="Screenshot file"]');
    const attachOne = async () => {
      await detail.getByRole('button', { name: 'Screenshot', exact: true }).click();
      await form.waitFor();
      await input.setInputFiles({
        name: 'fake.png',
        mimeType: 'image/png',
        buffer: Buffer.from('<svg xmlns="http://www.w3.org/2000/svg"/>'),
      });
      await form.getByText('Use a PNG, JPEG, WebP or GIF image.').waitFor();
      await input.setInputFiles({ name: 'shot.png', mimeType: 'image/png', buffer: png });
      await form.getByRole('img', { name: 'Screenshot preview' }).waitFor();
      await form.getByRole('textbox', { name: 'Title (optional)' }).fill('River spot');
      await form.getByRole('button', { name: 'Attach screenshot' }).click();
      await expect.poll(() => form.count()).toBe(0);
    };
    await attachOne();
    await attachOne();
    const rows = detail.locator('[data-testid="hand-row"]');
    await expect.poll(() => rows.count()).toBe(4);
    const images = await apiSelect(tokenA, 'player_hands', 'select=image_path&format=eq.image');
    expect(images).toHaveLength(2);
    expect(images[0].image_path).not.toBe(images[1].image_path);
    expect(String(images[0].image_path)).toMatch(/^[0-9a-f-]{36}\/[0-9a-f-]{36}\/[0-9a-f-]{36}\.png$/);
    await rows.filter({ hasText: 'River spot' }).first().click();
    const shot = page.getByRole('img', { name: 'Hand screenshot' });
    await expect.poll(() => shot.evaluate((img: HTMLImageElement) => img.naturalWidth)).toBe(1);
    await page.keyboard.press('Escape');
  });
});

describe('sign-out', () => {
  it('leaves no drafts, roster or table context for the next account', async () => {
    expect(await stored('quillarbent-note-drafts')).toContain('should not be stored');
    expect(await stored('quillarbent-session-roster')).not.toBeNull();
    await page.goto(`${server.url}/`);
    await page.getByRole('button', { name: 'Sign out' }).click();
    await page.locator('#signin-email').waitFor();
    for (const key of ['quillarbent-note-drafts', 'quillarbent-session-roster', 'quillarbent-table-context']) {
      expect(await stored(key)).toBeNull();
    }
    await signIn(page, emailB);
    await altNFromAnInput();
    expect(await dialog().locator('[data-testid="session-roster"]').count()).toBe(0);
    expect(await dialog().getByRole('combobox', { name: "Site you're playing" }).inputValue()).toBe('');
    // the previous account left a draft for this new name
    await chooseInSearch('Dupe');
    expect(await dialogTitle()).toBe('New player: Dupe');
    expect(await dialog().getByText('Draft restored').count()).toBe(0);
    expect(await dialog().getByRole('textbox', { name: 'Note' }).inputValue()).toBe('');
  });
});
