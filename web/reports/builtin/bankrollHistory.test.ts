import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import {
  chartPoints,
  currentBankroll,
  historyExportSheets,
  historyFigures,
  periodStart,
  yRange,
  type Snapshot,
} from './bankrollHistory';

const originalTz = process.env.TZ;
afterAll(() => {
  process.env.TZ = originalTz;
});

const snaps = (values: number[], from = 1): Snapshot[] =>
  values.map((v, i) => ({ snapshot_date: `2026-03-${String(from + i).padStart(2, '0')}`, total_bankroll: v }));

describe.each(['America/Los_Angeles', 'Pacific/Auckland'])('Bankroll History in %s', (tz) => {
  beforeAll(() => {
    process.env.TZ = tz;
  });

  it('moving average over up to seven snapshots, whatever order they arrive in', () => {
    const points = chartPoints(snaps([10, 20, 30, 40, 50, 60, 70, 80, 90, 100]).reverse(), null);
    expect(points.map((p) => p.movingAvg7)).toEqual([10, 15, 20, 25, 30, 35, 40, 50, 60, 70]);
  });

  it('drawdown 100, 120, 90 → 0, 0, −25.0; peak and growth', () => {
    const points = chartPoints(snaps([100, 120, 90]), null);
    expect(points.map((p) => p.drawdown)).toEqual([0, 0, -25]);
    expect(historyFigures(points, 90)).toEqual({
      current: 90,
      peak: 120,
      drawdownFromPeak: -25,
      growth: -10,
      growthPct: -10,
    });
    expect(historyFigures([], 50)).toEqual({ current: 50, peak: 50, drawdownFromPeak: 0, growth: 50, growthPct: 0 });
  });

  it.each([
    [
      [1000, 1002],
      [994, 1008],
    ],
    [[], [0, 0]],
    [
      [0, 0],
      [0, 1],
    ],
  ])('yRange(%j) = %j', (values, range) => {
    expect(yRange(chartPoints(snaps(values), null))).toEqual(range);
  });

  it('period start by calendar months, a snapshot on the start day included', () => {
    const now = new Date(2026, 2, 31, 23, 30);
    expect([periodStart('30d', now), periodStart('90d', now), periodStart('1y', now), periodStart('all', now)]).toEqual(
      ['2026-02-28', '2025-12-31', '2025-03-31', null],
    );
    expect(chartPoints(snaps([1, 2, 3], 27), '2026-03-28').map((p) => p.snapshot_date)).toEqual([
      '2026-03-28',
      '2026-03-29',
    ]);
  });

  it('one snapshot gives the figures and export lines', () => {
    const points = chartPoints(snaps([500]), null);
    const [summary, history] = historyExportSheets('90d', historyFigures(points, 600), points);
    expect(summary.rows.map((r) => r.value)).toEqual([600, 600, '0.0%', 100, '20.0%']);
    expect(summary.rows[3].metric).toBe('Growth (90d)');
    expect(history.rows).toEqual([{ date: '2026-03-01', total: 500, avg: 500, drawdown: 0 }]);
  });
});

describe('current bankroll', () => {
  const sites = [
    { id: 'a', name: 'A', starting_balance: 100, bankroll_allocation_pct: 50 },
    { id: 'b', name: 'B', starting_balance: 40, bankroll_allocation_pct: null },
    { id: 'np', name: 'Study', starting_balance: 1000, is_non_play: true },
  ];
  const sessions = [
    {
      site_id: 'a',
      session_date: '2026-03-01',
      created_at: '2026-03-01T10:00:00+00:00',
      game_type: 'cash',
      starting_balance: 100,
      ending_balance: 300,
      session_profit: 200,
    },
    {
      site_id: 'a',
      session_date: '2026-03-01',
      created_at: '2026-03-01T10:00:00.001Z',
      game_type: 'tournament',
      starting_balance: 0,
      ending_balance: 50,
      session_profit: 50,
    },
    {
      site_id: 'a',
      session_date: '2026-02-01',
      created_at: '2026-02-01T10:00:00+00:00',
      game_type: 'cash',
      starting_balance: 80,
      ending_balance: 100,
      session_profit: 20,
    },
  ];
  const txs = [
    { amount: 30, created_at: '2026-03-02T00:00:00+00:00', site_id: 'a' },
    { amount: 25, created_at: '2026-02-15T00:00:00+00:00', source_site_id: 'a', destination_site_id: 'b' },
  ];
  const funds = [{ current_balance: 1000, bankroll_allocation_pct: 10 }];

  it.each([
    // A: anchor 300 + later tournament 50 + deposit after it 30 = 380 at 50 %; B: 40 + 25 in = 65; fund 100
    ['absolute', 190 + 65 + 100],
    // A: oldest start 80 + profits 270 + all transactions (30 − 25) = 355 at 50 %; B: 40 + 25; fund 100
    ['cumulative', 177.5 + 65 + 100],
  ] as const)('%s mode', (mode, expected) => {
    expect(currentBankroll(sites, sessions, txs, funds, mode)).toBe(expected);
  });
});
