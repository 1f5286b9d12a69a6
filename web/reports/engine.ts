// Runs a report: reads each source once, groups its rows, aggregates every
// series per group and orders the groups into chart rows.
import { DATE_GROUPINGS, type ReportConfig, type ReportFilters, type ReportRow } from './config';
import { getDataSource, num, type ReportLookups, type SourceRow } from './sources';

export type ReportLoader = (userId: string, filters: ReportFilters) => Promise<SourceRow[]>;
export type ReportLoaders = Readonly<Record<string, ReportLoader>>;

/** round(v × 100) / 100, halves upwards. */
export function round2(value: number): number {
  return Math.round(value * 100) / 100;
}

const WEEK_ORDER = ['Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat', 'Sun'];

let collator: Intl.Collator | null = null;

function orderKeys(keys: string[], grouping: string): string[] {
  if (grouping === 'day_of_week') {
    const pos = (k: string) => {
      const i = WEEK_ORDER.indexOf(k);
      return i < 0 ? WEEK_ORDER.length : i;
    };
    return keys.sort((a, b) => pos(a) - pos(b));
  }
  if (DATE_GROUPINGS.includes(grouping)) return keys.sort((a, b) => (a < b ? -1 : a > b ? 1 : 0));
  collator ??= new Intl.Collator();
  return keys.sort(collator.compare);
}

interface Acc {
  sum: number;
  n: number;
  min: number;
  max: number;
}

function aggregate(acc: Acc, aggregation: string): number {
  switch (aggregation) {
    case 'count':
      return acc.n;
    case 'avg':
      return acc.n > 0 ? acc.sum / acc.n : 0;
    case 'min':
      return acc.n > 0 ? acc.min : 0;
    case 'max':
      return acc.n > 0 ? acc.max : 0;
    default:
      return acc.sum;
  }
}

/** The big blind of the one stake in the filters; 0 without exactly one, or when it is unknown. */
export function filterBigBlind(filters: ReportFilters, lookups: ReportLookups): number {
  const ids = filters?.stakeIds ?? [];
  if (ids.length !== 1) return 0;
  const stake = (lookups.stakes ?? []).find((s) => s.id === ids[0]);
  return stake ? num(stake.big_blind) : 0;
}

/**
 * Replaces the value of every cumsum series by the running total over the
 * rows so far (rounded per row; the total keeps the exact sum).
 */
export function applyCumulativeSums(rows: ReportRow[], config: Pick<ReportConfig, 'series'>): ReportRow[] {
  const cumulative = config.series.filter((s) => s.aggregation === 'cumsum');
  if (cumulative.length === 0) return rows;
  const totals = new Map<string, number>();
  return rows.map((row) => {
    const copy: ReportRow = { ...row };
    for (const s of cumulative) {
      const total = (totals.get(s.id) ?? 0) + num(row[s.id]);
      totals.set(s.id, total);
      copy[s.id] = round2(total);
    }
    return copy;
  });
}

/**
 * `runReport` over the given loaders: every distinct source is read once, all
 * at the same time; any failing read fails the run with its error.
 */
