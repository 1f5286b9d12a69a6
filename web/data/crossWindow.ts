import { useEffect } from 'react';
import { useQueryClient, type QueryClient } from '@tanstack/react-query';
import { emit, hostListeners, isHosted, listen } from '@/host/bridge';
import { LIVE_SESSION_UPDATE_EVENT } from './liveSession';
import { useUiStore } from './uiStore';
import { invalidateTables } from './queryKeys';

export const TABLES_CHANGED_EVENT = 'tables-changed';

export interface TablesChangedPayload {
  from: string;
  tables: string[];
}

/** Drawn once per window load: a random fraction in base 36 without its "0.". */
export const windowInstanceId: string = Math.random().toString(36).slice(2);

/**
 * Refreshes this window's queries for the changed tables and, inside the
 * host, tells the other windows to do the same. The broadcast is not waited
 * for and its failure is ignored.
 */
export function notifyDataChanged(cache: QueryClient, tables: string | readonly string[]): void {
  const list = typeof tables === 'string' ? [tables] : [...tables];
  void invalidateTables(cache, list);
  if (isHosted()) {
    const payload: TablesChangedPayload = { from: windowInstanceId, tables: [...list] };
    emit(TABLES_CHANGED_EVENT, payload).catch(() => {});
  }
}

/** Applies another window's `tables-changed`; ignores its own and malformed payloads. */
export function applyRemoteTablesChanged(cache: QueryClient, payload: unknown): void {
  if (!payload || typeof payload !== 'object') return;
  const { from, tables } = payload as Partial<TablesChangedPayload>;
  if (from === windowInstanceId || !Array.isArray(tables)) return;
  void invalidateTables(
    cache,
    tables.filter((t): t is string => typeof t === 'string'),
  );
}

/**
 * Keeps this window's query cache in step with the other windows; with
 * `followLiveSession` the preferences store is also reread whenever another
 * window changes the live session.
 */
export function useCrossWindowSync(options: { followLiveSession?: boolean } = {}): void {
  const cache = useQueryClient();
  const followLiveSession = options.followLiveSession ?? false;
  useEffect(() => {
    if (!isHosted()) return;
    const listeners = hostListeners();
    listeners.keep(listen(TABLES_CHANGED_EVENT, (event) => applyRemoteTablesChanged(cache, event.payload)));
    if (followLiveSession) {
      listeners.keep(listen(LIVE_SESSION_UPDATE_EVENT, () => void useUiStore.persist.rehydrate()));
    }
    return listeners.dispose;
  }, [cache, followLiveSession]);
}
