import Dexie, { type DexieOptions, type Table } from 'dexie';
import { TABLES, TABLE_NAMES, type TableName } from './tables';

type LocalFirstName = { [T in TableName]: (typeof TABLES)[T]['localFirst'] extends true ? T : never }[TableName];

/** Tables that accept writes while offline; the order is the pull order. */
export const LOCAL_FIRST_TABLES: readonly LocalFirstName[] = TABLE_NAMES.filter(
  (t): t is LocalFirstName => TABLES[t].localFirst,
);

/** Every mirrored backend table, in pull order (also the clearing order). */
export const SYNCED_TABLES: readonly TableName[] = TABLE_NAMES;

export type LocalFirstTable = LocalFirstName;
export type SyncedTable = TableName;

export function isLocalFirstTable(table: string): table is LocalFirstTable {
  return (LOCAL_FIRST_TABLES as readonly string[]).includes(table);
}

export function isSyncedTable(table: string): table is SyncedTable {
  return (SYNCED_TABLES as readonly string[]).includes(table);
}

export type SyncAction = 'insert' | 'update' | 'delete';
export type SyncEntryStatus = 'pending' | 'syncing' | 'failed';

/** One queued change of `_sync_queue`. */
export interface SyncQueueEntry {
  id?: number;
  tableName: string;
  recordId: string;
  action: SyncAction;
  payload: Record<string, unknown>;
  createdAt: string;
  status: SyncEntryStatus;
  retryCount: number;
  lastError?: string;
  /**
   * The backend's `updated_at` of the row the change was made on, when
   * known: a re-send of unknown outcome writes only over that version.
   */
  baseUpdatedAt?: string;
  /** Payloads sent whose answer never arrived; the backend may hold any of them. */
  unsureSends?: Record<string, unknown>[];
}

/**
 * A row of `_sync_meta`. Per table: the pull watermark, the `updated_at` and
 * `id` of the newest row pulled so far. The row keyed `MIRROR_OWNER_KEY`
 * records whose data the mirror holds instead.
 */
export interface SyncMetaRow {
  tableName: string;
  lastSyncedAt?: string;
  lastSyncedId?: string;
  userId?: string;
}

export const MIRROR_OWNER_KEY = '_mirror_owner';

/** A mirrored backend row; the mirror keeps whatever object it is given. */
export type MirrorRow = Record<string, unknown> & { id: string };

export const DATABASE_NAME = 'quillarbent';

/**
 * Table definitions by version. This is a persisted format: a later build
 * opens a database made by an earlier one, so a version is never edited,
 * only a new one added.
 */
export const SCHEMA_VERSIONS: ReadonlyArray<{ version: number; stores: Record<string, string> }> = (() => {
  const queue = { _sync_queue: '++id, tableName, recordId, status, createdAt', _sync_meta: 'tableName' };
  const last = Math.max(...TABLE_NAMES.map((t) => TABLES[t].mirror.since));
  const versions: Array<{ version: number; stores: Record<string, string> }> = [];
  for (let version = 1; version <= last; version++) {
    const stores: Record<string, string> = {};
    for (const t of TABLE_NAMES) if (TABLES[t].mirror.since === version) stores[t] = TABLES[t].mirror.index;
    versions.push({ version, stores: version === 1 ? { ...stores, ...queue } : stores });
  }
  return versions;
})();

export class QuillarbentDb extends Dexie {
  declare _sync_queue: Table<SyncQueueEntry, number>;
  declare _sync_meta: Table<SyncMetaRow, string>;
  declare sessions: Table<MirrorRow, string>;
  declare daily_snapshots: Table<MirrorRow, string>;
  declare time_entries: Table<MirrorRow, string>;
  declare asset_transactions: Table<MirrorRow, string>;
  declare poker_sites: Table<MirrorRow, string>;
  declare bankroll_categories: Table<MirrorRow, string>;
  declare transfers: Table<MirrorRow, string>;
  declare offsite_funds: Table<MirrorRow, string>;
  declare saved_reports: Table<MirrorRow, string>;
  declare transaction_types: Table<MirrorRow, string>;
  declare stakes_config: Table<MirrorRow, string>;
  declare tournament_buy_ins: Table<MirrorRow, string>;
  declare user_preferences: Table<MirrorRow, string>;
  declare monthly_summaries: Table<MirrorRow, string>;
  declare players: Table<MirrorRow, string>;
  declare player_notes: Table<MirrorRow, string>;
  declare player_hands: Table<MirrorRow, string>;

  constructor(name: string = DATABASE_NAME, options?: DexieOptions) {
    super(name, options);
    for (const { version, stores } of SCHEMA_VERSIONS) this.version(version).stores(stores);
  }

  /** The handle of a mirrored table by its backend name. */
  mirror(table: string): Table<MirrorRow, string> {
    if (!isSyncedTable(table)) throw new Error(`Unknown local table: ${table}`);
    return this.table(table) as Table<MirrorRow, string>;
  }
}

/** The mirror database of this window (shared with the other windows through IndexedDB). */
export const localDb = new QuillarbentDb();

/**
 * Empties every mirrored table in pull order, then the queue, then the
 * watermarks. Queued changes that were never pushed are discarded.
 */
export async function clearLocalData(db: QuillarbentDb = localDb): Promise<void> {
  for (const table of SYNCED_TABLES) await db.mirror(table).clear();
  await db._sync_queue.clear();
  await db._sync_meta.clear();
}
