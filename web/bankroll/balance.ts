// The site balance rule, allocation and the non-play set. Plain computation
// over rows: nothing here reads the backend, and no input is changed.
//
// A site's balance is never stored; it is derived from the site's sessions
// and the asset transactions that name it. Every money result is rounded to
// cents, so float noise never shows as "-$0.00" or flips a sign test.

import type { BalanceSession, BalanceSite, BalanceTransaction, Numeric, SiteBalance } from './types';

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

function digitsAt(text: string, from: number, count: number): number {
  let v = 0;
  for (let i = from; i < from + count; i++) {
    const c = text.charCodeAt(i) - 48;
    if (!(c >= 0 && c <= 9)) return Number.NaN;
    v = v * 10 + c;
  }
  return v;
}

/**
 * The instant a date-time text names, in microseconds since 1970 (exact in a
 * double): "yyyy-MM-dd[T| ]HH:mm[:ss[.fraction]]" with "Z", "±HH:MM", "±HHMM",
 * "±HH" or no zone (read as UTC, so nothing depends on the machine's zone).
 * The backend writes "…00.123456+00:00" and the client "…00.123Z"; both give
 * the same number for the same instant. Digits past the microsecond are
 * ignored. A missing value gives -Infinity (earlier than any instant), an
 * unreadable text NaN.
 */
export function instantKey(text: string | null | undefined): number {
  if (text === null || text === undefined || text === '') return Number.NEGATIVE_INFINITY;
  const n = text.length;
  if (n < 16 || text.charCodeAt(4) !== 45 || text.charCodeAt(7) !== 45 || text.charCodeAt(13) !== 58) return Number.NaN;
  const sep = text.charCodeAt(10);
  if (sep !== 84 && sep !== 32 && sep !== 116) return Number.NaN; // T, space, t
  const y = digitsAt(text, 0, 4);
  const mo = digitsAt(text, 5, 2);
  const d = digitsAt(text, 8, 2);
  const h = digitsAt(text, 11, 2);
  const mi = digitsAt(text, 14, 2);
  let pos = 16;
  let sec = 0;
  let micros = 0;
  if (text.charCodeAt(pos) === 58) {
    sec = digitsAt(text, 17, 2);
    pos = 19;
    if (text.charCodeAt(pos) === 46) {
      pos++;
      let scale = 100_000;
      const start = pos;
      while (pos < n) {
        const c = text.charCodeAt(pos) - 48;
        if (!(c >= 0 && c <= 9)) break;
        micros += c * scale;
        scale /= 10;
        pos++;
      }
      micros = Math.floor(micros);
      if (pos === start) return Number.NaN;
    }
  }
  let offsetMinutes = 0;
  if (pos < n) {
    const z = text.charCodeAt(pos);
    if ((z === 90 || z === 122) && pos === n - 1) {
      // Z
    } else if (z === 43 || z === 45) {
      const rest = n - pos - 1;
      const oh = digitsAt(text, pos + 1, 2);
      let om = 0;
      if (rest === 5 && text.charCodeAt(pos + 3) === 58) om = digitsAt(text, pos + 4, 2);
      else if (rest === 4) om = digitsAt(text, pos + 3, 2);
      else if (rest !== 2) return Number.NaN;
      offsetMinutes = (z === 45 ? -1 : 1) * (oh * 60 + om);
    } else return Number.NaN;
  }
  if (!(mo >= 1 && mo <= 12 && d >= 1 && d <= 31 && h <= 24 && mi <= 59 && sec <= 60)) return Number.NaN;
  const seconds = daysFromCivil(y, mo, d) * 86_400 + h * 3600 + (mi - offsetMinutes) * 60 + sec;
  return seconds * 1_000_000 + micros;
}

/** Days from 1970-01-01 to a proleptic Gregorian date (no Date object: this runs per row). */
function daysFromCivil(y: number, m: number, d: number): number {
  const yy = m <= 2 ? y - 1 : y;
  const era = Math.floor(yy / 400);
  const yoe = yy - era * 400;
  const doy = Math.floor((153 * (m + (m > 2 ? -3 : 9)) + 2) / 5) + d - 1;
  const doe = yoe * 365 + Math.floor(yoe / 4) - Math.floor(yoe / 100) + doy;
  return era * 146_097 + doe - 719_468;
}

