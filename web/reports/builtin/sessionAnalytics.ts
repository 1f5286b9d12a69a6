// Session Analytics figures: logical sessions, streaks, best and worst, weekdays.
import type { ExportSheet } from '@/ui/export';
import { WEEKDAY_NAMES } from '../config';
import { num } from '../sources';
import { allocationMap, applyAllocation, nonPlaySiteIds } from '@/bankroll/balance';
import { mergeGroupedSessions } from '@/bankroll/sessionGroups';
import { type BalanceSite as AllocationSite } from '@/bankroll/types';

export interface AnalyticsSession {
  id: string;
  site_id: string;
  session_date: string;
  session_profit: number | string | null;
  hands_played: number | null;
  session_group_id: string | null;
}

export interface AnalyticsSite extends AllocationSite {
  name: string;
  color?: string | null;
}

export interface Entry {
  row: AnalyticsSession;
  result: number;
}

export interface Streak {
  length: number;
  kind: 'win' | 'loss' | null;
}

export interface SessionAnalytics {
  entries: Entry[];
  current: Streak;
  bestWin: number;
  worstLoss: number;
  best: Entry[];
  worst: Entry[];
  byWeekday: { day: string; profit: number; sessions: number }[];
}

export function computeSessionAnalytics(
  rows: readonly AnalyticsSession[],
  sites: readonly AnalyticsSite[],
  siteId: string,
  adjusted: boolean,
): SessionAnalytics {
  const nonPlay = nonPlaySiteIds(sites);
  const alloc = allocationMap(sites);
  const kept = rows.filter((r) => !nonPlay.has(r.site_id) && (!siteId || r.site_id === siteId));
  const merged = mergeGroupedSessions(kept, ['session_profit', 'hands_played']);
  const entries = merged.map((row) => ({
    row,
    result: adjusted ? applyAllocation(row.session_profit, row.site_id, alloc) : num(row.session_profit),
  }));

  // Wins are results of 0 or more.
  let run = 0;
  let kind: Streak['kind'] = null;
  let bestWin = 0;
  let worstLoss = 0;
  for (const e of entries) {
    const k = e.result >= 0 ? 'win' : 'loss';
    run = k === kind ? run + 1 : 1;
    kind = k;
    if (k === 'win') bestWin = Math.max(bestWin, run);
    else worstLoss = Math.max(worstLoss, run);
  }

  const byWeekday = WEEKDAY_NAMES.map((day) => ({ day: day as string, profit: 0, sessions: 0 }));
  for (const e of entries) {
    const m = /^(\d{4})-(\d{2})-(\d{2})/.exec(e.row.session_date);
    if (!m) continue;
    const weekday = new Date(Date.UTC(Number(m[1]), Number(m[2]) - 1, Number(m[3]))).getUTCDay();
    byWeekday[weekday].profit += e.result;
    byWeekday[weekday].sessions += 1;
  }

  return {
    entries,
    current: { length: run, kind },
    bestWin,
    worstLoss,
    // Array sort is stable: equal results keep the earlier entry first.
    best: [...entries]
      .sort((a, b) => b.result - a.result)
      .slice(0, 5)
      .filter((e) => e.result >= 0),
    worst: [...entries]
      .sort((a, b) => a.result - b.result)
      .slice(0, 5)
      .filter((e) => e.result < 0),
    byWeekday,
  };
}

/** "3 Win"; "0" without entries. */
export function streakText(s: Streak): string {
  return s.kind ? `${s.length} ${s.kind === 'win' ? 'Win' : 'Loss'}` : '0';
}

export function analyticsExportSheets(a: SessionAnalytics, sites: readonly AnalyticsSite[]): ExportSheet[] {
  const names = new Map(sites.map((s) => [s.id, s.name]));
  const list = (name: string, entries: Entry[]): ExportSheet => ({
    name,
    columns: [
      { key: 'site', header: 'Site' },
      { key: 'date', header: 'Date', format: 'date' },
      { key: 'profit', header: 'Profit', format: 'currency' },
    ],
    rows: entries.map((e) => ({ site: names.get(e.row.site_id) ?? '', date: e.row.session_date, profit: e.result })),
  });
  return [
    {
      name: 'Streaks',
      columns: [
        { key: 'metric', header: 'Metric' },
        { key: 'value', header: 'Value' },
      ],
      rows: [
        { metric: 'Current Streak', value: streakText(a.current) },
        { metric: 'Best Win Streak', value: a.bestWin },
        { metric: 'Worst Loss Streak', value: a.worstLoss },
        { metric: 'Total Sessions', value: a.entries.length },
      ],
    },
    {
      name: 'Profit by Day of Week',
      columns: [
        { key: 'day', header: 'Day' },
        { key: 'profit', header: 'Profit', format: 'currency' },
        { key: 'sessions', header: 'Sessions', format: 'number' },
      ],
      rows: a.byWeekday.map((d) => ({ ...d })),
    },
    list('Best Sessions', a.best),
    list('Worst Sessions', a.worst),
  ];
}
