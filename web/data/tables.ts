// One entry per backend table: its columns and their types, which of them
// the front end may write, how the local mirror indexes it, whether it takes
// writes while offline, and the query-key roots that go stale when it changes.
// The column lists, the mirror's table lists and the key map are all read
// from here; a contract test compares the columns with the database.

/**
 * A column's type as the database stores it; a trailing `?` marks a column
 * that may hold null.
 */
export type ColumnKind =
  'uuid' | 'text' | 'date' | 'timestamptz' | 'numeric' | 'integer' | 'boolean' | 'jsonb' | 'text[]';
type Column = ColumnKind | `${ColumnKind}?`;

export interface TableEntry {
  /** Every stored column except the four every table has (`id`, `user_id`, `created_at`, `updated_at`). */
  readonly columns: Readonly<Record<string, Column>>;
  /** Columns the database computes; never sent. */
  readonly computed?: readonly string[];
  /** False for tables only the service writes; the front end only reads them. */
  readonly writable: boolean;
  /** Takes inserts, updates and deletes while offline (through the queue). */
  readonly localFirst: boolean;
  /** The mirror's index string and the database version that created the table. */
  readonly mirror: { readonly since: number; readonly index: string };
  /** The root of this table's query keys, e.g. `['sessions', userId, …]`. */
  readonly key: string;
  /** Further roots whose data is derived from this table and goes stale with it. */
  readonly alsoStale?: readonly string[];
}

export const COMMON_COLUMNS = {
  id: 'uuid',
  user_id: 'uuid',
  created_at: 'timestamptz',
  updated_at: 'timestamptz',
} as const;

