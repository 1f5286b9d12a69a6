// Browser tests of the Settings and Help pages and of the update flow, with
// the stand-in host answering the updater commands.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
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

const NOTES = [
  '## Fixes',
  '',
  '- **Faster** start',
  '',
  '<script>window.__notesRan = true</script>',
  '',
  '![tracker](http://127.0.0.1:9/pixel.png)',
  '',
  '[Release page](https://example.com/releases)',
].join('\n');

const DOWNLOAD = [
  { event: 'Started', data: { contentLength: 3000 } },
  { event: 'Progress', data: { chunkLength: 1000 } },
  { event: 'Progress', data: { chunkLength: 1000 } },
  { event: 'Progress', data: { chunkLength: 1000 } },
  { event: 'Finished' },
];

async function newUser(tag: string) {
  const email = uniqueEmail(tag);
  const password = newPassword();
  await createConfirmedUser(email, password);
  return { email, password };
}

async function signIn(p: Page, email: string, password: string) {
  await signInToLayout(p, email, password);
}

const dialog = (p: Page, id: string) => p.locator(`[data-testid="${id}"]`);

beforeAll(async () => {
  server = await startStaticServer();
  browser = await launchBrowser();
});

afterAll(async () => {
  await browser?.close();
  await server?.close();
});

describe('update flow in the desktop host', () => {
  let app: AppContext;
  let page: Page;

  afterAll(async () => {
    await app?.context.close();
  });

  it('offers the update, shows the download and restarts after installing', async () => {
    const { email, password } = await newUser('update');
    app = await newApp(browser, server.url, { hosted: true });
    const host = app.host!;
    host.updateOffer = { version: '0.5.0', date: '2026-12-01', body: NOTES };
    host.downloadEvents = DOWNLOAD;
    page = await app.open('/settings');
    await signIn(page, email, password);

    const offer = dialog(page, 'update-dialog');
    await expect.poll(() => offer.locator('h2').textContent()).toBe('Update Available — v0.5.0');
    // The offer shows the notes as plain text, not rendered.
    await expect.poll(() => offer.textContent()).toContain('<script>window.__notesRan = true</script>');

    await page.evaluate(() => {
      const seen: string[] = [];
      (window as unknown as { __progressSeen: string[] }).__progressSeen = seen;
      new MutationObserver(() => {
        const text = document.querySelector('[data-testid="update-progress"]')?.textContent ?? '';
        if (text && seen[seen.length - 1] !== text) seen.push(text);
      }).observe(document.body, { subtree: true, childList: true, characterData: true });
    });
    await offer.getByRole('button', { name: 'Update Now' }).click();
    await expect
      .poll(() => page.locator('[data-testid="update-progress"]').textContent())
      .toBe('Restarting shortly...');
    expect(await offer.locator('h2').textContent()).toBe('Installing Update...');
    expect(await offer.getByRole('button').count()).toBe(0);
    const seen = await page.evaluate(() => (window as unknown as { __progressSeen: string[] }).__progressSeen);
    expect(seen.filter((t) => t !== '0% downloaded')).toEqual([
      '33% downloaded',
      '67% downloaded',
      '100% downloaded',
      'Restarting shortly...',
    ]);
    await expect.poll(() => host.restarts).toBe(1);
    expect(host.calls.filter((c) => c.cmd === 'plugin:updater|download_and_install')).toHaveLength(1);
  });

  it("after the restart shows What's New once, as safe Markdown", async () => {
    const host = app.host!;
    host.updateOffer = null;
    host.version = '0.5.0';
    await page.reload();
    const notes = dialog(page, 'whats-new-dialog');
    await expect.poll(() => notes.locator('h2').first().textContent()).toBe("What's New in v0.5.0");
    expect(await notes.locator('strong').textContent()).toBe('Faster');
    expect(await notes.textContent()).toContain('<script>');
    expect(await notes.locator('img').count()).toBe(0);
    expect(await page.evaluate(() => (window as unknown as { __notesRan?: boolean }).__notesRan)).toBeUndefined();
    await screenshot(page, 'settings-whats-new');

    const before = page.url();
    await notes.getByRole('link', { name: 'Release page' }).click();
    await expect.poll(() => host.opened).toContain('https://example.com/releases');
    expect(page.url()).toBe(before);

    await notes.getByRole('button', { name: 'Got it' }).click();
    await expect.poll(() => notes.count()).toBe(0);
    await page.goto(`${server.url}/settings`);
    await page.locator('[data-testid="app-version-card"]').waitFor();
    await page.getByText('Current version:').waitFor();
    expect(await page.locator('[data-testid="whats-new-dialog"]').count()).toBe(0);
    expect(await page.getByText('Current version:').textContent()).toContain('v0.5.0');
  });

  it('a refused package keeps the offer with the error, and a visible check that fails offers Retry', async () => {
    const host = app.host!;
    host.version = '0.5.0';
    host.updateOffer = { version: '0.6.0', body: '' };
    host.installError = 'signature verification failed';
    await page.getByRole('button', { name: 'Check for Updates' }).click();
    const offer = dialog(page, 'update-dialog');
    await expect.poll(() => offer.locator('h2').textContent()).toBe('Update Available — v0.6.0');
    await offer.getByRole('button', { name: 'Update Now' }).click();
    await expect
      .poll(() => offer.locator('[data-testid="update-error"]').textContent())
      .toBe('signature verification failed');
    expect(await offer.getByRole('button', { name: 'Update Now' }).isVisible()).toBe(true);
    await offer.getByRole('button', { name: 'Skip' }).click();
    await expect.poll(() => offer.count()).toBe(0);

    host.updateOffer = { error: 'checking for updates failed: this build has no update key' };
    await page.getByRole('button', { name: 'Check for Updates' }).click();
    await expect.poll(() => offer.locator('h2').textContent()).toBe('Update Check Failed');
    expect(await offer.getByRole('button', { name: 'Retry' }).isVisible()).toBe(true);
    await offer.getByRole('button', { name: 'Dismiss' }).click();
    await expect.poll(() => offer.count()).toBe(0);
    expect(host.restarts).toBe(1);
  });
});

