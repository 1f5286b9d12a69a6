// The columns the front end may write, per backend table. Computed columns
// (`sessions.session_profit`) and objects embedded by joined reads
// (`poker_sites: {name, color}` on a session row) are not columns of the
// table; sending them makes the backend refuse the whole write.

const COMMON = ['id', 'user_id', 'created_at', 'updated_at'] as const;

const OWN_COLUMNS: Record<string, readonly string[]> = {
  sessions: [
    'site_id', 'session_date', 'starting_balance', 'ending_balance', 'hands_played',
    'starting_hand_count', 'ending_hand_count', 'duration_minutes', 'stake_id', 'game_type',
    'notes', 'custom_fields', 'category_id', 'session_group_id',
  ],
  time_entries: [
    'entry_date', 'session_number', 'start_time', 'end_time', 'duration_minutes', 'site_id',
    'session_id', 'session_type', 'category_id', 'notes',
  ],
  daily_snapshots: [
    'snapshot_date', 'site_balances', 'bank_balance', 'crypto_balance', 'total_bankroll', 'notes',
  ],
  asset_transactions: [
    'transaction_date', 'category', 'description', 'amount', 'source', 'destination', 'site_id',
    'source_site_id', 'destination_site_id', 'source_fund_id', 'destination_fund_id',
    'is_recurring', 'notes', 'category_id', 'type_id', 'transfer_id',
  ],
  poker_sites: [
    'name', 'slug', 'color', 'starting_balance', 'currency_unit', 'exchange_rate',
    'bankroll_category_id', 'bankroll_allocation_pct', 'is_active', 'is_non_play',
    'parent_site_id', 'custom_fields_schema', 'sort_order',
  ],
  bankroll_categories: ['name', 'color', 'description', 'sort_order'],
  transfers: [
    'transfer_date', 'source_site_id', 'source_fund_id', 'destination_site_id',
    'destination_fund_id', 'amount', 'notes', 'category_id', 'type_id',
  ],
  offsite_funds: ['name', 'fund_type', 'current_balance', 'bankroll_category_id', 'bankroll_allocation_pct'],
  saved_reports: ['name', 'description', 'report_type', 'config', 'is_favorite', 'sort_order'],
  transaction_types: ['name', 'sort_order'],
  stakes_config: ['small_blind', 'big_blind', 'straddle', 'ante', 'game', 'sort_order'],
  tournament_buy_ins: ['amount'],
  user_preferences: ['theme', 'currency'],
  players: [
    'name', 'aliases', 'site_id', 'stake_id', 'player_type', 'color', 'tags', 'summary', 'is_starred',
  ],
  player_notes: ['player_id', 'note_date', 'stake_id', 'tags', 'body', 'is_pinned', 'pot_type', 'line'],
  player_hands: [
    'player_id', 'note_id', 'format', 'site', 'hand_number', 'played_at', 'stakes_label',
    'big_blind', 'currency', 'hero_name', 'seat_name', 'player_net', 'player_cards', 'title',
    'file_name', 'image_path', 'raw_text',
  ],
};

export const WRITABLE_COLUMNS: Readonly<Record<string, ReadonlySet<string>>> = Object.fromEntries(
  Object.entries(OWN_COLUMNS).map(([table, cols]) => [table, new Set<string>([...COMMON, ...cols])]),
);

/**
 * The part of a row or change set that the table can store: keys that are
 * not writable columns of the table are dropped, and so are `undefined`
 * values. Tables the front end never writes pass through unchanged.
 */
export function writableFields(table: string, row: Record<string, unknown>): Record<string, unknown> {
  const allowed = WRITABLE_COLUMNS[table];
  if (!allowed) return { ...row };
  const out: Record<string, unknown> = {};
  for (const [key, value] of Object.entries(row)) {
    if (value !== undefined && allowed.has(key)) out[key] = value;
  }
  return out;
}
