// The site balance rule, allocation and the non-play set. Plain computation
// over rows: nothing here reads the backend, and no input is changed.
//
// A site's balance is never stored; it is derived from the site's sessions
// and the asset transactions that name it. Every money result is rounded to
// cents, so float noise never shows as "-$0.00" or flips a sign test.

import type {
  BalanceSession,
  BalanceSite,
  BalanceTransaction,
  Numeric,
  SiteBalance,
} from './types';

// ---------------------------------------------------------------------------
// numbers

/** A stored number as a finite number; null, empty and unreadable values count 0. */
export function toAmount(value: Numeric | undefined): number {
  if (value === null || value === undefined || value === '') return 0;
  const n = typeof value === 'number' ? value : Number(value);
  return Number.isFinite(n) ? n : 0;
}

/** A money amount rounded to cents (halves away from zero); never -0. */
export function roundMoney(value: number): number {
  if (!Number.isFinite(value)) return 0;
  // the 1e-9 nudge settles binary halves such as 1.005 (stored as 1.00499…)
  const cents = Math.round(Math.abs(value) * 100 + 1e-9) / 100;
  const r = value < 0 ? -cents : cents;
  return r === 0 ? 0 : r;
}

/** The sum of money amounts, rounded to cents. */
export function sumMoney(values: Iterable<number>): number {
  let total = 0;
  for (const v of values) total += v;
  return roundMoney(total);
}

// ---------------------------------------------------------------------------
// instants

// yyyy-MM-dd[T ]HH:mm[:ss[.fraction]][Z|±HH[:MM]]
const ISO_RE = /^(\d{4})-(\d{2})-(\d{2})[T ](\d{2}):(\d{2})(?::(\d{2})(?:\.(\d+))?)?(Z|[+-]\d{2}(?::?\d{2})?)?$/i;

interface Instant {
  seconds: number;
  fraction: string; // decimal digits of the second, padded to 9
}

const instantCache = new Map<string, Instant | null>();

function parseInstant(text: string): Instant | null {
  const cached = instantCache.get(text);
  if (cached !== undefined) return cached;
  const m = ISO_RE.exec(text);
  let result: Instant | null = null;
  if (m) {
    const [, y, mo, d, h, mi, s, frac, zone] = m;
    let offsetMinutes = 0;
    if (zone && zone.toUpperCase() !== 'Z') {
      const sign = zone[0] === '-' ? -1 : 1;
      const digits = zone.slice(1).replace(':', '');
      offsetMinutes = sign * (Number(digits.slice(0, 2)) * 60 + Number(digits.slice(2, 4) || '0'));
    }
    // a text without a zone is read as UTC, so the result never depends on
    // the machine's time zone
    const ms = Date.UTC(Number(y), Number(mo) - 1, Number(d), Number(h), Number(mi), Number(s ?? '0'));
    if (Number.isFinite(ms)) {
      result = {
        seconds: ms / 1000 - offsetMinutes * 60,
        fraction: (frac ?? '').slice(0, 9).padEnd(9, '0'),
      };
    }
  }
  if (instantCache.size > 100_000) instantCache.clear();
  instantCache.set(text, result);
  return result;
}

function zoneOf(text: string): string {
  if (text.endsWith('Z') || text.endsWith('z')) return 'Z';
  const m = /[+-]\d{2}(?::?\d{2})?$/.exec(text);
  return m && m.index >= 16 ? m[0] : '';
}

/**
 * Orders two ISO date-time texts by the instant they name: negative when a is
 * earlier, positive when later, 0 for the same instant. The backend writes
 * "…00.123456+00:00" and the client "…00.123Z"; both read the same here.
 * Texts of one format compare exactly as plain text does. A missing value is
 * earlier than any other; a text that is not a date-time compares as text.
 */
export function compareIso(a: string | null | undefined, b: string | null | undefined): number {
  if (a === b) return 0;
  if (a === null || a === undefined || a === '') return b === null || b === undefined || b === '' ? 0 : -1;
  if (b === null || b === undefined || b === '') return 1;
  // same layout, same zone: the text order is the time order
  if (a.length === b.length && a[10] === b[10] && zoneOf(a) === zoneOf(b)) return a < b ? -1 : 1;
  const x = parseInstant(a);
  const y = parseInstant(b);
  if (!x || !y) return a < b ? -1 : a > b ? 1 : 0;
  if (x.seconds !== y.seconds) return x.seconds < y.seconds ? -1 : 1;
  return x.fraction < y.fraction ? -1 : x.fraction > y.fraction ? 1 : 0;
}

// ---------------------------------------------------------------------------
// transactions

/** Whether the transaction names the site at any of its three site columns. */
export function namesSite(t: BalanceTransaction, siteId: string): boolean {
  return t.site_id === siteId || t.source_site_id === siteId || t.destination_site_id === siteId;
}

/**
 * What a transaction does to one site's balance: +|amount| when the site is
 * only its destination, -|amount| when only its source, else the stored
 * signed amount (the site only in `site_id`, or at both ends).
 */
