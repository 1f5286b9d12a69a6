import type { SupabaseClient } from '@supabase/supabase-js';
import {
  MIRROR_OWNER_KEY,
  SYNCED_TABLES,
  type MirrorRow,
  type QuillarbentDb,
  type SyncAction,
  type SyncQueueEntry,
} from './localDb';
import { errorMessage, isNetworkError } from './network';
import { PAGE_SIZE } from './selectAll';
import { writableFields } from './tableColumns';

export interface SyncStatus {
  status: 'idle' | 'syncing' | 'error';
  pendingCount: number;
  lastError: string | null;
}

export type SyncStatusListener = (status: SyncStatus) => void;

/**
 * Runs `task` only if no other holder (in any window) has the lock; resolves
 * to whether it ran.
 */
export type ExclusiveLock = (task: () => Promise<void>) => Promise<boolean>;

export interface SyncTimers {
  setInterval(fn: () => void, ms: number): unknown;
  clearInterval(handle: unknown): void;
}

export interface SyncEngineDeps {
  db: QuillarbentDb;
  client: SupabaseClient;
  /** Current time. */
  now?: () => Date;
  /** Whether the browser reports itself online right now. */
  isOnline?: () => boolean;
  /** Keeps queue runs apart across windows. */
  lock?: ExclusiveLock;
  timers?: SyncTimers;
  /** Registers the `online` listener; returns its removal. */
  onOnline?: (handler: () => void) => () => void;
  /** Rows asked for per pull request. */
  pageSize?: number;
}

export const SYNC_INTERVAL_MS = 30_000;
export const MAX_RETRIES = 5;
export const SYNC_LOCK_NAME = 'quillarbent-sync-queue';
export const ROW_NOT_FOUND = 'Row not found';

const heldLocks = new Set<string>();

/** A lock for one JavaScript realm; two engines given the same name share it. */
export function inProcessLock(name: string): ExclusiveLock {
  return async (task) => {
    if (heldLocks.has(name)) return false;
    heldLocks.add(name);
    try {
      await task();
    } finally {
      heldLocks.delete(name);
    }
    return true;
  };
}

/** The Web Locks API lock shared by every window of the origin. */
export function webLock(name: string = SYNC_LOCK_NAME): ExclusiveLock {
  const locks = typeof navigator !== 'undefined' ? navigator.locks : undefined;
  if (!locks) return inProcessLock(name);
  return async (task) => {
    let ran = false;
    await locks.request(name, { ifAvailable: true }, async (lock) => {
      if (!lock) return;
      ran = true;
      await task();
    });
    return ran;
  };
}

/**
 * How a new change folds into a pending entry of the same row. An update
 * is laid over what the entry already carries, so an update that holds only
 * the changed fields (the row was not mirrored) loses nothing.
 */
export function mergeQueuedChange(
  pending: Pick<SyncQueueEntry, 'action' | 'payload'>,
  action: SyncAction,
  payload: Record<string, unknown>,
): Pick<SyncQueueEntry, 'action' | 'payload'> {
  if (action === 'delete') return { action: 'delete', payload: {} };
  if (pending.action === 'delete') return { action, payload };
  if (action === 'insert') return { action: 'insert', payload };
  return { action: pending.action, payload: { ...pending.payload, ...payload } };
}

class MirrorOwnerChanged extends Error {}

export type SyncEngine = ReturnType<typeof createSyncEngine>;

