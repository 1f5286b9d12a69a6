// @vitest-environment jsdom
import { QueryClient } from '@tanstack/react-query';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { applyRemoteTablesChanged, notifyDataChanged, TABLES_CHANGED_EVENT, windowInstanceId } from './crossWindow';
import { invalidateTables, QUERY_KEYS_BY_TABLE } from './queryKeys';

function cacheSpy() {
  const cache = new QueryClient();
  const spy = vi.spyOn(cache, 'invalidateQueries');
  const keys = () => spy.mock.calls.map(([filters]) => (filters as { queryKey: string[] }).queryKey);
  return { cache, keys };
}

afterEach(() => {
  delete window.__QB_HOST__;
});

describe('query keys', () => {
  it.each([
    [['poker_sites'], [['poker-sites'], ['sessions'], ['recent-sessions'], ['all-sessions-dashboard']]],
    [
      ['transfers', 'asset_transactions'],
      [['transfers'], ['asset-transactions'], ['offsite-funds'], ['site-current-balance']],
    ],
    [
      ['players', 'player_notes', 'player_hands'],
      [['players'], ['player-notes'], ['player-hands']],
    ],
    [['not_a_table'], []],
  ])('%j invalidates each key once', async (tables, expected) => {
    const { cache, keys } = cacheSpy();
    await invalidateTables(cache, tables);
    expect(keys()).toEqual(expected);
  });

  it('invalidating a name reaches every query whose key begins with it', async () => {
    const cache = new QueryClient();
    cache.setQueryData(['sessions', 'u1', { site: 'x' }], []);
    cache.setQueryData(['sessions-pl', 'u1'], []);
    cache.setQueryData(['players'], []);
    await invalidateTables(cache, ['sessions']);
    expect(cache.getQueryState(['sessions', 'u1', { site: 'x' }])?.isInvalidated).toBe(true);
    expect(cache.getQueryState(['sessions-pl', 'u1'])?.isInvalidated).toBe(true);
    expect(cache.getQueryState(['players'])?.isInvalidated).toBe(false);
  });

  it('every mirrored table has an entry', () => {
    expect(Object.keys(QUERY_KEYS_BY_TABLE)).toHaveLength(17);
  });
});

describe('change notification', () => {
  function host() {
    const invoke = vi.fn(async () => null);
    window.__QB_HOST__ = {
      invoke,
      transformCallback: () => 1,
      unregisterCallback: () => {},
      metadata: { currentWindow: { label: 'main' }, currentWebview: { label: 'main' } },
    };
    return invoke;
  }

  it('outside the host it only invalidates here', () => {
    const { cache, keys } = cacheSpy();
    notifyDataChanged(cache, 'daily_snapshots');
    expect(keys()).toEqual([['daily-snapshots']]);
  });

  it('inside the host it broadcasts the tables, also for a table outside the map', () => {
    const invoke = host();
    const { cache, keys } = cacheSpy();
    notifyDataChanged(cache, ['custom_table']);
    expect(keys()).toEqual([]);
    expect(invoke).toHaveBeenCalledWith(
      'plugin:event|emit',
      { event: TABLES_CHANGED_EVENT, payload: { from: windowInstanceId, tables: ['custom_table'] } },
      {},
    );
  });

  it('a failed broadcast is ignored', async () => {
    const invoke = host();
    invoke.mockRejectedValueOnce(new Error('gone'));
    const { cache } = cacheSpy();
    expect(() => notifyDataChanged(cache, 'sessions')).not.toThrow();
    await new Promise((r) => setTimeout(r, 0));
  });

  it.each([
    ['missing', undefined, false],
    ['from this window', { from: windowInstanceId, tables: ['sessions'] }, false],
    ['tables not a list', { from: 'other', tables: 'sessions' }, false],
    ['from another window', { from: 'other', tables: ['time_entries'] }, true],
  ])('a remote payload %s', (_name, payload, applied) => {
    const { cache, keys } = cacheSpy();
    applyRemoteTablesChanged(cache, payload);
    expect(keys()).toEqual(applied ? [['time-entries']] : []);
  });

  it('the window id is a base-36 fraction without its "0."', () => {
    expect(windowInstanceId).toMatch(/^[0-9a-z]{4,}$/);
  });
});

describe('useCrossWindowSync', () => {
  it('follows other windows and drops a subscription that completes after unmount', async () => {
    const { renderHook } = await import('@testing-library/react');
    const { createElement } = await import('react');
    const { QueryClientProvider } = await import('@tanstack/react-query');
    const { useCrossWindowSync } = await import('./crossWindow');
    const { useUiStore } = await import('./uiStore');
    const rehydrate = vi.spyOn(useUiStore.persist, 'rehydrate').mockResolvedValue(undefined);

    const handlers = new Map<number, (m: unknown) => void>();
    const pending: Array<() => void> = [];
    let nextId = 0;
    const invoke = vi.fn(async (cmd: string, args: unknown) => {
      if (cmd !== 'plugin:event|listen') return null;
      const { event, handler } = args as { event: string; handler: number };
      // The host answers only when the test lets it.
      await new Promise<void>((resolve) => pending.push(resolve));
      return event === TABLES_CHANGED_EVENT ? 100 + handler : 200 + handler;
    });
    window.__QB_HOST__ = {
      invoke,
      transformCallback: (fn) => {
        handlers.set(++nextId, fn);
        return nextId;
      },
      unregisterCallback: (id) => void handlers.delete(id),
      metadata: { currentWindow: { label: 'companion' }, currentWebview: { label: 'companion' } },
    };
    const { cache, keys } = cacheSpy();
    const wrapper = ({ children }: { children: React.ReactNode }) =>
      createElement(QueryClientProvider, { client: cache }, children);

    const first = renderHook(() => useCrossWindowSync({ followLiveSession: true }), { wrapper });
    for (const resolve of pending.splice(0)) resolve();
    await new Promise((r) => setTimeout(r, 0));
    handlers.get(1)?.({ event: TABLES_CHANGED_EVENT, id: 1, payload: { from: 'other', tables: ['sessions'] } });
    handlers.get(2)?.({ event: 'live-session-update', id: 2, payload: null });
    expect(keys()).toContainEqual(['sessions']);
    expect(rehydrate).toHaveBeenCalledTimes(1);
    first.unmount();
    expect(handlers.size).toBe(0);

    const second = renderHook(() => useCrossWindowSync(), { wrapper });
    second.unmount();
    for (const resolve of pending.splice(0)) resolve();
    await new Promise((r) => setTimeout(r, 0));
    expect(handlers.size).toBe(0);
    expect(invoke).toHaveBeenCalledWith(
      'plugin:event|unlisten',
      expect.objectContaining({ event: TABLES_CHANGED_EVENT }),
    );
  });
});