export function signedSiteAmount(t: BalanceTransaction, siteId: string): number {
  const a = toAmount(t.amount);
  const toSite = t.destination_site_id === siteId;
  const fromSite = t.source_site_id === siteId;
  if (toSite && !fromSite) return Math.abs(a);
  if (fromSite && !toSite) return -Math.abs(a);
  return a;
}

/** Σ of the site's transactions, only those entered after `after` when it is given. */
export function pendingTransactionsTotal(
  siteId: string,
  txs: readonly BalanceTransaction[],
  after?: string | null,
): number {
  let total = 0;
  const cut = after !== undefined && after !== null;
  for (const t of txs) {
    if (!namesSite(t, siteId)) continue;
    if (cut && compareIso(t.created_at, after) <= 0) continue;
    total += signedSiteAmount(t, siteId);
  }
  return roundMoney(total);
}

/** Σ of the site's transactions, only those dated on or after `from` when it is given. */
export function datedTransactionsTotal(
  siteId: string,
  txs: readonly BalanceTransaction[],
  from?: string | null,
): number {
  let total = 0;
  const cut = from !== undefined && from !== null;
  for (const t of txs) {
    if (!namesSite(t, siteId)) continue;
    if (cut && !((t.transaction_date ?? '') >= from)) continue;
    total += signedSiteAmount(t, siteId);
  }
  return roundMoney(total);
}

// ---------------------------------------------------------------------------
// sessions

function isTournament(s: BalanceSession): boolean {
  return s.game_type === 'tournament';
}

/** Newest first: `session_date` descending, then `created_at` descending. */
function newerFirst(a: BalanceSession, b: BalanceSession): number {
  const da = a.session_date ?? '';
  const db = b.session_date ?? '';
  if (da !== db) return da < db ? 1 : -1;
  return compareIso(b.created_at, a.created_at);
}

/**
 * A copy of the sessions, newest first (date, then entry time); rows equal in
 * both keep their given order. Already ordered input is copied as it is.
 */
export function orderSessionsNewestFirst<T extends BalanceSession>(sessions: readonly T[]): T[] {
  let ordered = true;
  for (let i = 1; i < sessions.length; i++) {
    if (newerFirst(sessions[i - 1], sessions[i]) > 0) {
      ordered = false;
      break;
    }
  }
  const copy = sessions.slice();
  // Array.prototype.sort is stable: ties keep input order
  return ordered ? copy : copy.sort(newerFirst);
}

function firstAnchor<T extends BalanceSession>(ordered: readonly T[]): T | undefined {
  for (const s of ordered) if (!isTournament(s)) return s;
  return undefined;
}

function handCount(value: Numeric | undefined): number | null {
  if (value === null || value === undefined || value === '') return null;
  const n = Number(value);
  return Number.isFinite(n) ? n : null;
}

/**
 * The anchor rule: the newest non-tournament session's ending balance, plus
 * the tournaments entered after it (whatever their date) and the site's
 * transactions entered after it. Without such a session: the starting
 * balance plus every tournament result and every transaction.
 */
export function computeSiteBalance(
  siteId: string,
  startingBalance: number,
  siteSessions: readonly BalanceSession[],
  txs: readonly BalanceTransaction[],
): SiteBalance {
  const ordered = orderSessionsNewestFirst(siteSessions);
  const anchor = firstAnchor(ordered);
  if (anchor) {
    let base = toAmount(anchor.ending_balance);
    for (const s of ordered) {
      if (isTournament(s) && compareIso(s.created_at, anchor.created_at) > 0) base += toAmount(s.session_profit);
    }
    return {
      currentBalance: roundMoney(base + pendingTransactionsTotal(siteId, txs, anchor.created_at ?? null)),
      lastEndingHandCount: handCount(anchor.ending_hand_count),
    };
  }
  let base = toAmount(startingBalance);
  for (const s of ordered) base += toAmount(s.session_profit);
  return {
    currentBalance: roundMoney(base + pendingTransactionsTotal(siteId, txs)),
    lastEndingHandCount: null,
  };
}

/**
 * The date-based anchor rule of the Sites page: after the anchor it counts
 * transactions dated on or after the anchor's date, and tournaments both
 * dated on or after it and entered after it. The sessions must already be
 * ordered newest first.
 */
export function computeSiteBalanceByDate(
  site: BalanceSite,
  sessionsOrdered: readonly BalanceSession[],
  txs: readonly BalanceTransaction[],
): number {
  const anchor = firstAnchor(sessionsOrdered);
  if (anchor) {
    const anchorDate = anchor.session_date ?? '';
    let total = toAmount(anchor.ending_balance);
    for (const s of sessionsOrdered) {
      if (
        isTournament(s) &&
        (s.session_date ?? '') >= anchorDate &&
        compareIso(s.created_at, anchor.created_at) > 0
      ) {
        total += toAmount(s.session_profit);
      }
    }
    return roundMoney(total + datedTransactionsTotal(site.id, txs, anchorDate));
  }
  let total = toAmount(site.starting_balance);
  for (const s of sessionsOrdered) total += toAmount(s.session_profit);
  return roundMoney(total + datedTransactionsTotal(site.id, txs));
}