describe('Settings and Help in a plain browser', () => {
  let app: AppContext;
  let page: Page;
  let creds: { email: string; password: string };

  beforeAll(async () => {
    creds = await newUser('settings');
    app = await newApp(browser, server.url);
    page = await app.open('/settings');
    await signIn(page, creds.email, creds.password);
  });

  afterAll(async () => {
    await app?.context.close();
  });

  it('shows no update dialog and only the title of the version card', async () => {
    await page.goto(`${server.url}/settings`);
    const card = page.locator('[data-testid="app-version-card"]');
    await card.waitFor();
    expect(await card.textContent()).toBe('App Version');
    expect(await page.locator('[data-testid="update-dialog"]').count()).toBe(0);
  });

  it('applies a preset at once and shows four pickers for custom colours', async () => {
    await page.locator('[data-theme-option="midnight"]').click();
    await expect.poll(() => page.evaluate(() => document.documentElement.classList.contains('midnight'))).toBe(true);
    expect(await page.locator('[data-testid="custom-colors"]').count()).toBe(0);
    await page.locator('[data-theme-option="custom"]').click();
    await expect.poll(() => page.locator('[data-testid="custom-colors"] input[type="color"]').count()).toBe(4);
    await screenshot(page, 'settings-custom');
    await page.locator('[data-theme-option="light"]').click();
    await expect.poll(() => page.evaluate(() => document.documentElement.classList.contains('light'))).toBe(true);
    await screenshot(page, 'settings-light');
  });

  it('checks the new password in order and creates the preferences row on the first save', async () => {
    const fill = async (a: string, b: string) => {
      await page.locator('#new-password').fill(a);
      await page.locator('#confirm-password').fill(b);
      await page.getByRole('button', { name: 'Update Password' }).click();
    };
    await fill('abc', 'abd');
    await expect.poll(() => page.getByRole('alert').textContent()).toBe('Passwords do not match');
    await fill('abc', 'abc');
    await expect.poll(() => page.getByRole('alert').textContent()).toBe('Password must be at least 6 characters');

    await page.locator('#currency').selectOption('EUR');
    await page.getByRole('button', { name: 'Save Settings' }).click();
    await page.getByText('Saved', { exact: true }).waitFor();
    const session = await apiSignIn(creds.email, creds.password);
    const rows = await apiSelect(session!.accessToken, 'user_preferences', 'select=theme,currency');
    expect(rows).toEqual([{ theme: 'light', currency: 'EUR' }]);
  });

  it('Help shows its fifteen cards in order', async () => {
    await page.goto(`${server.url}/help`);
    await page.getByText('Quillarbent Help').waitFor();
    const titles = await page.locator('[data-testid="help-section"] .text-lg').allTextContents();
    expect(titles).toEqual([
      'Getting Started',
      'Logging a Live Session',
      'Late Reg Alarms',
      'Logging a Past Session',
      'Stakes & Hand Counts',
      'Assets & Transactions',
      'Transfers',
      'Player Notes',
      'Dashboard & Bankroll',
      'Daily Snapshots (Balance Log)',
      'Reports',
      'Settings',
      'Mobile (Android)',
      'Offline & Sync',
      'Tips for Poker Players',
    ]);
    await screenshot(page, 'help');
  });
});
