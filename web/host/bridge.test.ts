// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  Channel,
  emit,
  hostListeners,
  invoke,
  isHosted,
  isHostedDesktop,
  listen,
  openCompanionWindow,
  openPlayerInMainWindow,
  rehydrateOnStorage,
  setWindowAlwaysOnTop,
  windowLabel,
} from './bridge';

type Handler = (cmd: string, args: Record<string, unknown>) => unknown;

function installHost(handler: Handler, label = 'main') {
  const callbacks = new Map<number, (m: unknown) => void>();
  let next = 1;
  const calls: Array<[string, Record<string, unknown>]> = [];
  const host = {
    invoke: vi.fn(async (cmd: string, args: Record<string, unknown> = {}) => {
      calls.push([cmd, args]);
      return handler(cmd, args);
    }),
    transformCallback: vi.fn((fn: (m: unknown) => void) => {
      const id = next++;
      callbacks.set(id, fn);
      return id;
    }),
    unregisterCallback: vi.fn((id: number) => callbacks.delete(id)),
    metadata: { currentWindow: { label }, currentWebview: { label } },
  };
  (window as unknown as { __QB_HOST__: unknown }).__QB_HOST__ = host;
  return { host, calls, callbacks };
}

beforeEach(() => {
  delete (window as { __QB_HOST__?: unknown }).__QB_HOST__;
});
afterEach(() => vi.restoreAllMocks());

describe('plain browser', () => {
  it('is not hosted; window helpers do nothing; commands reject', async () => {
    expect(isHosted()).toBe(false);
    expect(windowLabel()).toBeNull();
    await expect(openCompanionWindow()).resolves.toBeUndefined();
    await expect(openPlayerInMainWindow('p1')).resolves.toBeUndefined();
    await expect(setWindowAlwaysOnTop(true)).resolves.toBeUndefined();
    await expect(invoke('plugin:app|version')).rejects.toThrow();
    await expect(listen('x', () => {})).rejects.toThrow();
  });
});

describe('events and channels', () => {
  it('listen registers a callback, delivers messages and unlistens once', async () => {
    const { host, calls, callbacks } = installHost((cmd) => (cmd === 'plugin:event|listen' ? 7 : null));
    const got: unknown[] = [];
    const unlisten = await listen<string[]>('deep-link-received', (e) => got.push(e.payload));
    expect(calls[0]).toEqual([
      'plugin:event|listen',
      { event: 'deep-link-received', target: { kind: 'Any' }, handler: 1 },
    ]);
    callbacks.get(1)!({ event: 'deep-link-received', id: 7, payload: ['a'] });
    expect(got).toEqual([['a']]);
    unlisten();
    unlisten();
    expect(calls.filter((c) => c[0] === 'plugin:event|unlisten')).toEqual([
      ['plugin:event|unlisten', { event: 'deep-link-received', eventId: 7 }],
    ]);
    expect(host.unregisterCallback).toHaveBeenCalledWith(1);
  });

  it('a refused listen frees its callback', async () => {
    const { host } = installHost(() => {
      throw new Error('invalid event name: bad name');
    });
    await expect(listen('bad name', () => {})).rejects.toThrow('invalid event name: bad name');
    expect(host.unregisterCallback).toHaveBeenCalledWith(1);
  });

  it('hostListeners removes kept subscriptions on dispose, late ones on arrival, and reports failures', async () => {
    const removed: string[] = [];
    const errors: unknown[] = [];
    let resolveLate!: (unlisten: () => void) => void;
    const flush = () => new Promise((resolve) => setTimeout(resolve, 0));
    const listeners = hostListeners((err) => errors.push(err));
    listeners.keep(Promise.resolve(() => removed.push('early')));
    listeners.keep(new Promise((resolve) => (resolveLate = resolve)));
    listeners.keep(Promise.reject(new Error('refused')));
    await flush();
    expect(removed).toEqual([]);
    expect(errors).toEqual([new Error('refused')]);
    listeners.dispose();
    expect(removed).toEqual(['early']);
    resolveLate(() => removed.push('late'));
    await flush();
    expect(removed).toEqual(['early', 'late']);
    hostListeners().keep(Promise.reject(new Error('dropped')));
  });

  it('emit sends a null payload when none is given; a channel serialises to its callback id', async () => {
    const { calls, callbacks } = installHost(() => null);
    await emit('open-companion');
    expect(calls[0]).toEqual(['plugin:event|emit', { event: 'open-companion', payload: null }]);
    const seen: unknown[] = [];
    const channel = new Channel<{ event: string }>((m) => seen.push(m.event));
    expect(JSON.parse(JSON.stringify({ onEvent: channel }))).toEqual({ onEvent: { __channel__: channel.id } });
    callbacks.get(channel.id)!({ event: 'Started' });
    callbacks.get(channel.id)!({ event: 'Finished' });
    expect(seen).toEqual(['Started', 'Finished']);
  });
});

