import { describe, expect, it } from 'vitest';
import {
  buildGroupEditRows,
  draftToTournament,
  groupDrafts,
  groupRepresentative,
  parseGroupDuration,
  profitToneClass,
  rebuy,
  summarizeDrafts,
  timeEntryChangeNeeded,
  tournamentNetForSite,
  tournamentToDraft,
} from './tournaments';
import type { SessionRow, TournamentDraft } from './types';

const d = (siteId: string, buyIn: string, cashOut: string, id = `${siteId}-${buyIn}-${cashOut}`): TournamentDraft => ({
  id,
  siteId,
  buyIn,
  cashOut,
});

describe('drafts and live entries', () => {
  it.each([
    [
      { buyIn: 'abc', cashOut: '' },
      { buyIn: 0, cashOut: null },
    ],
    [
      { buyIn: '50', cashOut: '0' },
      { buyIn: 50, cashOut: 0 },
    ],
    [
      { buyIn: '50', cashOut: 'x' },
      { buyIn: 50, cashOut: 0 },
    ],
  ])('draftToTournament %j', (texts, out) => {
    expect(draftToTournament({ id: 'i', siteId: 'a', ...texts }, [{ id: 'a', name: 'A', color: '#111111' }])).toEqual({
      id: 'i',
      siteId: 'a',
      siteName: 'A',
      siteColor: '#111111',
      ...out,
    });
  });

  it('an unknown site converts with no name and the grey colour; back to a draft keeps id and texts', () => {
    const t = draftToTournament(d('gone', '5', ''), []);
    expect([t.siteName, t.siteColor]).toEqual(['', '#888888']);
    expect(tournamentToDraft(t)).toEqual({ id: t.id, siteId: 'gone', buyIn: '5', cashOut: '' });
    expect(tournamentToDraft({ ...t, cashOut: 0 }).cashOut).toBe('0');
  });

  it('sums: a running entry counts as lost in the net but not in the summary profit', () => {
    const drafts = [d('a', '50', ''), d('a', '20', '70'), d('', '5', '')];
    expect(summarizeDrafts(drafts)).toEqual({ buyIn: 75, cashOut: 70, profit: 50, reportedCount: 1, pendingCount: 2 });
    expect(tournamentNetForSite(drafts)).toBe(0);
    expect(tournamentNetForSite([...drafts, d('b', '10', '40')], 'b')).toBe(30);
  });

  it.each([
    [1, 'text-success'],
    [-1, 'text-destructive'],
    [0, 'text-muted-foreground'],
  ])('profitToneClass(%d) has %s', (v, cls) => expect(profitToneClass(v)).toContain(cls));

  it('rebuy closes a running entry as busted and appends a copy; a reported entry keeps its cash-out', () => {
    const running = rebuy([d('a', '50', '', 'x')], 0, () => 'new');
    expect(running).toEqual([d('a', '50', '0', 'x'), d('a', '50', '', 'new')]);
    expect(rebuy([d('a', '50', '80', 'x')], 0, () => 'new')[0].cashOut).toBe('80');
  });
});

const row = (id: string, created: string, over: Partial<SessionRow> = {}): SessionRow =>
  ({
    id,
    user_id: 'u',
    site_id: 'a',
    session_date: '2026-03-07',
    starting_balance: 10,
    ending_balance: 0,
    hands_played: null,
    starting_hand_count: null,
    ending_hand_count: null,
    duration_minutes: null,
    stake_id: null,
    game_type: 'tournament',
    notes: null,
    custom_fields: {},
    category_id: null,
    session_group_id: 'g',
    created_at: created,
    ...over,
  }) as SessionRow;

describe('group representative', () => {
  it.each([
    [
      'the earliest with a duration',
      [row('b', '2026-01-01T00:00:00.002Z', { duration_minutes: 90 }), row('a', '2026-01-01T00:00:00.001Z')],
      'b',
    ],
    [
      'the earliest when none has one',
      [row('b', '2026-01-01T00:00:00.002Z'), row('a', '2026-01-01T00:00:00.001Z', { duration_minutes: 0 })],
      'a',
    ],
    [
      'instants, whatever the written form',
      [row('b', '2026-01-01T00:00:00.5+00:00'), row('a', '2026-01-01T01:00:00.000+01:00')],
      'a',
    ],
  ])('%s', (_, rows, id) => expect(groupRepresentative(rows).id).toBe(id));
});

describe('Edit Tournaments rows', () => {
  const members = [
    row('r1', '2026-03-07T10:00:00.000Z', { duration_minutes: 90, stake_id: 'k', hands_played: 3 }),
    row('r2', '2026-03-07T10:00:00.001Z', { starting_balance: 20, ending_balance: 70 }),
    row('r3', '2026-03-07T10:00:00.002Z', { game_type: 'sit_n_go' }),
  ];
  const base = {
    members,
    date: '2026-03-08',
    notes: '',
    categoryId: 'c',
    userId: 'u',
    now: '2026-03-09T00:00:00.000Z',
  };

  it('drafts open with the representative first, each saved entry reported', () => {
    expect(groupDrafts(members).map((x) => [x.id, x.buyIn, x.cashOut])).toEqual([
      ['r1', '10', '0'],
      ['r2', '20', '70'],
      ['r3', '10', '0'],
    ]);
  });

  it('two added drafts get created_at 1 and 2 ms after the newest member; a removed member is listed', () => {
    const drafts = [
      ...groupDrafts(members).filter((x) => x.id !== 'r2'),
      d('b', '5', '', 'n1'),
      d('a', '7', '9', 'n2'),
    ];
    const { rows, removed, duration } = buildGroupEditRows({ ...base, drafts, durationText: '120' });
    expect(removed).toEqual(['r2']);
    expect(duration).toBe(120);
    expect(rows.map((r) => [r.id, r.created_at, r.duration_minutes, r.game_type])).toEqual([
      ['r1', '2026-03-07T10:00:00.000Z', 120, 'tournament'],
      ['r3', '2026-03-07T10:00:00.002Z', null, 'sit_n_go'],
      ['n1', '2026-03-07T10:00:00.003Z', null, 'tournament'],
      ['n2', '2026-03-07T10:00:00.004Z', null, 'tournament'],
    ]);
    expect(rows[0]).toMatchObject({
      stake_id: 'k',
      hands_played: 3,
      session_group_id: 'g',
      session_date: '2026-03-08',
      category_id: 'c',
      notes: null,
      updated_at: base.now,
    });
    expect(rows[2]).toMatchObject({
      starting_balance: 5,
      ending_balance: 0,
      stake_id: null,
      custom_fields: {},
      session_group_id: 'g',
    });
  });

  it.each([
    ['', null],
    ['0', null],
    ['abc', null],
    ['45', 45],
  ])('duration text %j → %j', (t, out) => expect(parseGroupDuration(t)).toBe(out));

  it.each([
    ['notes only', 90, '2026-03-07', false],
    ['date changed', 90, '2026-03-08', true],
    ['duration cleared', null, '2026-03-07', true],
  ])('time entry change for %s: %s', (_, dur, date, out) =>
    expect(timeEntryChangeNeeded({ duration_minutes: 90, session_date: '2026-03-07' }, dur, date)).toBe(out),
  );
});
