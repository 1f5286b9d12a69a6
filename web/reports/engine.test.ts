import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import { defaultReportConfig, type ReportConfig, type ReportSeries } from './config';
import { previousPeriodFilters, runReportWith, withComparison, type ReportLoaders } from './engine';
import { markSessionLeaders } from './loaders';
import { bucketDate, buildReportLookups, commonGroupings, formatGroupLabel, type SourceRow } from './sources';

const originalTz = process.env.TZ;
afterAll(() => {
  process.env.TZ = originalTz;
});

const ZONES = ['America/Los_Angeles', 'Pacific/Auckland'];

describe.each(ZONES)('date keys in %s', (tz) => {
  beforeAll(() => {
    process.env.TZ = tz;
  });

  it.each([
    ['2026-03-07', 'date', '2026-03-07'],
    ['2026-03-08', 'week', '2026-03-02'], // Sunday → the Monday six days before
    ['2026-03-02', 'week', '2026-03-02'], // Monday stays
    ['2026-03-04', 'week', '2026-03-02'],
    ['2026-01-04', 'week', '2025-12-29'], // across a year end
    ['2026-11-01', 'week', '2026-10-26'], // a DST change in Los Angeles
    ['2026-04-05', 'week', '2026-03-30'], // a DST change in Auckland
    ['2026-03-31', 'month', '2026-03'],
    ['2026-01-01', 'quarter', '2026-Q1'],
    ['2026-03-31', 'quarter', '2026-Q1'],
    ['2026-04-01', 'quarter', '2026-Q2'],
    ['2026-12-31', 'quarter', '2026-Q4'],
    ['2026-12-31', 'year', '2026'],
    ['2026-12-31', 'site', '2026-12-31'],
  ])('bucketDate(%s, %s) = %s', (key, grouping, expected) => {
    expect(bucketDate(key, grouping)).toBe(expected);
  });

  it.each([
    ['2026-03-07', 'date', '3/7'],
    ['2026-12-28', 'week', '12/28'],
    ['2026-03', 'month', '3/26'],
    ['2025-11', 'month', '11/25'],
    ['2026-03-07', 'month', '2026-03-07'], // not a month key
    ['2026-Q4', 'quarter', '2026-Q4'],
    ['2026', 'year', '2026'],
    ['Site 2026-03-07', 'date', 'Site 2026-03-07'],
    ['2026-03', 'site', '2026-03'],
    ['PokerStars', 'site', 'PokerStars'],
  ])('formatGroupLabel(%s, %s) = %s', (key, grouping, expected) => {
    expect(formatGroupLabel(key, grouping)).toBe(expected);
  });

  it.each([
    ['2026-03-01', '2026-03-31', '2026-01-30', '2026-03-01'], // the first day belongs to both periods
    ['2026-03-10', '2026-03-10', '2026-03-10', '2026-03-10'], // one day: span 0
    ['2026-03-08', '2026-03-14', '2026-03-02', '2026-03-08'], // across the Los Angeles DST change
    ['2026-01-01', '2026-12-31', '2025-01-02', '2026-01-01'],
  ])('previousPeriodFilters %s..%s → %s..%s', (from, to, pFrom, pTo) => {
    const filters = { ...defaultReportConfig().filters, dateFrom: from, dateTo: to, siteIds: ['x'] };
    expect(previousPeriodFilters(filters)).toEqual({ ...filters, dateFrom: pFrom, dateTo: pTo });
  });

  it.each([[''], ['2026-02-30'], ['03/01/2026']])('previousPeriodFilters rejects the date key %j', (bad) => {
    const filters = { ...defaultReportConfig().filters, dateFrom: bad };
    expect(() => previousPeriodFilters(filters)).toThrow('Invalid time value');
  });

  it('day_of_week keys are the local weekday of the date key and ordered Monday first', async () => {
    const config = cfg([series('s', 'sessions', 'profit', 'sum')], 'day_of_week');
    const rows = await runReportWith(
      loaders({
        sessions: [
          sess({ session_date: '2026-03-08', session_profit: 5 }),
          sess({ session_date: '2026-03-04', session_profit: 2 }),
        ],
      }),
      config,
      'u',
      LOOKUPS,
    );
    expect(rows).toEqual([
      { xLabel: 'Wed', s: 2 },
      { xLabel: 'Sun', s: 5 },
    ]);
  });
});