/**
 * Orders two ISO date-time texts by the instant they name: negative when a is
 * earlier, positive when later, 0 for the same instant. Texts of one format
 * compare as plain text does. A missing value is earlier than any other; a
 * text that is not a date-time is later than any instant, and two of them
 * compare as text.
 */
export function compareIso(a: string | null | undefined, b: string | null | undefined): number {
  if (a === b) return 0;
  if (a && b && oneLayout([a, b])) return a < b ? -1 : 1;
  const x = orderKey(instantKey(a));
  const y = orderKey(instantKey(b));
  if (x === y && x === Number.POSITIVE_INFINITY) return (a ?? '') < (b ?? '') ? -1 : (a ?? '') > (b ?? '') ? 1 : 0;
  return x < y ? -1 : x > y ? 1 : 0;
}

/** An instant key usable with < and >: an unreadable text sorts after every instant. */
function orderKey(k: number): number {
  return Number.isNaN(k) ? Number.POSITIVE_INFINITY : k;
}

// Comparing texts is much cheaper than reading them as instants, and rows of
// one source share one layout. A list of texts is therefore keyed by the
// texts themselves when they all share the layout (one length, one separator,
// one zone designator), and only otherwise by canonical keys.

const KEY_OFFSET = 6e15; // µs: keeps instants since 1780 positive and below 2^53

function canonicalKey(text: string | null | undefined): string {
  const k = instantKey(text);
  if (k === Number.NEGATIVE_INFINITY) return '';
  if (Number.isNaN(k)) return `~${text}`;
  return String(Math.max(0, k + KEY_OFFSET)).padStart(16, '0');
}

function zoneWidth(text: string): number {
  const n = text.length;
  const last = text.charCodeAt(n - 1);
  if (last === 90 || last === 122) return 1; // Z
  for (const w of [6, 5, 3]) {
    const c = text.charCodeAt(n - w);
    if ((c === 43 || c === 45) && n - w >= 16) return w;
  }
  return 0;
}

/**
 * The layout of a reference text: its length, the code of its separator and
 * the codes of its zone designator from the last character back (-1 past the
 * designator, which is 1, 3, 5 or 6 characters long).
 */
interface Layout {
  length: number;
  sep: number;
  z1: number;
  z2: number;
  z3: number;
  z4: number;
  z5: number;
  z6: number;
}

function layoutOf(text: string | null | undefined): Layout | null {
  if (text === null || text === undefined || text.length < 16) return null;
  const w = zoneWidth(text);
  if (w === 0) return null;
  const n = text.length;
  const code = (back: number) => (back <= w ? text.charCodeAt(n - back) : -1);
  return {
    length: n,
    sep: text.charCodeAt(10),
    z1: code(1),
    z2: code(2),
    z3: code(3),
    z4: code(4),
    z5: code(5),
    z6: code(6),
  };
}

/**
 * Whether a text has the reference's layout, so that text order is time order
 * between them. This runs per row: the comparisons are spelled out.
 */
function fits(t: string, l: Layout): boolean {
  const n = l.length;
  if (t.length !== n || t.charCodeAt(10) !== l.sep || t.charCodeAt(n - 1) !== l.z1) return false;
  if (l.z2 < 0) return true;
  if (t.charCodeAt(n - 2) !== l.z2 || t.charCodeAt(n - 3) !== l.z3) return false;
  if (l.z4 < 0) return true;
  if (t.charCodeAt(n - 4) !== l.z4 || t.charCodeAt(n - 5) !== l.z5) return false;
  return l.z6 < 0 || t.charCodeAt(n - 6) === l.z6;
}

/**
 * Whether every present entry time has the length of the first, which text
 * order between them needs. It runs as a short loop of its own ahead of the
 * per-row work: with nothing else in the loop, the reads of many rows are in
 * flight at once, and the per-row pass that follows finds them at hand.
 */
