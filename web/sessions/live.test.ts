import { describe, expect, it } from 'vitest';
import type { LiveSession } from '@/data/liveSession';
import { computeSiteBalance } from './balanceRules';
import {
  buildEndRows,
  buildEndTimeEntry,
  buildLiveSessionFields,
  elapsedSeconds,
  endButtonLabel,
  endDurationMinutes,
  endKind,
  endTitle,
  formatEndDuration,
  liveTournamentNet,
  liveTournaments,
  nettingNoteText,
  primaryHands,
  signedCurrency,
  tournamentCountText,
  unreportedCount,
  unreportedWarning,
  withExtraIds,
  type EndFormValues,
} from './live';
import type { SiteRow } from './types';
import { formatClock } from '@/ui/format';

const sites = [
  { id: 'A', name: 'Alpha', color: '#111111' },
  { id: 'B', name: 'Beta', color: '#222222' },
] as SiteRow[];

const rec = (over: Partial<LiveSession> = {}): LiveSession => ({
  siteId: 'A',
  siteName: 'Alpha',
  siteColor: '#111111',
  startingBalance: 1000,
  startingHandCount: null,
  categoryId: null,
  gameType: 'cash',
  startTime: '2026-03-07T20:00:00.000Z',
  ...over,
});

const form = (over: Partial<EndFormValues> = {}): EndFormValues => ({
  ending: '',
  endHandCount: '',
  directHands: '',
  stakeId: '',
  notes: '',
  categoryId: '',
  custom: {},
  extras: [],
  drafts: [],
  ...over,
});

describe('live record', () => {
  it.each([
    [
      'a list',
      rec({ tournaments: [{ id: 't', siteId: 'A', siteName: 'Alpha', siteColor: '#1', buyIn: 5, cashOut: null }] }),
      ['t'],
    ],
    ['a tournament session without one', rec({ gameType: 'tournament', startingBalance: 30 }), ['new']],
    ['a cash session', rec(), []],
  ])('tournaments of %s', (_, r, ids) => expect(liveTournaments(r, () => 'new').map((t) => t.id)).toEqual(ids));

  it('a synthesised entry carries the site and the buy-in', () => {
    expect(liveTournaments(rec({ gameType: 'tournament', startingBalance: 30 }), () => 'n')[0]).toEqual({
      id: 'n',
      siteId: 'A',
      siteName: 'Alpha',
      siteColor: '#111111',
      buyIn: 30,
      cashOut: null,
    });
  });

  it.each([
    [3909_000, '01:05:09'],
    [360000_000, '100:00:00'],
    [-5_000, '00:00:00'],
  ])('clock after %d ms reads %s', (ms, text) => {
    expect(formatClock(elapsedSeconds('2026-03-07T20:00:00.000Z', Date.parse('2026-03-07T20:00:00.000Z') + ms))).toBe(
      text,
    );
  });

  it.each([
    [
      'non-play',
      {
        siteId: 'A',
        gameType: 'tournament' as const,
        amount: '50',
        handCount: '9',
        categoryId: '',
        extras: [{ id: 'x', siteId: 'B', balance: '5', handCount: '' }],
        drafts: [],
      },
      true,
      {
        startingBalance: 0,
        startingHandCount: null,
        gameType: 'cash',
        nonPlay: true,
        extraSites: undefined,
        tournaments: undefined,
      },
    ],
    [
      'tournament with two more',
      {
        siteId: 'A',
        gameType: 'tournament' as const,
        amount: '50',
        handCount: '9',
        categoryId: 'c',
        extras: [],
        drafts: [
          { id: 'd1', siteId: 'B', buyIn: '20', cashOut: '' },
          { id: 'd2', siteId: 'A', buyIn: 'x', cashOut: '' },
          { id: 'd3', siteId: '', buyIn: '1', cashOut: '' },
        ],
      },
      false,
      { startingBalance: 50, startingHandCount: null, gameType: 'tournament', categoryId: 'c', extraSites: undefined },
    ],
    [
      'cash with an extra site',
      {
        siteId: 'A',
        gameType: 'cash' as const,
        amount: '',
        handCount: '',
        categoryId: '',
        extras: [
          { id: 'x', siteId: 'B', balance: '75', handCount: '' },
          { id: 'y', siteId: '', balance: '1', handCount: '' },
        ],
        drafts: [],
      },
      false,
      {
        startingBalance: 0,
        startingHandCount: null,
        gameType: 'cash',
        extraSites: [
          { siteId: 'B', siteName: 'Beta', siteColor: '#222222', startingBalance: 75, startingHandCount: null },
        ],
        tournaments: undefined,
      },
    ],
  ])('start fields: %s', (_, f, nonPlay, expected) => {
    const fields = buildLiveSessionFields(f, sites, nonPlay, () => 'first');
    expect(fields).toMatchObject(Object.fromEntries(Object.entries(expected).filter(([, v]) => v !== undefined)));
    for (const [k, v] of Object.entries(expected)) if (v === undefined) expect(k in fields).toBe(false);
    if (f.gameType === 'tournament' && !nonPlay) {
      expect(fields.tournaments!.map((t) => [t.id, t.siteId, t.buyIn])).toEqual([
        ['first', 'A', 50],
        ['d1', 'B', 20],
        ['d2', 'A', 0],
      ]);
    }
  });

  it('net and count texts', () => {
    const ts = [
      { buyIn: 50, cashOut: null },
      { buyIn: 20, cashOut: 70 },
    ].map((t, i) => ({ ...t, id: `${i}`, siteId: 'A', siteName: '', siteColor: '' }));
    expect(liveTournamentNet(ts)).toBe(0);
    expect(tournamentCountText(1, 0)).toBe('1 tournament · 0 reported');
    expect(tournamentCountText(2, 1)).toBe('2 tournaments · 1 reported');
  });
});

