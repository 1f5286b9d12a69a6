// The session-group and allocation rules the built-in reports read, under
// the names the bankroll area gives them.
// TODO(bankroll): re-export from '@/bankroll/sessionGroups' and '@/bankroll/balance' once they are on main.

export interface GroupedRow {
  session_group_id?: string | null;
  site_id?: string | null;
}

export function sessionGroupKey(row: GroupedRow): string | null {
  return row.session_group_id ? `${row.session_group_id}:${row.site_id ?? ''}` : null;
}

/** The number of logical sessions: rows without a group plus the distinct groups. */
export function countSessions(rows: readonly GroupedRow[]): number {
  const keys = new Set<string>();
  let loose = 0;
  for (const row of rows) {
    const key = sessionGroupKey(row);
    if (key === null) loose += 1;
    else keys.add(key);
  }
  return loose + keys.size;
}

/** The first row of every logical session (the row objects themselves). */
export function groupLeaders<T extends GroupedRow>(rows: readonly T[]): Set<T> {
  const seen = new Set<string>();
  const leaders = new Set<T>();
  for (const row of rows) {
    const key = sessionGroupKey(row);
    if (key === null) leaders.add(row);
    else if (!seen.has(key)) {
      seen.add(key);
      leaders.add(row);
    }
  }
  return leaders;
}

const asNumber = (v: unknown): number => {
  const n = typeof v === 'number' ? v : Number(v);
  return v === null || v === undefined || v === '' || !Number.isFinite(n) ? 0 : n;
};

/** One row per logical session: the first row with the listed fields summed over the group. */
export function mergeGroupedSessions<T extends GroupedRow>(
  rows: readonly T[],
  fields: readonly (keyof T & string)[],
): T[] {
  const groups: T[][] = [];
  const byKey = new Map<string, T[]>();
  for (const row of rows) {
    const key = sessionGroupKey(row);
    if (key === null) groups.push([row]);
    else {
      let group = byKey.get(key);
      if (!group) {
        group = [];
        byKey.set(key, group);
        groups.push(group);
      }
      group.push(row);
    }
  }
  return groups.map((group) => {
    if (group.length === 1) return group[0];
    const merged = { ...group[0] } as Record<string, unknown>;
    for (const field of fields) {
      const values = group.map((r) => (r as Record<string, unknown>)[field]);
      if (values.every((v) => v === null || v === undefined)) continue;
      merged[field] = values.reduce<number>((sum, v) => sum + asNumber(v), 0);
    }
    return merged as T;
  });
}

export interface AllocationSite {
  id: string;
  bankroll_allocation_pct?: number | string | null;
  is_non_play?: boolean | null;
  parent_site_id?: string | null;
}

export function allocationMap(sites: readonly AllocationSite[]): Map<string, number | string | null | undefined> {
  return new Map(sites.map((s) => [s.id, s.bankroll_allocation_pct]));
}

/** value × pct / 100; a site missing from the map or without a percentage counts 100. */
export function applyAllocation(value: unknown, siteId: string | null | undefined, map: Map<string, unknown>): number {
  const raw = siteId ? map.get(siteId) : undefined;
  const pct = raw === null || raw === undefined || raw === '' ? 100 : asNumber(raw);
  return asNumber(value) * (pct / 100);
}

/** Non-play sites and their direct sub-sites. */
export function nonPlaySiteIds(sites: readonly AllocationSite[]): Set<string> {
  const flagged = new Set(sites.filter((s) => s.is_non_play).map((s) => s.id));
  return new Set(
    sites.filter((s) => flagged.has(s.id) || (s.parent_site_id && flagged.has(s.parent_site_id))).map((s) => s.id),
  );
}