describe('windows', () => {
  it('focuses an existing companion without making a second one', async () => {
    const { calls } = installHost((cmd) => (cmd === 'plugin:window|get_all_windows' ? ['main', 'companion'] : null));
    expect(isHostedDesktop()).toBe(true);
    await openCompanionWindow();
    expect(calls.map((c) => c[0])).toEqual([
      'plugin:window|get_all_windows',
      'plugin:window|unminimize',
      'plugin:window|set_focus',
    ]);
  });

  it('focuses the companion even when restoring it fails', async () => {
    const { calls } = installHost((cmd) => {
      if (cmd === 'plugin:window|get_all_windows') return ['main', 'companion'];
      if (cmd === 'plugin:window|unminimize') throw new Error('window not found: companion');
      return null;
    });
    await openCompanionWindow();
    expect(calls.map((c) => c[0])).toContain('plugin:window|set_focus');
  });

  it('creates the companion window with its size and flags, and logs a refusal', async () => {
    const log = vi.spyOn(console, 'error').mockImplementation(() => {});
    const { calls } = installHost((cmd) => {
      if (cmd === 'plugin:window|get_all_windows') return ['main'];
      if (cmd === 'plugin:webview|create_webview_window')
        throw new Error('a window with the label companion already exists');
      return null;
    });
    await openCompanionWindow();
    expect(calls[1]).toEqual([
      'plugin:webview|create_webview_window',
      {
        options: {
          label: 'companion',
          url: '/companion',
          title: 'Player Notes',
          width: 380,
          height: 620,
          minWidth: 300,
          minHeight: 360,
          resizable: true,
          alwaysOnTop: true,
          skipTaskbar: false,
        },
      },
    ]);
    expect(log.mock.calls[0][0]).toBe('Companion window error:');
  });

  it('does not open the companion on a hosted phone', async () => {
    vi.spyOn(navigator, 'userAgent', 'get').mockReturnValue('Mozilla/5.0 (iPhone; CPU iPhone OS 17_0)');
    const { calls } = installHost(() => null);
    await openCompanionWindow();
    expect(calls).toEqual([]);
  });

  it('raises main (show, restore, focus) then emits open-player', async () => {
    const { calls } = installHost((cmd) => (cmd === 'plugin:window|get_all_windows' ? ['main', 'companion'] : null));
    await openPlayerInMainWindow('p9');
    expect(calls).toEqual([
      ['plugin:window|get_all_windows', {}],
      ['plugin:window|show', { label: 'main' }],
      ['plugin:window|unminimize', { label: 'main' }],
      ['plugin:window|set_focus', { label: 'main' }],
      ['plugin:event|emit', { event: 'open-player', payload: { playerId: 'p9' } }],
    ]);
  });

  it('pins the calling window and logs a failure', async () => {
    const log = vi.spyOn(console, 'error').mockImplementation(() => {});
    const { calls } = installHost(() => {
      throw new Error('window not found: timer');
    }, 'timer');
    await setWindowAlwaysOnTop(false);
    expect(calls[0]).toEqual(['plugin:window|set_always_on_top', { label: 'timer', value: false }]);
    expect(log.mock.calls[0][0]).toBe('Failed to change always-on-top:');
  });
});

describe('rehydrateOnStorage', () => {
  it('rehydrates only for its key, until stopped', () => {
    const store = { persist: { rehydrate: vi.fn() } };
    const stop = rehydrateOnStorage(store, 'k');
    window.dispatchEvent(new StorageEvent('storage', { key: 'other' }));
    window.dispatchEvent(new StorageEvent('storage', { key: 'k' }));
    stop();
    window.dispatchEvent(new StorageEvent('storage', { key: 'k' }));
    expect(store.persist.rehydrate).toHaveBeenCalledTimes(1);
  });
});