describe('ending texts', () => {
  const start = '2026-03-07T20:00:00.000Z';
  it.each([
    [29_000, 1],
    [0, 1],
    [89_000, 1],
    [90_000, 2],
    [-60_000, 1],
  ])('duration after %d ms is %d min', (ms, min) =>
    expect(endDurationMinutes(start, Date.parse(start) + ms)).toBe(min),
  );

  it.each([
    [125, '2h 5m (125 min)'],
    [45, '45m'],
    [60, '1h 0m (60 min)'],
  ])('duration %d → %s', (m, t) => expect(formatEndDuration(m)).toBe(t));

  it.each([
    [50, '+$50.00'],
    [0, '+$0.00'],
    [-5, '-$5.00'],
  ])('signed %d', (v, t) => expect(signedCurrency(v)).toBe(t));

  it('netting note and warnings', () => {
    expect(nettingNoteText(250, 200)).toBe(
      'Site change +$250.00 · tournaments +$200.00 netted out → cash-game P&L +$50.00',
    );
    expect(nettingNoteText(250, 0)).toBeNull();
    expect(unreportedWarning(1)).toBe('1 tournament has no cash-out — saving now records it as $0.');
    expect(unreportedWarning(2)).toBe('2 tournaments have no cash-out — saving now records them as $0.');
    expect(unreportedWarning(0)).toBeNull();
  });

  it.each([
    [{ tournament: true, cash: false, nonPlay: false }, 3, 1, 'Save 3 Tournaments'],
    [{ tournament: true, cash: false, nonPlay: false }, 1, 1, 'Save Tournament'],
    [{ tournament: false, cash: true, nonPlay: false }, 2, 3, 'Save 3 Sessions'],
    [{ tournament: false, cash: false, nonPlay: true }, 0, 1, 'Save Session'],
  ])('button for %j with %d entries, %d rows', (kind, entries, rows, label) =>
    expect(endButtonLabel({ saving: false, kind, entriesWithSite: entries, rowCount: rows })).toBe(label),
  );

  it('titles', () => {
    const d = (id: string) => ({ id, siteId: 'A', buyIn: '1', cashOut: '' });
    expect(endTitle(rec(), endKind(rec(), false), [d('1')], 2)).toBe('End Session — Alpha + 2 more · 1 tournament');
    const t = rec({ gameType: 'tournament' });
    expect(endTitle(t, endKind(t, false), [d('1'), d('2'), d('3')], 0)).toBe('End Session — Alpha + 2 more');
    expect(endKind(t, true)).toEqual({ nonPlay: true, tournament: false, cash: false });
  });

  it.each([
    [100, '400', '9', 300],
    [500, '400', '9', 0],
    [null, '400', '9', 9],
    [null, '', '', null],
  ])('primary hands (%j, %j, %j) → %j', (s, e, d, out) => expect(primaryHands(s, e, d)).toBe(out));
});

