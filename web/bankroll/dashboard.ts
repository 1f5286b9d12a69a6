// The Dashboard's figures: bankroll total, period results, site lines,
// category totals and the cumulative profit chart. Plain computation.
import { format, startOfMonth, startOfWeek, startOfYear } from 'date-fns';
import {
  allocationMap,
  allocationPct,
  applyAllocation,
  bucketBySite,
  compareIso,
  computeSiteBalance,
  cumulativeSiteBalance,
  nonPlaySiteIds,
  roundMoney,
  toAmount,
} from './balance';
import { countSessions } from './sessionGroups';
import type { BalanceSession, BalanceSite, BalanceTransaction, Numeric } from './types';

export type Period = 'today' | 'week' | 'month' | 'ytd';
export type BalanceModeName = 'absolute' | 'cumulative';

export const PERIODS: readonly Period[] = ['today', 'week', 'month', 'ytd'];
export const PERIOD_LABELS: Record<Period, string> = { today: "Today's", week: 'Weekly', month: 'Monthly', ytd: 'YTD' };
export const PERIOD_BUTTONS: Record<Period, string> = {
  today: 'Today',
  week: 'This Week',
  month: 'This Month',
  ytd: 'YTD',
};

/** The local date key the period starts on: today, this week's Monday, the 1st of the month, 1 January. */
export function periodStartKey(period: Period, now: Date = new Date()): string {
  const start =
    period === 'today'
      ? now
      : period === 'week'
        ? startOfWeek(now, { weekStartsOn: 1 })
        : period === 'month'
          ? startOfMonth(now)
          : startOfYear(now);
  return format(start, 'yyyy-MM-dd');
}

export interface DashboardSite extends BalanceSite {
  name: string;
  color?: string | null;
  bankroll_category_id?: string | null;
}

export interface DashboardFund {
  id: string;
  name: string;
  fund_type: string;
  current_balance: Numeric;
  bankroll_allocation_pct: Numeric;
  bankroll_category_id: string | null;
}

export interface DashboardSessionRow extends BalanceSession {
  id?: string;
  site_id?: string | null;
}

export interface DashboardTransaction extends BalanceTransaction {
  category?: string | null;
}

export interface DashboardOptions {
  mode: BalanceModeName;
  adjusted: boolean;
  includeRakeback: boolean;
  periodStart: string;
}

export interface SiteLine {
  site: DashboardSite;
  balance: number;
  pct: number;
  effective: number;
  allTimeProfit: number;
  periodProfit: number;
}

export interface CategoryLine {
  id: string;
  total: number;
  sites: number;
  funds: number;
}

export interface ChartPoint {
  x: string;
  cumProfit: number;
}

export interface DashboardFigures {
  playSites: SiteLine[];
  fundsTotal: number;
  total: number;
  sessionPnl: number;
  rakebackTotal: number;
  includedRakeback: number;
  periodPnl: number;
  sessions: number;
  /** Play time of the period in whole minutes as stored; hours are derived from it. */
  playMinutes: number;
  hours: number;
  hourly: number | null;
  studyHours: number;
  byDate: ChartPoint[];
  byHours: ChartPoint[];
}

interface RawPoint {
  date: string;
  createdAt: string | null | undefined;
  profit: number;
  minutes: number;
  rakeback: boolean;
}

/** Hours from minutes, rounded to a tenth with halves upward, as the shortest decimal text ("2", "2.5"). */
export function tenthsOfHours(minutes: number): string {
  // minutes / 6 is tenths of an hour; exact for whole minutes
  return String(Math.round(minutes / 6 + 1e-9) / 10);
}

const RAKEBACK = new Set(['rakeback', 'bonus']);

