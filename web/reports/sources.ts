// The five data sources a report series can draw on, how a row is bucketed
// into a group, and the labels shown for group keys.
import { formatStakes, type StakesLike } from '@/ui/format';
import { WEEKDAY_NAMES, type DataSourceKey } from './config';

export type MetricFormat = 'currency' | 'number' | 'hours';

export interface MetricDef {
  key: string;
  label: string;
  format: MetricFormat;
}

export interface GroupingDef {
  key: string;
  label: string;
}

export interface LookupStake {
  id: string;
  label: string;
  big_blind: number;
}

export interface ReportLookups {
  sites: { id: string; name: string }[];
  categories: { id: string; name: string }[];
  stakes: LookupStake[];
}

export type SourceRow = Record<string, unknown>;

export interface DataSourceDef {
  key: DataSourceKey;
  label: string;
  table: string;
  dateField: string;
  columns: string[];
  metrics: MetricDef[];
  groupings: GroupingDef[];
  getGroupKey(row: SourceRow, grouping: string, lookups: ReportLookups): string;
  extractMetric(row: SourceRow, metric: string): number;
}

export const GROUPING_LABELS: Record<string, string> = {
  date: 'Date',
  week: 'Week',
  month: 'Month',
  quarter: 'Quarter',
  year: 'Year',
  site: 'Site',
  stakes: 'Stakes',
  game_type: 'Game Type',
  category: 'Category',
  day_of_week: 'Day of Week',
  source_site: 'Source Site',
  dest_site: 'Destination Site',
};

const groupings = (...keys: string[]): GroupingDef[] => keys.map((key) => ({ key, label: GROUPING_LABELS[key] }));

const pad2 = (n: number) => String(n).padStart(2, '0');

/**
 * The calendar day of a date key as a UTC moment. Weekdays and day steps of a
 * calendar date are the same in every time zone, and UTC arithmetic has no
 * daylight-saving gaps.
 */
function calendarDay(key: string): Date | null {
  const m = /^(\d{4})-(\d{2})-(\d{2})/.exec(key);
  if (!m) return null;
  return new Date(Date.UTC(Number(m[1]), Number(m[2]) - 1, Number(m[3])));
}

/** The group key of a date key under a grouping; weeks start on Monday (local calendar). */
export function bucketDate(key: string, grouping: string): string {
  const text = String(key ?? '');
  switch (grouping) {
    case 'week': {
      const d = calendarDay(text);
      if (!d) return text;
      const monday = new Date(d.getTime() - ((d.getUTCDay() + 6) % 7) * 86_400_000);
      return `${monday.getUTCFullYear()}-${pad2(monday.getUTCMonth() + 1)}-${pad2(monday.getUTCDate())}`;
    }
    case 'month':
      return text.slice(0, 7);
    case 'quarter': {
      const month = Number(text.slice(5, 7));
      return `${text.slice(0, 4)}-Q${Math.floor((month - 1) / 3) + 1}`;
    }
    case 'year':
      return text.slice(0, 4);
    default:
      return text;
  }
}

const DATE_BUCKETS = new Set(['date', 'week', 'month', 'quarter', 'year']);

/** A missing or unreadable column value counts as 0. */
export function num(value: unknown): number {
  if (value === null || value === undefined || value === '') return 0;
  const n = typeof value === 'number' ? value : Number(value);
  return Number.isFinite(n) ? n : 0;
}

interface LookupMaps {
  sites: Map<string, string>;
  categories: Map<string, string>;
  stakes: Map<string, LookupStake>;
}

const lookupMaps = new WeakMap<ReportLookups, LookupMaps>();

function maps(lookups: ReportLookups): LookupMaps {
  let m = lookupMaps.get(lookups);
  if (!m) {
    m = {
      sites: new Map((lookups.sites ?? []).map((s) => [s.id, s.name])),
      categories: new Map((lookups.categories ?? []).map((c) => [c.id, c.name])),
      stakes: new Map((lookups.stakes ?? []).map((s) => [s.id, s])),
    };
    lookupMaps.set(lookups, m);
  }
  return m;
}

const str = (v: unknown): string => (v === null || v === undefined ? '' : String(v));

function siteName(lookups: ReportLookups, id: unknown): string | undefined {
  return id ? maps(lookups).sites.get(String(id)) : undefined;
}