export async function runReportWith(
  loaders: ReportLoaders,
  config: ReportConfig,
  userId: string,
  lookups: ReportLookups,
): Promise<ReportRow[]> {
  const series = config.series ?? [];
  const sources = [...new Set(series.map((s) => s.dataSource))];
  const loaded = await Promise.all(
    sources.map((key) => {
      const loader = Object.prototype.hasOwnProperty.call(loaders, key) ? loaders[key] : undefined;
      // A series of an unknown source has no rows (a stored configuration is checked before it gets here).
      return loader ? loader(userId, config.filters) : Promise.resolve([] as SourceRow[]);
    }),
  );
  const rowsBySource = new Map(sources.map((key, i) => [key, loaded[i]]));
  const grouping = config.xAxisGrouping;

  // Each source's rows are keyed once; every series of the source reuses the keys.
  const keysBySource = new Map<string, string[]>();
  const keysOf = (key: string): string[] => {
    let keys = keysBySource.get(key);
    if (!keys) {
      const def = getDataSource(key);
      const rows = rowsBySource.get(key) ?? [];
      keys = def ? rows.map((row) => def.getGroupKey(row, grouping, lookups)) : [];
      keysBySource.set(key, keys);
    }
    return keys;
  };

  const allKeys = new Set<string>();
  const values: Map<string, number>[] = series.map((s) => {
    const def = getDataSource(s.dataSource);
    const rows = rowsBySource.get(s.dataSource) ?? [];
    const result = new Map<string, number>();
    if (!def) return result;
    const keys = keysOf(s.dataSource);
    if (s.metric === 'bb_per_100') {
      const bb = filterBigBlind(config.filters, lookups);
      if (bb > 0) {
        const sums = new Map<string, { profit: number; hands: number }>();
        for (let i = 0; i < rows.length; i++) {
          let acc = sums.get(keys[i]);
          if (!acc) sums.set(keys[i], (acc = { profit: 0, hands: 0 }));
          acc.profit += num(rows[i].session_profit);
          acc.hands += num(rows[i].hands_played);
        }
        for (const [k, { profit, hands }] of sums) result.set(k, hands > 0 ? round2(profit / bb / (hands / 100)) : 0);
      }
    } else {
      const accs = new Map<string, Acc>();
      for (let i = 0; i < rows.length; i++) {
        const v = def.extractMetric(rows[i], s.metric);
        const acc = accs.get(keys[i]);
        if (!acc) accs.set(keys[i], { sum: v, n: 1, min: v, max: v });
        else {
          acc.sum += v;
          acc.n += 1;
          if (v < acc.min) acc.min = v;
          if (v > acc.max) acc.max = v;
        }
      }
      for (const [k, acc] of accs) result.set(k, round2(aggregate(acc, s.aggregation)));
    }
    for (const k of result.keys()) allKeys.add(k);
    return result;
  });

  const rows: ReportRow[] = orderKeys([...allKeys], grouping).map((key) => {
    const row: ReportRow = { xLabel: key };
    series.forEach((s, i) => {
      row[s.id] = values[i].get(key) ?? 0;
    });
    return row;
  });
  return applyCumulativeSums(rows, config);
}

const DATE_KEY = /^(\d{4})-(\d{2})-(\d{2})$/;

function utcMidnight(key: string): number {
  const m = DATE_KEY.exec(String(key ?? ''));
  if (m) {
    const t = Date.UTC(Number(m[1]), Number(m[2]) - 1, Number(m[3]));
    if (new Date(t).toISOString().slice(0, 10) === key) return t;
  }
  throw new RangeError('Invalid time value');
}

/**
 * The filters of the previous period of equal span. Dates are read as UTC
 * midnight, so the previous period ends on the current period's first day.
 */
export function previousPeriodFilters(filters: ReportFilters): ReportFilters {
  const from = utcMidnight(filters.dateFrom);
  const to = utcMidnight(filters.dateTo);
  const span = to - from;
  const day = (t: number) => new Date(t).toISOString().slice(0, 10);
  return { ...filters, dateFrom: day(from - span), dateTo: day(to - span) };
}

/** Groupings whose previous-period values pair by group key rather than by position. */
export function pairsByKey(grouping: string): boolean {
  return !DATE_GROUPINGS.includes(grouping);
}

/**
 * The rows the chart draws: each current row gets `<series id>_comp` from its
 * previous-period partner. Date groupings pair by position (the nth period
 * with the nth); the other groupings pair rows of the same group key.
 */
export function withComparison(
  rows: ReportRow[],
  comparison: ReportRow[] | null | undefined,
  config: Pick<ReportConfig, 'series' | 'xAxisGrouping'>,
): ReportRow[] {
  if (!comparison) return rows;
  const byKey = pairsByKey(config.xAxisGrouping) ? new Map(comparison.map((r) => [r.xLabel, r])) : null;
  return rows.map((row, i) => {
    const copy: ReportRow = { ...row };
    const partner = byKey ? byKey.get(row.xLabel) : comparison[i];
    if (partner) {
      for (const s of config.series) copy[`${s.id}_comp`] = partner[s.id];
    }
    return copy;
  });
}
