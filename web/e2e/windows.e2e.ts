// Two application windows over one stand-in host: data changes and
// preferences made in one reach the other.

import { describe, expect, it } from 'vitest';
import { createConfirmedUser, newApp, newPassword, uniqueEmail, useServedBrowser } from './harness';
import { appHandle, signInWithForm, signedIn, SIGN_IN_SUBTITLE, waitFor } from './appDriver';

const served = useServedBrowser();

async function twoWindows() {
  const email = uniqueEmail('windows');
  const password = newPassword();
  await createConfirmedUser(email, password);
  const app = await newApp(served.browser, served.server.url, { hosted: true });
  const main = await app.open('/', 'main');
  await main.getByText(SIGN_IN_SUBTITLE).waitFor();
  await signInWithForm(main, email, password);
  await signedIn(main, email);
  // A window opened later finds the session in the host's shared store.
  const other = await app.open('/', 'companion');
  await signedIn(other, email);
  return { app, main, other, email };
}

describe('two windows', () => {
  it('a write in one refreshes the other', async () => {
    const { app, main, other } = await twoWindows();
    const a = appHandle(main);
    const b = appHandle(other);
    await b.watchMirrorCount('sessions', 'sessions');
    await waitFor(async () => (await b.watchedCount('sessions')) === 0, 'first count');

    const site = await a.insert('poker_sites', { name: 'Shared Site', slug: 'shared-site', color: '#aa3366' });
    await a.insert('sessions', {
      site_id: site.id,
      session_date: '2026-03-02',
      starting_balance: 50,
      ending_balance: 20,
      game_type: 'cash',
    });
    await waitFor(async () => (await b.watchedCount('sessions')) === 1, 'the other window to refetch');
    expect(app.host!.calls.some((c) => c.cmd === 'plugin:event|emit' && c.label === 'main')).toBe(true);
    await app.context.close();
  });

  it('an alarm set in one survives a live-session change made in the other', async () => {
    const { app, main, other } = await twoWindows();
    const alarm = {
      id: 'alarm-1',
      label: 'Late reg',
      fireAt: '2099-01-01T10:00:00.000Z',
      createdAt: '2026-01-01T00:00:00.000Z',
    };
    await main.evaluate((al) => window.__qbApp!.useUiStore.getState().addAlarm(al), alarm);
    await other.evaluate(() =>
      window.__qbApp!.useUiStore.getState().startLiveSession({
        siteId: 's1',
        siteName: 'Site',
        siteColor: '#112233',
        startingBalance: 100,
        startingHandCount: null,
        categoryId: null,
        gameType: 'cash',
      }),
    );
    // And the first window changes something else afterwards.
    await main.evaluate(() => window.__qbApp!.useUiStore.getState().setLastSiteId('s1'));

    const userId = await appHandle(main).userId();
    const saved = await main.evaluate((k) => JSON.parse(localStorage.getItem(k) ?? 'null'), `quillarbent-ui-${userId}`);
    expect(saved.state.alarms.map((x: { id: string }) => x.id)).toEqual(['alarm-1']);
    expect(saved.state.liveSession?.siteId).toBe('s1');
    expect(saved.state.lastSiteId).toBe('s1');
    for (const page of [main, other]) {
      await waitFor(async () =>
        page.evaluate(() => {
          const s = window.__qbApp!.useUiStore.getState();
          return s.alarms.length === 1 && s.liveSession?.siteId === 's1';
        }),
      );
    }
    await app.context.close();
  });
});
