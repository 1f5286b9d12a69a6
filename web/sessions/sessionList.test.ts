import { describe, expect, it } from 'vitest';
import {
  buildDisplayRows,
  buildSessionsExportSheet,
  bulkSessionChanges,
  customFieldColumns,
  deleteConfirmTitle,
  expandSelectedIds,
  filterSessionRows,
  formatDurationCell,
  fullMembership,
  membersOf,
  profitFunction,
  sessionTotals,
  siteIdForSlug,
} from './sessionList';
import { nonPlaySiteIds } from './balanceRules';
import type { SessionRow, SiteRow } from './types';

let seq = 0;
const row = (over: Partial<SessionRow>): SessionRow =>
  ({
    id: `r${++seq}`,
    user_id: 'u',
    site_id: 'a',
    session_date: '2026-03-07',
    starting_balance: 0,
    ending_balance: 0,
    hands_played: null,
    starting_hand_count: null,
    ending_hand_count: null,
    duration_minutes: null,
    stake_id: null,
    game_type: 'cash',
    notes: null,
    custom_fields: {},
    category_id: null,
    session_group_id: null,
    session_profit: 0,
    created_at: `2026-03-07T10:00:00.00${seq % 10}Z`,
    ...over,
  }) as SessionRow;

const site = (id: string, over: Partial<SiteRow> = {}): SiteRow =>
  ({
    id,
    name: id.toUpperCase(),
    slug: id,
    color: '#123456',
    is_active: true,
    is_non_play: false,
    parent_site_id: null,
    ...over,
  }) as SiteRow;

describe('filtering', () => {
  const rows = [
    row({ id: 'cash', game_type: 'cash' }),
    row({ id: 'sng', game_type: 'sit_n_go' }),
    row({ id: 'none', game_type: null }),
    row({ id: 'mtt', game_type: 'tournament', site_id: 'b', session_date: '2026-03-09', category_id: 'c' }),
  ];
  it.each([
    ['Cash keeps cash, sit-n-go and none', { gameType: 'cash' }, ['cash', 'sng', 'none']],
    ['Tournament', { gameType: 'tournament' }, ['mtt']],
    ['site', { site: 'b' }, ['mtt']],
    ['category', { category: 'c' }, ['mtt']],
    ['from is inclusive', { from: '2026-03-09' }, ['mtt']],
    ['to is inclusive', { to: '2026-03-07' }, ['cash', 'sng', 'none']],
  ])('%s', (_, f, ids) => expect(filterSessionRows(rows, f).map((r) => r.id)).toEqual(ids));
});

describe('merged rows', () => {
  const g = [
    row({
      id: 't1',
      session_group_id: 'g',
      game_type: 'tournament',
      starting_balance: 10,
      ending_balance: 0,
      session_profit: -10,
      created_at: '2026-03-07T10:00:00.001Z',
      session_date: '2026-03-08',
    }),
    row({
      id: 't2',
      session_group_id: 'g',
      game_type: 'tournament',
      starting_balance: 20,
      ending_balance: 70,
      session_profit: 50,
      duration_minutes: 90,
      created_at: '2026-03-07T10:00:00.002Z',
      hands_played: null,
    }),
    row({
      id: 't3',
      session_group_id: 'g',
      game_type: 'tournament',
      starting_balance: 5,
      ending_balance: 0,
      session_profit: null,
      created_at: '2026-03-07T10:00:00.000Z',
    }),
  ];
  const other = row({ id: 'c1', session_group_id: 'g', site_id: 'b' });

  it('three tournaments of one group on one site show as one row with sums; another site stays apart', () => {
    const rows = buildDisplayRows([...g, other]);
    expect(rows.map((r) => r.id)).toEqual(['group:g:a', 'c1']);
    expect(rows[0]).toMatchObject({
      starting_balance: 35,
      ending_balance: 70,
      session_profit: 40,
      duration_minutes: 90,
      hands_played: null,
      site_id: 'a',
    });
    expect(rows[0].members).toHaveLength(3);
  });

  it('the representative is the earliest with a duration, else the earliest, whatever the list order', () => {
    expect(buildDisplayRows(g)[0].session_date).toBe(g[1].session_date);
    const noDur = g.map((r) => ({ ...r, duration_minutes: null }));
    const merged = buildDisplayRows(noDur)[0];
    expect(merged.created_at).toBe('2026-03-07T10:00:00.000Z');
    expect(merged.duration_minutes).toBeNull();
  });

  it('hands sum when any member has them', () => {
    expect(buildDisplayRows([{ ...g[0], hands_played: 10 }, g[1]])[0].hands_played).toBe(10);
  });

  it('a filter that leaves one member shows a plain row; edit and delete of a merged row reach every member', () => {
    const membership = fullMembership([...g, other]);
    const [lone] = buildDisplayRows([g[0]]);
    expect(lone.id).toBe('t1');
    expect(membersOf(lone, membership).map((r) => r.id)).toEqual(['t1']);
    const [cut] = buildDisplayRows([g[0], g[1]]);
    expect(membersOf(cut, membership).map((r) => r.id)).toEqual(['t1', 't2', 't3']);
    expect(expandSelectedIds([cut.id, 'x', 't1'], membership)).toEqual(['t1', 't2', 't3', 'x']);
    expect(deleteConfirmTitle(membersOf(cut, membership).length)).toBe('Delete these 3 tournaments?');
    expect(deleteConfirmTitle(1)).toBe('Delete this session?');
  });
});

