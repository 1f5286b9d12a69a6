import { afterAll, describe, expect, it, vi } from 'vitest';
import { SERIES_COLORS, defaultReportConfig, type ReportConfig, type ReportSeries } from './config';
import {
  defaultMetric,
  nextSeriesColor,
  reportConfigReducer as reduce,
  seriesAutoLabel,
  validGrouping,
  type ReportConfigAction,
} from './builderState';
import { generateSampleData, sampleGroupLabels, seededRandom } from './sample';
import { normalizeReportConfig } from './storedConfig';

const originalTz = process.env.TZ;
afterAll(() => {
  process.env.TZ = originalTz;
});

function withSeries(n: number, patch: Partial<ReportConfig> = {}): ReportConfig {
  let c = defaultReportConfig();
  for (let i = 1; i < n; i++) c = reduce(c, { type: 'ADD_SERIES' });
  return { ...c, ...patch };
}

describe('series helpers', () => {
  it.each([
    [[], SERIES_COLORS[0]],
    [[SERIES_COLORS[0], SERIES_COLORS[2]], SERIES_COLORS[1]],
    [[...SERIES_COLORS], SERIES_COLORS[0]],
    [[...SERIES_COLORS, 'x'], SERIES_COLORS[1]],
  ])('nextSeriesColor(%j) = %s', (colors, expected) => {
    expect(nextSeriesColor(colors.map((color) => ({ color })))).toBe(expected);
  });

  it.each([
    ['sessions', 'profit'],
    ['daily_snapshots', 'total_bankroll'],
    ['transfers', 'amount'],
    ['nope', 'count'],
  ])('defaultMetric(%s) = %s', (source, metric) => {
    expect(defaultMetric(source)).toBe(metric);
  });

  it.each([
    ['sessions', 'profit', 'sum', 'Profit (Sum)'],
    ['time_entries', 'hours', 'avg', 'Hours (Avg)'],
    ['transfers', 'amount', 'cumsum', 'Amount (Cumsum)'],
    ['sessions', 'mystery', 'max', 'mystery (Max)'],
  ])('seriesAutoLabel(%s, %s, %s) = %s', (source, metric, agg, label) => {
    expect(seriesAutoLabel(source, metric, agg)).toBe(label);
  });
});

