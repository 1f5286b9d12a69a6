// Sign-in roads in the browser, against the local test backend, with the
// stand-in host bridge carrying deep links and opened addresses.

import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import {
  apiSelect,
  apiSignIn,
  createConfirmedUser,
  followToDeepLink,
  googleConsent,
  newApp,
  newPassword,
  screenshot,
  uniqueEmail,
  useServedBrowser,
  waitForMailLink,
  type AppContext,
} from './harness';
import { appHandle, signInWithForm, signedIn, SIGN_IN_SUBTITLE, waitFor } from './appDriver';

const served = useServedBrowser();

async function hostedApp(): Promise<{ app: AppContext; page: Page }> {
  const app = await newApp(served.browser, served.server.url, { hosted: true });
  const page = await app.open('/');
  await page.getByText(SIGN_IN_SUBTITLE).waitFor();
  return { app, page };
}

/**
 * A signed-in user with one site, gone offline after the engine's start-up
 * pull (the engine reacts to "online" only once that pull is over).
 */
async function offlineWithSite(tag: string) {
  const email = uniqueEmail(tag);
  const password = newPassword();
  await createConfirmedUser(email, password);
  const { app, page } = await hostedApp();
  await signInWithForm(page, email, password);
  await signedIn(page, email);
  const hooks = appHandle(page);
  const site = await hooks.insert('poker_sites', { name: `${tag} site`, slug: `${tag}-site`, color: '#336699' });
  await hooks.syncStarted();
  await app.context.setOffline(true);
  await page.getByText('Offline', { exact: true }).first().waitFor();
  return { app, page, hooks, site, email, password };
}

function noSecretsLogged(app: AppContext, secrets: string[]) {
  const text = app.logs.join('\n');
  for (const s of secrets) expect(text.includes(s), 'a secret was logged').toBe(false);
}

describe('e-mail sign-up, confirmation and sign-out', () => {
  it('confirms through the mailed link delivered as a deep link, then signs out to an empty mirror', async () => {
    const { app, page } = await hostedApp();
    await screenshot(page, 'sign-in-page');
    const email = uniqueEmail('signup');
    const password = newPassword();

    await page.getByRole('button', { name: 'Sign up' }).click();
    await page.getByText('Create your account').waitFor();
    await page.getByLabel('Email').fill(email);
    await page.getByLabel('Password').fill(password);
    await page.getByRole('button', { name: 'Create Account' }).click();
    await page.getByText('Check your email to verify your account before signing in.').waitFor();
    await screenshot(page, 'sign-up-check-email');

    // Not confirmed yet: signing in is refused with the backend's words.
    await page.getByRole('button', { name: 'Sign in', exact: true }).click();
    await page.getByRole('button', { name: 'Sign In', exact: true }).click();
    await page.getByText('Email not confirmed').waitFor();

    const link = await waitForMailLink(email, 'signup');
    const deepLink = await followToDeepLink(link);
    expect(deepLink).toMatch(/^quillarbent:\/\/auth(\/callback)?\?/);
    await app.host!.emit('deep-link-received', [deepLink]);
    await signedIn(page, email);
    await screenshot(page, 'signed-in-shell');

    const hooks = appHandle(page);
    const userId = await hooks.userId();
    expect(userId).toBeTruthy();
    // Something of this user in memory, storage and the mirror.
    await page.evaluate(() => window.__qbApp!.useUiStore.getState().setTheme('ocean'));
    await waitFor(
      async () => (await page.evaluate((k) => localStorage.getItem(k), `quillarbent-ui-${userId}`)) !== null,
    );
    await waitFor(async () => (await hooks.mirrorCount('stakes_config')) > 0, 'default stakes mirrored');

    // The same link again (a second window, or the start-up repeat) fails and leaves the user signed in.
    await app.host!.emit('deep-link-received', [deepLink]);
    await waitFor(async () => app.logs.filter((l) => l.includes('exchangeCodeForSession attempt 3 failed')).length > 0);
    expect(await hooks.userId()).toBe(userId);
    noSecretsLogged(app, [new URL(deepLink).searchParams.get('code')!, password]);

    await page.getByRole('button', { name: 'Sign out' }).first().click();
    await page.getByText(SIGN_IN_SUBTITLE).waitFor();
    for (const table of ['stakes_config', 'poker_sites', 'sessions']) expect(await hooks.mirrorCount(table)).toBe(0);
    const keys = await page.evaluate(() => Object.keys(localStorage).filter((k) => k.startsWith('quillarbent-ui')));
    expect(keys).toEqual([]);
    expect(await page.evaluate(() => window.__qbApp!.useUiStore.getState().theme)).toBe('dark');
    expect(await page.evaluate(() => document.documentElement.classList.contains('ocean'))).toBe(false);
    await app.context.close();
  });

  it("shows the backend's words for a wrong password and keeps the page usable", async () => {
    const email = uniqueEmail('wrongpw');
    const password = newPassword();
    await createConfirmedUser(email, password);
    const { app, page } = await hostedApp();
    await page.getByLabel('Email').fill(email);
    await page.getByLabel('Password').fill('not-the-password');
    await page.getByRole('button', { name: 'Sign In', exact: true }).click();
    await page.getByText('Invalid login credentials').waitFor();
    await signInWithForm(page, email, password);
    await signedIn(page, email);
    noSecretsLogged(app, [password]);
    await app.context.close();
  });
});