it.each([
  [[], []],
  [
    ['sessions'],
    ['date', 'week', 'month', 'quarter', 'year', 'site', 'stakes', 'game_type', 'category', 'day_of_week'],
  ],
  [
    ['sessions', 'transfers'],
    ['date', 'month'],
  ],
  [
    ['time_entries', 'asset_transactions'],
    ['date', 'month', 'site'],
  ],
  [
    ['daily_snapshots', 'time_entries', 'sessions'],
    ['date', 'week', 'month'],
  ],
  [['sessions', 'nonsense'], []],
])('commonGroupings(%j)', (sources, expected) => {
  expect(commonGroupings(sources).map((g) => g.key)).toEqual(expected);
});

// ---------------------------------------------------------------------------
// runReport over injected loaders

const SITE_A = '00000000-0000-4000-8000-00000000000a';
const SITE_B = '00000000-0000-4000-8000-00000000000b';
const STAKE_1 = '00000000-0000-4000-8000-000000000001';
const STAKE_2 = '00000000-0000-4000-8000-000000000002';
const CAT = '00000000-0000-4000-8000-0000000000c1';

const LOOKUPS = buildReportLookups(
  [
    { id: SITE_A, name: 'Alpha' },
    { id: SITE_B, name: 'beta' },
  ],
  [{ id: CAT, name: 'Main' }],
  [
    { id: STAKE_1, small_blind: 1, big_blind: 2 },
    { id: STAKE_2, small_blind: 2, big_blind: '5' },
  ],
);

function series(id: string, dataSource: string, metric: string, aggregation: string): ReportSeries {
  return { id, dataSource, metric, aggregation, color: 'red', label: id };
}

function cfg(list: ReportSeries[], grouping: string, filters: Partial<ReportConfig['filters']> = {}): ReportConfig {
  const base = defaultReportConfig(new Date(2026, 2, 31, 12));
  return { ...base, series: list, xAxisGrouping: grouping, filters: { ...base.filters, ...filters } };
}

function sess(fields: SourceRow): SourceRow {
  return {
    site_id: SITE_A,
    session_date: '2026-03-02',
    session_profit: 0,
    hands_played: null,
    session_group_id: null,
    ...fields,
  };
}

function loaders(rows: Partial<Record<string, SourceRow[]>>): ReportLoaders {
  const out: Record<string, (u: string) => Promise<SourceRow[]>> = {};
  for (const [key, list] of Object.entries(rows)) {
    out[key] = async () => (key === 'sessions' ? markSessionLeaders(list ?? []) : (list ?? []));
  }
  return out;
}