/** The tables, in pull order (which is also the order the mirror is cleared in). */
export const TABLES = {
  sessions: {
    columns: {
      site_id: 'uuid',
      session_date: 'date',
      starting_balance: 'numeric',
      ending_balance: 'numeric',
      hands_played: 'integer?',
      starting_hand_count: 'integer?',
      ending_hand_count: 'integer?',
      duration_minutes: 'integer?',
      stake_id: 'uuid?',
      game_type: 'text?',
      notes: 'text?',
      custom_fields: 'jsonb',
      category_id: 'uuid?',
      session_group_id: 'uuid?',
      session_profit: 'numeric?',
    },
    computed: ['session_profit'],
    writable: true,
    localFirst: true,
    mirror: { since: 1, index: 'id, user_id, site_id, session_date, updated_at' },
    key: 'sessions',
    alsoStale: [
      'recent-sessions',
      'all-sessions-dashboard',
      'sessions-pl',
      'sessions-monthly',
      'sessions-analytics',
      'site-current-balance',
    ],
  },
  daily_snapshots: {
    columns: {
      snapshot_date: 'date',
      site_balances: 'jsonb',
      bank_balance: 'numeric?',
      crypto_balance: 'numeric?',
      total_bankroll: 'numeric',
      notes: 'text?',
    },
    writable: true,
    localFirst: true,
    mirror: { since: 1, index: 'id, user_id, snapshot_date, updated_at' },
    key: 'daily-snapshots',
  },
  time_entries: {
    columns: {
      entry_date: 'date',
      session_number: 'integer',
      start_time: 'timestamptz?',
      end_time: 'timestamptz?',
      duration_minutes: 'integer',
      site_id: 'uuid?',
      session_id: 'uuid?',
      session_type: 'text?',
      category_id: 'uuid?',
      notes: 'text?',
    },
    writable: true,
    localFirst: true,
    mirror: { since: 1, index: 'id, user_id, entry_date, updated_at' },
    key: 'time-entries',
  },
  asset_transactions: {
    columns: {
      transaction_date: 'date',
      category: 'text',
      description: 'text',
      amount: 'numeric',
      source: 'text?',
      destination: 'text?',
      site_id: 'uuid?',
      source_site_id: 'uuid?',
      destination_site_id: 'uuid?',
      source_fund_id: 'uuid?',
      destination_fund_id: 'uuid?',
      is_recurring: 'boolean',
      notes: 'text?',
      category_id: 'uuid?',
      type_id: 'uuid?',
      transfer_id: 'uuid?',
    },
    writable: true,
    localFirst: true,
    mirror: { since: 1, index: 'id, user_id, transaction_date, updated_at' },
    key: 'asset-transactions',
    alsoStale: ['site-current-balance'],
  },
  poker_sites: {
    columns: {
      name: 'text',
      slug: 'text',
      color: 'text',
      starting_balance: 'numeric',
      currency_unit: 'text',
      exchange_rate: 'numeric',
      bankroll_category_id: 'uuid?',
      bankroll_allocation_pct: 'numeric?',
      is_active: 'boolean',
      is_non_play: 'boolean',
      parent_site_id: 'uuid?',
      custom_fields_schema: 'jsonb',
      sort_order: 'integer',
    },
    writable: true,
    localFirst: false,
    mirror: { since: 1, index: 'id, user_id, slug, sort_order, updated_at' },
    key: 'poker-sites',
    // session lists show the site's name and colour
    alsoStale: ['sessions', 'recent-sessions', 'all-sessions-dashboard'],
  },
  bankroll_categories: {
    columns: { name: 'text', color: 'text?', description: 'text?', sort_order: 'integer?' },
    writable: true,
    localFirst: false,
    mirror: { since: 1, index: 'id, user_id, sort_order, updated_at' },
    key: 'bankroll-categories',
  },
  transfers: {
    columns: {
      transfer_date: 'date',
      source_site_id: 'uuid?',
      destination_site_id: 'uuid?',
      source_fund_id: 'uuid?',
      destination_fund_id: 'uuid?',
      amount: 'numeric',
      notes: 'text?',
      category_id: 'uuid?',
      type_id: 'uuid?',
    },
    writable: true,
    localFirst: false,
    mirror: { since: 1, index: 'id, user_id, transfer_date, updated_at' },
    key: 'transfers',
    // a transfer writes its two transactions and moves fund balances
    alsoStale: ['asset-transactions', 'offsite-funds', 'site-current-balance'],
  },
  offsite_funds: {
    columns: {
      name: 'text',
      fund_type: 'text',
      current_balance: 'numeric',
      bankroll_category_id: 'uuid?',
      bankroll_allocation_pct: 'numeric?',
    },
    writable: true,
    localFirst: false,
    mirror: { since: 1, index: 'id, user_id, updated_at' },
    key: 'offsite-funds',
  },
  saved_reports: {
    columns: {
      name: 'text',
      description: 'text?',
      report_type: 'text',
      config: 'jsonb',
      is_favorite: 'boolean',
      sort_order: 'integer?',
    },
    writable: true,
    localFirst: false,
    mirror: { since: 1, index: 'id, user_id, updated_at' },
    key: 'saved-reports',
    alsoStale: ['saved-report'],
  },
  transaction_types: {
    columns: { name: 'text', sort_order: 'integer?' },
    writable: true,
    localFirst: false,
    mirror: { since: 1, index: 'id, user_id, updated_at' },
    key: 'transaction-types',
  },
  stakes_config: {
    columns: {
      small_blind: 'numeric',
      big_blind: 'numeric',
      straddle: 'numeric',
      ante: 'numeric',
      game: 'text?',
      sort_order: 'integer?',
    },
    writable: true,
    localFirst: false,
    mirror: { since: 2, index: 'id, user_id, sort_order, updated_at' },
    key: 'stakes-config',
  },
  tournament_buy_ins: {
    columns: { amount: 'numeric' },
    writable: true,
    localFirst: false,
    mirror: { since: 3, index: 'id, user_id, amount, updated_at' },
    key: 'tournament-buy-ins',
  },
  user_preferences: {
    columns: { theme: 'text?', currency: 'text?' },
    writable: true,
    localFirst: false,
    mirror: { since: 1, index: 'id, user_id, updated_at' },
    key: 'user-preferences',
  },
  monthly_summaries: {
    columns: { month_year: 'text', total_profit: 'numeric', session_count: 'integer', total_minutes: 'integer' },
    writable: false,
    localFirst: false,
    mirror: { since: 1, index: 'id, user_id, month_year, updated_at' },
    key: 'monthly-summaries',
  },
  players: {
    columns: {
      name: 'text',
      aliases: 'text[]',
      site_id: 'uuid?',
      stake_id: 'uuid?',
      player_type: 'text?',
      color: 'text?',
      tags: 'text[]',
      summary: 'text?',
      is_starred: 'boolean',
    },
    writable: true,
    localFirst: false,
    mirror: { since: 4, index: 'id, user_id, name, site_id, updated_at' },
    key: 'players',
    alsoStale: ['player-notes', 'player-hands'],
  },
  player_notes: {
    columns: {
      player_id: 'uuid',
      note_date: 'date',
      stake_id: 'uuid?',
      tags: 'text[]',
      body: 'text',
      is_pinned: 'boolean',
      pot_type: 'text?',
      line: 'text?',
    },
    writable: true,
    localFirst: false,
    mirror: { since: 4, index: 'id, user_id, player_id, note_date, updated_at' },
    key: 'player-notes',
    alsoStale: ['players'],
  },
  player_hands: {
    columns: {
      player_id: 'uuid',
      note_id: 'uuid?',
      format: 'text',
      site: 'text?',
      hand_number: 'text?',
      played_at: 'timestamptz?',
      stakes_label: 'text?',
      big_blind: 'numeric?',
      currency: 'text?',
      hero_name: 'text?',
      seat_name: 'text?',
      player_net: 'numeric?',
      player_cards: 'text?',
      title: 'text?',
      file_name: 'text?',
      image_path: 'text?',
      raw_text: 'text?',
    },
    writable: true,
    localFirst: false,
    mirror: { since: 4, index: 'id, user_id, player_id, note_id, played_at, updated_at' },
    key: 'player-hands',
    alsoStale: ['players'],
  },
} as const satisfies Record<string, TableEntry>;

