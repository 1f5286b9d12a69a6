import type { QueryClient } from '@tanstack/react-query';

/** The query keys that go stale when a table changes. */
export const QUERY_KEYS_BY_TABLE: Readonly<Record<string, readonly string[]>> = {
  sessions: [
    'sessions', 'recent-sessions', 'all-sessions-dashboard', 'sessions-pl', 'sessions-monthly',
    'sessions-analytics', 'site-current-balance',
  ],
  asset_transactions: ['asset-transactions', 'site-current-balance'],
  transfers: ['transfers', 'asset-transactions', 'offsite-funds', 'site-current-balance'],
  time_entries: ['time-entries'],
  daily_snapshots: ['daily-snapshots'],
  offsite_funds: ['offsite-funds'],
  poker_sites: ['poker-sites', 'sessions', 'recent-sessions', 'all-sessions-dashboard'],
  bankroll_categories: ['bankroll-categories'],
  transaction_types: ['transaction-types'],
  stakes_config: ['stakes-config'],
  tournament_buy_ins: ['tournament-buy-ins'],
  players: ['players', 'player-notes', 'player-hands'],
  player_notes: ['player-notes', 'players'],
  player_hands: ['player-hands', 'players'],
  user_preferences: ['user-preferences'],
  saved_reports: ['saved-reports', 'saved-report'],
  monthly_summaries: ['monthly-summaries'],
};

/** The distinct query keys of the listed tables, in first-seen order. */
export function queryKeysForTables(tables: readonly string[]): string[] {
  const keys = new Set<string>();
  for (const table of tables) {
    for (const key of QUERY_KEYS_BY_TABLE[table] ?? []) keys.add(key);
  }
  return [...keys];
}

/** Marks every cached query under the tables' keys stale (each key once); those in use refetch. */
export function invalidateTables(cache: QueryClient, tables: readonly string[]): Promise<void> {
  return Promise.all(queryKeysForTables(tables).map((key) => cache.invalidateQueries({ queryKey: [key] }))).then(
    () => undefined,
  );
}
