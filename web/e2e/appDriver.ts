// Driving the application pages in the browser tests.

import type { Page } from 'playwright-core';

export const SIGN_IN_SUBTITLE = 'Sign in to your bankroll tracker';

export async function waitFor(
  check: () => Promise<boolean> | boolean,
  what = 'condition',
  timeoutMs = 20000,
): Promise<void> {
  const end = Date.now() + timeoutMs;
  for (;;) {
    if (await check()) return;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

export async function signInWithForm(page: Page, email: string, password: string): Promise<void> {
  await page.getByLabel('Email').fill(email);
  await page.getByLabel('Password').fill(password);
  await page.getByRole('button', { name: 'Sign In', exact: true }).click();
}

/** Signs in through the form and waits for the application's layout. */
export async function signInToLayout(page: Page, email: string, password: string): Promise<void> {
  await page.locator('#signin-email').fill(email);
  await page.locator('#signin-password').fill(password);
  await page.locator('form button[type="submit"]').click();
  await page.locator('[data-testid="app-layout"]').waitFor();
}

/** Waits until the page shows the application for `email`. */
export async function signedIn(page: Page, email: string): Promise<void> {
  await page.getByText(email).first().waitFor({ timeout: 20000 });
}

/** The test build's handles on a page's stores and data layer. */
export function appHandle(page: Page) {
  return {
    syncStarted: () => page.evaluate(() => window.__qbApp!.syncStarted()),
    userId: () => page.evaluate(() => window.__qbApp!.useAuthStore.getState().user?.id ?? null),
    mirrorCount: (table: string) => page.evaluate((t) => window.__qbApp!.mirrorCount(t), table),
    insert: (table: string, row: Record<string, unknown>) =>
      page.evaluate(([t, r]) => window.__qbApp!.insert(t, r), [table, row] as const) as Promise<
        Record<string, unknown> & { id: string }
      >,
    watchMirrorCount: (table: string, key: string) =>
      page.evaluate(([t, k]) => window.__qbApp!.watchMirrorCount(t, k), [table, key] as const),
    watchedCount: (key: string) => page.evaluate((k) => window.__qbApp!.watchedCount(k), key),
    update: (table: string, id: string, changes: Record<string, unknown>) =>
      page.evaluate(([t, i, c]) => window.__qbApp!.update(t, i, c), [table, id, changes] as const),
    remove: (table: string, id: string) =>
      page.evaluate(([t, i]) => window.__qbApp!.remove(t, i), [table, id] as const),
    mirrorRow: (table: string, id: string) =>
      page.evaluate(([t, i]) => window.__qbApp!.mirrorRow(t, i), [table, id] as const),
    queueEntries: () => page.evaluate(() => window.__qbApp!.queueEntries()),
    syncStatus: () => page.evaluate(() => window.__qbApp!.getSyncStatus()),
  };
}
