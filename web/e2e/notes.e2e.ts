// Browser tests of the player notes: the quick note from anywhere with Alt+N,
// drafts, the duplicate-name rule, what a sign-out leaves behind, the
// companion following a note written in the main window, and the hands
// attached to a player with the viewer that opens them.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { randomUUID } from 'node:crypto';
import { readFile } from 'node:fs/promises';
import { crc32, deflateSync } from 'node:zlib';
import { join } from 'node:path';
import type { Browser, Page } from 'playwright-core';
import { WORKER_MIN_SIZE } from '@/hands/parseInWorker';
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

async function updateRows(token: string, table: string, filter: string, patch: Record<string, unknown>) {
  const { url, publishableKey } = backend();
  const res = await fetch(`${url}/rest/v1/${table}?${filter}`, {
    method: 'PATCH',
    headers: { apikey: publishableKey, authorization: `Bearer ${token}`, 'content-type': 'application/json' },
    body: JSON.stringify(patch),
  });
  if (!res.ok) throw new Error(`update ${table}: ${res.status} ${await res.text()}`);
}

/** The HTTP status of reading a stored screenshot as this user. */
async function imageStatus(token: string, path: string): Promise<number> {
  const { url, publishableKey } = backend();
  const res = await fetch(`${url}/storage/v1/object/authenticated/player-hand-images/${path}`, {
    headers: { apikey: publishableKey, authorization: `Bearer ${token}` },
  });
  await res.arrayBuffer();
  return res.status;
}

const PNG_1PX = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==',
  'base64',
);

