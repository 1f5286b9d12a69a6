// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

type UiModule = typeof import('./uiStore');

async function freshStore(): Promise<UiModule> {
  vi.resetModules();
  return import('./uiStore');
}

function stored(key: string): { state: Record<string, unknown>; version: number } | null {
  const raw = localStorage.getItem(key);
  return raw === null ? null : JSON.parse(raw);
}

function save(key: string, state: Record<string, unknown>, version = 0) {
  localStorage.setItem(key, JSON.stringify({ state, version }));
}

const alarm = (id: string, fireAt: string) => ({ id, label: id, fireAt, createdAt: '2026-01-01T00:00:00.000Z' });

beforeEach(() => {
  localStorage.clear();
  document.documentElement.className = '';
  delete (window as { __QB_HOST__?: unknown }).__QB_HOST__;
});

afterEach(() => {
  vi.useRealTimers();
});

describe('per-user key and the move of the shared value', () => {
  it.each([
    {
      name: 'only the shared value: it moves to the user',
      shared: { theme: 'felt' },
      user: null,
      expectTheme: 'felt',
      expectShared: false,
      expectUser: { theme: 'felt' },
    },
    {
      name: 'the user already has a value: it is kept, the shared one stays',
      shared: { theme: 'felt' },
      user: { theme: 'ocean' },
      expectTheme: 'ocean',
      expectShared: true,
      expectUser: { theme: 'ocean' },
    },
    {
      name: 'nothing stored: defaults, nothing written',
      shared: null,
      user: null,
      expectTheme: 'dark',
      expectShared: false,
      expectUser: null,
    },
  ])('$name', async ({ shared, user, expectTheme, expectShared, expectUser }) => {
    if (shared) save('quillarbent-ui', shared);
    if (user) save('quillarbent-ui-u1', user);
    const m = await freshStore();
    m.bindUiStoreToUser('u1');
    await Promise.resolve();
    expect(m.useUiStore.getState().theme).toBe(expectTheme);
    expect(localStorage.getItem('quillarbent-ui') !== null).toBe(expectShared);
    expect(stored('quillarbent-ui-u1')?.state ?? null).toEqual(expectUser);
    m.useUiStore.getState().setLastSiteId('s9');
    expect(stored('quillarbent-ui-u1')?.state.lastSiteId).toBe('s9');
  });

  it('reads the shared key at load, keeps missing fields at their defaults and ignores other versions', async () => {
    save('quillarbent-ui', { theme: 'rose' });
    let m = await freshStore();
    expect(m.useUiStore.getState().theme).toBe('rose');
    expect(m.useUiStore.getState().alarmSoundEnabled).toBe(true);
    expect(m.useUiStore.getState().allocationAdjusted.monthly).toBe(false);

    save('quillarbent-ui', { theme: 'rose' }, 3);
    m = await freshStore();
    expect(m.useUiStore.getState().theme).toBe('dark');
    expect(stored('quillarbent-ui')?.version).toBe(3);
  });

  it('saves the whole state, the drawer flag included', async () => {
    const m = await freshStore();
    m.bindUiStoreToUser('u1');
    m.useUiStore.getState().setMobileDrawerOpen(true);
    const state = stored('quillarbent-ui-u1')!.state;
    expect(state.mobileDrawerOpen).toBe(true);
    expect(Object.keys(state)).toEqual(Object.keys(m.defaultPreferences()));
    expect(stored('quillarbent-ui-u1')!.version).toBe(0);
  });
});

