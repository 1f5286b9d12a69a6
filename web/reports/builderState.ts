// The report builder's configuration state: option lists, series helpers and
// the reducer every section dispatches to.
import { MAX_SERIES, SERIES_COLORS, newId, type ReportConfig, type ReportFilters, type ReportSeries } from './config';
import { commonGroupings, findMetric, getDataSource, REPORT_DATA_SOURCES } from './sources';

export const DATA_SOURCE_OPTIONS = Object.values(REPORT_DATA_SOURCES).map((s) => ({ value: s.key, label: s.label }));

export const AGGREGATION_OPTIONS = [
  { value: 'sum', label: 'Sum' },
  { value: 'count', label: 'Count' },
  { value: 'avg', label: 'Average' },
  { value: 'min', label: 'Min' },
  { value: 'max', label: 'Max' },
  { value: 'cumsum', label: 'Cumulative Sum' },
];

export const CHART_TYPES = [
  { value: 'bar', label: 'Bar' },
  { value: 'line', label: 'Line' },
  { value: 'area', label: 'Area' },
  { value: 'pie', label: 'Pie' },
  { value: 'stacked_bar', label: 'Stacked Bar' },
  { value: 'stacked_area', label: 'Stacked Area' },
  { value: 'combo', label: 'Combo (Bar + Line)' },
];

/** The first palette colour no series uses; with all in use, the colour at (count mod 5). */
export function nextSeriesColor(series: readonly Pick<ReportSeries, 'color'>[]): string {
  const used = new Set(series.map((s) => s.color));
  return SERIES_COLORS.find((c) => !used.has(c)) ?? SERIES_COLORS[series.length % SERIES_COLORS.length];
}

export function defaultMetric(source: string): string {
  return getDataSource(source)?.metrics[0]?.key ?? 'count';
}

/** "Profit (Sum)": the metric's label in its source, then the aggregation key capitalised. */
export function seriesAutoLabel(source: string, metric: string, aggregation: string): string {
  const label = findMetric(source, metric)?.label ?? metric;
  return `${label} (${aggregation.charAt(0).toUpperCase()}${aggregation.slice(1)})`;
}

/** The distinct sources of the series, in order of first appearance. */
export function activeSources(config: Pick<ReportConfig, 'series'>): string[] {
  return [...new Set(config.series.map((s) => s.dataSource))];
}

/** The grouping when every source offers it, else the first common one, else month. */
export function validGrouping(config: Pick<ReportConfig, 'series' | 'xAxisGrouping'>): string {
  const common = commonGroupings(activeSources(config));
  if (common.some((g) => g.key === config.xAxisGrouping)) return config.xAxisGrouping;
  return common[0]?.key ?? 'month';
}

export type ReportConfigAction =
  | { type: 'SET_NAME'; name: string }
  | { type: 'SET_DESCRIPTION'; description: string }
  | { type: 'SET_CHART_TYPE'; chartType: string }
  | { type: 'SET_X_AXIS'; grouping: string }
  | { type: 'SET_FILTERS'; filters: Partial<ReportFilters> }
  | { type: 'ADD_SERIES' }
  | { type: 'UPDATE_SERIES'; id: string; updates: Partial<Omit<ReportSeries, 'id'>> }
  | { type: 'REMOVE_SERIES'; id: string }
  | { type: 'MOVE_SERIES'; id: string; direction: 'up' | 'down' }
  | { type: 'SET_COMPARISON'; enabled: boolean }
  | { type: 'TOGGLE_DATA_TABLE' }
  | { type: 'LOAD_CONFIG'; config: ReportConfig };

const regroup = (config: ReportConfig): ReportConfig => ({ ...config, xAxisGrouping: validGrouping(config) });

export function reportConfigReducer(config: ReportConfig, action: ReportConfigAction): ReportConfig {
  switch (action?.type) {
    case 'SET_NAME':
      return { ...config, name: action.name };
    case 'SET_DESCRIPTION':
      return { ...config, description: action.description };
    case 'SET_CHART_TYPE':
      return { ...config, chartType: action.chartType };
    case 'SET_X_AXIS':
      return { ...config, xAxisGrouping: action.grouping };
    case 'SET_FILTERS':
      return { ...config, filters: { ...config.filters, ...action.filters } };
    case 'ADD_SERIES': {
      if (config.series.length >= MAX_SERIES) return config;
      const series: ReportSeries = {
        id: newId(),
        dataSource: 'sessions',
        metric: 'profit',
        aggregation: 'sum',
        color: nextSeriesColor(config.series),
        label: 'Total Profit (Sum)',
      };
      return regroup({ ...config, series: [...config.series, series] });
    }
    case 'UPDATE_SERIES': {
      const { updates } = action;
      let found = false;
      const series = config.series.map((s) => {
        if (s.id !== action.id) return s;
        found = true;
        const next: ReportSeries = { ...s, ...updates, id: s.id };
        if (updates.dataSource !== undefined && updates.dataSource !== s.dataSource) {
          next.metric = defaultMetric(updates.dataSource);
        }
        if (updates.metric || updates.aggregation || updates.dataSource) {
          next.label = seriesAutoLabel(next.dataSource, next.metric, next.aggregation);
        }
        return next;
      });
      return found ? regroup({ ...config, series }) : config;
    }
    case 'REMOVE_SERIES': {
      if (config.series.length <= 1) return config;
      const series = config.series.filter((s) => s.id !== action.id);
      if (series.length === config.series.length) return config;
      return regroup({ ...config, series });
    }
    case 'MOVE_SERIES': {
      const i = config.series.findIndex((s) => s.id === action.id);
      const j = action.direction === 'up' ? i - 1 : action.direction === 'down' ? i + 1 : -1;
      if (i < 0 || j < 0 || j >= config.series.length) return config;
      const series = [...config.series];
      [series[i], series[j]] = [series[j], series[i]];
      return { ...config, series };
    }
    case 'SET_COMPARISON':
      return { ...config, comparison: { enabled: action.enabled } };
    case 'TOGGLE_DATA_TABLE':
      return { ...config, showDataTable: !config.showDataTable };
    case 'LOAD_CONFIG': {
      const loaded = structuredClone(action.config) as ReportConfig;
      const filters = loaded.filters as unknown as Record<string, unknown> | undefined;
      if (filters && 'stakes' in filters && !('stakeIds' in filters)) {
        delete filters.stakes;
        filters.stakeIds = [];
      }
      return loaded;
    }
    default:
      return config;
  }
}