describe('runReport', () => {
  beforeAll(() => {
    process.env.TZ = 'America/Los_Angeles';
  });

  const tournament = [
    sess({ session_group_id: 'g1', session_profit: -10, session_date: '2026-03-02' }),
    sess({ session_group_id: 'g1', session_profit: -10, session_date: '2026-03-02' }),
    sess({ session_group_id: 'g1', session_profit: 50, session_date: '2026-03-02' }),
  ];

  it.each([
    ['count metric summed counts logical sessions', 'count', 'sum', 1],
    ['count aggregation counts rows', 'count', 'count', 3],
    ['sum', 'profit', 'sum', 30],
    ['avg', 'profit', 'avg', 10],
    ['min keeps a negative value', 'profit', 'min', -10],
    ['max', 'profit', 'max', 50],
    ['an unknown aggregation sums', 'profit', 'median', 30],
  ])('a tournament group: %s', async (_name, metric, aggregation, expected) => {
    const rows = await runReportWith(
      loaders({ sessions: tournament }),
      cfg([series('s', 'sessions', metric, aggregation)], 'month'),
      'u',
      LOOKUPS,
    );
    expect(rows).toEqual([{ xLabel: '2026-03', s: expected }]);
  });

  it('rows are the union of the series keys, zero where a series has no value', async () => {
    const rows = await runReportWith(
      loaders({
        sessions: [
          sess({ session_date: '2026-01-15', session_profit: 10 }),
          sess({ session_date: '2026-03-01', session_profit: 5 }),
        ],
        transfers: [{ transfer_date: '2026-02-10', amount: 7 }],
      }),
      cfg([series('p', 'sessions', 'profit', 'sum'), series('t', 'transfers', 'amount', 'sum')], 'month'),
      'u',
      LOOKUPS,
    );
    expect(rows).toEqual([
      { xLabel: '2026-01', p: 10, t: 0 },
      { xLabel: '2026-02', p: 0, t: 7 },
      { xLabel: '2026-03', p: 5, t: 0 },
    ]);
  });

  it('cumsum walks the ordered rows, zero-filled rows carrying the total', async () => {
    const rows = await runReportWith(
      loaders({
        sessions: [
          sess({ session_date: '2026-03-01', session_profit: 5 }),
          sess({ session_date: '2026-01-15', session_profit: 10 }),
        ],
        transfers: [{ transfer_date: '2026-02-10', amount: 7 }],
      }),
      cfg([series('p', 'sessions', 'profit', 'cumsum'), series('t', 'transfers', 'count', 'sum')], 'month'),
      'u',
      LOOKUPS,
    );
    expect(rows.map((r) => r.p)).toEqual([10, 10, 15]);
  });

  it('cumsum rows are rounded running totals', async () => {
    const rows = await runReportWith(
      loaders({
        sessions: [0.1, 0.2, 0.3].map((p, i) => sess({ session_date: `2026-03-0${i + 1}`, session_profit: p })),
      }),
      cfg([series('p', 'sessions', 'profit', 'cumsum')], 'date'),
      'u',
      LOOKUPS,
    );
    expect(rows.map((r) => r.p)).toEqual([0.1, 0.3, 0.6]);
  });

  it.each([
    [
      'site: names by locale order, an unknown site by its id',
      'site',
      [sess({ site_id: SITE_B }), sess({ site_id: SITE_A }), sess({ site_id: 'ffffffff-0000-4000-8000-000000000000' })],
      ['Alpha', 'beta', 'ffffffff-0000-4000-8000-000000000000'],
    ],
    [
      'stakes: label or Unknown',
      'stakes',
      [sess({ stake_id: STAKE_2 }), sess({ stake_id: null }), sess({ stake_id: STAKE_1 })],
      ['1/2', '2/5', 'Unknown'],
    ],
    [
      'game_type: value or Unknown',
      'game_type',
      [sess({ game_type: 'tournament' }), sess({ game_type: null }), sess({ game_type: 'cash' })],
      ['cash', 'tournament', 'Unknown'],
    ],
    [
      'category: name or Uncategorized',
      'category',
      [sess({ category_id: null }), sess({ category_id: CAT })],
      ['Main', 'Uncategorized'],
    ],
    [
      'week: code-unit order across a year',
      'week',
      [
        sess({ session_date: '2026-01-04' }),
        sess({ session_date: '2025-12-28' }),
        sess({ session_date: '2026-01-05' }),
      ],
      ['2025-12-22', '2025-12-29', '2026-01-05'],
    ],
    [
      'quarter',
      'quarter',
      [sess({ session_date: '2026-12-31' }), sess({ session_date: '2025-04-01' })],
      ['2025-Q2', '2026-Q4'],
    ],
    [
      'day_of_week: Monday first',
      'day_of_week',
      [
        sess({ session_date: '2026-03-08' }),
        sess({ session_date: '2026-03-07' }),
        sess({ session_date: '2026-03-02' }),
      ],
      ['Mon', 'Sat', 'Sun'],
    ],
    [
      'a grouping sessions lack gives the date key',
      'dest_site',
      [sess({ session_date: '2026-03-05' }), sess({ session_date: '2026-03-04' })],
      ['2026-03-04', '2026-03-05'],
    ],
  ])('ordering and keys, %s', async (_name, grouping, rows, keys) => {
    const result = await runReportWith(
      loaders({ sessions: rows }),
      cfg([series('s', 'sessions', 'count', 'count')], grouping),
      'u',
      LOOKUPS,
    );
    expect(result.map((r) => r.xLabel)).toEqual(keys);
  });

  it.each([
    [
      'transactions',
      'asset_transactions',
      'site',
      [
        { transaction_date: '2026-03-01', site_id: null, amount: -5 },
        { transaction_date: '2026-03-01', site_id: SITE_A, amount: 3 },
      ],
      [
        ['Alpha', 3],
        ['No Site', -5],
      ],
    ],
    [
      'transactions',
      'asset_transactions',
      'category',
      [
        { transaction_date: '2026-03-01', category: 'deposit', amount: 3 },
        { transaction_date: '2026-03-01', category: null, amount: 1 },
      ],
      [
        ['deposit', 3],
        ['Unknown', 1],
      ],
    ],
    [
      'time entries',
      'time_entries',
      'site',
      [{ entry_date: '2026-03-01', site_id: 'gone', duration_minutes: 90 }],
      [['No Site', 1.5]],
    ],
    [
      'transfers',
      'transfers',
      'source_site',
      [
        { transfer_date: '2026-03-01', source_site_id: SITE_B, amount: 4 },
        { transfer_date: '2026-03-01', source_site_id: null, amount: 6 },
      ],
      [
        ['beta', 4],
        ['Unknown', 6],
      ],
    ],
    [
      'snapshots always bucket',
      'daily_snapshots',
      'quarter',
      [
        { snapshot_date: '2026-03-01', total_bankroll: 100 },
        { snapshot_date: '2026-02-01', total_bankroll: '50' },
      ],
      [['2026-Q1', 150]],
    ],
  ])('%s grouped by %s', async (_name, source, grouping, rows, expected) => {
    const metric = source === 'daily_snapshots' ? 'total_bankroll' : source === 'time_entries' ? 'hours' : 'amount';
    const result = await runReportWith(
      loaders({ [source]: rows as SourceRow[] }),
      cfg([series('s', source, metric, 'sum')], grouping),
      'u',
      LOOKUPS,
    );
    expect(result.map((r) => [r.xLabel, r.s])).toEqual(expected);
  });

  const bbRows = [
    sess({ stake_id: STAKE_1, session_profit: 60, hands_played: 300 }),
    sess({ stake_id: STAKE_1, session_profit: 40, hands_played: 200 }),
  ];
  it.each([
    ['no stake in the filter', [], 0],
    ['two stakes', [STAKE_1, STAKE_2], 0],
    ['one stake of big blind 2', [STAKE_1], 10],
    ['one stake missing from the lookups', ['eeeeeeee-0000-4000-8000-000000000000'], 0],
  ])('BB/100 with %s', async (_name, stakeIds, expected) => {
    // A BB/100 series without a big blind has no groups of its own: the profit series makes the row.
    const list = [series('b', 'sessions', 'bb_per_100', 'max'), series('p', 'sessions', 'profit', 'sum')];
    const result = await runReportWith(loaders({ sessions: bbRows }), cfg(list, 'month', { stakeIds }), 'u', LOOKUPS);
    expect(result).toEqual([{ xLabel: '2026-03', b: expected, p: 100 }]);
  });

  it('BB/100 is 0 for a group without hands and still runs cumsum', async () => {
    const rows = [
      sess({ session_date: '2026-01-05', session_profit: 100, hands_played: 500 }),
      sess({ session_date: '2026-02-05', session_profit: 100, hands_played: 0 }),
      sess({ session_date: '2026-03-05', session_profit: 20, hands_played: 100 }),
    ];
    const result = await runReportWith(
      loaders({ sessions: rows }),
      cfg([series('b', 'sessions', 'bb_per_100', 'cumsum')], 'month', { stakeIds: [STAKE_1] }),
      'u',
      LOOKUPS,
    );
    expect(result.map((r) => r.b)).toEqual([10, 10, 20]);
  });

  it('reads each source once, all at the same time, with the filters', async () => {
    const calls: string[] = [];
    let release!: () => void;
    const gate = new Promise<void>((ok) => (release = ok));
    const started = { sessions: false, transfers: false };
    const config = cfg(
      [
        series('a', 'sessions', 'profit', 'sum'),
        series('b', 'transfers', 'amount', 'sum'),
        series('c', 'sessions', 'hands', 'sum'),
      ],
      'date',
    );
    const run = runReportWith(
      {
        sessions: async (u, f) => {
          calls.push(`sessions ${u} ${f.dateFrom}`);
          started.sessions = true;
          await gate;
          return [];
        },
        transfers: async (u) => {
          calls.push(`transfers ${u}`);
          started.transfers = true;
          await gate;
          return [];
        },
      },
      config,
      'user-1',
      LOOKUPS,
    );
    await vi.waitFor(() => expect(started).toEqual({ sessions: true, transfers: true }));
    release();
    expect(await run).toEqual([]);
    expect(calls).toEqual([`sessions user-1 ${config.filters.dateFrom}`, 'transfers user-1']);
  });

  it('a failing loader rejects the whole run with its error', async () => {
    const config = cfg([series('a', 'sessions', 'profit', 'sum'), series('b', 'transfers', 'amount', 'sum')], 'date');
    const failing: ReportLoaders = {
      sessions: async () => [sess({})],
      transfers: async () => {
        throw new Error('permission denied for table transfers');
      },
    };
    await expect(runReportWith(failing, config, 'u', LOOKUPS)).rejects.toThrow('permission denied for table transfers');
  });

  it('no series gives no rows', async () => {
    expect(await runReportWith({}, cfg([], 'month'), 'u', LOOKUPS)).toEqual([]);
  });
});

