import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import {
  categoryTotals,
  dashboardFigures,
  hoursText,
  periodStartKey,
  tenthsOfHours,
  type DashboardFund,
  type DashboardSessionRow,
  type DashboardSite,
  type DashboardTransaction,
} from './dashboard';

const ZONES = ['UTC', 'America/Los_Angeles', 'Asia/Tokyo'] as const;

const A: DashboardSite = {
  id: 'A',
  name: 'Alpha',
  starting_balance: 0,
  bankroll_allocation_pct: 50,
  bankroll_category_id: 'cat',
};
const N: DashboardSite = { id: 'N', name: 'Study', starting_balance: 0, is_non_play: true };
const at = (d: string, n: number) => `${d}T1${n}:00:00.000Z`;
const row = (
  id: string,
  site_id: string,
  session_date: string,
  profit: number,
  minutes: number | null,
  extra: Partial<DashboardSessionRow> = {},
): DashboardSessionRow => ({
  id,
  site_id,
  session_date,
  created_at: at(session_date, Number(id.slice(1)) % 10),
  game_type: 'cash',
  session_profit: profit,
  starting_balance: 0,
  ending_balance: profit,
  duration_minutes: minutes,
  session_group_id: null,
  ...extra,
});
// newest first, as the page reads them
const sessions: DashboardSessionRow[] = [
  row('s3', 'A', '2024-03-10', 40, null, { session_group_id: 'g', game_type: 'tournament' }),
  row('s2', 'A', '2024-03-10', -11, 120, { session_group_id: 'g', game_type: 'tournament' }),
  row('n1', 'N', '2024-03-06', 0, 48),
  row('s1', 'A', '2024-03-05', 30, 90),
  row('s4', 'A', '2024-02-28', 100, 60),
];
const rakeback: DashboardTransaction = {
  amount: 10,
  category: 'rakeback',
  transaction_date: '2024-03-15',
  created_at: at('2024-03-15', 1),
  site_id: 'A',
  destination_site_id: 'A',
};
const funds: DashboardFund[] = [
  {
    id: 'F',
    name: 'Bank',
    fund_type: 'bank',
    current_balance: 1000,
    bankroll_allocation_pct: null,
    bankroll_category_id: 'cat',
  },
  {
    id: 'H',
    name: 'Other',
    fund_type: 'other',
    current_balance: 500,
    bankroll_allocation_pct: 50,
    bankroll_category_id: null,
  },
];
const base = { mode: 'absolute' as const, periodStart: '2024-03-01' };