describe('reportConfigReducer', () => {
  it('never changes the configuration it is given', () => {
    const before = withSeries(2);
    const frozen = structuredClone(before);
    const actions: ReportConfigAction[] = [
      { type: 'SET_NAME', name: 'x' },
      { type: 'SET_FILTERS', filters: { siteIds: ['a'] } },
      { type: 'ADD_SERIES' },
      { type: 'UPDATE_SERIES', id: before.series[0].id, updates: { dataSource: 'transfers' } },
      { type: 'REMOVE_SERIES', id: before.series[1].id },
      { type: 'MOVE_SERIES', id: before.series[1].id, direction: 'up' },
      { type: 'SET_COMPARISON', enabled: true },
      { type: 'TOGGLE_DATA_TABLE' },
    ];
    for (const action of actions) expect(reduce(before, action)).not.toBe(before);
    expect(before).toEqual(frozen);
  });

  it('adds series up to five, each with the next free colour and the default label', () => {
    const four = withSeries(4);
    const five = reduce(four, { type: 'ADD_SERIES' });
    expect(five.series).toHaveLength(5);
    expect(five.series.map((s) => s.color)).toEqual([...SERIES_COLORS]);
    expect(five.series[4]).toMatchObject({
      dataSource: 'sessions',
      metric: 'profit',
      aggregation: 'sum',
      label: 'Total Profit (Sum)',
    });
    expect(new Set(five.series.map((s) => s.id)).size).toBe(5);
    expect(reduce(five, { type: 'ADD_SERIES' })).toBe(five);
  });

  it('keeps the last series', () => {
    const one = withSeries(1);
    expect(reduce(one, { type: 'REMOVE_SERIES', id: one.series[0].id })).toBe(one);
    const two = withSeries(2);
    expect(reduce(two, { type: 'REMOVE_SERIES', id: two.series[0].id }).series).toEqual([two.series[1]]);
  });

  it.each([
    [
      'sessions → daily_snapshots keeps month',
      'month',
      { dataSource: 'daily_snapshots' },
      { metric: 'total_bankroll', label: 'Total Bankroll (Sum)' },
      'month',
    ],
    [
      'sessions → daily_snapshots moves site to date',
      'site',
      { dataSource: 'daily_snapshots' },
      { metric: 'total_bankroll', label: 'Total Bankroll (Sum)' },
      'date',
    ],
    ['a metric relabels', 'month', { metric: 'hands' }, { metric: 'hands', label: 'Hands (Sum)' }, 'month'],
    ['an aggregation relabels', 'month', { aggregation: 'avg' }, { label: 'Profit (Avg)' }, 'month'],
    [
      'the same source keeps the metric',
      'month',
      { dataSource: 'sessions', metric: 'hours' },
      { metric: 'hours', label: 'Hours (Sum)' },
      'month',
    ],
    [
      'the colour keeps a typed label',
      'month',
      { color: SERIES_COLORS[3] },
      { label: 'Mine', color: SERIES_COLORS[3] },
      'month',
    ],
    ['a label is taken as typed', 'month', { label: 'Other' }, { label: 'Other' }, 'month'],
    ['combo kind keeps a typed label', 'month', { chartType: 'line' }, { label: 'Mine', chartType: 'line' }, 'month'],
    ['axis side keeps a typed label', 'month', { yAxisSide: 'right' }, { label: 'Mine', yAxisSide: 'right' }, 'month'],
  ] as [string, string, Partial<ReportSeries>, Partial<ReportSeries>, string][])(
    'UPDATE_SERIES: %s',
    (_name, grouping, updates, expected, expectedGrouping) => {
      const c = withSeries(1, { xAxisGrouping: grouping });
      c.series[0].label = 'Mine';
      const next = reduce(c, { type: 'UPDATE_SERIES', id: c.series[0].id, updates });
      expect(next.series[0]).toMatchObject(expected);
      expect(next.series[0].id).toBe(c.series[0].id);
      expect(next.xAxisGrouping).toBe(expectedGrouping);
    },
  );

  it('a second series on transfers moves a stakes grouping to date', () => {
    let c = withSeries(1, { xAxisGrouping: 'stakes' });
    c = reduce(c, { type: 'ADD_SERIES' });
    expect(c.xAxisGrouping).toBe('stakes');
    c = reduce(c, { type: 'UPDATE_SERIES', id: c.series[1].id, updates: { dataSource: 'transfers' } });
    expect(c.xAxisGrouping).toBe('date');
    expect(validGrouping({ series: [], xAxisGrouping: 'site' })).toBe('month');
  });

  it.each([
    ['the first up', 0, 'up', [0, 1, 2]],
    ['the last down', 2, 'down', [0, 1, 2]],
    ['the middle up', 1, 'up', [1, 0, 2]],
    ['the middle down', 1, 'down', [0, 2, 1]],
    ['an unknown id', -1, 'up', [0, 1, 2]],
  ] as const)('MOVE_SERIES: %s', (_name, index, direction, order) => {
    const c = withSeries(3);
    const id = index < 0 ? 'missing' : c.series[index].id;
    const next = reduce(c, { type: 'MOVE_SERIES', id, direction });
    expect(next.series.map((s) => s.id)).toEqual(order.map((i) => c.series[i].id));
  });

  it('SET_FILTERS replaces only the given fields; SET_X_AXIS does not check', () => {
    const c = withSeries(1);
    const next = reduce(c, { type: 'SET_FILTERS', filters: { siteIds: ['s'] } });
    expect(next.filters).toEqual({ ...c.filters, siteIds: ['s'] });
    expect(reduce(c, { type: 'SET_X_AXIS', grouping: 'dest_site' }).xAxisGrouping).toBe('dest_site');
  });

  it('LOAD_CONFIG copies and reads an old stakes list as no stake filter', () => {
    const { stakeIds: _omitted, ...oldFilters } = withSeries(1).filters;
    void _omitted;
    const stored = { ...withSeries(1), filters: { ...oldFilters, stakes: ['1/2'] } } as unknown as ReportConfig;
    const next = reduce(withSeries(2), { type: 'LOAD_CONFIG', config: stored });
    expect(next.filters).not.toHaveProperty('stakes');
    expect(next.filters.stakeIds).toEqual([]);
    expect(next.series).toEqual(stored.series);
    expect(next.series).not.toBe(stored.series);
    const current = withSeries(1);
    expect(reduce(current, { type: 'NOPE' } as unknown as ReportConfigAction)).toBe(current);
  });
});

