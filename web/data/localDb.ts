import Dexie, { type DexieOptions, type Table } from 'dexie';

/** Tables that accept writes while offline; the order is the pull order. */
export const LOCAL_FIRST_TABLES = ['sessions', 'daily_snapshots', 'time_entries', 'asset_transactions'] as const;

/** Every mirrored backend table, in pull order (also the clearing order). */
export const SYNCED_TABLES = [
  ...LOCAL_FIRST_TABLES,
  'poker_sites',
  'bankroll_categories',
  'transfers',
  'offsite_funds',
  'saved_reports',
  'transaction_types',
  'stakes_config',
  'tournament_buy_ins',
  'user_preferences',
  'monthly_summaries',
  'players',
  'player_notes',
  'player_hands',
] as const;

export type LocalFirstTable = (typeof LOCAL_FIRST_TABLES)[number];
export type SyncedTable = (typeof SYNCED_TABLES)[number];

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
export const SCHEMA_VERSIONS: ReadonlyArray<{ version: number; stores: Record<string, string> }> = [
  {
    version: 1,
    stores: {
      sessions: 'id, user_id, site_id, session_date, updated_at',
      daily_snapshots: 'id, user_id, snapshot_date, updated_at',
      time_entries: 'id, user_id, entry_date, updated_at',
      asset_transactions: 'id, user_id, transaction_date, updated_at',
      poker_sites: 'id, user_id, slug, sort_order, updated_at',
      bankroll_categories: 'id, user_id, sort_order, updated_at',
      transfers: 'id, user_id, transfer_date, updated_at',
      offsite_funds: 'id, user_id, updated_at',
      saved_reports: 'id, user_id, updated_at',
      transaction_types: 'id, user_id, updated_at',
      user_preferences: 'id, user_id, updated_at',
      monthly_summaries: 'id, user_id, month_year, updated_at',
      _sync_queue: '++id, tableName, recordId, status, createdAt',
      _sync_meta: 'tableName',
    },
  },
  { version: 2, stores: { stakes_config: 'id, user_id, sort_order, updated_at' } },
  { version: 3, stores: { tournament_buy_ins: 'id, user_id, amount, updated_at' } },
  {
    version: 4,
    stores: {
      players: 'id, user_id, name, site_id, updated_at',
      player_notes: 'id, user_id, player_id, note_date, updated_at',
      player_hands: 'id, user_id, player_id, note_id, played_at, updated_at',
    },
  },
];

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