describe.each(ZONES)('in %s', (zone) => {
  let saved: string | undefined;
  beforeAll(() => {
    saved = process.env.TZ;
    process.env.TZ = zone;
  });
  afterAll(() => {
    if (saved === undefined) delete process.env.TZ;
    else process.env.TZ = saved;
  });

  it.each<[string, 'today' | 'week' | 'month' | 'ytd', string]>([
    ['today', 'today', '2024-03-20'],
    ["a Wednesday's week starts Monday", 'week', '2024-03-18'],
    ['the month', 'month', '2024-03-01'],
    ['the year', 'ytd', '2024-01-01'],
  ])('period start: %s', (_n, period, expected) => {
    expect(periodStartKey(period, new Date(2024, 2, 20, 0, 30))).toBe(expected);
  });

  it('a Sunday belongs to the week that began the Monday before', () => {
    expect(periodStartKey('week', new Date(2024, 2, 24, 23, 59))).toBe('2024-03-18');
  });

  const cases: Array<[string, boolean, boolean, Record<string, unknown>]> = [
    [
      'rakeback on, Adjusted off',
      true,
      false,
      { sessionPnl: 59, includedRakeback: 10, periodPnl: 69, sessions: 2, playMinutes: 210, studyHours: 0.8 },
    ],
    ['rakeback on, Adjusted on', true, true, { sessionPnl: 29.5, includedRakeback: 5, periodPnl: 34.5 }],
    [
      'rakeback off, Adjusted off',
      false,
      false,
      { sessionPnl: 59, includedRakeback: 0, rakebackTotal: 10, periodPnl: 59 },
    ],
    [
      'rakeback off, Adjusted on',
      false,
      true,
      { sessionPnl: 29.5, includedRakeback: 0, rakebackTotal: 5, periodPnl: 29.5 },
    ],
  ];
  it.each(cases)('figures with %s', (_n, includeRakeback, adjusted, expected) => {
    const f = dashboardFigures([A, N], sessions, [rakeback], funds, { ...base, includeRakeback, adjusted });
    expect(f).toMatchObject(expected);
    expect(f.hours).toBe(3.5);
    expect(f.hourly).toBeCloseTo(Number(expected.periodPnl) / 3.5, 10);
  });

  it('site lines, total and categories', () => {
    const f = dashboardFigures([A, N], sessions, [rakeback], funds, {
      ...base,
      includeRakeback: true,
      adjusted: false,
    });
    expect(f.playSites.map((l) => l.site.id)).toEqual(['A']);
    // anchor s1 is the only cash row (ending 30); the group's two tournaments were entered after it; +10 after it
    const [a] = f.playSites;
    expect(a).toMatchObject({ balance: 69, pct: 50, effective: 34.5, allTimeProfit: 159, periodProfit: 59 });
    // 34.5 + bank 1000 (null pct) + other 500 at 50 %
    expect(f.total).toBe(1284.5);
    expect(categoryTotals([{ id: 'cat' }, { id: 'none' }], f.playSites, funds)).toEqual([
      { id: 'cat', total: 1034.5, sites: 1, funds: 1 },
      { id: 'none', total: 0, sites: 0, funds: 0 },
    ]);
  });

  it('charts by date and by hours; rows without duration leave the hours chart, rakeback stays', () => {
    const f = dashboardFigures([A, N], sessions, [rakeback], funds, {
      ...base,
      includeRakeback: true,
      adjusted: false,
    });
    expect(f.byDate).toEqual([
      { x: '2024-03-05', cumProfit: 30 },
      { x: '2024-03-10', cumProfit: 19 },
      { x: '2024-03-10', cumProfit: 59 },
      { x: '2024-03-15', cumProfit: 69 },
    ]);
    expect(f.byHours).toEqual([
      { x: '1.5', cumProfit: 30 },
      { x: '3.5', cumProfit: 19 },
      { x: '3.5', cumProfit: 29 },
    ]);
  });

  it('sums hours as whole minutes: three 21-minute sessions make 1.1 h', () => {
    const rows = [1, 2, 3].map((i) => row(`s${i}`, 'A', '2024-03-0' + i, 1, 21));
    const f = dashboardFigures([A], rows, [], [], { ...base, includeRakeback: false, adjusted: false });
    expect(f.byHours.map((p) => p.x)).toEqual(['0.4', '0.7', '1.1']);
    expect(hoursText(f.playMinutes)).toBe('1.1');
  });

  it('no sites: only funds count; no durations: no hourly', () => {
    const f = dashboardFigures([], [], [], funds.slice(0, 1), { ...base, includeRakeback: false, adjusted: false });
    expect(f).toMatchObject({ total: 1000, playSites: [], hours: 0, hourly: null, sessions: 0 });
    expect(hoursText(0)).toBe('—');
  });

  it('uses the cumulative rule in cumulative mode', () => {
    const f = dashboardFigures([{ ...A, starting_balance: 500 }], sessions, [], [], {
      ...base,
      mode: 'cumulative',
      includeRakeback: false,
      adjusted: false,
    });
    // oldest row s4 is cash with start 0; profits 30 - 11 + 40 + 100
    expect(f.playSites[0].balance).toBe(159);
  });

  it.each<[number, string]>([
    [90, '1.5'],
    [120, '2'],
    [63, '1.1'],
    [3, '0.1'],
  ])('tenthsOfHours(%s) = %s', (min, text) => {
    expect(tenthsOfHours(min)).toBe(text);
  });
});