/** Every figure of the Dashboard from its query results. */
export function dashboardFigures(
  sites: readonly DashboardSite[],
  sessions: readonly DashboardSessionRow[],
  transactions: readonly DashboardTransaction[],
  funds: readonly DashboardFund[],
  options: DashboardOptions,
): DashboardFigures {
  const nonPlay = nonPlaySiteIds(sites);
  const allocation = allocationMap(sites);
  const buckets = bucketBySite(sessions, transactions);
  const profitOf = (s: DashboardSessionRow) =>
    options.adjusted ? applyAllocation(s.session_profit, s.site_id, allocation) : toAmount(s.session_profit);

  const playSites: SiteLine[] = [];
  for (const site of sites) {
    if (nonPlay.has(site.id)) continue;
    const rows = buckets.get(site.id) ?? { sessions: [], transactions: [] };
    const balance =
      options.mode === 'absolute'
        ? computeSiteBalance(site.id, toAmount(site.starting_balance), rows.sessions, rows.transactions).currentBalance
        : cumulativeSiteBalance(site, rows.sessions, rows.transactions);
    const pct = allocationPct(site.bankroll_allocation_pct);
    let allTime = 0;
    let period = 0;
    for (const s of rows.sessions) {
      allTime += toAmount(s.session_profit);
      if ((s.session_date ?? '') >= options.periodStart) period += profitOf(s);
    }
    playSites.push({
      site,
      balance,
      pct,
      effective: roundMoney((balance * pct) / 100),
      allTimeProfit: roundMoney(allTime),
      periodProfit: roundMoney(period),
    });
  }

  let fundsTotal = 0;
  for (const f of funds) fundsTotal += (toAmount(f.current_balance) * allocationPct(f.bankroll_allocation_pct)) / 100;
  let sitesTotal = 0;
  for (const line of playSites) sitesTotal += (line.balance * line.pct) / 100;

  const playPeriod: DashboardSessionRow[] = [];
  let studyMinutes = 0;
  for (const s of sessions) {
    if ((s.session_date ?? '') < options.periodStart) continue;
    if (s.site_id && nonPlay.has(s.site_id)) studyMinutes += toAmount(s.duration_minutes);
    else playPeriod.push(s);
  }

  const points: RawPoint[] = [];
  let sessionPnl = 0;
  let playMinutes = 0;
  for (const s of playPeriod) {
    const profit = profitOf(s);
    const minutes = toAmount(s.duration_minutes);
    sessionPnl += profit;
    playMinutes += minutes;
    points.push({ date: s.session_date ?? '', createdAt: s.created_at, profit, minutes, rakeback: false });
  }

  let rakebackTotal = 0;
  const rakebackPoints: RawPoint[] = [];
  for (const t of transactions) {
    if (!RAKEBACK.has(t.category ?? '') || (t.transaction_date ?? '') < options.periodStart) continue;
    const value = options.adjusted ? applyAllocation(t.amount, t.site_id ?? null, allocation) : toAmount(t.amount);
    rakebackTotal += value;
    rakebackPoints.push({
      date: t.transaction_date ?? '',
      createdAt: t.created_at,
      profit: value,
      minutes: 0,
      rakeback: true,
    });
  }
  const includedRakeback = options.includeRakeback ? roundMoney(rakebackTotal) : 0;
  if (options.includeRakeback) points.push(...rakebackPoints);

  const periodPnl = roundMoney(sessionPnl + includedRakeback);
  const hours = playMinutes / 60;

  points.sort((a, b) => (a.date !== b.date ? (a.date < b.date ? -1 : 1) : compareIso(a.createdAt, b.createdAt)));
  const byDate: ChartPoint[] = [];
  let running = 0;
  for (const p of points) {
    running += p.profit;
    byDate.push({ x: p.date, cumProfit: roundMoney(running) });
  }
  const byHours: ChartPoint[] = [];
  running = 0;
  let minutes = 0;
  for (const p of points) {
    if (!p.rakeback && !(p.minutes > 0)) continue;
    running += p.profit;
    minutes += p.minutes;
    byHours.push({ x: tenthsOfHours(minutes), cumProfit: roundMoney(running) });
  }

  return {
    playSites,
    fundsTotal: roundMoney(fundsTotal),
    total: roundMoney(sitesTotal + fundsTotal),
    sessionPnl: roundMoney(sessionPnl),
    rakebackTotal: roundMoney(rakebackTotal),
    includedRakeback,
    periodPnl,
    sessions: countSessions(playPeriod),
    playMinutes,
    hours,
    hourly: hours > 0 ? periodPnl / hours : null,
    studyHours: studyMinutes / 60,
    byDate,
    byHours,
  };
}

/** Per category: the effective balances of its play sites plus its funds scaled by their percentage. */
export function categoryTotals(
  categories: ReadonlyArray<{ id: string }>,
  lines: readonly SiteLine[],
  funds: readonly DashboardFund[],
): CategoryLine[] {
  return categories.map((c) => {
    const siteLines = lines.filter((l) => l.site.bankroll_category_id === c.id);
    const fundRows = funds.filter((f) => f.bankroll_category_id === c.id);
    let total = 0;
    for (const l of siteLines) total += (l.balance * l.pct) / 100;
    for (const f of fundRows) total += (toAmount(f.current_balance) * allocationPct(f.bankroll_allocation_pct)) / 100;
    return { id: c.id, total: roundMoney(total), sites: siteLines.length, funds: fundRows.length };
  });
}

/** "1 site", "2 sites". */
export function plural(count: number, word: string): string {
  return `${count} ${word}${count === 1 ? '' : 's'}`;
}

/** "+" before 0 or more. */
export function signPrefix(value: number): string {
  return value >= 0 ? '+' : '';
}

/** Minutes as hours to one decimal (halves upward), or "—" at 0. */
export function hoursText(minutes: number): string {
  return minutes > 0 ? (Math.round(minutes / 6 + 1e-9) / 10).toFixed(1) : '—';
}
