// Test build only: handles on this window's stores and data layer, for the
// browser tests to drive and inspect the real application pages.

import { QueryObserver } from '@tanstack/react-query';
import { useAuthStore } from '@/data/authStore';
import { useUiStore } from '@/data/uiStore';
import { cloudClient } from '@/data/cloudClient';
import { localDb } from '@/data/localDb';
import { notifyDataChanged } from '@/data/crossWindow';
import { deleteLocalFirst, getSyncStatus, insertLocalFirst, startSync, updateLocalFirst } from '@/data/sync';
import { queryClient } from '@/shell/appConfig';

function mirrorCount(table: string): Promise<number> {
  return localDb.mirror(table).count();
}

/**
 * Keeps a query on the mirror's row count of a table alive under the table's
 * query key, as a page showing that table would; invalidation refetches it.
 */
function watchMirrorCount(table: string, queryKey: string): void {
  const observer = new QueryObserver(queryClient, {
    queryKey: [queryKey, 'e2e-count'],
    queryFn: () => mirrorCount(table),
  });
  observer.subscribe(() => {});
}

function watchedCount(queryKey: string): number | undefined {
  return queryClient.getQueryData<number>([queryKey, 'e2e-count']);
}

/** Writes a row of the signed-in user the way the pages do: local-first, then tell every window. */
async function insert(table: string, row: Record<string, unknown>): Promise<Record<string, unknown>> {
  const userId = useAuthStore.getState().user?.id;
  const written = await insertLocalFirst(table, { user_id: userId, ...row });
  notifyDataChanged(queryClient, table);
  return written;
}

/** Changes a row of the signed-in user the way the pages do. */
async function update(table: string, id: string, changes: Record<string, unknown>): Promise<void> {
  await updateLocalFirst(table, id, changes);
  notifyDataChanged(queryClient, table);
}

async function remove(table: string, id: string): Promise<void> {
  await deleteLocalFirst(table, id);
  notifyDataChanged(queryClient, table);
}

function mirrorRow(table: string, id: string): Promise<Record<string, unknown> | null> {
  return localDb
    .mirror(table)
    .get(id)
    .then((row) => row ?? null);
}

/** The shared write queue, oldest first. */
async function queueEntries(): Promise<
  Array<{ tableName: string; recordId: string; action: string; status: string; lastError: string | null }>
> {
  const entries = await localDb._sync_queue.orderBy('id').toArray();
  return entries.map((e) => ({
    tableName: e.tableName,
    recordId: e.recordId,
    action: e.action,
    status: e.status,
    lastError: e.lastError ?? null,
  }));
}

/**
 * Resolves once this window's engine has finished a full pull and listens
 * for the browser going online (the engine starts listening after its
 * start-up pull).
 */
async function syncStarted(): Promise<void> {
  const userId = useAuthStore.getState().user?.id;
  if (!userId) throw new Error('not signed in');
  await startSync(userId);
}

const hooks = {
  syncStarted,
  useAuthStore,
  useUiStore,
  cloudClient,
  getSyncStatus,
  mirrorCount,
  watchMirrorCount,
  watchedCount,
  insert,
  update,
  remove,
  mirrorRow,
  queueEntries,
};

export type AppHooks = typeof hooks;

declare global {
  interface Window {
    __qbApp?: AppHooks;
  }
}

window.__qbApp = hooks;
