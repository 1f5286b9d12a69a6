// The columns the front end may write, per backend table. Computed columns
// (`sessions.session_profit`) and objects embedded by joined reads
// (`poker_sites: {name, color}` on a session row) are not columns of the
// table; sending them makes the backend refuse the whole write.

import { TABLE_NAMES, tableEntry, writableColumns } from './tables';

/** The writable columns of every table the front end writes (from the table registry). */
export const WRITABLE_COLUMNS: Readonly<Record<string, ReadonlySet<string>>> = Object.fromEntries(
  TABLE_NAMES.filter((t) => tableEntry(t)?.writable).map((t) => [t, new Set<string>(writableColumns(t))]),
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
