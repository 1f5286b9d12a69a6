import type { SupabaseClient } from '@supabase/supabase-js';
import {
  isSyncedTable,
  MIRROR_OWNER_KEY,
  SYNCED_TABLES,
  type MirrorRow,
  type QuillarbentDb,
  type SyncAction,
  type SyncQueueEntry,
} from './localDb';
import { errorMessage, isNetworkError } from './network';
import { PAGE_SIZE, selectAll } from './selectAll';
import { writableFields } from './tableColumns';

export interface SyncStatus {
  status: 'idle' | 'syncing' | 'error';
  pendingCount: number;
  lastError: string | null;
}

export type SyncStatusListener = (status: SyncStatus) => void;

/**
 * Runs `task` while holding the lock (in any window). Without `wait`, only
 * if nobody holds it, resolving to whether it ran; with `wait`, once the
 * holders before it have released it (resolves to true).
 */
export type ExclusiveLock = (task: () => Promise<void>, options?: { wait?: boolean }) => Promise<boolean>;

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
/**
 * How far behind its watermark each incremental pull reads again. The
 * backend stamps `updated_at` when a row is written, not when its
 * transaction commits, so a row committed late can carry a time below rows
 * that were already pulled; reading this much further back picks it up.
 */
export const PULL_OVERLAP_MS = 60_000;
/** Ids per request when rows are asked for by id. */
const IDS_PER_REQUEST = 100;

/** Per lock name: the end of the last holder's turn (held while present). */
const heldLocks = new Map<string, Promise<void>>();

/** A lock for one JavaScript realm; two engines given the same name share it. */
export function inProcessLock(name: string): ExclusiveLock {
  return async (task, options = {}) => {
    const before = heldLocks.get(name);
    if (before && !options.wait) return false;
    let release!: () => void;
    const turn = new Promise<void>((ok) => (release = ok));
    const mine = (before ?? Promise.resolve()).then(() => turn);
    heldLocks.set(name, mine);
    await before;
    try {
      await task();
    } finally {
      release();
      if (heldLocks.get(name) === mine) heldLocks.delete(name);
    }
    return true;
  };
}