describe('alarms', () => {
  it('prunes only alarms more than 12 hours overdue, and saves nothing when none goes', async () => {
    vi.useFakeTimers();
    vi.setSystemTime(new Date('2026-03-01T12:00:00.000Z'));
    const m = await freshStore();
    m.bindUiStoreToUser('u1');
    const s = m.useUiStore.getState();
    s.addAlarm(alarm('11h', '2026-03-01T01:00:00.000Z'));
    s.addAlarm(alarm('13h', '2026-02-28T23:00:00.000Z'));
    s.addAlarm(alarm('future', '2026-03-01T13:00:00.000Z'));
    m.useUiStore.getState().pruneStaleAlarms();
    expect(m.useUiStore.getState().alarms.map((a) => a.id)).toEqual(['11h', 'future']);

    const before = localStorage.getItem('quillarbent-ui-u1');
    const setItem = vi.spyOn(Storage.prototype, 'setItem');
    const stateBefore = m.useUiStore.getState();
    m.useUiStore.getState().pruneStaleAlarms();
    expect(setItem).not.toHaveBeenCalled();
    expect(m.useUiStore.getState()).toBe(stateBefore);
    expect(localStorage.getItem('quillarbent-ui-u1')).toBe(before);
    setItem.mockRestore();
  });

  it('keeps alarms in fireAt order on add and snooze', async () => {
    vi.useFakeTimers();
    vi.setSystemTime(new Date('2026-03-01T12:00:00.000Z'));
    const m = await freshStore();
    const s = m.useUiStore.getState();
    s.addAlarm(alarm('b', '2026-03-01T12:03:00.000Z'));
    s.addAlarm(alarm('a', '2026-03-01T12:01:00.000Z'));
    s.addAlarm(alarm('c', '2026-03-01T12:10:00.000Z'));
    expect(m.useUiStore.getState().alarms.map((x) => x.id)).toEqual(['a', 'b', 'c']);
    m.useUiStore.getState().snoozeAlarm('a', 5);
    const alarms = m.useUiStore.getState().alarms;
    expect(alarms.map((x) => x.id)).toEqual(['b', 'a', 'c']);
    expect(alarms[1].fireAt).toBe('2026-03-01T12:05:00.000Z');
  });
});

describe('live session', () => {
  const fields = {
    siteId: 's1',
    siteName: 'Site',
    siteColor: '#112233',
    startingBalance: 100,
    startingHandCount: null,
    categoryId: null,
    gameType: 'cash' as const,
  };

  it('emits live-session-update when hosted, and nothing for an update without a session', async () => {
    const invoke = vi.fn().mockResolvedValue(null);
    (window as unknown as { __QB_HOST__: unknown }).__QB_HOST__ = {
      invoke,
      transformCallback: () => 1,
      unregisterCallback: () => {},
      metadata: { currentWindow: { label: 'main' }, currentWebview: { label: 'main' } },
    };
    const m = await freshStore();
    m.useUiStore.getState().updateLiveSession({ startingBalance: 5 });
    expect(m.useUiStore.getState().liveSession).toBeNull();
    expect(invoke).not.toHaveBeenCalled();

    m.useUiStore.getState().startLiveSession({ ...fields, startTime: '1999-01-01T00:00:00.000Z' });
    const live = m.useUiStore.getState().liveSession!;
    expect(live.startTime).not.toBe('1999-01-01T00:00:00.000Z');
    m.useUiStore.getState().updateLiveSession({ startingBalance: 150 });
    m.useUiStore.getState().clearLiveSession();
    expect(invoke.mock.calls.map((c) => [c[0], c[1].event, c[1].payload?.startingBalance ?? c[1].payload])).toEqual([
      ['plugin:event|emit', 'live-session-update', 100],
      ['plugin:event|emit', 'live-session-update', 150],
      ['plugin:event|emit', 'live-session-update', null],
    ]);
  });

  it('emits nothing in a plain browser', async () => {
    const m = await freshStore();
    expect(() => m.useUiStore.getState().startLiveSession(fields)).not.toThrow();
    expect(m.useUiStore.getState().liveSession?.siteId).toBe('s1');
  });
});