/** A PNG of one colour, big enough to be seen in a screenshot of the page. */
function solidPng(width: number, height: number): Buffer {
  const chunk = (type: string, data: Buffer) => {
    const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
    const out = Buffer.alloc(body.length + 8);
    out.writeUInt32BE(data.length, 0);
    body.copy(out, 4);
    out.writeUInt32BE(crc32(body), body.length + 4);
    return out;
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 2, 0, 0, 0], 8);
  const row = Buffer.concat([Buffer.from([0]), Buffer.from(Array.from({ length: width }, () => [22, 101, 52]).flat())]);
  const pixels = deflateSync(Buffer.concat(Array.from({ length: height }, () => row)));
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header),
    chunk('IDAT', pixels),
    chunk('IEND', Buffer.alloc(0)),
  ]);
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
    // the second file is large enough to be read in the worker
    const front = 'a line of the export before its hands\n'.repeat(Math.ceil(WORKER_MIN_SIZE / 30));
    await attach([
      { name: 'one.txt', text: first },
      { name: 'two.txt', text: `${front}${first}\n\n\n${second}` },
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
    const png = PNG_1PX;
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

describe('hand viewer', () => {
  const detail = () => page.locator('[data-testid="player-detail"]');
  const rows = () => detail().locator('[data-testid="hand-row"]');
  const viewer = () => page.locator('[data-testid="hand-viewer"]');
  const viewerTitle = () => viewer().locator('h2').first().textContent();
  let playerId = '';
  let userId = '';
  let noteId = '';
  /** Text hands newest first, as the Hands tab lists them after the screenshots. */
  let textHands: { id: string; hand_number: string }[] = [];

  const openTab = async (name: 'Notes' | 'Hands') => {
    await detail()
      .getByRole('tab', { name: new RegExp(`^${name} `) })
      .click();
  };
  const reopenPlayer = async () => {
    await page.goto(`${server.url}/players/${playerId}`);
    await detail().waitFor();
  };
  /** The replayer names the hand's place, or the loader shows the hand's text. */
  const showsHand = (place: string, handNumber: string) =>
    expect.poll(() => viewer().textContent()).toMatch(new RegExp(`${place}|${handNumber}`));

  beforeAll(async () => {
    const [player] = await apiSelect(tokenA, 'players', 'select=id,user_id&name=eq.Ostrava');
    playerId = String(player.id);
    userId = String(player.user_id);
    textHands = (await apiSelect(
      tokenA,
      'player_hands',
      `select=id,hand_number&player_id=eq.${playerId}&format=neq.image&order=played_at.desc`,
    )) as typeof textHands;
    expect(textHands).toHaveLength(2);
  });

  it('opens a text hand from the Hands tab and steps through the list it was opened from', async () => {
    await reopenPlayer();
    await openTab('Hands');
    await expect.poll(() => rows().count()).toBe(4);
    // screenshots were played last, so the text hands are the third and fourth rows
    await rows().nth(2).click();
    expect(await viewerTitle()).toBe('Hand replay');
    await showsHand('Hand 3 of 4', textHands[0].hand_number);
    const nextAction = viewer().getByRole('button', { name: 'Next action (→)' });
    if ((await nextAction.count()) > 0) await nextAction.click();
    const replayerNext = viewer().getByTitle(/^Next hand \(/);
    if ((await replayerNext.count()) > 0) {
      await replayerNext.click();
      await showsHand('Hand 4 of 4', textHands[1].hand_number);
    }
    await page.setViewportSize({ width: 1280, height: 800 });
    await screenshot(page, 'notes-hand-viewer-text');
    await page.keyboard.press('Escape');
    await expect.poll(() => viewer().count()).toBe(0);

    // a screenshot steps with the viewer's own buttons, into the text hand that follows it
    await rows().nth(0).click();
    expect(await viewerTitle()).toBe('River spot');
    await viewer().getByText('1 / 4').waitFor();
    expect(await viewer().getByRole('button', { name: 'Previous hand' }).isDisabled()).toBe(true);
    await viewer().getByRole('button', { name: 'Next hand' }).click();
    await viewer().getByText('2 / 4').waitFor();
    await page.setViewportSize({ width: 375, height: 740 });
    await screenshot(page, 'notes-hand-viewer-narrow');
    await page.setViewportSize({ width: 1280, height: 800 });
    await viewer().getByRole('button', { name: 'Next hand' }).click();
    await expect.poll(viewerTitle).toBe('Hand replay');
    await showsHand('Hand 3 of 4', textHands[0].hand_number);
    await page.keyboard.press('Escape');
  });

  it('links a hand to a note from the viewer, and the chip under the note opens it', async () => {
    noteId = randomUUID();
    await insertRows(tokenA, 'player_notes', [
      {
        id: noteId,
        user_id: userId,
        player_id: playerId,
        note_date: '2026-12-01',
        body: 'Overbets the river with air',
      },
    ]);
    await reopenPlayer();
    await openTab('Hands');
    await rows().nth(2).click();
    const select = viewer().getByRole('combobox', { name: 'Linked note' });
    expect(await select.inputValue()).toBe('');
    await select.selectOption({ label: '📝 2026-12-01 — Overbets the river with air' });
    await expect
      .poll(async () => (await apiSelect(tokenA, 'player_hands', `select=note_id&id=eq.${textHands[0].id}`))[0].note_id)
      .toBe(noteId);
    expect(await select.inputValue()).toBe(noteId);
    await screenshot(page, 'notes-hand-viewer-linked');
    await page.setViewportSize({ width: 375, height: 740 });
    await screenshot(page, 'notes-hand-viewer-linked-narrow');
    await page.setViewportSize({ width: 1280, height: 800 });
    await page.keyboard.press('Escape');
    await expect.poll(() => rows().nth(2).textContent()).toContain('📝 Overbets the river with air');
    await openTab('Notes');
    const chips = detail().locator('[data-testid="note-card"] [data-testid="linked-hand"]');
    await expect.poll(() => chips.count()).toBe(1);
    await chips.first().click();
    expect(await viewerTitle()).toBe('Hand replay');
    // the note's one hand: no place in a list to show
    expect(await viewer().getByRole('combobox', { name: 'Linked note' }).inputValue()).toBe(noteId);
    expect(await viewer().textContent()).not.toMatch(/Hand \d+ of \d+/);
    await page.keyboard.press('Escape');
  });

  it('refuses an oversized replacement screenshot and keeps the old one, replaces it, then removes the hand', async () => {
    const images = async () =>
      (
        await apiSelect(
          tokenA,
          'player_hands',
          `select=id,image_path&player_id=eq.${playerId}&format=eq.image&order=id`,
        )
      ).map((r) => String(r.image_path));
    const before = await images();
    await openTab('Hands');
    await rows().nth(0).click();
    const shot = viewer().getByRole('img', { name: 'Hand screenshot' });
    await expect.poll(() => shot.evaluate((img: HTMLImageElement) => img.naturalWidth)).toBe(1);
    const picker = viewer().locator('input[type="file"][aria-label="Screenshot for this hand"]');
    expect(await picker.getAttribute('accept')).toBe('image/png,image/jpeg,image/webp,image/gif');
    await picker.setInputFiles({ name: 'big.png', mimeType: 'image/png', buffer: Buffer.alloc(10_485_761) });
    await viewer().getByText('That image is 10.0 MB — the limit is 10 MB.').waitFor();
    expect(await images()).toEqual(before);
    expect(await shot.evaluate((img: HTMLImageElement) => img.naturalWidth)).toBe(1);

    await viewer().getByRole('button', { name: 'Replace screenshot' }).waitFor();
    await picker.setInputFiles({ name: 'new.png', mimeType: 'image/png', buffer: solidPng(640, 400) });
    await expect.poll(async () => (await images()).filter((p) => !before.includes(p))).toHaveLength(1);
    const after = await images();
    const [replaced] = before.filter((p) => !after.includes(p));
    await expect.poll(() => viewer().getByRole('alert').count()).toBe(0);
    await expect.poll(() => shot.evaluate((img: HTMLImageElement) => img.naturalWidth)).toBe(640);
    await screenshot(page, 'notes-hand-viewer-screenshot');
    await page.setViewportSize({ width: 375, height: 740 });
    await screenshot(page, 'notes-hand-viewer-screenshot-narrow');
    await page.setViewportSize({ width: 1280, height: 800 });
    await expect.poll(() => imageStatus(tokenA, replaced)).not.toBe(200);
    const added = after.find((p) => !before.includes(p))!;
    expect(await imageStatus(tokenA, added)).toBe(200);

    await viewer().getByRole('button', { name: 'Remove' }).click();
    const question = page.getByRole('alertdialog');
    expect(await question.locator('h2').textContent()).toBe('Remove this screenshot?');
    await question.getByText('The screenshot will be deleted from this player.').waitFor();
    await question.getByRole('button', { name: 'Remove' }).click();
    await expect.poll(() => viewer().count()).toBe(0);
    await expect.poll(() => rows().count()).toBe(3);
    expect(await images()).toEqual(after.filter((p) => p !== added));
    await expect.poll(() => imageStatus(tokenA, added)).not.toBe(200);
  });

  it('deletes a note with two linked hands and keeps both hands, unlinked', async () => {
    await updateRows(tokenA, 'player_hands', `id=eq.${textHands[1].id}`, { note_id: noteId });
    await reopenPlayer();
    await expect.poll(() => detail().locator('[data-testid="note-card"] [data-testid="linked-hand"]').count()).toBe(2);
    await detail().getByRole('button', { name: 'Delete note' }).click();
    const question = page.getByRole('alertdialog');
    await question.getByText('2 linked hands will stay on the player, unlinked from the note.').waitFor();
    await question.getByRole('button', { name: 'Delete' }).click();
    await detail().getByText('No notes yet — add the first one above.').waitFor();
    await openTab('Hands');
    await expect.poll(() => rows().count()).toBe(3);
    expect(await rows().allTextContents()).not.toContainEqual(expect.stringContaining('📝'));
    const hands = await apiSelect(tokenA, 'player_hands', `select=note_id&player_id=eq.${playerId}`);
    expect(hands).toEqual(Array(3).fill({ note_id: null }));
  });

  it('undoes a change of player type, bringing back type and colour', async () => {
    await updateRows(tokenA, 'players', `id=eq.${playerId}`, { player_type: 'fish', color: 'red' });
    await reopenPlayer();
    await detail().getByTitle('Set their player type and colour label').click();
    await detail().getByRole('radio', { name: 'Nit' }).click();
    const toast = page.getByRole('status').filter({ hasText: 'Updated Ostrava' });
    await toast.waitFor();
    await expect
      .poll(async () => (await apiSelect(tokenA, 'players', `select=player_type&id=eq.${playerId}`))[0].player_type)
      .toBe('nit');
    await toast.getByRole('button', { name: 'Undo' }).click();
    await expect
      .poll(async () => (await apiSelect(tokenA, 'players', `select=player_type,color&id=eq.${playerId}`))[0])
      .toEqual({ player_type: 'fish', color: 'red' });
    await expect.poll(() => toast.count()).toBe(0);
  });
});

describe('players page paging and all notes', () => {
  it('shows 50 players at first and the rest after "Show more"', async () => {
    const userA = (await apiSelect(tokenA, 'players', 'select=user_id&limit=1'))[0].user_id as string;
    await insertRows(
      tokenA,
      'players',
      Array.from({ length: 50 }, (_, i) => ({ user_id: userA, name: `Pager ${String(i).padStart(2, '0')}` })),
    );
    const total = (await apiSelect(tokenA, 'players', 'select=id')).length;
    await page.goto(`${server.url}/players`);
    const list = page.locator('[data-testid="player-list"]');
    await list.waitFor();
    const rowsShown = list.locator('[data-testid="player-row"]');
    await expect.poll(() => rowsShown.count()).toBe(50);
    await list.getByRole('button', { name: `Show more (${total - 50})` }).click();
    await expect.poll(() => rowsShown.count()).toBe(total);
    expect(await list.getByRole('button', { name: /^Show more/ }).count()).toBe(0);
  });

  it('finds notes by spot in All notes and exports only the notes found', async () => {
    const [player] = await apiSelect(tokenA, 'players', 'select=id,user_id&name=eq.Ostrava');
    await insertRows(tokenA, 'player_notes', [
      {
        user_id: player.user_id,
        player_id: player.id,
        note_date: '2026-12-02',
        pot_type: '3bp',
        line: 'B-X-B',
        body: 'barrels off',
      },
      {
        user_id: player.user_id,
        player_id: player.id,
        note_date: '2026-12-02',
        pot_type: 'srp',
        line: 'B-X-B',
        body: 'checks back',
      },
    ]);
    await page.goto(`${server.url}/players`);
    await page.getByRole('button', { name: 'All notes' }).click();
    const view = page.locator('[data-testid="all-notes"]');
    await view.waitFor();
    await view.getByRole('textbox', { name: 'Search notes' }).fill('3bp bxb');
    await expect.poll(() => view.locator('[data-testid="notes-count"]').textContent()).toMatch(/^1 of \d+ notes$/);
    await view.getByRole('button', { name: 'Export' }).click();
    const [download] = await Promise.all([
      page.waitForEvent('download'),
      page.getByRole('menuitem', { name: 'Export CSV' }).click(),
    ]);
    const csv = await readFile((await download.path())!, 'utf8');
    const lines = csv.trim().split('\n');
    expect(lines).toHaveLength(2);
    expect(lines[1]).toContain('barrels off');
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