describe('totals and the export', () => {
  const sites = [
    site('a', {
      bankroll_allocation_pct: 50,
      custom_fields_schema: [{ key: 'rb', label: 'Rakeback', type: 'number' }],
    }),
    site('b', {
      custom_fields_schema: [
        { key: 'rb', label: 'RB again', type: 'text' },
        { key: 'room', label: 'Room', type: 'text' },
      ],
    }),
    site('study', { is_non_play: true }),
  ];
  const rows = [
    row({
      id: 'p1',
      site_id: 'a',
      session_profit: 100,
      duration_minutes: 90,
      hands_played: 200,
      custom_fields: { rb: 3 },
    }),
    row({
      id: 'p2',
      site_id: 'b',
      session_profit: -30,
      duration_minutes: 30,
      session_group_id: 'g',
      game_type: 'tournament',
    }),
    row({ id: 'p3', site_id: 'b', session_profit: 0, session_group_id: 'g', game_type: 'tournament', notes: 'n' }),
    row({ id: 's1', site_id: 'study', session_profit: 0, duration_minutes: 45, game_type: null }),
  ];

  it.each([
    [false, 70],
    [true, 20],
  ])('totals with Adjusted %s', (adjusted, pnl) => {
    const t = sessionTotals(rows, nonPlaySiteIds(sites), profitFunction(sites, adjusted));
    expect(t).toEqual({ totalPnl: pnl, sessions: 2, studySessions: 1, hoursText: '2.0h', studyHours: 0.75 });
  });

  it('no play minutes shows a dash', () => {
    expect(sessionTotals([rows[3]], nonPlaySiteIds(sites), profitFunction(sites, false)).hoursText).toBe('—');
  });

  it('custom columns in site and field order, the first label of a key wins', () => {
    expect(customFieldColumns(sites)).toEqual([
      { key: 'rb', label: 'Rakeback' },
      { key: 'room', label: 'Room' },
    ]);
  });

  it('the sheet lists stored rows and ends with TOTAL counting logical sessions', () => {
    const sheet = buildSessionsExportSheet(rows, {
      sites,
      categories: [],
      stakes: [],
      profitOf: profitFunction(sites, true),
    });
    expect(sheet.name).toBe('Sessions');
    expect(sheet.columns.map((c) => c.key).slice(-2)).toEqual(['custom_rb', 'custom_room']);
    expect(sheet.rows).toHaveLength(5);
    expect(sheet.rows[0]).toMatchObject({
      site: 'A',
      profit: 50,
      custom_rb: '3',
      custom_room: '',
      duration: 90,
      hands: 200,
    });
    expect(sheet.rows[4]).toEqual({ date: 'TOTAL', site: '3 sessions', profit: 20, duration: 165, hands: 200 });
  });

  it('TOTAL leaves duration and hands empty at 0', () => {
    const sheet = buildSessionsExportSheet([rows[2]], {
      sites,
      categories: [],
      stakes: [],
      profitOf: profitFunction(sites, false),
    });
    expect(sheet.rows[1]).toMatchObject({ duration: '', hands: '' });
  });
});

describe('page helpers', () => {
  it.each([
    ['a', 'a'],
    ['nope', ''],
    [undefined, ''],
  ])('slug %j → site %j', (slug, id) => expect(siteIdForSlug([site('a')], slug)).toBe(id));

  it.each([
    [null, '-'],
    [0, '-'],
    [45, '45m'],
    [125, '2h 5m'],
    [60, '1h 0m'],
  ])('duration %j → %s', (m, out) => expect(formatDurationCell(m)).toBe(out));

  it.each([
    [{ site_id: '', stake_id: '', game_type: '', notes: '  ' }, null],
    [
      { site_id: 'a', stake_id: '', game_type: 'sit_n_go', notes: '' },
      { site_id: 'a', game_type: 'sit_n_go' },
    ],
    [
      { site_id: '', stake_id: 'k', game_type: '', notes: 'x' },
      { stake_id: 'k', notes: 'x' },
    ],
  ])('bulk changes %j', (input, out) => expect(bulkSessionChanges(input)).toEqual(out));
});