/** Group key shared by every source for the date groupings; a grouping the source lacks gives the date key. */
function dateKeyOf(row: SourceRow, dateField: string, grouping: string, offered: readonly GroupingDef[]): string {
  const date = str(row[dateField]);
  if (DATE_BUCKETS.has(grouping) && offered.some((g) => g.key === grouping)) return bucketDate(date, grouping);
  return date;
}

const SESSION_GROUPINGS = groupings(
  'date',
  'week',
  'month',
  'quarter',
  'year',
  'site',
  'stakes',
  'game_type',
  'category',
  'day_of_week',
);
const SNAPSHOT_GROUPINGS = groupings('date', 'week', 'month');
const TRANSACTION_GROUPINGS = groupings('date', 'month', 'category', 'site');
const TIME_GROUPINGS = groupings('date', 'week', 'month', 'site');
const TRANSFER_GROUPINGS = groupings('date', 'month', 'source_site', 'dest_site');

const sessions: DataSourceDef = {
  key: 'sessions',
  label: 'Sessions',
  table: 'sessions',
  dateField: 'session_date',
  columns: [
    'site_id',
    'session_date',
    'session_profit',
    'hands_played',
    'duration_minutes',
    'stake_id',
    'game_type',
    'category_id',
    'starting_balance',
    'ending_balance',
    'session_group_id',
  ],
  metrics: [
    { key: 'profit', label: 'Profit', format: 'currency' },
    { key: 'hands', label: 'Hands', format: 'number' },
    { key: 'hours', label: 'Hours', format: 'hours' },
    { key: 'count', label: 'Session Count', format: 'number' },
    { key: 'starting_balance', label: 'Starting Balance', format: 'currency' },
    { key: 'ending_balance', label: 'Ending Balance', format: 'currency' },
    { key: 'bb_per_100', label: 'BB/100', format: 'number' },
  ],
  groupings: SESSION_GROUPINGS,
  getGroupKey(row, grouping, lookups) {
    switch (grouping) {
      case 'site':
        return siteName(lookups, row.site_id) ?? str(row.site_id);
      case 'stakes':
        return (row.stake_id ? maps(lookups).stakes.get(String(row.stake_id))?.label : undefined) || 'Unknown';
      case 'game_type':
        return str(row.game_type) || 'Unknown';
      case 'category':
        return (row.category_id ? maps(lookups).categories.get(String(row.category_id)) : undefined) || 'Uncategorized';
      case 'day_of_week': {
        const d = calendarDay(str(row.session_date));
        return d ? WEEKDAY_NAMES[d.getUTCDay()] : '';
      }
      default:
        return dateKeyOf(row, 'session_date', grouping, SESSION_GROUPINGS);
    }
  },
  extractMetric(row, metric) {
    switch (metric) {
      case 'profit':
        return num(row.session_profit);
      case 'hands':
        return num(row.hands_played);
      case 'hours':
        return num(row.duration_minutes) / 60;
      case 'count':
        return num(row.session_mark);
      case 'starting_balance':
        return num(row.starting_balance);
      case 'ending_balance':
        return num(row.ending_balance);
      default:
        return 0;
    }
  },
};

const dailySnapshots: DataSourceDef = {
  key: 'daily_snapshots',
  label: 'Daily Snapshots',
  table: 'daily_snapshots',
  dateField: 'snapshot_date',
  columns: ['snapshot_date', 'total_bankroll', 'bank_balance', 'crypto_balance', 'site_balances'],
  metrics: [
    { key: 'total_bankroll', label: 'Total Bankroll', format: 'currency' },
    { key: 'bank_balance', label: 'Bank Balance', format: 'currency' },
    { key: 'crypto_balance', label: 'Crypto Balance', format: 'currency' },
  ],
  groupings: SNAPSHOT_GROUPINGS,
  // Snapshot rows always go through the date buckets, whatever the grouping.
  getGroupKey: (row, grouping) => bucketDate(str(row.snapshot_date), grouping),
  extractMetric: (row, metric) =>
    metric === 'total_bankroll' || metric === 'bank_balance' || metric === 'crypto_balance' ? num(row[metric]) : 0,
};

const assetTransactions: DataSourceDef = {
  key: 'asset_transactions',
  label: 'Transactions',
  table: 'asset_transactions',
  dateField: 'transaction_date',
  columns: ['transaction_date', 'category', 'amount', 'site_id'],
  metrics: [
    { key: 'amount', label: 'Amount', format: 'currency' },
    { key: 'count', label: 'Transaction Count', format: 'number' },
  ],
  groupings: TRANSACTION_GROUPINGS,
  getGroupKey(row, grouping, lookups) {
    if (grouping === 'site') return siteName(lookups, row.site_id) ?? 'No Site';
    if (grouping === 'category') return str(row.category) || 'Unknown';
    return dateKeyOf(row, 'transaction_date', grouping, TRANSACTION_GROUPINGS);
  },
  extractMetric: (row, metric) => (metric === 'amount' ? num(row.amount) : metric === 'count' ? 1 : 0),
};

