import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import {
  computePLBreakdown,
  gameTypeChoices,
  groupByTitle,
  plExportSheets,
  type PLFilters,
  type PLSessionRow,
  type PLSite,
} from './plBreakdown';

const originalTz = process.env.TZ;
afterAll(() => {
  process.env.TZ = originalTz;
});

const SITES: PLSite[] = [
  { id: 'a', name: 'Alpha', bankroll_allocation_pct: 50 },
  { id: 'b', name: 'Beta', bankroll_allocation_pct: null },
  { id: 'study', name: 'Study', is_non_play: true },
  { id: 'study-sub', name: 'Study sub', parent_site_id: 'study' },
];
const STAKES = [{ id: 'k1', small_blind: 1, big_blind: 2 }];

let seq = 0;
function row(fields: Partial<PLSessionRow>): PLSessionRow {
  return {
    id: `r${++seq}`,
    site_id: 'a',
    session_date: '2026-01-10',
    session_profit: 0,
    hands_played: null,
    duration_minutes: null,
    stake_id: null,
    game_type: 'cash',
    category_id: null,
    session_group_id: null,
    ...fields,
  };
}

const ALL: PLFilters = { groupBy: 'month', stakeId: '', gameType: '', siteId: null, categoryId: '' };

describe.each(['America/Los_Angeles', 'Pacific/Auckland'])('P&L Breakdown in %s', (tz) => {
  beforeAll(() => {
    process.env.TZ = tz;
  });
  const rows = [
    // one tournament of three entries: one session, one win (+30 overall)
    row({ session_group_id: 'g', game_type: 'tournament', session_profit: -10, session_date: '2025-12-30' }),
    row({ session_group_id: 'g', game_type: 'tournament', session_profit: -10, session_date: '2025-12-30' }),
    row({ session_group_id: 'g', game_type: 'tournament', session_profit: 50, session_date: '2025-12-30' }),
    row({
      site_id: 'b',
      session_profit: 0,
      session_date: '2026-01-02',
      stake_id: 'k1',
      hands_played: 500,
      duration_minutes: 90,
    }),
    row({
      site_id: 'b',
      session_profit: 100,
      session_date: '2026-01-03',
      stake_id: 'k1',
      hands_played: 500,
      duration_minutes: 30,
      category_id: 'c',
      bankroll_categories: { name: 'Main' },
    }),
    row({ site_id: 'study', session_profit: 1000, duration_minutes: 600 }),
    row({ site_id: 'study-sub', session_profit: 1000 }),
  ];

  it('counts a tournament group once, profit 0 is no win, non-play sites nowhere', () => {
    const r = computePLBreakdown(rows, SITES, STAKES, ALL, false);
    expect(r.groups.map((g) => [g.label, g.profit, g.sessions])).toEqual([
      ['2025-12', 30, 1],
      ['2026-01', 100, 2],
    ]);
    expect(r).toMatchObject({
      totalPL: 130,
      sessions: 3,
      hands: 1000,
      hours: 2,
      winRate: '66.7',
      perHour: 65,
      bb100: null,
    });
  });

  it('Adjusted moves the profits but not the Win Rate', () => {
    const plain = computePLBreakdown(rows, SITES, STAKES, ALL, false);
    const adjusted = computePLBreakdown(rows, SITES, STAKES, ALL, true);
    expect(adjusted.totalPL).toBe(115); // Alpha at 50 %, Beta without a percentage at 100 %
    expect(adjusted.groups[0].profit).toBe(15);
    expect(adjusted.winRate).toBe(plain.winRate);
  });

  it.each([
    ['stakes', ['1/2', 'Unknown']],
    ['category', ['Main', 'Uncategorized']],
    ['site', ['Alpha', 'Beta']],
    ['game_type', ['cash', 'tournament']],
  ] as const)('grouped by %s', (groupBy, labels) => {
    expect(computePLBreakdown(rows, SITES, STAKES, { ...ALL, groupBy }, false).groups.map((g) => g.label)).toEqual(
      labels,
    );
  });

  it('a chosen stake narrows the rows and gives BB/100, per group too', () => {
    const r = computePLBreakdown(rows, SITES, STAKES, { ...ALL, stakeId: 'k1' }, false);
    expect(r).toMatchObject({ totalPL: 100, sessions: 2, hands: 1000, bb100: 5, winRate: '50.0' });
    const [, breakdown] = plExportSheets(r, 'month', true);
    expect(breakdown.columns.map((c) => c.header)).toEqual([
      'month',
      'Sessions',
      'Profit',
      'Avg/Session',
      'Hours',
      '$/hr',
      'BB/100',
    ]);
    expect(breakdown.rows).toEqual([
      { group: '2026-01', sessions: 2, profit: 100, avg: 50, hours: 2, perHour: 50, bb100: 5 },
      { group: 'Total', sessions: 2, profit: 100, avg: 50, hours: 2, perHour: 50, bb100: 5 },
    ]);
  });

  it('no rows: zero figures, Win Rate "0", export totals 0', () => {
    const r = computePLBreakdown([], SITES, STAKES, ALL, false);
    expect(r).toMatchObject({ groups: [], totalPL: 0, sessions: 0, winRate: '0', perHour: 0 });
    const [summary, breakdown] = plExportSheets(r, 'game_type', false);
    expect(summary.rows.map((x) => x.metric)).toEqual(['Total P&L', 'Sessions', 'Win Rate', '$/Hour', 'Hands']);
    expect(summary.rows[2].value).toBe('0%');
    expect(breakdown.columns[0].header).toBe('game type');
    expect(breakdown.rows).toEqual([
      { group: 'Total', sessions: 0, profit: 0, avg: 0, hours: 0, perHour: 0, bb100: 0 },
    ]);
  });
});

it('game-type choices and titles', () => {
  expect(
    gameTypeChoices([
      row({ game_type: 'tournament' }),
      row({ game_type: null }),
      row({ game_type: 'cash' }),
      row({ game_type: 'cash' }),
    ]),
  ).toEqual(['cash', 'tournament']);
  expect(groupByTitle('game_type')).toBe('Game Type');
});
