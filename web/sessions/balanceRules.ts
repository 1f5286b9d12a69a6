// The site balance rule and the session-group rules that the session screens
// use. These belong with the bankroll rules; callers import them from here so
// that one import changes when they move.

interface SiteLike {
  id: string;
  is_non_play?: boolean | null;
  parent_site_id?: string | null;
  bankroll_allocation_pct?: number | null;
}

interface GroupLike {
  session_group_id?: string | null;
  site_id: string;
}

export interface BalanceSession {
  session_date: string;
  created_at: string;
  game_type: string | null;
  ending_balance: number | null;
  ending_hand_count: number | null;
  session_profit?: number | null;
}

export interface BalanceTransaction {
  amount: number | string | null;
  created_at: string;
  site_id?: string | null;
  source_site_id?: string | null;
  destination_site_id?: string | null;
}

const num = (v: unknown): number => {
  const n = typeof v === 'number' ? v : Number(v);
  return v === null || v === undefined || !Number.isFinite(n) ? 0 : n;
};

/** Sites flagged non-play, and their direct sub-sites. */
export function nonPlaySiteIds(sites: readonly SiteLike[]): Set<string> {
  const flagged = new Set(sites.filter((s) => s.is_non_play === true).map((s) => s.id));
  const out = new Set<string>();
  for (const s of sites) if (flagged.has(s.id) || (s.parent_site_id && flagged.has(s.parent_site_id))) out.add(s.id);
  return out;
}

export function sessionGroupKey(row: GroupLike): string | null {
  return row.session_group_id ? `${row.session_group_id}:${row.site_id}` : null;
}

/** Rows in groups of one logical session each, in the order of each group's first row. */
export function groupSessions<T extends GroupLike>(rows: readonly T[]): T[][] {
  const groups: T[][] = [];
  const byKey = new Map<string, T[]>();
  for (const row of rows) {
    const key = sessionGroupKey(row);
    if (key === null) {
      groups.push([row]);
      continue;
    }
    let group = byKey.get(key);
    if (!group) {
      group = [];
      byKey.set(key, group);
      groups.push(group);
    }
    group.push(row);
  }
  return groups;
}

export function countSessions(rows: readonly GroupLike[]): number {
  let single = 0;
  const keys = new Set<string>();
  for (const row of rows) {
    const key = sessionGroupKey(row);
    if (key === null) single += 1;
    else keys.add(key);
  }
  return single + keys.size;
}

export function allocationMap(sites: readonly SiteLike[]): Map<string, number | null> {
  return new Map(sites.map((s) => [s.id, s.bankroll_allocation_pct ?? null]));
}

export function applyAllocation(value: number | null | undefined, siteId: string, map: Map<string, number | null>): number {
  const pct = map.get(siteId);
  return num(value) * ((pct === null || pct === undefined ? 100 : num(pct)) / 100);
}

export function signedSiteAmount(t: BalanceTransaction, siteId: string): number {
  const a = num(t.amount);
  if (t.destination_site_id === siteId && t.source_site_id !== siteId) return Math.abs(a);
  if (t.source_site_id === siteId && t.destination_site_id !== siteId) return -Math.abs(a);
  return a;
}

export function pendingTransactionsTotal(siteId: string, transactions: readonly BalanceTransaction[], after?: string): number {
  let total = 0;
  for (const t of transactions) {
    if (t.site_id !== siteId && t.source_site_id !== siteId && t.destination_site_id !== siteId) continue;
    if (after !== undefined && !(t.created_at > after)) continue;
    total += signedSiteAmount(t, siteId);
  }
  return total;
}

/** The site's balance now: the newest non-tournament session, plus what was entered after it. */
export function computeSiteBalance(
  siteId: string,
  startingBalance: number,
  sessions: readonly BalanceSession[],
  transactions: readonly BalanceTransaction[],
): { currentBalance: number; lastEndingHandCount: number | null } {
  const ordered = sessions
    .map((s, i) => ({ s, i }))
    .sort((a, b) => {
      if (a.s.session_date !== b.s.session_date) return a.s.session_date < b.s.session_date ? 1 : -1;
      if (a.s.created_at !== b.s.created_at) return a.s.created_at < b.s.created_at ? 1 : -1;
      return a.i - b.i;
    })
    .map((x) => x.s);
  const anchor = ordered.find((s) => s.game_type !== 'tournament');
  if (anchor) {
    let base = num(anchor.ending_balance);
    for (const s of ordered) if (s.game_type === 'tournament' && s.created_at > anchor.created_at) base += num(s.session_profit);
    return {
      currentBalance: base + pendingTransactionsTotal(siteId, transactions, anchor.created_at),
      lastEndingHandCount: anchor.ending_hand_count ?? null,
    };
  }
  let base = num(startingBalance);
  for (const s of ordered) base += num(s.session_profit);
  return { currentBalance: base + pendingTransactionsTotal(siteId, transactions), lastEndingHandCount: null };
}