const timeEntries: DataSourceDef = {
  key: 'time_entries',
  label: 'Time Entries',
  table: 'time_entries',
  dateField: 'entry_date',
  columns: ['entry_date', 'duration_minutes', 'site_id'],
  metrics: [
    { key: 'hours', label: 'Hours', format: 'hours' },
    { key: 'count', label: 'Entry Count', format: 'number' },
  ],
  groupings: TIME_GROUPINGS,
  getGroupKey(row, grouping, lookups) {
    if (grouping === 'site') return siteName(lookups, row.site_id) ?? 'No Site';
    return dateKeyOf(row, 'entry_date', grouping, TIME_GROUPINGS);
  },
  extractMetric: (row, metric) => (metric === 'hours' ? num(row.duration_minutes) / 60 : metric === 'count' ? 1 : 0),
};

const transfers: DataSourceDef = {
  key: 'transfers',
  label: 'Transfers',
  table: 'transfers',
  dateField: 'transfer_date',
  columns: ['transfer_date', 'amount', 'source_site_id', 'destination_site_id'],
  metrics: [
    { key: 'amount', label: 'Amount', format: 'currency' },
    { key: 'count', label: 'Transfer Count', format: 'number' },
  ],
  groupings: TRANSFER_GROUPINGS,
  getGroupKey(row, grouping, lookups) {
    if (grouping === 'source_site') return siteName(lookups, row.source_site_id) ?? 'Unknown';
    if (grouping === 'dest_site') return siteName(lookups, row.destination_site_id) ?? 'Unknown';
    return dateKeyOf(row, 'transfer_date', grouping, TRANSFER_GROUPINGS);
  },
  extractMetric: (row, metric) => (metric === 'amount' ? num(row.amount) : metric === 'count' ? 1 : 0),
};

/** The sources in the order the builder lists them. */
export const REPORT_DATA_SOURCES: Readonly<Record<DataSourceKey, DataSourceDef>> = {
  sessions,
  daily_snapshots: dailySnapshots,
  asset_transactions: assetTransactions,
  time_entries: timeEntries,
  transfers,
};

export function getDataSource(key: string): DataSourceDef | undefined {
  return Object.prototype.hasOwnProperty.call(REPORT_DATA_SOURCES, key)
    ? REPORT_DATA_SOURCES[key as DataSourceKey]
    : undefined;
}

export function findMetric(source: string, metric: string): MetricDef | undefined {
  return getDataSource(source)?.metrics.find((m) => m.key === metric);
}

/** The groupings every listed source offers, in the first source's order. */
export function commonGroupings(sources: readonly string[]): GroupingDef[] {
  if (sources.length === 0) return [];
  const lists = sources.map((s) => getDataSource(s)?.groupings ?? []);
  return lists[0].filter((g) => lists.every((list) => list.some((o) => o.key === g.key)));
}

/** The text shown for a group key: dates as M/D, months as M/YY, everything else unchanged. */
export function formatGroupLabel(key: string, grouping: string): string {
  const text = String(key ?? '');
  if (grouping === 'date' || grouping === 'week') {
    const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(text);
    if (m) return `${Number(m[2])}/${Number(m[3])}`;
  } else if (grouping === 'month') {
    const m = /^(\d{4})-(\d{2})$/.exec(text);
    if (m) return `${Number(m[2])}/${m[1].slice(2)}`;
  }
  return text;
}

export interface LookupSite {
  id: string;
  name: string;
}

export function buildReportLookups(
  sites: readonly LookupSite[] | null | undefined,
  categories: readonly LookupSite[] | null | undefined,
  stakes: readonly (StakesLike & { id: string })[] | null | undefined,
): ReportLookups {
  return {
    sites: (sites ?? []).map((s) => ({ id: s.id, name: s.name })),
    categories: (categories ?? []).map((c) => ({ id: c.id, name: c.name })),
    stakes: (stakes ?? []).map((s) => ({ id: s.id, label: formatStakes(s), big_blind: num(s.big_blind) })),
  };
}
