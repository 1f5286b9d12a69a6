// Test build only: handles on this window's stores and data layer, for the
// browser tests to drive and inspect the real application pages.

import { QueryObserver } from '@tanstack/react-query';
import { useAuthStore } from '@/data/authStore';
import { useUiStore } from '@/data/uiStore';
import { cloudClient } from '@/data/cloudClient';
import { localDb } from '@/data/localDb';
import { notifyDataChanged } from '@/data/crossWindow';
import { getSyncStatus, insertLocalFirst } from '@/data/sync';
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

/** Writes a row the way the pages do: local-first, then tell every window. */
async function insert(table: string, row: Record<string, unknown>): Promise<Record<string, unknown>> {
  const written = await insertLocalFirst(table, row);
  notifyDataChanged(queryClient, table);
  return written;
}

const hooks = {
  useAuthStore,
  useUiStore,
  cloudClient,
  getSyncStatus,
  mirrorCount,
  watchMirrorCount,
  watchedCount,
  insert,
};

export type AppHooks = typeof hooks;

declare global {
  interface Window {
    __qbApp?: AppHooks;
  }
}

window.__qbApp = hooks;
