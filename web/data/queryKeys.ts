import type { QueryClient, QueryKey } from '@tanstack/react-query';
import { TABLE_NAMES, TABLES, tableEntry, type TableEntry, type TableName } from './tables';

/**
 * Query keys are arrays whose first element is a root named after the data
 * (`['sessions', userId, 'list', filters]`); a change to a table marks every
 * key under its roots stale, whatever follows the root.
 */
export function tableKey(table: TableName, ...parts: readonly unknown[]): QueryKey {
  return [TABLES[table].key, ...parts];
}

/** The key roots that go stale when a table changes: its own root first. */
export const QUERY_KEYS_BY_TABLE: Readonly<Record<string, readonly string[]>> = Object.fromEntries(
  TABLE_NAMES.map((t) => {
    const entry: TableEntry = TABLES[t];
    return [t, [entry.key, ...(entry.alsoStale ?? [])]];
  }),
);

/** The distinct key roots of the listed tables, in first-seen order; unknown names add nothing. */
export function queryKeysForTables(tables: readonly string[]): string[] {
  const keys = new Set<string>();
  for (const table of tables) {
    if (!tableEntry(table)) continue;
    for (const key of QUERY_KEYS_BY_TABLE[table]) keys.add(key);
  }
  return [...keys];
}

/** Marks every cached query under the tables' key roots stale (each root once); those in use refetch. */
export function invalidateTables(cache: QueryClient, tables: readonly string[]): Promise<void> {
  return Promise.all(queryKeysForTables(tables).map((key) => cache.invalidateQueries({ queryKey: [key] }))).then(
    () => undefined,
  );
}
