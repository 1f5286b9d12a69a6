// Daily snapshots: when the schedule is due, the "Next:" text, the captured
// row and the manual total. Plain computation in local time.
import { format } from 'date-fns';
import {
  allocationMap,
  allocationPct,
  applyAllocation,
  bucketBySite,
  computeSiteBalance,
  nonPlaySiteIds,
  roundMoney,
  toAmount,
} from './balance';
import type { BalanceSession, BalanceSite, BalanceTransaction, Numeric } from './types';

export type SnapshotInterval = 'never' | 'daily' | 'weekly' | 'monthly';

export const SNAPSHOT_INTERVAL_LABELS: Record<SnapshotInterval, string> = {
  never: 'Never (manual only)',
  daily: 'Daily',
  weekly: 'Weekly',
  monthly: 'Monthly',
};

const INTERVAL_DAYS: Record<string, number> = { daily: 1, weekly: 7, monthly: 28 };
const DAY_MS = 86_400_000;

export interface DailySnapshot {
  id: string;
  user_id: string;
  snapshot_date: string;
  site_balances: Record<string, number> | null;
  bank_balance: Numeric;
  crypto_balance: Numeric;
  total_bankroll: Numeric;
  notes: string | null;
  created_at: string;
  updated_at: string;
}

function parseTime(time: string): [number, number] {
  const [h, m] = String(time ?? '').split(':');
  const hours = Number(h);
  const minutes = Number(m);
  return [Number.isFinite(hours) ? hours : 0, Number.isFinite(minutes) ? minutes : 0];
}

/** Local midnight that begins a date key (never UTC midnight). */
function localMidnight(dateKey: string): Date {
  const [y, m, d] = dateKey.split('-').map(Number);
  return new Date(y, (m || 1) - 1, d || 1);
}

function beforeTime(now: Date, time: string): boolean {
  const [h, m] = parseTime(time);
  return now.getHours() < h || (now.getHours() === h && now.getMinutes() < m);
}

/** Whole days from the local midnight of `last` to `now`. */
export function daysSince(last: string, now: Date): number {
  return Math.floor((now.getTime() - localMidnight(last).getTime()) / DAY_MS);
}

/** Whether a scheduled capture is due now. */
export function isAutoSnapshotDue(
  interval: string,
  last: string | null,
  time: string,
  now: Date = new Date(),
): boolean {
  if (interval === 'never') return false;
  const today = format(now, 'yyyy-MM-dd');
  if (beforeTime(now, time)) return false;
  if (!last) return true;
  if (last >= today) return false;
  const need = INTERVAL_DAYS[interval];
  return need !== undefined && daysSince(last, now) >= need;
}

/**
 * The "Next:" text, or null when nothing is scheduled. On a due day before
 * the capture time it reads "Today at " + time: the capture happens then.
 */
export function nextSnapshotText(
  interval: string,
  last: string | null,
  time: string,
  now: Date = new Date(),
): string | null {
  if (interval === 'never') return null;
  if (!last) return `Today at ${time}`;
  const today = format(now, 'yyyy-MM-dd');
  const days = daysSince(last, now);
  if (last >= today || (interval === 'daily' && days < 1)) return `Tomorrow at ${time}`;
  if (interval === 'weekly' && days < 7) return `In ~${7 - days} day(s) at ${time}`;
  if (interval === 'monthly' && days < 28) return `In ~${28 - days} day(s) at ${time}`;
  if (INTERVAL_DAYS[interval] !== undefined && beforeTime(now, time)) return `Today at ${time}`;
  return 'Due now';
}

export interface SnapshotFund {
  fund_type: string;
  current_balance: Numeric;
  bankroll_allocation_pct: Numeric;
}

export interface SnapshotRowValues {
  user_id: string;
  snapshot_date: string;
  site_balances: Record<string, number>;
  bank_balance: number;
  crypto_balance: number;
  total_bankroll: number;
}

/**
 * The row a capture writes: every play site's balance by the anchor rule
 * (active or not, whatever the balance mode), bank and crypto sums, and the
 * total scaled by allocation. Funds of type "other" stay out.
 */
export function buildSnapshotRow(
  userId: string,
  today: string,
  sites: readonly BalanceSite[],
  sessionsNewestFirst: readonly BalanceSession[],
  transactions: readonly BalanceTransaction[],
  funds: readonly SnapshotFund[],
): SnapshotRowValues {
  const nonPlay = nonPlaySiteIds(sites);
  const buckets = bucketBySite(sessionsNewestFirst, transactions);
  const siteBalances: Record<string, number> = {};
  let total = 0;
  for (const site of sites) {
    if (nonPlay.has(site.id)) continue;
    const rows = buckets.get(site.id) ?? { sessions: [], transactions: [] };
    const balance = computeSiteBalance(
      site.id,
      toAmount(site.starting_balance),
      rows.sessions,
      rows.transactions,
    ).currentBalance;
    siteBalances[site.id] = balance;
    total += (balance * allocationPct(site.bankroll_allocation_pct)) / 100;
  }
  let bank = 0;
  let crypto = 0;
  for (const f of funds) {
    if (f.fund_type !== 'bank' && f.fund_type !== 'crypto') continue;
    const value = toAmount(f.current_balance);
    if (f.fund_type === 'bank') bank += value;
    else crypto += value;
    total += (value * allocationPct(f.bankroll_allocation_pct)) / 100;
  }
  return {
    user_id: userId,
    snapshot_date: today,
    site_balances: siteBalances,
    bank_balance: roundMoney(bank),
    crypto_balance: roundMoney(crypto),
    total_bankroll: roundMoney(total),
  };
}

/**
 * The manual form's total: each entered site balance scaled by its site's
 * percentage (100 % for a site not in the list or without one), plus bank and
 * crypto as typed, unscaled.
 */
export function manualSnapshotTotal(
  siteBalances: Record<string, number>,
  sites: readonly BalanceSite[],
  bank: number,
  crypto: number,
): number {
  const map = allocationMap(sites);
  let total = toAmount(bank) + toAmount(crypto);
  for (const [id, value] of Object.entries(siteBalances)) total += applyAllocation(value, id, map);
  return roundMoney(total);
}

/** Rows of the list between two date keys (each bound only when set). */
export function snapshotsInRange<T extends { snapshot_date: string }>(
  rows: readonly T[],
  from?: string | null,
  to?: string | null,
): T[] {
  return rows.filter((r) => (!from || r.snapshot_date >= from) && (!to || r.snapshot_date <= to));
}
