// A configuration read back from a saved report is outside input: it may be
// old, partial or edited elsewhere. This turns it into a complete one.
import {
  AGGREGATION_KEYS,
  ASSET_CATEGORIES,
  GAME_TYPES,
  GROUPING_KEYS,
  MAX_SERIES,
  REPORT_CONFIG_VERSION,
  SERIES_COLORS,
  defaultReportConfig,
  newId,
  type ReportConfig,
  type ReportFilters,
  type ReportSeries,
} from './config';
import { findMetric } from './sources';
import { seriesAutoLabel } from './builderState';

const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);

function listOf(value: unknown, accept: (v: string) => boolean, field: string): string[] | undefined {
  if (value === undefined) return undefined;
  if (!Array.isArray(value)) {
    console.warn(`Report filter ${field} ignored: not a list`);
    return [];
  }
  const kept = value.filter((v): v is string => typeof v === 'string' && accept(v));
  if (kept.length !== value.length)
    console.warn(`Report filter ${field}: ${value.length - kept.length} invalid value(s) dropped`);
  return [...new Set(kept)];
}

function checkFilters(raw: unknown, defaults: ReportFilters): ReportFilters {
  const f = isObject(raw) ? raw : {};
  const out: ReportFilters = { ...defaults };
  if (typeof f.dateFrom === 'string') out.dateFrom = f.dateFrom;
  if (typeof f.dateTo === 'string') out.dateTo = f.dateTo;
  const isUuid = (v: string) => UUID.test(v);
  out.siteIds = listOf(f.siteIds, isUuid, 'siteIds') ?? [];
  out.categoryIds = listOf(f.categoryIds, isUuid, 'categoryIds') ?? [];
  // An older configuration kept a list `stakes` instead of `stakeIds`; it is read as no stake filter.
  out.stakeIds = listOf(f.stakeIds, isUuid, 'stakeIds') ?? [];
  out.gameTypes = listOf(f.gameTypes, (v) => (GAME_TYPES as readonly string[]).includes(v), 'gameTypes') ?? [];
  out.assetCategories =
    listOf(f.assetCategories, (v) => (ASSET_CATEGORIES as readonly string[]).includes(v), 'assetCategories') ?? [];
  return out;
}

function checkSeries(raw: unknown): ReportSeries[] {
  if (!Array.isArray(raw)) return [];
  const out: ReportSeries[] = [];
  const ids = new Set<string>();
  for (const entry of raw) {
    if (!isObject(entry)) {
      console.warn('Report series dropped: not an object');
      continue;
    }
    const source = typeof entry.dataSource === 'string' ? entry.dataSource : '';
    const metric = typeof entry.metric === 'string' ? entry.metric : '';
    if (!findMetric(source, metric)) {
      console.warn(`Report series dropped: unknown source or metric "${source}" / "${metric}"`);
      continue;
    }
    const aggregation =
      typeof entry.aggregation === 'string' && (AGGREGATION_KEYS as readonly string[]).includes(entry.aggregation)
        ? entry.aggregation
        : 'sum';
    let id = typeof entry.id === 'string' && entry.id !== '' ? entry.id : newId();
    // Series values are keyed by id, so two series may not share one.
    if (ids.has(id) || id === 'xLabel') id = newId();
    ids.add(id);
    const series: ReportSeries = {
      id,
      dataSource: source,
      metric,
      aggregation,
      color:
        typeof entry.color === 'string' && entry.color !== ''
          ? entry.color
          : SERIES_COLORS[out.length % SERIES_COLORS.length],
      label: typeof entry.label === 'string' ? entry.label : seriesAutoLabel(source, metric, aggregation),
    };
    if (entry.chartType === 'bar' || entry.chartType === 'line') series.chartType = entry.chartType;
    if (entry.yAxisSide === 'left' || entry.yAxisSide === 'right') series.yAxisSide = entry.yAxisSide;
    out.push(series);
    if (out.length === MAX_SERIES) break;
  }
  return out;
}

/**
 * A complete configuration from stored JSON, merged over the defaults (filters
 * and comparison field by field). Series with an unknown source or metric
 * are dropped with a warning; filter ids must be UUIDs and enum filters hold
 * only their known values. A chart type outside the known kinds is kept (it
 * draws nothing).
 */
export function normalizeReportConfig(raw: unknown, now: Date = new Date()): ReportConfig {
  const defaults = defaultReportConfig(now);
  const c = isObject(raw) ? raw : {};
  return {
    version: typeof c.version === 'number' ? c.version : REPORT_CONFIG_VERSION,
    name: typeof c.name === 'string' ? c.name : '',
    description: typeof c.description === 'string' ? c.description : '',
    chartType: typeof c.chartType === 'string' ? c.chartType : defaults.chartType,
    xAxisGrouping:
      typeof c.xAxisGrouping === 'string' && (GROUPING_KEYS as readonly string[]).includes(c.xAxisGrouping)
        ? c.xAxisGrouping
        : defaults.xAxisGrouping,
    filters: checkFilters(c.filters, defaults.filters),
    series: checkSeries(c.series),
    comparison: { enabled: isObject(c.comparison) && c.comparison.enabled === true },
    showDataTable: typeof c.showDataTable === 'boolean' ? c.showDataTable : true,
  };
}

/** The stored configuration's format version, when it has one. */
export function storedConfigVersion(raw: unknown): number | undefined {
  return isObject(raw) && typeof raw.version === 'number' ? raw.version : undefined;
}
