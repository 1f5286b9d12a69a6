// Logical sessions: the rows of one `session_group_id` on one site (a
// multi-entry tournament) count as one session.

export interface GroupableSession {
  site_id?: string | null;
  session_group_id?: string | null;
}

/** "<group id>:<site id>" for a grouped row, else null. */
export function sessionGroupKey(s: GroupableSession): string | null {
  if (s.session_group_id === null || s.session_group_id === undefined || s.session_group_id === '') return null;
  return `${s.session_group_id}:${s.site_id ?? ''}`;
}

/** The rows in groups: an ungrouped row alone, a grouped row with the first row of its key; first-row order. */
export function groupSessions<T extends GroupableSession>(rows: readonly T[]): T[][] {
  const groups: T[][] = [];
  const byKey = new Map<string, T[]>();
  for (const row of rows) {
    const key = sessionGroupKey(row);
    if (key === null) {
      groups.push([row]);
      continue;
    }
    const group = byKey.get(key);
    if (group) group.push(row);
    else {
      const fresh = [row];
      byKey.set(key, fresh);
      groups.push(fresh);
    }
  }
  return groups;
}

/** The number of logical sessions: ungrouped rows plus distinct group keys. */
export function countSessions(rows: readonly GroupableSession[]): number {
  const keys = new Set<string>();
  let single = 0;
  for (const row of rows) {
    const key = sessionGroupKey(row);
    if (key === null) single += 1;
    else keys.add(key);
  }
  return single + keys.size;
}

/** The first row of every group (the row objects themselves). */
export function groupLeaders<T extends GroupableSession>(rows: readonly T[]): Set<T> {
  return new Set(groupSessions(rows).map((g) => g[0]));
}

function numberOrZero(v: unknown): number {
  if (typeof v === 'number') return Number.isFinite(v) ? v : 0;
  if (typeof v === 'string' && v.trim() !== '') {
    const n = Number(v);
    return Number.isFinite(n) ? n : 0;
  }
  return 0;
}

/**
 * One row per group. A group of one gives its row unchanged; a larger group a
 * copy of its first row whose listed fields are the members' sums (anything
 * not numeric counts 0). A field null or absent in every member keeps the
 * first row's value.
 */
export function mergeGroupedSessions<T extends GroupableSession>(rows: readonly T[], fields: readonly string[]): T[] {
  return groupSessions(rows).map((group) => {
    if (group.length === 1) return group[0];
    const merged = { ...group[0] } as Record<string, unknown>;
    for (const field of fields) {
      const values = group.map((r) => (r as unknown as Record<string, unknown>)[field]);
      if (values.every((v) => v === null || v === undefined)) continue;
      const sum = values.reduce<number>((acc, v) => acc + numberOrZero(v), 0);
      // drop binary noise (0.1 + 0.2) while keeping fractions of small units
      merged[field] = Math.round(sum * 1e8) / 1e8 || 0;
    }
    return merged as unknown as T;
  });
}