describe('end rows', () => {
  const base = Date.parse('2026-03-07T22:00:00.000Z');
  const ctx = (kind: ReturnType<typeof endKind>, extra: Partial<{ extraIds: Record<string, string> }> = {}) => ({
    endSave: { primaryId: 'P', timeEntryId: 'E', sessionsSaved: false, ...extra },
    kind,
    base,
    endTime: '2026-03-07T22:00:00.000Z',
    userId: 'u',
    duration: 120,
  });

  it('nets a tournament on the cash site: the site balance afterwards is the typed ending', () => {
    const r = rec();
    const rows = buildEndRows(
      r,
      form({ ending: '1250', drafts: [{ id: 'T', siteId: 'A', buyIn: '100', cashOut: '300' }] }),
      ctx(endKind(r, false)),
    );
    expect(
      rows.map((x) => [x.id, x.starting_balance, x.ending_balance, x.game_type, x.session_group_id, x.created_at]),
    ).toEqual([
      ['P', 1000, 1050, 'cash', null, '2026-03-07T22:00:00.000Z'],
      ['T', 100, 300, 'tournament', 'P', '2026-03-07T22:00:00.001Z'],
    ]);
    const old = {
      session_date: '2026-03-01',
      created_at: '2026-03-01T10:00:00.000Z',
      game_type: 'cash',
      ending_balance: 1000,
      ending_hand_count: null,
      session_profit: 0,
    };
    const written = rows.map((x) => ({
      session_date: x.session_date as string,
      created_at: x.created_at,
      game_type: x.game_type as string,
      ending_balance: x.ending_balance as number,
      ending_hand_count: null,
      session_profit: (x.ending_balance as number) - (x.starting_balance as number),
    }));
    expect(computeSiteBalance('A', 0, [old, ...written], []).currentBalance).toBe(1250);
  });

  it('an extra site with its own tournament nets on that site, with the id kept in the end state', () => {
    const r = rec({
      extraSites: [{ siteId: 'B', siteName: 'Beta', siteColor: '', startingBalance: 200, startingHandCount: 10 }],
    });
    const endSave = withExtraIds({ primaryId: 'P', timeEntryId: 'E', sessionsSaved: false }, ['B'], () => 'XB');
    expect(withExtraIds(endSave, ['B'], () => 'other')).toBe(endSave);
    const rows = buildEndRows(
      r,
      form({
        ending: '1000',
        stakeId: 'k',
        extras: [
          { siteId: 'B', startingBalance: 200, endingBalance: '260', startingHandCount: 10, endingHandCount: '50' },
        ],
        drafts: [{ id: 'T', siteId: 'B', buyIn: '10', cashOut: '' }],
      }),
      { ...ctx(endKind(r, false)), endSave },
    );
    expect(
      rows.map((x) => [x.id, x.site_id, x.ending_balance, x.hands_played, x.stake_id, x.duration_minutes]),
    ).toEqual([
      ['P', 'A', 1000, null, 'k', 120],
      ['XB', 'B', 270, 40, 'k', null],
      ['T', 'B', 0, null, null, null],
    ]);
  });

  it('a tournament session of three entries: the first is the primary row, grouped under its own id', () => {
    const r = rec({ gameType: 'tournament' });
    const drafts = [
      { id: 'T1', siteId: 'B', buyIn: '10', cashOut: '25' },
      { id: 'T2', siteId: 'A', buyIn: '5', cashOut: '' },
      { id: 'T3', siteId: 'A', buyIn: '5', cashOut: '0' },
    ];
    const rows = buildEndRows(r, form({ drafts }), ctx(endKind(r, false)));
    expect(
      rows.map((x) => [x.id, x.site_id, x.starting_balance, x.ending_balance, x.session_group_id, x.duration_minutes]),
    ).toEqual([
      ['P', 'B', 10, 25, 'P', 120],
      ['T2', 'A', 5, 0, 'P', null],
      ['T3', 'A', 5, 0, 'P', null],
    ]);
    expect(unreportedCount(drafts)).toBe(1);
  });

  it('non-play: one row of zeros with the duration; its entry is dated by the start day', () => {
    const r = rec({ nonPlay: true, startTime: '2026-03-07T23:30:00' });
    const rows = buildEndRows(
      r,
      form({ ending: '55', drafts: [{ id: 'T', siteId: 'A', buyIn: '1', cashOut: '' }] }),
      ctx(endKind(r, false)),
    );
    expect(rows).toHaveLength(1);
    expect(rows[0]).toMatchObject({
      starting_balance: 0,
      ending_balance: 0,
      game_type: null,
      hands_played: null,
      stake_id: null,
      duration_minutes: 120,
      session_date: '2026-03-07',
    });
    const entry = buildEndTimeEntry(r, {
      endSave: ctx(endKind(r, false)).endSave,
      userId: 'u',
      number: 2,
      endTime: '2026-03-08T00:15:00',
      duration: 45,
      siteId: 'A',
      categoryId: '',
    });
    expect(entry).toMatchObject({
      id: 'E',
      entry_date: '2026-03-07',
      session_id: 'P',
      session_number: 2,
      start_time: r.startTime,
      category_id: null,
    });
  });
});
