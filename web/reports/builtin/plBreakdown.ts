// P&L Breakdown figures: play-site sessions filtered, grouped and totalled.
import { formatStakes, type StakesLike } from '@/ui/format';
import type { ExportSheet } from '@/ui/export';
import { allocationMap, applyAllocation, nonPlaySiteIds } from '@/bankroll/balance';
import { countSessions, groupLeaders, mergeGroupedSessions } from '@/bankroll/sessionGroups';
import { type BalanceSite as AllocationSite } from '@/bankroll/types';

export const PL_GROUP_BY = ['month', 'site', 'stakes', 'game_type', 'category'] as const;
export type PLGroupBy = (typeof PL_GROUP_BY)[number];

export interface PLSessionRow {
  id: string;
  site_id: string;
  session_date: string;
  session_profit: number | string | null;
  hands_played: number | null;
  duration_minutes: number | null;
  stake_id: string | null;
  game_type: string | null;
  category_id: string | null;
  session_group_id: string | null;
  bankroll_categories?: { name: string } | null;
}

export interface PLSite extends AllocationSite {
  name: string;
}

export type PLStake = StakesLike & { id: string };

export interface PLFilters {
  groupBy: PLGroupBy;
  stakeId: string;
  gameType: string;
  siteId: string | null;
  categoryId: string;
}

export interface PLGroup {
  label: string;
  profit: number;
  sessions: number;
  hands: number;
  hours: number;
}

export interface PLResult {
  groups: PLGroup[];
  totalPL: number;
  sessions: number;
  hands: number;
  hours: number;
  /** "0" without sessions, else the rate with one decimal (no "%"). */
  winRate: string;
  perHour: number;
  /** Only while a stake is chosen. */
  bb100: number | null;
  bigBlind: number;
}

const n = (v: unknown): number => {
  const x = typeof v === 'number' ? v : Number(v);
  return v === null || v === undefined || v === '' || !Number.isFinite(x) ? 0 : x;
};

let collator: Intl.Collator | null = null;

export function bb100Of(profit: number, bigBlind: number, hands: number): number {
  return hands > 0 && bigBlind > 0 ? profit / bigBlind / (hands / 100) : 0;
}

export function computePLBreakdown(
  rows: readonly PLSessionRow[],
  sites: readonly PLSite[],
  stakes: readonly PLStake[],
  filters: PLFilters,
  adjusted: boolean,
): PLResult {
  const nonPlay = nonPlaySiteIds(sites);
  const alloc = allocationMap(sites);
  const siteNames = new Map(sites.map((s) => [s.id, s.name]));
  const stakeById = new Map(stakes.map((s) => [s.id, s]));
  const filtered = rows.filter(
    (r) =>
      !nonPlay.has(r.site_id) &&
      (!filters.siteId || r.site_id === filters.siteId) &&
      (!filters.stakeId || r.stake_id === filters.stakeId) &&
      (!filters.gameType || r.game_type === filters.gameType) &&
      (!filters.categoryId || r.category_id === filters.categoryId),
  );
  const profitOf = (r: PLSessionRow) =>
    adjusted ? applyAllocation(r.session_profit, r.site_id, alloc) : n(r.session_profit);
  const labelOf = (r: PLSessionRow): string => {
    switch (filters.groupBy) {
      case 'month':
        return r.session_date.slice(0, 7);
      case 'site':
        return siteNames.get(r.site_id) ?? r.site_id;
      case 'stakes': {
        const stake = r.stake_id ? stakeById.get(r.stake_id) : undefined;
        return stake ? formatStakes(stake) : 'Unknown';
      }
      case 'game_type':
        return r.game_type || 'Unknown';
      case 'category':
        return r.bankroll_categories?.name || 'Uncategorized';
    }
  };
  const leaders = groupLeaders(filtered);
  const byLabel = new Map<string, PLGroup>();
  let totalPL = 0;
  let hands = 0;
  let minutes = 0;
  for (const r of filtered) {
    const label = labelOf(r);
    let g = byLabel.get(label);
    if (!g) byLabel.set(label, (g = { label, profit: 0, sessions: 0, hands: 0, hours: 0 }));
    const p = profitOf(r);
    g.profit += p;
    if (leaders.has(r)) g.sessions += 1;
    g.hands += n(r.hands_played);
    g.hours += n(r.duration_minutes) / 60;
    totalPL += p;
    hands += n(r.hands_played);
    minutes += n(r.duration_minutes);
  }
  collator ??= new Intl.Collator();
  const groups = [...byLabel.values()].sort((a, b) => collator!.compare(a.label, b.label));
  const sessions = countSessions(filtered);
  let winRate = '0';
  if (sessions > 0) {
    // Wins are counted on the stored profits, whatever the Adjusted switch.
    const wins = mergeGroupedSessions(filtered, ['session_profit']).filter((s) => n(s.session_profit) > 0).length;
    winRate = ((wins / sessions) * 100).toFixed(1);
  }
  const hours = minutes / 60;
  const bigBlind = filters.stakeId ? n(stakeById.get(filters.stakeId)?.big_blind) : 0;
  return {
    groups,
    totalPL,
    sessions,
    hands,
    hours,
    winRate,
    perHour: hours > 0 ? totalPL / hours : 0,
    bb100: filters.stakeId ? bb100Of(totalPL, bigBlind, hands) : null,
    bigBlind,
  };
}