describe('start-up deep link', () => {
  it('signs in from the address the program started with; the same link again leaves the user signed in', async () => {
    const { app, page } = await hostedApp();
    // the divider between the form and Google reads as written, not in capitals
    expect(await page.getByText('or', { exact: true }).evaluate((el) => (el as HTMLElement).innerText)).toBe('or');
    const email = uniqueEmail('startup');
    const password = newPassword();
    await page.getByRole('button', { name: 'Sign up' }).click();
    await page.getByLabel('Email').fill(email);
    await page.getByLabel('Password').fill(password);
    await page.getByRole('button', { name: 'Create Account' }).click();
    await page.getByText('Check your email to verify your account before signing in.').waitFor();
    const deepLink = await followToDeepLink(await waitForMailLink(email, 'signup'));

    // The program was closed and is started by the link: the host holds it for get_current.
    await page.close();
    const startupReads = () => app.host!.calls.filter((c) => c.cmd === 'plugin:deep-link|get_current').length;
    const readsBefore = startupReads();
    app.host!.startupUrls = [deepLink];
    const main = await app.open('/', 'main');
    await signedIn(main, email);
    const hooks = appHandle(main);
    const userId = await hooks.userId();
    expect(userId).toBeTruthy();
    expect(startupReads() - readsBefore).toBe(1);

    // The same link delivered again, as an event and to a second window at its start.
    const failures = () => app.logs.filter((l) => l.includes('exchangeCodeForSession attempt 3 failed')).length;
    await app.host!.emit('deep-link-received', [deepLink]);
    await waitFor(() => failures() >= 1, 'the repeated link to fail');
    const other = await app.open('/companion', 'companion');
    await other.locator('body').waitFor();
    await waitFor(() => failures() >= 2, 'the second window to try the start-up link');
    expect(await hooks.userId()).toBe(userId);
    expect(await main.getByText(SIGN_IN_SUBTITLE).count()).toBe(0);
    noSecretsLogged(app, [new URL(deepLink).searchParams.get('code')!, password]);
    await app.context.close();
  });
});

describe('plain browser', () => {
  it('keeps the session in local storage across a reload', async () => {
    const email = uniqueEmail('plain');
    const password = newPassword();
    await createConfirmedUser(email, password);
    const app = await newApp(served.browser, served.server.url);
    const page = await app.open('/');
    await page.getByText(SIGN_IN_SUBTITLE).waitFor();
    expect(await page.evaluate(() => '__QB_HOST__' in window)).toBe(false);
    await signInWithForm(page, email, password);
    await signedIn(page, email);
    await page.reload();
    await signedIn(page, email);
    expect(app.logs.filter((l) => l.startsWith('error:') && l.includes('Deep link'))).toEqual([]);
    await app.context.close();
  });
});

describe('Google sign-in', () => {
  it('opens the consent address in the system browser and signs in from the returned deep link', async () => {
    const { app, page } = await hostedApp();
    await page.getByRole('button', { name: 'Sign in with Google' }).click();
    await waitFor(async () => app.host!.opened.length > 0, 'address opened');
    const opened = new URL(app.host!.opened[0]);
    expect(opened.pathname).toMatch(/\/auth\/v1\/authorize$/);
    expect(opened.searchParams.get('provider')).toBe('google');
    expect(opened.searchParams.get('prompt')).toBe('select_account');
    expect(opened.searchParams.get('code_challenge')).toBeTruthy();

    // The system browser: the consent page, then the callback page, which
    // hands the code on as quillarbent://auth?code=...
    const email = uniqueEmail('google');
    const returned = await googleConsent(opened.toString(), email);
    const deepLink = toAppLink(returned);
    await app.host!.emit('deep-link-received', [deepLink]);
    await signedIn(page, email);
    noSecretsLogged(app, [new URL(deepLink).searchParams.get('code')!]);
    await app.context.close();
  });
});