describe('withComparison', () => {
  const s = [{ id: 'a' } as ReportSeries];
  const current = [
    { xLabel: 'Alpha', a: 1 },
    { xLabel: 'Gamma', a: 3 },
  ];
  const previous = [
    { xLabel: 'Beta', a: 20 },
    { xLabel: 'Gamma', a: 30 },
  ];

  it.each([
    ['site pairs by key', 'site', [undefined, 30]],
    ['day_of_week pairs by key', 'day_of_week', [undefined, 30]],
    ['month pairs by position', 'month', [20, 30]],
  ])('%s', (_name, grouping, expected) => {
    expect(withComparison(current, previous, { series: s, xAxisGrouping: grouping }).map((r) => r.a_comp)).toEqual(
      expected,
    );
  });

  it('a shorter previous period leaves the last rows without values; extra previous rows are dropped', () => {
    const drawn = withComparison(
      [
        { xLabel: '2026-03', a: 1 },
        { xLabel: '2026-04', a: 2 },
      ],
      [{ xLabel: '2026-01', a: 9 }],
      { series: s, xAxisGrouping: 'month' },
    );
    expect(drawn).toEqual([
      { xLabel: '2026-03', a: 1, a_comp: 9 },
      { xLabel: '2026-04', a: 2 },
    ]);
    expect(withComparison(drawn.slice(0, 1), previous, { series: s, xAxisGrouping: 'date' })).toHaveLength(1);
  });
});