/** Distinct non-empty game types of the rows read, in plain text order. */
export function gameTypeChoices(rows: readonly PLSessionRow[]): string[] {
  return [...new Set(rows.map((r) => r.game_type).filter((g): g is string => Boolean(g)))].sort();
}

/** "game_type" → "Game Type". */
export function groupByTitle(groupBy: string): string {
  return groupBy
    .replace(/_/g, ' ')
    .split(' ')
    .map((w) => w.charAt(0).toUpperCase() + w.slice(1))
    .join(' ');
}

const round2 = (v: number) => Math.round(v * 100) / 100;

export function plExportSheets(result: PLResult, groupBy: PLGroupBy, stakeChosen: boolean): ExportSheet[] {
  const summary: Record<string, unknown>[] = [
    { metric: 'Total P&L', value: result.totalPL },
    { metric: 'Sessions', value: result.sessions },
    { metric: 'Win Rate', value: `${result.winRate}%` },
    { metric: '$/Hour', value: result.perHour },
    { metric: 'Hands', value: result.hands },
  ];
  if (stakeChosen) summary.push({ metric: 'BB/100', value: (result.bb100 ?? 0).toFixed(2) });
  const line = (label: string, g: { profit: number; sessions: number; hands: number; hours: number }, bb: number) => ({
    group: label,
    sessions: g.sessions,
    profit: g.profit,
    avg: g.sessions > 0 ? g.profit / g.sessions : 0,
    hours: g.hours,
    perHour: g.hours > 0 ? g.profit / g.hours : 0,
    bb100: round2(bb),
  });
  const rows = result.groups.map((g) => line(g.label, g, bb100Of(g.profit, result.bigBlind, g.hands)));
  rows.push(
    line(
      'Total',
      { profit: result.totalPL, sessions: result.sessions, hands: result.hands, hours: result.hours },
      result.bb100 ?? 0,
    ),
  );
  return [
    {
      name: 'Summary',
      columns: [
        { key: 'metric', header: 'Metric' },
        { key: 'value', header: 'Value' },
      ],
      rows: summary,
    },
    {
      name: 'Breakdown',
      columns: [
        { key: 'group', header: groupBy.replace(/_/g, ' ') },
        { key: 'sessions', header: 'Sessions', format: 'number' },
        { key: 'profit', header: 'Profit', format: 'currency' },
        { key: 'avg', header: 'Avg/Session', format: 'currency' },
        { key: 'hours', header: 'Hours', format: 'hours' },
        { key: 'perHour', header: '$/hr', format: 'currency' },
        ...(stakeChosen ? [{ key: 'bb100', header: 'BB/100', format: 'number' as const }] : []),
      ],
      rows,
    },
  ];
}