describe('sample data', () => {
  it('seededRandom("abc") draws 0.6831, 0.735, 0.6467', () => {
    const r = seededRandom('abc');
    expect([r(), r(), r()]).toEqual([0.6831, 0.735, 0.6467]);
  });

  it.each(['America/Los_Angeles', 'Pacific/Auckland'])('labels on 31 March in %s', (tz) => {
    process.env.TZ = tz;
    const now = new Date(2026, 2, 31, 23, 30);
    expect(sampleGroupLabels('month', 8, now)).toEqual([
      '2025-08',
      '2025-09',
      '2025-10',
      '2025-11',
      '2025-12',
      '2026-01',
      '2026-02',
      '2026-03',
    ]);
    expect(sampleGroupLabels('quarter', 8, now)).toEqual([
      '2024-Q2',
      '2024-Q3',
      '2024-Q4',
      '2025-Q1',
      '2025-Q2',
      '2025-Q3',
      '2025-Q4',
      '2026-Q1',
    ]);
    expect(sampleGroupLabels('week', 3, now)).toEqual(['2026-03-17', '2026-03-24', '2026-03-31']);
    expect(sampleGroupLabels('date', 3, new Date(2026, 2, 1, 0, 15))).toEqual([
      '2026-02-27',
      '2026-02-28',
      '2026-03-01',
    ]);
    expect(sampleGroupLabels('year', 3, now)).toEqual(['2024', '2025', '2026']);
  });

  it.each([
    ['game_type', 5, ['NLH', 'PLO', 'Mixed', 'Tournament']],
    ['dest_site', 5, ['Site A', 'Site B', 'Site C']],
    ['stakes', 2, ['1/2', '2/5']],
    ['day_of_week', 7, ['Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat', 'Sun']],
    ['unheard', 2, ['Group 1', 'Group 2']],
  ])('labels for %s', (grouping, n, labels) => {
    expect(sampleGroupLabels(grouping, n)).toEqual(labels);
  });

  it.each([
    ['profit', 'sum', 0.5, 600],
    ['amount', 'avg', 0.5, 200],
    ['total_bankroll', 'sum', 0.5, 12500],
    ['hours', 'sum', 0.5, 5],
    ['hands', 'min', 0.5, 90],
    ['bb_per_100', 'max', 0.1, 4.5],
    ['count', 'cumsum', 0.5, 11],
  ])('value of %s / %s for a draw of %s', (metric, aggregation, draw, expected) => {
    // Find a series id whose first draw on its label is the wanted one.
    const label = 'Site A';
    let id = '';
    for (let i = 0; !id; i++) if (seededRandom(`s${i}${label}`)() === draw) id = `s${i}`;
    const rows = generateSampleData({ xAxisGrouping: 'site', series: [{ id, metric, aggregation } as ReportSeries] });
    expect(rows[0]).toEqual({ xLabel: label, [id]: expected });
  });

  it('is stable per series id and label, and cumsum runs over the rows', () => {
    const config = withSeries(2, { xAxisGrouping: 'site' });
    config.series[1].aggregation = 'cumsum';
    const a = generateSampleData(config);
    expect(generateSampleData(config)).toEqual(a);
    const plain = generateSampleData({ ...config, series: [{ ...config.series[1], aggregation: 'sum' }] });
    let total = 0;
    a.forEach((row, i) => {
      total += plain[i][config.series[1].id] as number;
      expect(row[config.series[1].id]).toBe(Math.round(total * 100) / 100);
    });
    const other = reduce(config, { type: 'ADD_SERIES' });
    const fresh = generateSampleData(other);
    expect(fresh.map((r) => r[other.series[2].id])).not.toEqual(a.map((r) => r[config.series[0].id]));
  });
});

describe('normalizeReportConfig', () => {
  const SITE = '3f2504e0-4f89-41d3-9a0c-0305e82c3301';
  it('fills what a stored configuration lacks', () => {
    const c = normalizeReportConfig({ version: 2, name: 'Weekly', filters: { dateFrom: '2026-01-01' } });
    expect(c).toMatchObject({
      version: 2,
      name: 'Weekly',
      chartType: 'bar',
      xAxisGrouping: 'month',
      comparison: { enabled: false },
      showDataTable: true,
    });
    expect(c.filters).toMatchObject({ dateFrom: '2026-01-01', siteIds: [], stakeIds: [], gameTypes: [] });
    expect(normalizeReportConfig(null).series).toEqual([]);
    expect(normalizeReportConfig({ comparison: 'yes' }).comparison).toEqual({ enabled: false });
  });

  it('drops series of unknown sources or metrics, and invalid filter values, with warnings', () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const c = normalizeReportConfig({
      version: 2,
      chartType: 'radar',
      xAxisGrouping: 'planet',
      series: [
        { id: 'a', dataSource: 'sessions', metric: 'profit', aggregation: 'sum', color: 'red', label: 'P' },
        { id: 'b', dataSource: 'wallets', metric: 'profit' },
        { id: 'c', dataSource: 'transfers', metric: 'hands' },
        { id: 'a', dataSource: 'transfers', metric: 'amount', aggregation: 'mode' },
        'junk',
      ],
      filters: {
        siteIds: [SITE, "x') or 1=1 --", 5],
        stakeIds: 'all',
        gameTypes: ['cash', 'poker'],
        assetCategories: ['income', 'rakeback'],
      },
    });
    expect(c.chartType).toBe('radar');
    expect(c.xAxisGrouping).toBe('month');
    expect(c.series).toHaveLength(2);
    expect(c.series[0]).toEqual({
      id: 'a',
      dataSource: 'sessions',
      metric: 'profit',
      aggregation: 'sum',
      color: 'red',
      label: 'P',
    });
    expect(c.series[1]).toMatchObject({
      dataSource: 'transfers',
      metric: 'amount',
      aggregation: 'sum',
      label: 'Amount (Sum)',
    });
    expect(c.series[1].id).not.toBe('a');
    expect(c.filters).toMatchObject({
      siteIds: [SITE],
      stakeIds: [],
      gameTypes: ['cash'],
      assetCategories: ['income'],
    });
    expect(warn).toHaveBeenCalled();
    warn.mockRestore();
  });
});
