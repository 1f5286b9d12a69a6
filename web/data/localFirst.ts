import type { SupabaseClient } from '@supabase/supabase-js';
import { isLocalFirstTable, type MirrorRow, type QuillarbentDb, type SyncAction } from './localDb';
import { BackendError, isNetworkError, throwIfError } from './network';
import { writableFields } from './tableColumns';

export const OFFLINE_CREATE = 'Cannot create records while offline';
export const OFFLINE_UPDATE = 'Cannot update records while offline';
export const OFFLINE_DELETE = 'Cannot delete records while offline';

export interface LocalFirstDeps {
  db: QuillarbentDb;
  client: SupabaseClient;
  enqueueSync: (table: string, recordId: string, action: SyncAction, payload?: Record<string, unknown>) => Promise<void>;
  now?: () => Date;
  isOnline?: () => boolean;
  newId?: () => string;
}

type Row = Record<string, unknown>;

export type LocalFirstWrites = ReturnType<typeof createLocalFirstWrites>;

/**
 * The write functions that keep the mirror in step with the backend and, for
 * the local-first tables, queue the change while offline. Every payload sent
 * or queued is cut to the table's own columns.
 */
export function createLocalFirstWrites(deps: LocalFirstDeps) {
  const { db, client, enqueueSync } = deps;
  const now = deps.now ?? (() => new Date());
  const isOnline = deps.isOnline ?? (() => typeof navigator === 'undefined' || navigator.onLine !== false);
  const newId = deps.newId ?? (() => crypto.randomUUID());

  async function cacheResults(table: string, rows: Row[]): Promise<void> {
    if (!rows || rows.length === 0) return;
    try {
      await db.mirror(table).bulkPut(rows as MirrorRow[]);
    } catch (err) {
      console.warn('[cacheResults] Failed to cache ' + table + ':', err);
    }
  }

  async function insertLocalFirst<T extends Row = Row>(table: string, row: Row): Promise<T> {
    const stamp = now().toISOString();
    const stamped: Row = {
      ...row,
      id: typeof row.id === 'string' && row.id !== '' ? row.id : newId(),
      created_at: row.created_at ?? stamp,
      updated_at: stamp,
    };
    if (isOnline()) {
      const res = await client.from(table).insert(writableFields(table, stamped)).select();
      throwIfError(res);
      const written = ((res.data ?? [])[0] ?? stamped) as MirrorRow;
      await db.mirror(table).put(written);
      return written as unknown as T;
    }
    if (!isLocalFirstTable(table)) throw new Error(OFFLINE_CREATE);
    await db.mirror(table).put(stamped as MirrorRow);
    await enqueueSync(table, stamped.id as string, 'insert', stamped);
    return stamped as T;
  }

  /** Queues the mirrored row as it now stands, or just the changes when the row is not mirrored. */
  async function queueUpdate(table: string, id: string, changes: Row): Promise<void> {
    const mirror = db.mirror(table);
    await mirror.update(id, changes);
    const row = await mirror.get(id);
    await enqueueSync(table, id, 'update', row ?? { ...changes, id });
  }

  async function updateLocalFirst(table: string, id: string, changes: Row): Promise<void> {
    const stamped = { ...changes, updated_at: now().toISOString() };
    if (isOnline()) {
      throwIfError(await client.from(table).update(writableFields(table, stamped)).eq('id', id));
      await db.mirror(table).update(id, stamped);
      return;
    }
    if (!isLocalFirstTable(table)) throw new Error(OFFLINE_UPDATE);
    await queueUpdate(table, id, stamped);
  }

  async function deleteLocalFirst(table: string, id: string): Promise<void> {
    if (isOnline()) {
      throwIfError(await client.from(table).delete().eq('id', id));
      await db.mirror(table).delete(id);
      return;
    }
    if (!isLocalFirstTable(table)) throw new Error(OFFLINE_DELETE);
    await db.mirror(table).delete(id);
    await enqueueSync(table, id, 'delete');
  }

  async function bulkDeleteLocalFirst(table: string, ids: string[]): Promise<void> {
    if (ids.length === 0) return;
    if (isOnline()) {
      throwIfError(await client.from(table).delete().in('id', ids));
      await db.mirror(table).bulkDelete(ids);
      return;
    }
    if (!isLocalFirstTable(table)) throw new Error(OFFLINE_DELETE);
    await db.mirror(table).bulkDelete(ids);
    for (const id of ids) await enqueueSync(table, id, 'delete');
  }

  async function bulkUpdateLocalFirst(table: string, ids: string[], changes: Row): Promise<void> {
    if (ids.length === 0) return;
    const stamped = { ...changes, updated_at: now().toISOString() };
    if (isOnline()) {
      throwIfError(await client.from(table).update(writableFields(table, stamped)).in('id', ids));
      const mirror = db.mirror(table);
      for (const id of ids) await mirror.update(id, stamped);
      return;
    }
    if (!isLocalFirstTable(table)) throw new Error(OFFLINE_UPDATE);
    for (const id of ids) await queueUpdate(table, id, stamped);
  }

  /**
   * Upserts rows as given (the caller stamps them). Online, one request; a
   * request that fails for lack of network falls back to the queue, like an
   * offline call or `forceQueue`.
   */
  async function upsertManyLocalFirst(
    table: string,
    rows: Row[],
    options: { forceQueue?: boolean } = {},
  ): Promise<'saved' | 'queued'> {
    if (rows.length === 0) return 'saved';
    if (isOnline() && !options.forceQueue) {
      let networkFailure = false;
      try {
        // Keys missing from one row take the column default, not NULL.
        const res = await client
          .from(table)
          .upsert(rows.map((r) => writableFields(table, r)), { defaultToNull: false });
        if (res.error) {
          if (!isNetworkError(res)) throw new BackendError(res.error.message, res.error.code || undefined, res.status);
          networkFailure = true;
        }
      } catch (err) {
        if (!isNetworkError(err)) throw err;
        networkFailure = true;
      }
      if (!networkFailure) {
        await cacheResults(table, rows);
        return 'saved';
      }
    }
    await db.mirror(table).bulkPut(rows as MirrorRow[]);
    for (const row of rows) await enqueueSync(table, String(row.id), 'insert', row);
    return 'queued';
  }

  return {
    insertLocalFirst,
    updateLocalFirst,
    deleteLocalFirst,
    bulkDeleteLocalFirst,
    bulkUpdateLocalFirst,
    upsertManyLocalFirst,
    cacheResults,
  };
}