export function createSyncEngine(deps: SyncEngineDeps) {
  const { db, client } = deps;
  const now = deps.now ?? (() => new Date());
  const isOnline = deps.isOnline ?? (() => typeof navigator === 'undefined' || navigator.onLine !== false);
  const lock = deps.lock ?? webLock();
  const timers: SyncTimers = deps.timers ?? {
    setInterval: (fn, ms) => globalThis.setInterval(fn, ms),
    clearInterval: (h) => globalThis.clearInterval(h as ReturnType<typeof setInterval>),
  };
  const onOnline =
    deps.onOnline ??
    ((handler: () => void) => {
      if (typeof window === 'undefined') return () => {};
      window.addEventListener('online', handler);
      return () => window.removeEventListener('online', handler);
    });
  const pageSize = deps.pageSize ?? PAGE_SIZE;

  let syncUserId: string | null = null;
  let status: SyncStatus = { status: 'idle', pendingCount: 0, lastError: null };
  const listeners = new Set<SyncStatusListener>();
  let timer: unknown = null;
  let removeOnline: (() => void) | null = null;

  const queue = db._sync_queue;

  function setSyncStatus(fields: Partial<SyncStatus>): void {
    status = { ...status, ...fields };
    for (const listener of [...listeners]) listener(status);
  }

  function subscribeSyncStatus(listener: SyncStatusListener): () => void {
    listeners.add(listener);
    listener(status);
    return () => {
      listeners.delete(listener);
    };
  }

  const getSyncStatus = (): SyncStatus => status;
  const countByStatus = (s: SyncQueueEntry['status']) => queue.where('status').equals(s).count();

  /**
   * Ties the mirror to a user. When it holds another user's data (or, for a
   * mirror made before owners were recorded, any row of another user), the
   * mirror, queue and watermarks are emptied first. Resolves to whether
   * anything was cleared. One transaction, so windows binding at once agree.
   */
  async function bindMirrorToUser(userId: string): Promise<boolean> {
    return db.transaction('rw', db.tables, async () => {
      const owner = await db._sync_meta.get(MIRROR_OWNER_KEY);
      if (owner?.userId === userId) return false;
      let foreign = owner !== undefined;
      if (!foreign) {
        for (const table of SYNCED_TABLES) {
          if (await db.mirror(table).where('user_id').notEqual(userId).first()) {
            foreign = true;
            break;
          }
        }
      }
      if (!foreign) {
        foreign = (await queue.filter((e) => typeof e.payload?.user_id === 'string' && e.payload.user_id !== userId).count()) > 0;
      }
      if (foreign) {
        for (const table of SYNCED_TABLES) await db.mirror(table).clear();
        await queue.clear();
        await db._sync_meta.clear();
      }
      await db._sync_meta.put({ tableName: MIRROR_OWNER_KEY, userId });
      return foreign;
    });
  }

  /**
   * Incremental pull of one table: every row changed after the watermark,
   * in pages ordered by (`updated_at`, `id`), until a page comes back shorter
   * than the ones before it (or empty), so a backend cap below the page size
   * still loses nothing. Rows and the watermark are stored together.
   */
  async function hydrateTable(table: string, userId: string): Promise<void> {
    const meta = await db._sync_meta.get(table);
    let at = meta?.lastSyncedAt;
    let lastId = meta?.lastSyncedId;
    let longest = 0;
    for (;;) {
      let query = client.from(table).select('*').eq('user_id', userId);
      if (at !== undefined && lastId !== undefined) {
        query = query.or(`updated_at.gt.${at},and(updated_at.eq.${at},id.gt.${lastId})`);
      } else if (at !== undefined) {
        // A watermark without an id: fetch its own timestamp again (puts are idempotent).
        query = query.gte('updated_at', at);
      }
      const { data, error } = await query
        .order('updated_at', { ascending: true })
        .order('id', { ascending: true })
        .range(0, pageSize - 1);
      if (error) throw new Error(`Hydrate ${table}: ${error.message}`);
      const rows = (data ?? []) as MirrorRow[];
      if (rows.length === 0) return;
      const last = rows[rows.length - 1];
      const nextAt = typeof last.updated_at === 'string' ? last.updated_at : undefined;
      await db.transaction('rw', db.mirror(table), db._sync_meta, async () => {
        const owner = await db._sync_meta.get(MIRROR_OWNER_KEY);
        if (owner && owner.userId !== userId) throw new MirrorOwnerChanged();
        await db.mirror(table).bulkPut(rows);
        if (nextAt !== undefined) await db._sync_meta.put({ tableName: table, lastSyncedAt: nextAt, lastSyncedId: last.id });
      });
      // A page that does not move the cursor would be fetched forever.
      if (nextAt === undefined || (nextAt === at && last.id === lastId)) return;
      at = nextAt;
      lastId = last.id;
      if (longest > 0 && rows.length < longest) return;
      longest = Math.max(longest, rows.length);
    }
  }

  async function hydrateAll(userId: string): Promise<void> {
    setSyncStatus({ status: 'syncing' });
    for (const table of SYNCED_TABLES) {
      try {
        await hydrateTable(table, userId);
      } catch (err) {
        if (err instanceof MirrorOwnerChanged) {
          setSyncStatus({ status: 'idle' });
          return;
        }
        setSyncStatus({ status: 'error', lastError: errorMessage(err, 'Hydration failed') });
        return;
      }
    }
    setSyncStatus({ status: 'idle', pendingCount: await countByStatus('pending'), lastError: null });
  }

  async function enqueueSync(
    tableName: string,
    recordId: string,
    action: SyncAction,
    payload: Record<string, unknown> = {},
  ): Promise<void> {
    const body = action === 'delete' ? {} : writableFields(tableName, payload);
    const createdAt = now().toISOString();
    await db.transaction('rw', queue, async () => {
      const existing = await queue
        .where('recordId')
        .equals(recordId)
        .filter((e) => e.tableName === tableName && e.status === 'pending')
        .first();
      if (existing?.id !== undefined) {
        const merged = mergeQueuedChange(existing, action, body);
        await queue.update(existing.id, { ...merged, createdAt });
      } else {
        await queue.add({ tableName, recordId, action, payload: body, createdAt, status: 'pending', retryCount: 0 });
      }
    });
    setSyncStatus({ pendingCount: await countByStatus('pending') });
    if (isOnline()) void processSyncQueue();
  }

  type Outcome = { ok: true } | { ok: false; network: boolean; message: string };

  const failure = (res: { error: { message?: string } | null; status?: number }): Outcome => ({
    ok: false,
    network: isNetworkError(res),
    message: res.error?.message || 'Unknown sync error',
  });

  async function send(entry: SyncQueueEntry): Promise<Outcome> {
    const table = entry.tableName;
    if (entry.action === 'delete') {
      const res = await client.from(table).delete().eq('id', entry.recordId);
      return res.error ? failure(res) : { ok: true };
    }
    const payload = writableFields(table, entry.payload);
    if (entry.action === 'update') {
      const res = await client.from(table).update(payload).eq('id', entry.recordId).select('id');
      if (res.error) return failure(res);
      if (!res.data || res.data.length === 0) return { ok: false, network: false, message: ROW_NOT_FOUND };
      return { ok: true };
    }
    const res = await client.from(table).upsert({ ...payload, id: entry.recordId });
    if (res.error && res.error.code === '23505' && table === 'daily_snapshots') return resendSnapshot(entry, payload);
    return res.error ? failure(res) : { ok: true };
  }

  /**
   * A snapshot made offline for a date that already has one (captured in
   * another window or device): the later write wins on (user, date), as an
   * online capture would. The backend row keeps its id, so the local copy
   * under the offline id is replaced by the row written.
   */
  async function resendSnapshot(entry: SyncQueueEntry, payload: Record<string, unknown>): Promise<Outcome> {
    const { id: _dropped, ...rest } = payload;
    void _dropped;
    const res = await client
      .from('daily_snapshots')
      .upsert(rest, { onConflict: 'user_id,snapshot_date' })
      .select('*');
    if (res.error) return failure(res);
    const written = (res.data ?? []) as MirrorRow[];
    await db.transaction('rw', db.daily_snapshots, async () => {
      if (written.length > 0 && written[0].id !== entry.recordId) await db.daily_snapshots.delete(entry.recordId);
      if (written.length > 0) await db.daily_snapshots.put(written[0]);
    });
    return { ok: true };
  }

  /** Pushes one entry; a failure is recorded in the entry, never thrown. */
  async function pushQueueEntry(given: SyncQueueEntry): Promise<void> {
    const key = given.id;
    if (key === undefined) return;
    // Claim the entry as stored now: a change merged into it after the run
    // listed it must go out with it.
    const entry = await db.transaction('rw', queue, async () => {
      const stored = await queue.get(key);
      if (stored) await queue.update(key, { status: 'syncing' });
      return stored;
    });
    if (!entry) return;
    let outcome: Outcome;
    try {
      outcome = await send(entry);
    } catch (err) {
      outcome = { ok: false, network: isNetworkError(err), message: errorMessage(err, 'Unknown sync error') };
    }
    if (outcome.ok) {
      await queue.delete(key);
    } else if (outcome.network) {
      await queue.update(key, { status: 'pending', lastError: outcome.message });
    } else {
      const retryCount = (entry.retryCount ?? 0) + 1;
      await queue.update(key, {
        status: retryCount >= MAX_RETRIES ? 'failed' : 'pending',
        retryCount,
        lastError: outcome.message,
      });
    }
  }

  /**
   * One queue run. Only one run in all windows pushes at a time; a run that
   * finds the queue busy does nothing, the running pass or a later trigger
   * takes the entries. Entries left `syncing` by a window that closed
   * mid-push go back to `pending` before the list is read.
   */
  async function processSyncQueue(): Promise<void> {
    const userId = syncUserId;
    if (!userId || !isOnline()) return;
    let pushed = false;
    await lock(async () => {
      await queue.where('status').equals('syncing').modify({ status: 'pending' });
      const entries = await queue.where('status').equals('pending').toArray();
      if (entries.length === 0) return;
      entries.sort((a, b) => (a.createdAt < b.createdAt ? -1 : a.createdAt > b.createdAt ? 1 : (a.id ?? 0) - (b.id ?? 0)));
      pushed = true;
      setSyncStatus({ status: 'syncing' });
      for (const entry of entries) await pushQueueEntry(entry);
    });
    if (!pushed || syncUserId !== userId) return;
    await hydrateAll(userId);
    const [pending, failed] = await Promise.all([countByStatus('pending'), countByStatus('failed')]);
    setSyncStatus({
      status: failed > 0 ? 'error' : 'idle',
      pendingCount: pending,
      lastError: failed > 0 ? `${failed} change(s) failed to sync` : null,
    });
  }

  function handleOnline(): void {
    if (syncUserId) void processSyncQueue();
  }

  function startSyncTimer(): void {
    if (timer !== null) timers.clearInterval(timer);
    timer = timers.setInterval(() => {
      if (isOnline() && syncUserId) void processSyncQueue();
    }, SYNC_INTERVAL_MS);
    if (!removeOnline) removeOnline = onOnline(handleOnline);
  }

  async function startSync(userId: string): Promise<void> {
    await bindMirrorToUser(userId);
    syncUserId = userId;
    await hydrateAll(userId);
    startSyncTimer();
  }

  function stopSync(): void {
    syncUserId = null;
    if (timer !== null) timers.clearInterval(timer);
    timer = null;
    removeOnline?.();
    removeOnline = null;
    void queue.where('status').equals('failed').delete();
    setSyncStatus({ status: 'idle', pendingCount: 0, lastError: null });
  }

  async function retryFailedSync(): Promise<void> {
    await queue
      .where('status')
      .equals('failed')
      .modify((e) => {
        e.status = 'pending';
        e.retryCount = 0;
        delete e.lastError;
      });
    void processSyncQueue();
  }

  return {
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
    getSyncUserId: () => syncUserId,
  };
}