/** The Web Locks API lock shared by every window of the origin. */
export function webLock(name: string = SYNC_LOCK_NAME): ExclusiveLock {
  const locks = typeof navigator !== 'undefined' ? navigator.locks : undefined;
  if (!locks) return inProcessLock(name);
  return async (task, options = {}) => {
    let ran = false;
    const run = async (lock: Lock | null) => {
      if (!lock) return;
      ran = true;
      await task();
    };
    if (options.wait) await locks.request(name, run);
    else await locks.request(name, { ifAvailable: true }, run);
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

/** A backend time (ISO 8601, up to microseconds) as microseconds; null when unreadable. */
export function stampMicros(value: unknown): number | null {
  if (typeof value !== 'string') return null;
  const ms = Date.parse(value);
  if (Number.isNaN(ms)) return null;
  const fraction = /\.(\d+)/.exec(value)?.[1] ?? '';
  return ms * 1000 + Number((fraction + '000000').slice(3, 6));
}

/** Whether `incoming` may replace `stored`: it is not older by `updated_at`. */
function notOlder(incoming: MirrorRow, stored: MirrorRow | undefined): boolean {
  if (!stored) return true;
  const a = stampMicros(incoming.updated_at);
  const b = stampMicros(stored.updated_at);
  return a === null || b === null || a >= b;
}

const ISO_TIME = /^\d{4}-\d{2}-\d{2}[T ]\d{2}:\d{2}/;

/** Equality of a sent value and the backend's rendering of it (numbers, times, JSON). */
export function sameValue(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (a === null || a === undefined || b === null || b === undefined) return (a ?? null) === (b ?? null);
  if (typeof a === 'number' || typeof b === 'number') {
    const x = Number(a),
      y = Number(b);
    return Number.isFinite(x) && x === y;
  }
  if (typeof a === 'string' && typeof b === 'string') {
    return ISO_TIME.test(a) && ISO_TIME.test(b) && stampMicros(a) !== null && stampMicros(a) === stampMicros(b);
  }
  if (Array.isArray(a) || Array.isArray(b)) {
    return Array.isArray(a) && Array.isArray(b) && a.length === b.length && a.every((v, i) => sameValue(v, b[i]));
  }
  if (typeof a === 'object' && typeof b === 'object') {
    const ao = a as Record<string, unknown>,
      bo = b as Record<string, unknown>;
    const keys = new Set([...Object.keys(ao), ...Object.keys(bo)]);
    return [...keys].every((k) => sameValue(ao[k], bo[k]));
  }
  return false;
}

/** Whether the backend row holds every field the payload sets (its stamps aside). */
function holds(row: Record<string, unknown>, payload: Record<string, unknown>): boolean {
  return Object.entries(payload).every(
    ([key, value]) => key === 'created_at' || key === 'updated_at' || sameValue(row[key], value),
  );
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
  /** A run of this window waits for the queue lock. */
  let followUpWaiting = false;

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

  /** Ids of a table's rows that have queue entries (any status): their local state stands. */
  async function queuedIds(table: string): Promise<Set<string>> {
    const entries = await queue.where('tableName').equals(table).toArray();
    return new Set(entries.map((e) => e.recordId));
  }

  /**
   * Whether any of the rows has a queue entry waiting to be pushed or being
   * pushed. Entries given up on (`failed`) wait for the user's retry and do
   * not hold back new changes.
   */
  async function hasQueued(table: string, ids: string[]): Promise<boolean> {
    if (ids.length === 0) return false;
    const wanted = new Set(ids);
    const hit = await queue
      .where('recordId')
      .anyOf(ids)
      .filter((e) => e.tableName === table && wanted.has(e.recordId) && e.status !== 'failed')
      .first();
    return hit !== undefined;
  }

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
        foreign =
          (await queue.filter((e) => typeof e.payload?.user_id === 'string' && e.payload.user_id !== userId).count()) >
          0;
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
   * Puts backend rows into the mirror, except rows with queue entries (the
   * local change stands until its push settles) and rows read again at or
   * below `mergeUpTo` (a watermark, in microseconds) that are older than the
   * stored copy. Rows above it are newer than anything pulled before. Call
   * inside a transaction over the table and the queue.
   */
  async function putPulled(table: string, rows: MirrorRow[], mergeUpTo: number | null): Promise<void> {
    const mirror = db.mirror(table);
    const held = await queuedIds(table);
    let keep = held.size > 0 ? rows.filter((r) => !held.has(r.id)) : rows;
    if (mergeUpTo !== null && keep.length > 0) {
      const again = keep.filter((r) => (stampMicros(r.updated_at) ?? -Infinity) <= mergeUpTo);
      if (again.length > 0) {
        const stored = await mirror.bulkGet(again.map((r) => r.id));
        const older = new Set(again.filter((r, i) => !notOlder(r, stored[i])).map((r) => r.id));
        if (older.size > 0) keep = keep.filter((r) => !older.has(r.id));
      }
    }
    if (keep.length > 0) await mirror.bulkPut(keep);
  }

  /**
   * Incremental pull of one table: every row changed after the watermark
   * (read again from `PULL_OVERLAP_MS` behind it, for rows that committed
   * late), in pages ordered by (`updated_at`, `id`), until a page comes back
   * shorter than the ones before it (or empty), so a backend cap below the
   * page size still loses nothing. Rows and the watermark are stored
   * together; the watermark never moves back.
   */
  async function hydrateTable(table: string, userId: string): Promise<void> {
    const meta = await db._sync_meta.get(table);
    const mark = meta?.lastSyncedAt;
    const markMicros = stampMicros(mark);
    let at: string | undefined;
    let lastId: string | undefined;
    let longest = 0;
    for (;;) {
      let query = client.from(table).select('*').eq('user_id', userId);
      if (at !== undefined && lastId !== undefined) {
        query = query.or(`updated_at.gt.${at},and(updated_at.eq.${at},id.gt.${lastId})`);
      } else if (mark !== undefined) {
        const from =
          markMicros === null ? mark : new Date(Math.floor(markMicros / 1000) - PULL_OVERLAP_MS).toISOString();
        query = query.gte('updated_at', from);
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
      await db.transaction('rw', db.mirror(table), db._sync_meta, queue, async () => {
        const owner = await db._sync_meta.get(MIRROR_OWNER_KEY);
        if (owner && owner.userId !== userId) throw new MirrorOwnerChanged();
        // A table's first pull fills it as the rows come; rows read again merge.
        await putPulled(table, rows, mark === undefined ? null : (markMicros ?? Infinity));
        if (nextAt === undefined) return;
        const stored = await db._sync_meta.get(table);
        const storedMicros = stampMicros(stored?.lastSyncedAt);
        const nextMicros = stampMicros(nextAt);
        const ahead =
          storedMicros === null ||
          nextMicros === null ||
          nextMicros > storedMicros ||
          (nextMicros === storedMicros && last.id > (stored?.lastSyncedId ?? ''));
        if (ahead) await db._sync_meta.put({ tableName: table, lastSyncedAt: nextAt, lastSyncedId: last.id });
      });
      // A page that does not move the cursor would be fetched forever.
      if (nextAt === undefined || (nextAt === at && last.id === lastId)) return;
      at = nextAt;
      lastId = last.id;
      if (longest > 0 && rows.length < longest) return;
      longest = Math.max(longest, rows.length);
    }
  }

  /**
   * Brings deletions made elsewhere (another window's pull racing a delete,
   * another device) into the mirror, and fetches rows a pull missed. Counts
   * first: when the mirror's rows without queue entries match the backend's
   * in number, nothing more is read. Otherwise all ids are read (paged, id
   * only): mirror rows the backend lacks are dropped, unless they have a
   * queue entry or changed after `watermark` (written since the ids were
   * read); backend rows the mirror lacks are fetched.
   */
  async function reconcileTable(table: string, userId: string): Promise<void> {
    const mirror = db.mirror(table);
    const head = await client.from(table).select('id', { count: 'exact', head: true }).eq('user_id', userId);
    if (head.error) throw new Error(`Hydrate ${table}: ${head.error.message}`);
    const held = [...(await queuedIds(table))];
    let remoteHeld = 0;
    if (held.length > 0) {
      if (held.length > IDS_PER_REQUEST) remoteHeld = -1;
      else {
        const res = await client.from(table).select('id').eq('user_id', userId).in('id', held);
        if (res.error) throw new Error(`Hydrate ${table}: ${res.error.message}`);
        remoteHeld = (res.data ?? []).length;
      }
    }
    const localHeld = held.length > 0 ? (await mirror.bulkGet(held)).filter(Boolean).length : 0;
    const local = (await mirror.count()) - localHeld;
    if (remoteHeld >= 0 && head.count !== null && local === head.count - remoteHeld) return;

    const watermark = stampMicros((await db._sync_meta.get(table))?.lastSyncedAt);
    const remote = await selectAll(() =>
      client.from(table).select('id').eq('user_id', userId).order('id', { ascending: true }),
    );
    const remoteIds = new Set(remote.map((r) => (r as { id: string }).id));
    const missing: string[] = [];
    await db.transaction('rw', mirror, queue, async () => {
      const keep = await queuedIds(table);
      const gone: string[] = [];
      await mirror.each((row) => {
        if (remoteIds.has(row.id) || keep.has(row.id)) return;
        const t = stampMicros(row.updated_at);
        if (watermark !== null && t !== null && t > watermark) return;
        gone.push(row.id);
      });
      if (gone.length > 0) await mirror.bulkDelete(gone);
      const present = await mirror.bulkGet([...remoteIds]);
      [...remoteIds].forEach((id, i) => {
        if (!present[i] && !keep.has(id)) missing.push(id);
      });
    });
    for (let i = 0; i < missing.length; i += IDS_PER_REQUEST) {
      const res = await client
        .from(table)
        .select('*')
        .eq('user_id', userId)
        .in('id', missing.slice(i, i + IDS_PER_REQUEST));
      if (res.error) throw new Error(`Hydrate ${table}: ${res.error.message}`);
      const rows = (res.data ?? []) as MirrorRow[];
      await db.transaction('rw', mirror, queue, () => putPulled(table, rows, Infinity));
    }
  }

  async function hydrateAll(userId: string): Promise<void> {
    setSyncStatus({ status: 'syncing' });
    for (const table of SYNCED_TABLES) {
      try {
        await hydrateTable(table, userId);
        await reconcileTable(table, userId);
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

  /**
   * The queue part of `enqueueSync`: adds or merges the entry. Callers that
   * also change the mirror run it in the same transaction (over the queue),
   * so a pull never sees the one without the other. `base` is the backend's
   * `updated_at` of the row the change was made on, when known; it counts
   * only for a row without other entries (the mirror then holds the
   * backend's version).
   */
  async function queueChange(
    tableName: string,
    recordId: string,
    action: SyncAction,
    payload: Record<string, unknown> = {},
    base?: string,
  ): Promise<void> {
    const body = action === 'delete' ? {} : writableFields(tableName, payload);
    const createdAt = now().toISOString();
    await db.transaction('rw', queue, async () => {
      const same = await queue
        .where('recordId')
        .equals(recordId)
        .filter((e) => e.tableName === tableName)
        .toArray();
      const existing = same.find((e) => e.status === 'pending');
      if (existing?.id !== undefined) {
        const merged = mergeQueuedChange(existing, action, body);
        await queue.update(existing.id, { ...merged, createdAt });
      } else {
        const entry: SyncQueueEntry = {
          tableName,
          recordId,
          action,
          payload: body,
          createdAt,
          status: 'pending',
          retryCount: 0,
        };
        if (base !== undefined && same.length === 0) entry.baseUpdatedAt = base;
        await queue.add(entry);
      }
    });
  }

  /** After a change was queued: the pending count, and a run when online. */
  async function afterQueued(): Promise<void> {
    setSyncStatus({ pendingCount: await countByStatus('pending') });
    if (isOnline()) void processSyncQueue();
  }

  async function enqueueSync(
    tableName: string,
    recordId: string,
    action: SyncAction,
    payload: Record<string, unknown> = {},
  ): Promise<void> {
    await queueChange(tableName, recordId, action, payload);
    await afterQueued();
  }

  type Outcome = { ok: true; row?: MirrorRow } | { ok: false; network: boolean; message: string };

  const failure = (res: { error: { message?: string } | null; status?: number }): Outcome => ({
    ok: false,
    network: isNetworkError(res),
    message: res.error?.message || 'Unknown sync error',
  });
  const first = (data: unknown): MirrorRow | undefined =>
    Array.isArray(data) ? (data[0] as MirrorRow | undefined) : undefined;

  async function send(entry: SyncQueueEntry): Promise<Outcome> {
    const table = entry.tableName;
    if (entry.action === 'delete') {
      const res = await client.from(table).delete().eq('id', entry.recordId);
      return res.error ? failure(res) : { ok: true };
    }
    if (entry.unsureSends?.length) return resendUnsure(entry);
    const payload = writableFields(table, entry.payload);
    if (entry.action === 'update') {
      const res = await client.from(table).update(payload).eq('id', entry.recordId).select('*');
      if (res.error) return failure(res);
      const row = first(res.data);
      return row ? { ok: true, row } : { ok: false, network: false, message: ROW_NOT_FOUND };
    }
    const res = await client
      .from(table)
      .upsert({ ...payload, id: entry.recordId })
      .select('*');
    if (res.error && res.error.code === '23505' && table === 'daily_snapshots') return resendSnapshot(entry, payload);
    return res.error ? failure(res) : { ok: true, row: first(res.data) };
  }

  /**
   * An insert or update sent before without an answer: the backend may
   * already hold it, and another window or device may have changed the row
   * since. The row is read first. It is written only over the version the
   * change was made on (`baseUpdatedAt`) or over an earlier send of this
   * entry, with that version's `updated_at` as a precondition; a row
   * changed by anyone else since is left as it is, and the entry is done.
   */
  async function resendUnsure(entry: SyncQueueEntry): Promise<Outcome> {
    const table = entry.tableName;
    const payload = writableFields(table, entry.payload);
    const read = await client.from(table).select('*').eq('id', entry.recordId);
    if (read.error) return failure(read);
    const row = first(read.data);
    if (!row) {
      if (entry.action === 'update') return { ok: false, network: false, message: ROW_NOT_FOUND };
      const res = await client
        .from(table)
        .upsert({ ...payload, id: entry.recordId })
        .select('*');
      if (res.error && res.error.code === '23505' && table === 'daily_snapshots') return resendSnapshot(entry, payload);
      return res.error ? failure(res) : { ok: true, row: first(res.data) };
    }
    if (holds(row, payload)) return { ok: true, row };
    const untouched = entry.baseUpdatedAt !== undefined && sameValue(row.updated_at, entry.baseUpdatedAt);
    const ours = (entry.unsureSends ?? []).some((sent) => holds(row, writableFields(table, sent)));
    if (!untouched && !ours) {
      console.warn(
        `[sync] ${table} ${entry.recordId} changed elsewhere since this change was made; kept the newer row`,
      );
      return { ok: true, row };
    }
    const res = await client
      .from(table)
      .update(payload)
      .eq('id', entry.recordId)
      .eq('updated_at', String(row.updated_at))
      .select('*');
    if (res.error) return failure(res);
    const written = first(res.data);
    // Changed between the read and the write: decided again at the next push.
    if (!written) return { ok: false, network: true, message: 'Row changed while it was sent again' };
    return { ok: true, row: written };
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
    const res = await client.from('daily_snapshots').upsert(rest, { onConflict: 'user_id,snapshot_date' }).select('*');
    if (res.error) return failure(res);
    const written = (res.data ?? []) as MirrorRow[];
    await db.transaction('rw', db.daily_snapshots, async () => {
      if (written.length > 0 && written[0].id !== entry.recordId) await db.daily_snapshots.delete(entry.recordId);
      if (written.length > 0) await db.daily_snapshots.put(written[0]);
    });
    return { ok: true };
  }

  /**
   * A pushed entry is done: it leaves the queue, and the backend's row
   * replaces the local copy (whose `updated_at` is the client's) unless a later change of the row waits in the
   * queue; that change then takes the row's new `updated_at` as its base.
   */
  async function settle(entry: SyncQueueEntry, key: number, row: MirrorRow | undefined): Promise<void> {
    const mirror = isSyncedTable(entry.tableName) ? db.mirror(entry.tableName) : null;
    await db.transaction('rw', mirror ? [queue, mirror] : [queue], async () => {
      await queue.delete(key);
      if (!row || !mirror || row.id !== entry.recordId) return;
      const later = await queue
        .where('recordId')
        .equals(entry.recordId)
        .filter((e) => e.tableName === entry.tableName)
        .toArray();
      // The answer is the backend's row as it now stands, newer than the local copy.
      if (later.length === 0) {
        await mirror.put(row);
        return;
      }
      for (const e of later) {
        if (e.id !== undefined && e.baseUpdatedAt === undefined && typeof row.updated_at === 'string') {
          await queue.update(e.id, { baseUpdatedAt: row.updated_at });
        }
      }
    });
  }

  /** Pushes one entry; a failure is recorded in the entry, never thrown. Resolves to whether it was done. */
  async function pushQueueEntry(given: SyncQueueEntry): Promise<boolean> {
    const key = given.id;
    if (key === undefined) return false;
    // Claim the entry as stored now: a change merged into it after the run
    // listed it must go out with it.
    const entry = await db.transaction('rw', queue, async () => {
      const stored = await queue.get(key);
      if (stored) await queue.update(key, { status: 'syncing' });
      return stored;
    });
    if (!entry) return false;
    let outcome: Outcome;
    try {
      outcome = await send(entry);
    } catch (err) {
      outcome = { ok: false, network: isNetworkError(err), message: errorMessage(err, 'Unknown sync error') };
    }
    if (outcome.ok) {
      await settle(entry, key, outcome.row);
      return true;
    }
    if (outcome.network) {
      // The request may have reached the backend: the next push checks first.
      const fields: Partial<SyncQueueEntry> = { status: 'pending', lastError: outcome.message };
      if (entry.action !== 'delete') fields.unsureSends = [...(entry.unsureSends ?? []), entry.payload];
      await queue.update(key, fields);
    } else {
      const retryCount = (entry.retryCount ?? 0) + 1;
      await queue.update(key, {
        status: retryCount >= MAX_RETRIES ? 'failed' : 'pending',
        retryCount,
        lastError: outcome.message,
      });
    }
    return false;
  }

  /**
   * Pushes the queue, holding the lock. Entries left `syncing` by a window
   * that closed mid-push go back to `pending`, marked as sent without an
   * answer. A row's entries go out in order: after one of them fails in
   * this run, the row's later entries wait for a later run. Resolves to
   * whether there was anything to push.
   */
  async function pushAll(userId: string): Promise<boolean> {
    if (syncUserId !== userId || !isOnline()) return false;
    await queue
      .where('status')
      .equals('syncing')
      .modify((e) => {
        e.status = 'pending';
        if (e.action !== 'delete') e.unsureSends = [...(e.unsureSends ?? []), e.payload];
      });
    const entries = await queue.where('status').equals('pending').toArray();
    if (entries.length === 0) return false;
    entries.sort((a, b) =>
      a.createdAt < b.createdAt ? -1 : a.createdAt > b.createdAt ? 1 : (a.id ?? 0) - (b.id ?? 0),
    );
    const rowKey = (e: SyncQueueEntry) => `${e.tableName}\u0000${e.recordId}`;
    const blocked = new Set<string>();
    setSyncStatus({ status: 'syncing' });
    for (const entry of entries) {
      if (blocked.has(rowKey(entry))) continue;
      if (!(await pushQueueEntry(entry))) blocked.add(rowKey(entry));
    }
    return true;
  }

  /**
   * One queue run. Only one run in all windows pushes at a time. A run that
   * finds the queue busy waits and pushes after the holder (one waiting run
   * per window; later triggers join it), so no trigger is lost.
   */
  async function processSyncQueue(): Promise<void> {
    const userId = syncUserId;
    if (!userId || !isOnline()) return;
    let pushed = false;
    const ran = await lock(async () => {
      pushed = await pushAll(userId);
    });
    if (!ran) {
      if (followUpWaiting) return;
      followUpWaiting = true;
      try {
        await lock(
          async () => {
            followUpWaiting = false;
            pushed = await pushAll(userId);
          },
          { wait: true },
        );
      } finally {
        followUpWaiting = false;
      }
    }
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
    queueChange,
    afterQueued,
    hasQueued,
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