describe('several windows over one key', () => {
  it('a save keeps what another window saved meanwhile', async () => {
    const m = await freshStore();
    m.bindUiStoreToUser('u1');
    m.useUiStore.getState().setTheme('ocean');
    // Another window, whose memory already held the theme, adds an alarm.
    const other = stored('quillarbent-ui-u1')!.state;
    save('quillarbent-ui-u1', { ...other, alarms: [alarm('x', '2026-03-01T12:00:00.000Z')] });
    // This window has not seen it yet and changes something else.
    m.useUiStore.getState().setLastSiteId('s2');
    const state = stored('quillarbent-ui-u1')!.state;
    expect((state.alarms as { id: string }[]).map((a) => a.id)).toEqual(['x']);
    expect(state.lastSiteId).toBe('s2');
    expect(state.theme).toBe('ocean');
    expect(m.useUiStore.getState().alarms.map((a) => a.id)).toEqual(['x']);
  });

  it("a field changed in both windows takes this window's value", async () => {
    const m = await freshStore();
    m.bindUiStoreToUser('u1');
    const other = stored('quillarbent-ui-u1')?.state ?? m.defaultPreferences();
    save('quillarbent-ui-u1', { ...other, lastStakeId: 'theirs', hasSeenHelp: true });
    m.useUiStore.getState().setLastStakeId('mine');
    const state = stored('quillarbent-ui-u1')!.state;
    expect(state.lastStakeId).toBe('mine');
    expect(state.hasSeenHelp).toBe(true);
  });

  it('a storage event for the current key rehydrates; other keys are ignored', async () => {
    const m = await freshStore();
    m.bindUiStoreToUser('u1');
    save('quillarbent-ui-u1', { ...m.defaultPreferences(), theme: 'amber' });
    save('quillarbent-ui-u2', { ...m.defaultPreferences(), lastSiteId: 'nope' });
    window.dispatchEvent(new StorageEvent('storage', { key: 'quillarbent-ui-u2', newValue: '{}' }));
    window.dispatchEvent(
      new StorageEvent('storage', { key: 'quillarbent-ui-u1', newValue: localStorage.getItem('quillarbent-ui-u1') }),
    );
    await Promise.resolve();
    expect(m.useUiStore.getState().theme).toBe('amber');
    expect(m.useUiStore.getState().lastSiteId).toBe('');
  });
});

describe('sign-out and the next user', () => {
  it('forgets the previous user in memory and in storage', async () => {
    const m = await freshStore();
    m.bindUiStoreToUser('a');
    m.useUiStore.getState().addAlarm(alarm('x', '2026-03-01T12:00:00.000Z'));
    m.useUiStore.getState().setTheme('felt');
    save('quillarbent-ui', { theme: 'rose' });
    m.unbindUiStoreAtSignOut('a');
    expect(localStorage.getItem('quillarbent-ui-a')).toBeNull();
    expect(localStorage.getItem('quillarbent-ui')).toBeNull();
    expect(m.useUiStore.getState().alarms).toEqual([]);
    expect(m.useUiStore.getState().theme).toBe('dark');
    expect(document.documentElement.classList.contains('felt')).toBe(false);

    m.bindUiStoreToUser('b');
    m.useUiStore.getState().setLastSiteId('s');
    expect(stored('quillarbent-ui-b')!.state.alarms).toEqual([]);
    expect(localStorage.getItem('quillarbent-ui-a')).toBeNull();
  });

  it("a window still holding another user's memory starts the new user from the defaults", async () => {
    const m = await freshStore();
    m.bindUiStoreToUser('a');
    m.useUiStore.getState().addAlarm(alarm('x', '2026-03-01T12:00:00.000Z'));
    m.bindUiStoreToUser('b');
    expect(m.useUiStore.getState().alarms).toEqual([]);
    // Binding the same user again merges over memory and keeps it.
    m.useUiStore.getState().setLastSiteId('s');
    m.bindUiStoreToUser('b');
    await Promise.resolve();
    expect(m.useUiStore.getState().lastSiteId).toBe('s');
  });
});
