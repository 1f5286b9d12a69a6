// The custom report configuration: its shape, defaults and the check applied
// to a configuration read back from storage.
import { toDateKey } from '@/ui/format';

export const REPORT_CONFIG_VERSION = 2;

export const CHART_TYPE_KEYS = ['bar', 'line', 'area', 'pie', 'stacked_bar', 'stacked_area', 'combo'] as const;
export type ChartType = (typeof CHART_TYPE_KEYS)[number];

export const GROUPING_KEYS = [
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
  'source_site',
  'dest_site',
] as const;
export type Grouping = (typeof GROUPING_KEYS)[number];

/** Groupings whose keys are dates or date buckets (ordered by their text). */
export const DATE_GROUPINGS: readonly string[] = ['date', 'week', 'month', 'quarter', 'year'];

export const DATA_SOURCE_KEYS = [
  'sessions',
  'daily_snapshots',
  'asset_transactions',
  'time_entries',
  'transfers',
] as const;
export type DataSourceKey = (typeof DATA_SOURCE_KEYS)[number];

export const AGGREGATION_KEYS = ['sum', 'count', 'avg', 'min', 'max', 'cumsum'] as const;
export type Aggregation = (typeof AGGREGATION_KEYS)[number];

export const GAME_TYPES = ['cash', 'tournament'] as const;
export const ASSET_CATEGORIES = ['deposit', 'withdrawal', 'expense', 'subscription', 'income', 'transfer'] as const;

export const SERIES_COLORS = [
  'oklch(0.62 0.18 265)',
  'oklch(0.55 0.18 145)',
  'oklch(0.7 0.15 75)',
  'oklch(0.577 0.245 27.325)',
  'oklch(0.6 0.18 220)',
] as const;

export const MAX_SERIES = 5;

export const WEEKDAY_NAMES = ['Sun', 'Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat'] as const;

export interface ReportFilters {
  dateFrom: string;
  dateTo: string;
  siteIds: string[];
  categoryIds: string[];
  stakeIds: string[];
  gameTypes: string[];
  assetCategories: string[];
}

export interface ReportSeries {
  id: string;
  dataSource: string;
  metric: string;
  aggregation: string;
  color: string;
  label: string;
  /** Read only by the combo chart; absent means bar. */
  chartType?: 'bar' | 'line';
  /** Read only by the combo chart; absent means left. */
  yAxisSide?: 'left' | 'right';
}

export interface ReportConfig {
  version: number;
  name: string;
  description: string;
  /** One of CHART_TYPE_KEYS; a stored configuration may hold another text, which draws nothing. */
  chartType: string;
  xAxisGrouping: string;
  filters: ReportFilters;
  series: ReportSeries[];
  comparison: { enabled: boolean };
  showDataTable: boolean;
}

/** One chart row: the raw group key and one number per series id (plus `<id>_comp` when drawn). */
export interface ReportRow {
  xLabel: string;
  [seriesId: string]: string | number;
}

export function newId(): string {
  return crypto.randomUUID();
}

export function defaultReportFilters(now: Date = new Date()): ReportFilters {
  return {
    dateFrom: toDateKey(new Date(now.getTime() - 90 * 24 * 60 * 60 * 1000)),
    dateTo: toDateKey(now),
    siteIds: [],
    categoryIds: [],
    stakeIds: [],
    gameTypes: [],
    assetCategories: [],
  };
}

export function defaultReportConfig(now: Date = new Date()): ReportConfig {
  return {
    version: REPORT_CONFIG_VERSION,
    name: '',
    description: '',
    chartType: 'bar',
    xAxisGrouping: 'month',
    filters: defaultReportFilters(now),
    series: [
      {
        id: newId(),
        dataSource: 'sessions',
        metric: 'profit',
        aggregation: 'sum',
        color: SERIES_COLORS[0],
        label: 'Total Profit',
      },
    ],
    comparison: { enabled: false },
    showDataTable: true,
  };
}