/**
 * Cumulative rule: the oldest session's opening balance (when it is a
 * non-tournament row with a value, since a tournament's opening balance is
 * its buy-in), else the site's; plus every session result and every
 * transaction of the site.
 */
export function cumulativeSiteBalance(
  site: BalanceSite,
  sessionsNewestFirst: readonly BalanceSession[],
  txs: readonly BalanceTransaction[],
): number {
  const oldest = sessionsNewestFirst[sessionsNewestFirst.length - 1];
  const oldestStart = oldest?.starting_balance;
  const start =
    oldest && !isTournament(oldest) && oldestStart !== null && oldestStart !== undefined && oldestStart !== ''
      ? toAmount(oldestStart)
      : toAmount(site.starting_balance);
  let total = start;
  for (const s of sessionsNewestFirst) total += toAmount(s.session_profit);
  return roundMoney(total + pendingTransactionsTotal(site.id, txs));
}

// ---------------------------------------------------------------------------
// many sites at once

export interface SiteRows<S, T> {
  sessions: S[];
  transactions: T[];
}

/**
 * Sessions and transactions bucketed by site in one pass each, keeping their
 * order. A transaction goes under every distinct site it names. Each site's
 * balance over its bucket equals the balance over the whole lists.
 */
export function bucketBySite<S extends BalanceSession, T extends BalanceTransaction>(
  sessions: readonly S[],
  txs: readonly T[],
): Map<string, SiteRows<S, T>> {
  const buckets = new Map<string, SiteRows<S, T>>();
  const bucket = (id: string) => {
    let b = buckets.get(id);
    if (!b) {
      b = { sessions: [], transactions: [] };
      buckets.set(id, b);
    }
    return b;
  };
  for (const s of sessions) if (s.site_id) bucket(s.site_id).sessions.push(s);
  for (const t of txs) {
    const a = t.site_id;
    const b = t.source_site_id;
    const c = t.destination_site_id;
    if (a) bucket(a).transactions.push(t);
    if (b && b !== a) bucket(b).transactions.push(t);
    if (c && c !== a && c !== b) bucket(c).transactions.push(t);
  }
  return buckets;
}

// ---------------------------------------------------------------------------
// allocation, non-play sites, transfers

export type AllocationMap = ReadonlyMap<string, Numeric | undefined>;

/** Each site's id to its stored allocation percentage (null kept). */
export function allocationMap(sites: readonly BalanceSite[]): Map<string, Numeric | undefined> {
  return new Map(sites.map((s) => [s.id, s.bankroll_allocation_pct]));
}

/** A stored percentage as a number; missing or unreadable counts 100, 0 stays 0. */
export function allocationPct(pct: Numeric | undefined): number {
  if (pct === null || pct === undefined || pct === '') return 100;
  const n = Number(pct);
  return Number.isFinite(n) ? n : 100;
}

/** The value scaled by the site's allocation (100 % when the site or its percentage is missing). */
export function applyAllocation(value: Numeric | undefined, siteId: string | null | undefined, map: AllocationMap): number {
  const pct = siteId === null || siteId === undefined ? 100 : allocationPct(map.get(siteId));
  return (toAmount(value) * pct) / 100;
}

/** Sites flagged non-play and their direct sub-sites (one level of inheritance). */
export function nonPlaySiteIds(sites: readonly BalanceSite[]): Set<string> {
  const flagged = new Set(sites.filter((s) => s.is_non_play).map((s) => s.id));
  const result = new Set<string>();
  for (const s of sites) {
    if (flagged.has(s.id) || (s.parent_site_id && flagged.has(s.parent_site_id))) result.add(s.id);
  }
  return result;
}

function present(v: string | null | undefined): boolean {
  return v !== null && v !== undefined && v !== '';
}

/** A transaction with both a source and a destination (site, fund or a name). */
export function isTransfer(t: BalanceTransaction): boolean {
  const hasSource = present(t.source_site_id) || present(t.source_fund_id) || present(t.source);
  const hasDestination =
    present(t.destination_site_id) || present(t.destination_fund_id) || present(t.destination);
  return hasSource && hasDestination;
}

// ---------------------------------------------------------------------------
// funds

/** The error of a failed write, or null. */
export type FundWriteError = { message: string; code?: string } | null;

/**
 * Adds a signed delta to a fund's stored balance; resolves to the write's
 * error (the caller decides whether to stop), null on success or when the
 * fund does not exist.
 */
export type AdjustFundBalance = (fundId: string, delta: number) => Promise<FundWriteError>;

/** A fund's stored balance moved by a delta; funds may hold crypto, so 8 decimals are kept. */
export function adjustedFundBalance(current: Numeric | undefined, delta: number): number {
  const v = Math.round((toAmount(current) + toAmount(delta)) * 1e8) / 1e8;
  return v === 0 ? 0 : v;
}
