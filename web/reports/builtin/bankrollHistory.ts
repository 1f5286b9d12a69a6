// Bankroll History figures: the current bankroll, the snapshot series with
// its moving average and drawdown, and the period's peak and growth.
import { subMonths, subYears } from 'date-fns';
import { toDateKey } from '@/ui/format';
import type { ExportSheet } from '@/ui/export';
import {
  bucketBySite,
  computeSiteBalance,
  cumulativeSiteBalance,
  orderSessionsNewestFirst,
  nonPlaySiteIds,
} from '@/bankroll/balance';
import { type BalanceSession, type BalanceTransaction, type BalanceSite as AllocationSite } from '@/bankroll/types';

export type HistoryRange = '30d' | '90d' | '1y' | 'all';
export const HISTORY_RANGES: HistoryRange[] = ['30d', '90d', '1y', 'all'];

export interface HistorySite extends AllocationSite {
  name: string;
  color?: string | null;
  starting_balance?: number | string | null;
}

export interface HistoryFund {
  current_balance: number | string | null;
  bankroll_allocation_pct?: number | string | null;
}

export interface Snapshot {
  snapshot_date: string;
  total_bankroll: number | string | null;
  [field: string]: unknown;
}

export interface ChartPoint extends Snapshot {
  total: number;
  movingAvg7: number;
  drawdown: number;
  peak: number;
}

const num = (v: unknown): number => {
  const x = typeof v === 'number' ? v : Number(v);
  return v === null || v === undefined || v === '' || !Number.isFinite(x) ? 0 : x;
};
const pct = (v: unknown) => (v === null || v === undefined || v === '' ? 100 : num(v));

/** Every play site's balance and every fund, each scaled by its allocation percentage. */
export function currentBankroll(
  sites: readonly HistorySite[],
  sessions: readonly BalanceSession[],
  transactions: readonly BalanceTransaction[],
  funds: readonly HistoryFund[],
  mode: 'absolute' | 'cumulative',
): number {
  const nonPlay = nonPlaySiteIds(sites);
  // Rows are split by site once, so the cost grows with the rows, not sites × rows.
  const bySite = bucketBySite(sessions, transactions);
  let total = 0;
  for (const site of sites) {
    if (nonPlay.has(site.id)) continue;
    const slot = bySite.get(site.id) ?? { sessions: [], transactions: [] };
    const balance =
      mode === 'cumulative'
        ? cumulativeSiteBalance(site, orderSessionsNewestFirst(slot.sessions), slot.transactions)
        : computeSiteBalance(site.id, num(site.starting_balance), slot.sessions, slot.transactions).currentBalance;
    total += (balance * pct(site.bankroll_allocation_pct)) / 100;
  }
  for (const f of funds) total += (num(f.current_balance) * pct(f.bankroll_allocation_pct)) / 100;
  return total;
}

/** The first date key of the range; null for all. */
export function periodStart(range: HistoryRange, now: Date = new Date()): string | null {
  if (range === '30d') return toDateKey(subMonths(now, 1));
  if (range === '90d') return toDateKey(subMonths(now, 3));
  if (range === '1y') return toDateKey(subYears(now, 1));
  return null;
}

const round1 = (v: number) => Math.round(v * 10) / 10;

export function chartPoints(snapshots: readonly Snapshot[], start: string | null): ChartPoint[] {
  const period = snapshots
    .filter((s) => start === null || s.snapshot_date >= start)
    .sort((a, b) => (a.snapshot_date < b.snapshot_date ? -1 : a.snapshot_date > b.snapshot_date ? 1 : 0));
  let peak = 0;
  return period.map((s, i, all) => {
    const total = num(s.total_bankroll);
    const window = all.slice(Math.max(0, i - 6), i + 1);
    const movingAvg7 = Math.round(window.reduce((t, w) => t + num(w.total_bankroll), 0) / window.length);
    peak = Math.max(peak, total);
    return { ...s, total, movingAvg7, peak, drawdown: peak > 0 ? round1(((total - peak) / peak) * 100) : 0 };
  });
}

export interface HistoryFigures {
  current: number;
  peak: number;
  drawdownFromPeak: number;
  growth: number;
  growthPct: number;
}

export function historyFigures(points: readonly ChartPoint[], current: number): HistoryFigures {
  const peak = Math.max(0, current, ...points.map((p) => p.total));
  const start = points[0]?.total ?? 0;
  const growth = current - start;
  return {
    current,
    peak,
    drawdownFromPeak: peak > 0 ? ((current - peak) / peak) * 100 : 0,
    growth,
    growthPct: start > 0 ? (growth / start) * 100 : 0,
  };
}

/** The bankroll axis range: padded, never below 0. */
export function yRange(points: readonly ChartPoint[]): [number, number] {
  if (points.length === 0) return [0, 0];
  const values = points.map((p) => p.total);
  const lo = Math.min(...values);
  const hi = Math.max(...values);
  const pad = Math.max((hi - lo) * 0.1, hi * 0.005, 1);
  return [Math.max(0, Math.floor(lo - pad)), Math.ceil(hi + pad)];
}

export const NOT_ENOUGH_SNAPSHOTS =
  'Not enough snapshot data. Use "Capture Today" on the Balance Log page to build history.';

export function historyExportSheets(
  range: HistoryRange,
  f: HistoryFigures,
  points: readonly ChartPoint[],
): ExportSheet[] {
  return [
    {
      name: 'Summary',
      columns: [
        { key: 'metric', header: 'Metric' },
        { key: 'value', header: 'Value' },
      ],
      rows: [
        { metric: 'Current Bankroll', value: f.current },
        { metric: 'All-Time Peak', value: f.peak },
        { metric: 'Drawdown from Peak', value: `${f.drawdownFromPeak.toFixed(1)}%` },
        { metric: `Growth (${range})`, value: f.growth },
        { metric: 'Growth %', value: `${f.growthPct.toFixed(1)}%` },
      ],
    },
    {
      name: 'Bankroll History',
      columns: [
        { key: 'date', header: 'Date', format: 'date' },
        { key: 'total', header: 'Total Bankroll', format: 'currency' },
        { key: 'avg', header: '7-day Avg', format: 'currency' },
        { key: 'drawdown', header: 'Drawdown %', format: 'percent' },
      ],
      rows: points.map((p) => ({ date: p.snapshot_date, total: p.total, avg: p.movingAvg7, drawdown: p.drawdown })),
    },
  ];
}
