import type { SupabaseClient } from '@supabase/supabase-js';
import { isLocalFirstTable, type MirrorRow, type QuillarbentDb } from './localDb';
import { BackendError, isNetworkError, throwIfError } from './network';
import type { SyncEngine } from './syncEngine';
import { ROW_NOT_FOUND } from './syncEngine';
import { writableFields } from './tableColumns';

export const OFFLINE_CREATE = 'Cannot create records while offline';
export const OFFLINE_UPDATE = 'Cannot update records while offline';
export const OFFLINE_DELETE = 'Cannot delete records while offline';

export interface LocalFirstDeps {
  db: QuillarbentDb;
  client: SupabaseClient;
  /** The sync engine's queue: changes are queued with their mirror write in one transaction. */
  queue: Pick<SyncEngine, 'queueChange' | 'afterQueued' | 'hasQueued'>;
  now?: () => Date;
  isOnline?: () => boolean;
  newId?: () => string;
}

type Row = Record<string, unknown>;

export type LocalFirstWrites = ReturnType<typeof createLocalFirstWrites>;

/**
 * The write functions that keep the mirror in step with the backend and, for
 * the local-first tables, queue the change while offline. Every payload sent
 * or queued is cut to the table's own columns. A change of a row whose
 * earlier changes still wait in the queue goes behind them, online too, so
 * the queue never sends an older state over it. Online, an update or delete
 * that matches no row on the backend fails with "Row not found".
 */
export function createLocalFirstWrites(deps: LocalFirstDeps) {
  const { db, client, queue } = deps;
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
    if (isOnline() && !(await queue.hasQueued(table, [stamped.id as string]))) {
      const res = await client.from(table).insert(writableFields(table, stamped)).select();
      throwIfError(res);
      const written = ((res.data ?? [])[0] ?? stamped) as MirrorRow;
      await db.mirror(table).put(written);
      return written as unknown as T;
    }
    if (!isOnline() && !isLocalFirstTable(table)) throw new Error(OFFLINE_CREATE);
    const mirror = db.mirror(table);
    await db.transaction('rw', mirror, db._sync_queue, async () => {
      await mirror.put(stamped as MirrorRow);
      await queue.queueChange(table, stamped.id as string, 'insert', stamped);
    });
    await queue.afterQueued();
    return stamped as T;
  }

  /**
   * Queues the mirrored row as it now stands, or just the changes when the
   * row is not mirrored; the mirror write and the entry are one transaction.
   */
  async function queueUpdates(table: string, ids: string[], changes: Row): Promise<void> {
    const mirror = db.mirror(table);
    await db.transaction('rw', mirror, db._sync_queue, async () => {
      for (const id of ids) {
        const before = await mirror.get(id);
        await mirror.update(id, changes);
        const row = await mirror.get(id);
        const base = typeof before?.updated_at === 'string' ? before.updated_at : undefined;
        await queue.queueChange(table, id, 'update', row ?? { ...changes, id }, base);
      }
    });
    await queue.afterQueued();
  }

  async function queueDeletes(table: string, ids: string[]): Promise<void> {
    const mirror = db.mirror(table);
    await db.transaction('rw', mirror, db._sync_queue, async () => {
      await mirror.bulkDelete(ids);
      for (const id of ids) await queue.queueChange(table, id, 'delete');
    });
    await queue.afterQueued();
  }

  /**
   * The backend's rows after an online update: their columns are laid over
   * the mirrored rows (keeping what joined reads added); rows the backend no
   * longer has leave the mirror, and the call fails.
   */
  async function followUpdate(table: string, ids: string[], data: unknown): Promise<void> {
    const rows = (Array.isArray(data) ? data : []) as MirrorRow[];
    const mirror = db.mirror(table);
    const found = new Set(rows.map((r) => r.id));
    await db.transaction('rw', mirror, async () => {
      for (const row of rows) await mirror.update(row.id, row);
      await mirror.bulkDelete(ids.filter((id) => !found.has(id)));
    });
    if (ids.some((id) => !found.has(id))) throw new BackendError(ROW_NOT_FOUND);
  }

  async function updateLocalFirst(table: string, id: string, changes: Row): Promise<void> {
    const stamped = { ...changes, updated_at: now().toISOString() };
    if (isOnline() && !(await queue.hasQueued(table, [id]))) {
      const res = await client.from(table).update(writableFields(table, stamped)).eq('id', id).select('*');
      throwIfError(res);
      await followUpdate(table, [id], res.data);
      return;
    }
    if (!isOnline() && !isLocalFirstTable(table)) throw new Error(OFFLINE_UPDATE);
    await queueUpdates(table, [id], stamped);
  }

  async function deleteLocalFirst(table: string, id: string): Promise<void> {
    await bulkDelete(table, [id], client.from(table).delete().eq('id', id));
  }

  async function bulkDeleteLocalFirst(table: string, ids: string[]): Promise<void> {
    if (ids.length === 0) return;
    await bulkDelete(table, ids, client.from(table).delete().in('id', ids));
  }

  async function bulkDelete(
    table: string,
    ids: string[],
    request: {
      select(cols: string): PromiseLike<{ data: unknown; error: { message: string } | null; status: number }>;
    },
  ): Promise<void> {
    if (isOnline() && !(await queue.hasQueued(table, ids))) {
      const res = await request.select('id');
      throwIfError(res);
      await db.mirror(table).bulkDelete(ids);
      const found = new Set((Array.isArray(res.data) ? res.data : []).map((r: { id: string }) => r.id));
      if (ids.some((id) => !found.has(id))) throw new BackendError(ROW_NOT_FOUND);
      return;
    }
    if (!isOnline() && !isLocalFirstTable(table)) throw new Error(OFFLINE_DELETE);
    await queueDeletes(table, ids);
  }

  async function bulkUpdateLocalFirst(table: string, ids: string[], changes: Row): Promise<void> {
    if (ids.length === 0) return;
    const stamped = { ...changes, updated_at: now().toISOString() };
    if (isOnline() && !(await queue.hasQueued(table, ids))) {
      const res = await client.from(table).update(writableFields(table, stamped)).in('id', ids).select('*');
      throwIfError(res);
      await followUpdate(table, ids, res.data);
      return;
    }
    if (!isOnline() && !isLocalFirstTable(table)) throw new Error(OFFLINE_UPDATE);
    await queueUpdates(table, ids, stamped);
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
    const ids = rows.map((r) => String(r.id));
    if (isOnline() && !options.forceQueue && !(await queue.hasQueued(table, ids))) {
      let networkFailure = false;
      let written: Row[] | null = null;
      try {
        // Keys missing from one row take the column default, not NULL.
        const res = await client
          .from(table)
          .upsert(
            rows.map((r) => writableFields(table, r)),
            { defaultToNull: false },
          )
          .select('*');
        if (res.error) {
          if (!isNetworkError(res)) throw new BackendError(res.error.message, res.error.code || undefined, res.status);
          networkFailure = true;
        } else written = Array.isArray(res.data) && res.data.length > 0 ? (res.data as Row[]) : null;
      } catch (err) {
        if (!isNetworkError(err)) throw err;
        networkFailure = true;
      }
      if (!networkFailure) {
        // The backend's rows carry its own stamps and computed columns.
        await cacheResults(table, written ?? rows);
        return 'saved';
      }
    }
    const mirror = db.mirror(table);
    await db.transaction('rw', mirror, db._sync_queue, async () => {
      await mirror.bulkPut(rows as MirrorRow[]);
      for (const row of rows) await queue.queueChange(table, String(row.id), 'insert', row);
    });
    await queue.afterQueued();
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