export type TableName = keyof typeof TABLES;
export const TABLE_NAMES = Object.keys(TABLES) as TableName[];

export function isTableName(name: string): name is TableName {
  return Object.prototype.hasOwnProperty.call(TABLES, name);
}

/** The registry entry of a table, or undefined for a name that is none. */
export function tableEntry(name: string): TableEntry | undefined {
  return isTableName(name) ? TABLES[name] : undefined;
}

interface KindTypes {
  uuid: string;
  text: string;
  date: string;
  timestamptz: string;
  numeric: number;
  integer: number;
  boolean: boolean;
  jsonb: unknown;
  'text[]': string[];
}
type ValueOf<C> = C extends `${infer K extends ColumnKind}?`
  ? KindTypes[K] | null
  : C extends ColumnKind
    ? KindTypes[C]
    : never;

/** A row of a table as the backend returns it (computed columns included). */
export type RowOf<T extends TableName> = { -readonly [C in keyof typeof COMMON_COLUMNS]: string } & {
  -readonly [C in keyof (typeof TABLES)[T]['columns']]: ValueOf<(typeof TABLES)[T]['columns'][C]>;
};

/** Every stored column of a table, the common four first. */
export function allColumns(name: TableName): string[] {
  return [...Object.keys(COMMON_COLUMNS), ...Object.keys(TABLES[name].columns)];
}

/** The columns a write may carry: every stored column except the computed ones. */
export function writableColumns(name: TableName): string[] {
  const entry: TableEntry = TABLES[name];
  const computed = new Set(entry.computed ?? []);
  return allColumns(name).filter((c) => !computed.has(c));
}
