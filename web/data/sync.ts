// The data layer of this window, wired to its backend client and the shared
// mirror database.
import { create } from 'zustand';
import { cloudClient } from './cloudClient';
import { localDb } from './localDb';
import { createLocalFirstWrites } from './localFirst';
import { createSyncEngine, type SyncStatus } from './syncEngine';

export const syncEngine = createSyncEngine({ db: localDb, client: cloudClient });

export const {
  startSync,
  stopSync,
  bindMirrorToUser,
  hydrateAll,
  hydrateTable,
  enqueueSync,
  processSyncQueue,
  pushQueueEntry,
  startSyncTimer,
  handleOnline,
  retryFailedSync,
  setSyncStatus,
  subscribeSyncStatus,
  getSyncStatus,
} = syncEngine;

export const localFirstWrites = createLocalFirstWrites({ db: localDb, client: cloudClient, queue: syncEngine });

export const {
  insertLocalFirst,
  updateLocalFirst,
  deleteLocalFirst,
  bulkDeleteLocalFirst,
  bulkUpdateLocalFirst,
  upsertManyLocalFirst,
  cacheResults,
} = localFirstWrites;

/** `syncStatus` of this window's engine as a store, for the sync badge. */
export const useSyncStatus = create<SyncStatus>(() => getSyncStatus());
subscribeSyncStatus((status) => useSyncStatus.setState(status, true));
