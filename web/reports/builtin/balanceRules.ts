// The site balance rules the bankroll history reads, under the names the
// bankroll area gives them.
// TODO(bankroll): re-export from '@/bankroll/balance' once it is on main.

export interface BalanceTransaction {
  amount: number | string | null;
  created_at?: string | null;
  site_id?: string | null;
  source_site_id?: string | null;
  destination_site_id?: string | null;
}

export interface BalanceSession {
  site_id: string;
  session_date: string;
  created_at?: string | null;
  game_type?: string | null;
  session_profit?: number | string | null;
  starting_balance?: number | string | null;
  ending_balance?: number | string | null;
}

const num = (v: unknown): number => {
  const x = typeof v === 'number' ? v : Number(v);
  return v === null || v === undefined || v === '' || !Number.isFinite(x) ? 0 : x;
};

/** Orders two timestamps as instants ("+00:00" and "Z" forms alike), falling back to text order. */
export function compareIso(a: string | null | undefined, b: string | null | undefined): number {
  const x = Date.parse(a ?? '');
  const y = Date.parse(b ?? '');
  if (Number.isFinite(x) && Number.isFinite(y)) return x - y;
  const s = a ?? '';
  const t = b ?? '';
  return s < t ? -1 : s > t ? 1 : 0;
}

export function signedSiteAmount(t: BalanceTransaction, siteId: string): number {
  const a = num(t.amount);
  if (t.destination_site_id === siteId && t.source_site_id !== siteId) return Math.abs(a);
  if (t.source_site_id === siteId && t.destination_site_id !== siteId) return -Math.abs(a);
  return a;
}

const namesSite = (t: BalanceTransaction, siteId: string) =>
  t.site_id === siteId || t.source_site_id === siteId || t.destination_site_id === siteId;

export function pendingTransactionsTotal(
  siteId: string,
  txs: readonly BalanceTransaction[],
  after?: string | null,
): number {
  let total = 0;
  for (const t of txs) {
    if (!namesSite(t, siteId)) continue;
    if (after !== undefined && after !== null && compareIso(t.created_at, after) <= 0) continue;
    total += signedSiteAmount(t, siteId);
  }
  return total;
}

/** Newest first: date descending, then entry time descending; ties keep their order. */
export function orderSessionsNewestFirst<T extends BalanceSession>(rows: readonly T[]): T[] {
  return [...rows].sort((a, b) => {
    if (a.session_date !== b.session_date) return a.session_date < b.session_date ? 1 : -1;
    return compareIso(b.created_at, a.created_at);
  });
}

/** The absolute balance: the last non-tournament session's ending balance, plus what was entered after it. */
export function computeSiteBalance(
  siteId: string,
  startingBalance: number,
  siteSessions: readonly BalanceSession[],
  txs: readonly BalanceTransaction[],
): { currentBalance: number } {
  const ordered = orderSessionsNewestFirst(siteSessions);
  const anchor = ordered.find((s) => s.game_type !== 'tournament');
  if (anchor) {
    const later = ordered
      .filter((s) => s.game_type === 'tournament' && compareIso(s.created_at, anchor.created_at) > 0)
      .reduce((t, s) => t + num(s.session_profit), 0);
    return {
      currentBalance:
        num(anchor.ending_balance) + later + pendingTransactionsTotal(siteId, txs, anchor.created_at ?? ''),
    };
  }
  const profits = ordered.reduce((t, s) => t + num(s.session_profit), 0);
  return { currentBalance: startingBalance + profits + pendingTransactionsTotal(siteId, txs) };
}

/** The cumulative balance: the oldest session's starting balance (else the site's) plus every profit and transaction. */
export function cumulativeSiteBalance(
  site: { id: string; starting_balance?: number | string | null },
  sessionsNewestFirst: readonly BalanceSession[],
  txs: readonly BalanceTransaction[],
): number {
  const oldest = sessionsNewestFirst[sessionsNewestFirst.length - 1];
  const start =
    oldest && oldest.starting_balance !== null && oldest.starting_balance !== undefined
      ? num(oldest.starting_balance)
      : num(site.starting_balance);
  return (
    start + sessionsNewestFirst.reduce((t, s) => t + num(s.session_profit), 0) + pendingTransactionsTotal(site.id, txs)
  );
}

/** Sessions and transactions per site, in one pass each (a transaction under every site it names). */
export function bucketBySite<S extends BalanceSession, T extends BalanceTransaction>(
  sessions: readonly S[],
  txs: readonly T[],
): Map<string, { sessions: S[]; transactions: T[] }> {
  const out = new Map<string, { sessions: S[]; transactions: T[] }>();
  const slot = (id: string) => {
    let b = out.get(id);
    if (!b) out.set(id, (b = { sessions: [], transactions: [] }));
    return b;
  };
  for (const s of sessions) slot(s.site_id).sessions.push(s);
  for (const t of txs) {
    const ids = new Set([t.site_id, t.source_site_id, t.destination_site_id].filter((x): x is string => Boolean(x)));
    for (const id of ids) slot(id).transactions.push(t);
  }
  return out;
}