function oneLength(rows: ReadonlyArray<{ created_at?: string | null }>): boolean {
  let length = -1;
  for (let i = 0; i < rows.length; i++) {
    const at = rows[i].created_at;
    if (at === null || at === undefined || at === '') continue;
    if (length < 0) length = at.length;
    else if (at.length !== length) return false;
  }
  return true;
}

/** Whether every non-empty text has the layout of the first (so text order is time order). */
function oneLayout(texts: ReadonlyArray<string | null | undefined>): boolean {
  let layout: Layout | null = null;
  for (const t of texts) {
    if (t === null || t === undefined || t === '') continue;
    if (layout === null) {
      layout = layoutOf(t);
      if (layout === null) return false;
    } else if (!fits(t, layout)) return false;
  }
  return true;
}

/** Keys that sort like the instants of the texts ("" for a missing one). */
function instantKeys(texts: ReadonlyArray<string | null | undefined>): string[] {
  return oneLayout(texts) ? texts.map((t) => t ?? '') : texts.map(canonicalKey);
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
  if (after === undefined || after === null) {
    for (const t of txs) if (namesSite(t, siteId)) total += signedSiteAmount(t, siteId);
    return roundMoney(total);
  }
  // one pass when every entry time shares the cut's layout (the usual case) …
  const layout = layoutOf(after);
  if (layout) {
    let fast = true;
    for (const t of txs) {
      if (!namesSite(t, siteId)) continue;
      const at = t.created_at;
      if (at === null || at === undefined || at === '') continue;
      if (!fits(at, layout)) {
        fast = false;
        break;
      }
      if (at > after) total += signedSiteAmount(t, siteId);
    }
    if (fast) return roundMoney(total);
    total = 0;
  }
  // … else through keys that read each text as an instant
  const own = txs.filter((t) => namesSite(t, siteId));
  const keys = instantKeys([after, ...own.map((t) => t.created_at)]);
  const afterKey = keys[0];
  for (let i = 0; i < own.length; i++) {
    if (keys[i + 1] > afterKey) total += signedSiteAmount(own[i], siteId);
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

/** Positions of the sessions newest first (date, then entry time); rows equal in both keep their order. */
function newestFirstOrder(sessions: readonly BalanceSession[], keys: readonly string[]): number[] {
  const idx = sessions.map((_, i) => i);
  const cmp = (i: number, j: number) => {
    const di = sessions[i].session_date ?? '';
    const dj = sessions[j].session_date ?? '';
    if (di !== dj) return di < dj ? 1 : -1;
    return keys[i] < keys[j] ? 1 : keys[i] > keys[j] ? -1 : 0;
  };
  for (let k = 1; k < idx.length; k++) {
    // Array.prototype.sort is stable: ties keep input order
    if (cmp(k - 1, k) > 0) return idx.sort(cmp);
  }
  return idx;
}

/**
 * A copy of the sessions, newest first (date, then entry time); rows equal in
 * both keep their given order.
 */
export function orderSessionsNewestFirst<T extends BalanceSession>(sessions: readonly T[]): T[] {
  const keys = instantKeys(sessions.map((s) => s.created_at));
  return newestFirstOrder(sessions, keys).map((i) => sessions[i]);
}

function handCount(value: Numeric | undefined): number | null {
  if (value === null || value === undefined || value === '') return null;
  const n = Number(value);
  return Number.isFinite(n) ? n : null;
}

/** The balance from an anchoring session onwards, with the tournaments entered after it. */
function anchoredBalance(siteId: string, anchor: BalanceSession, base: number, txs: readonly BalanceTransaction[]) {
  return {
    currentBalance: roundMoney(base + pendingTransactionsTotal(siteId, txs, anchor.created_at ?? null)),
    lastEndingHandCount: handCount(anchor.ending_hand_count),
  };
}

/**
 * The anchor rule in one pass over rows read from the backend: newest first,
 * entry times of one layout, so that their own texts are the keys. Returns
 * null when the rows do not fit (another layout, or a non-tournament row
 * newer than the first one); the caller then orders them. Undefined when
 * they fit and hold no anchor.
 */
function anchoredInOnePass(
  siteId: string,
  siteSessions: readonly BalanceSession[],
  txs: readonly BalanceTransaction[],
): SiteBalance | null | undefined {
  if (!oneLength(siteSessions)) return null;
  const n = siteSessions.length;
  let layout: Layout | null = null;
  let anchorAt = -1;
  let anchorDate = '';
  let anchorKey = '';
  let base = 0;
  for (let i = 0; i < n; i++) {
    const s = siteSessions[i];
    const at = s.created_at ?? '';
    if (at !== '') {
      if (layout === null) {
        layout = layoutOf(at);
        if (layout === null) return null;
      } else if (!fits(at, layout)) return null;
    }
    if (isTournament(s)) {
      if (anchorAt >= 0 && at > anchorKey) base += toAmount(s.session_profit);
    } else if (anchorAt < 0) {
      anchorAt = i;
      anchorDate = s.session_date ?? '';
      anchorKey = at;
      base = toAmount(s.ending_balance);
      // every row before the first non-tournament one is a tournament
      for (let j = 0; j < i; j++) {
        const t = siteSessions[j];
        if ((t.created_at ?? '') > anchorKey) base += toAmount(t.session_profit);
      }
    } else {
      const date = s.session_date ?? '';
      if (date > anchorDate || (date === anchorDate && at > anchorKey)) return null;
    }
  }
  return anchorAt < 0 ? undefined : anchoredBalance(siteId, siteSessions[anchorAt], base, txs);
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
  const quick = anchoredInOnePass(siteId, siteSessions, txs);
  if (quick) return quick;
  let anchorAt = -1;
  const keys = quick === null ? instantKeys(siteSessions.map((s) => s.created_at)) : [];
  if (quick === null) {
    for (const i of newestFirstOrder(siteSessions, keys)) {
      if (!isTournament(siteSessions[i])) {
        anchorAt = i;
        break;
      }
    }
  }
  if (anchorAt >= 0) {
    const anchorKey = keys[anchorAt];
    let base = toAmount(siteSessions[anchorAt].ending_balance);
    for (let i = 0; i < siteSessions.length; i++) {
      if (isTournament(siteSessions[i]) && keys[i] > anchorKey) base += toAmount(siteSessions[i].session_profit);
    }
    return anchoredBalance(siteId, siteSessions[anchorAt], base, txs);
  }
  let base = toAmount(startingBalance);
  for (const s of siteSessions) base += toAmount(s.session_profit);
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
  const n = sessionsOrdered.length;
  let anchorAt = 0;
  while (anchorAt < n && isTournament(sessionsOrdered[anchorAt])) anchorAt++;
  if (anchorAt < n) {
    const anchor = sessionsOrdered[anchorAt];
    const anchorDate = anchor.session_date ?? '';
    const anchorText = anchor.created_at ?? '';
    // entry times of one layout compare as text (one pass); others through instant keys
    let total = toAmount(anchor.ending_balance);
    let layout: Layout | null = null;
    let oneText = oneLength(sessionsOrdered);
    for (let i = 0; oneText && i < n; i++) {
      const s = sessionsOrdered[i];
      const at = s.created_at ?? '';
      if (at !== '') {
        if (layout === null) layout = layoutOf(at);
        if (layout === null || !fits(at, layout)) {
          oneText = false;
          break;
        }
      }
      if (isTournament(s) && (s.session_date ?? '') >= anchorDate && at > anchorText) {
        total += toAmount(s.session_profit);
      }
    }
    if (!oneText) {
      const keys = instantKeys(sessionsOrdered.map((s) => s.created_at));
      const anchorKey = keys[anchorAt];
      total = toAmount(anchor.ending_balance);
      for (let i = 0; i < n; i++) {
        const s = sessionsOrdered[i];
        if (isTournament(s) && (s.session_date ?? '') >= anchorDate && keys[i] > anchorKey) {
          total += toAmount(s.session_profit);
        }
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
export function applyAllocation(
  value: Numeric | undefined,
  siteId: string | null | undefined,
  map: AllocationMap,
): number {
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
  const hasDestination = present(t.destination_site_id) || present(t.destination_fund_id) || present(t.destination);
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