describe('password reset', () => {
  it('reset link → reset page → the new password works and the old one does not', async () => {
    const email = uniqueEmail('reset');
    const oldPassword = newPassword();
    const nextPassword = newPassword();
    await createConfirmedUser(email, oldPassword);
    const { app, page } = await hostedApp();

    await page.getByRole('button', { name: 'Forgot password?' }).click();
    await page.getByText('Remember your password?').waitFor();
    expect(await page.getByLabel('Password').count()).toBe(0);
    await page.getByLabel('Email').fill(email);
    await page.getByRole('button', { name: 'Send Reset Link' }).click();
    await page.getByText('Check your email for a password reset link.').waitFor();

    const deepLink = await followToDeepLink(await waitForMailLink(email, 'recovery'));
    await app.host!.emit('deep-link-received', [deepLink]);
    await page.waitForURL(/\/reset-password$/);
    await page.getByText('Enter your new password below').waitFor();

    await page.getByLabel('New Password').fill(nextPassword);
    await page.getByLabel('Confirm Password').fill(nextPassword + 'x');
    await page.getByRole('button', { name: 'Update Password' }).click();
    await page.getByText('Passwords do not match').waitFor();
    await screenshot(page, 'reset-password-mismatch');

    await page.getByLabel('Confirm Password').fill(nextPassword);
    await page.getByRole('button', { name: 'Update Password' }).click();
    await page.getByText('Your password has been reset. Redirecting...').waitFor();
    await page.waitForURL((u) => u.pathname === '/');

    expect(await apiSignIn(email, nextPassword)).not.toBeNull();
    expect(await apiSignIn(email, oldPassword)).toBeNull();
    noSecretsLogged(app, [new URL(deepLink).searchParams.get('code')!, nextPassword, oldPassword]);
    await app.context.close();
  });
});

describe('offline changes', () => {
  it('an insert made offline shows as pending and is pushed once online', async () => {
    const { app, page, hooks, site, email, password } = await offlineWithSite('offline');
    const session = await hooks.insert('sessions', {
      site_id: site.id,
      session_date: '2026-03-01',
      starting_balance: 100,
      ending_balance: 180,
      game_type: 'cash',
    });
    await page.getByText('Offline (1 pending)').first().waitFor();

    await app.context.setOffline(false);
    await page.getByText('Synced').first().waitFor();
    const token = (await apiSignIn(email, password))!.accessToken;
    const rows = await apiSelect(token, 'sessions', `select=id,ending_balance&id=eq.${session.id}`);
    expect(rows).toHaveLength(1);
    await app.context.close();
  });
});

describe('signing out with unsynced changes', () => {
  it('asks first, naming how many; declining keeps everything', async () => {
    const { app, page, hooks, site } = await offlineWithSite('unsynced');
    await hooks.insert('sessions', {
      site_id: site.id,
      session_date: '2026-03-03',
      starting_balance: 0,
      ending_balance: 5,
    });
    await page.getByText('Offline (1 pending)').first().waitFor();

    // the app's own confirmation dialog, not the browser's
    page.on('dialog', (d) => void d.dismiss());
    await page.getByRole('button', { name: 'Sign out' }).first().click();
    const question = page.getByRole('alertdialog');
    await question.waitFor();
    expect(await question.textContent()).toContain('1 change not yet synced will be lost. Sign out anyway?');
    await question.getByRole('button', { name: 'Cancel' }).click();
    await expect.poll(() => question.count()).toBe(0);
    await page.getByText('Offline (1 pending)').first().waitFor();
    expect(await hooks.userId()).not.toBeNull();
    expect(await hooks.mirrorCount('sessions')).toBe(1);

    await page.getByRole('button', { name: 'Sign out' }).first().click();
    await question.getByRole('button', { name: 'Sign Out' }).click();
    await page.getByText(SIGN_IN_SUBTITLE).waitFor();
    expect(await hooks.mirrorCount('sessions')).toBe(0);
    await app.context.close();
  });
});

/** What the sign-in callback page does: hand the code to the app as quillarbent://auth?code=… */
function toAppLink(url: string): string {
  if (url.startsWith('quillarbent:')) return url;
  const code = new URL(url).searchParams.get('code');
  if (!code) throw new Error('callback without a code');
  return `quillarbent://auth?code=${encodeURIComponent(code)}`;
}
