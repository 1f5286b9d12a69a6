import { describe, expect, it } from 'vitest';
import {
  buildNotesRows,
  matchSnippet,
  newEntryPlace,
  recentRows,
  rowsByIds,
  searchPlayers,
  topTags,
  type NotesRow,
} from './notesData';
import type { PlayerHandRecord, PlayerNoteRecord, PlayerRecord, StakeRecord } from './vocab';
import { noteRecord, playerRecord } from './testRecords';

const T0 = '2026-01-01T00:00:00.000Z';

function player(id: string, fields: Partial<PlayerRecord> = {}): PlayerRecord {
  return playerRecord({ id, name: id, created_at: T0, updated_at: T0, ...fields });
}

function note(player_id: string, fields: Partial<PlayerNoteRecord> = {}): PlayerNoteRecord {
  return noteRecord({ id: `${player_id}-${Math.random()}`, player_id, created_at: T0, updated_at: T0, ...fields });
}

function row(p: PlayerRecord, notes: PlayerNoteRecord[] = [], lastActivity = p.updated_at): NotesRow {
  return {
    player: p,
    site: null,
    stake: null,
    stakeBb: null,
    notes,
    hands: [],
    lastNoteDate: null,
    lastActivity,
    matchSnippet: null,
  };
}

const stake = (id: string, bb: number | string): StakeRecord => ({ id, small_blind: 1, big_blind: bb });

describe('buildNotesRows', () => {
  const stakes = [stake('s2', 2), stake('s5', '5'), stake('s10', 10)];
  const players = [
    player('usual', { stake_id: 's2' }),
    player('fromNotes', { updated_at: '2026-02-01T00:00:00.000Z' }),
    player('none', { stake_id: 'deleted' }),
  ];
  const notes = [
    note('fromNotes', { stake_id: 's5', note_date: '2026-03-02', updated_at: '2026-03-02T10:00:00.000Z' }),
    note('fromNotes', { stake_id: 's10', note_date: '2026-03-01', updated_at: '2026-01-15T00:00:00.000Z' }),
    note('fromNotes', { stake_id: 'gone', note_date: '2026-02-01' }),
    note('usual', { stake_id: 's10' }),
  ];
  const hands = [{ id: 'h1', player_id: 'usual' }] as PlayerHandRecord[];
  const rows = buildNotesRows(players, notes, hands, [{ id: 'site', name: 'S', color: null }], stakes);

  it.each([
    ['usual', 2, 1, '2026-01-01', T0],
    ['fromNotes', 10, 3, '2026-03-02', '2026-03-02T10:00:00.000Z'],
    ['none', null, 0, null, T0],
  ])('%s: bb %j, %j notes, last note %j, activity %j', (id, bb, count, lastNote, activity) => {
    const r = rows.find((x) => x.player.id === id)!;
    expect(r.stakeBb).toBe(bb);
    expect(r.notes).toHaveLength(count);
    expect(r.lastNoteDate).toBe(lastNote);
    expect(r.lastActivity).toBe(activity);
  });

  it('keeps the players order, the notes order and dangling ids as null', () => {
    expect(rows.map((r) => r.player.id)).toEqual(['usual', 'fromNotes', 'none']);
    expect(rows[1].notes.map((n) => n.note_date)).toEqual(['2026-03-02', '2026-03-01', '2026-02-01']);
    expect(rows[2].stake).toBeNull();
    expect(rows[0].hands.map((h) => h.id)).toEqual(['h1']);
  });
});

describe('topTags', () => {
  it.each([
    [
      'count first, first writing shown',
      [['Bluff'], ['bluff', 'Tilt'], ['BLUFF', 'tilt']],
      ['A'],
      2,
      ['Bluff', 'Tilt'],
    ],
    ['ties keep first sight', [['b', 'a'], ['c']], [], 3, ['b', 'a', 'c']],
    ['filled with unused defaults', [['tilt']], ['Tilt', 'Bluff', 'Overbet'], 3, ['tilt', 'Bluff', 'Overbet']],
    ['cut to n', [['a', 'b', 'c']], ['d'], 2, ['a', 'b']],
    [
      'prototype names count as tags',
      [['constructor', '__proto__'], ['constructor']],
      ['x'],
      3,
      ['constructor', '__proto__', 'x'],
    ],
  ])('%s', (_, lists, defaults, n, expected) => {
    expect(topTags(lists, defaults, n)).toEqual(expected);
  });
});

describe('matchSnippet', () => {
  const text = 'a'.repeat(40) + 'needle' + 'b'.repeat(70);
  it.each([
    ['not found: the first 90 characters', 'x'.repeat(120), 'zzz', 'x'.repeat(90)],
    ['found early: no prefix', 'x'.repeat(30) + 'needle', 'needle', 'x'.repeat(30) + 'needle'],
    [
      'found at 40: from 10 with a prefix, suffix when more follows',
      text,
      'needle',
      '…' + 'a'.repeat(30) + 'needle' + 'b'.repeat(60) + '…',
    ],
    ['exactly 60 following: no suffix', 'needle' + 'c'.repeat(60), 'needle', 'needle' + 'c'.repeat(60)],
  ])('%s', (_, t, q, expected) => {
    expect(matchSnippet(t, q)).toBe(expected);
  });
});

describe('searchPlayers', () => {
  const base = [
    row(player('fishy', { name: 'fishy' })),
    row(player('alias', { name: 'Zed', aliases: ['FishFace'] })),
    row(player('contains', { name: 'BigFish' })),
    row(player('tagged', { name: 'T1', tags: ['fisherman'] })),
    row(player('reg', { name: 'R1', player_type: 'reg' })),
    row(player('red', { name: 'C1', color: 'red' })),
    row(player('summary', { name: 'S1', summary: 'Plays like a fish' })),
    row(player('spot', { name: 'N1' }), [note('spot', { pot_type: '3bp', line: 'X-B', body: 'barrels off' })]),
    row(player('body', { name: 'N2' }), [note('body', { body: 'x'.repeat(40) + 'donk' + 'y'.repeat(70) })]),
    row(player('tagnote', { name: 'N3' }), [note('tagnote', { tags: ['Donked'] })]),
    row(player('proto', { name: 'constructor', tags: ['__proto__'] })),
  ];
  const scoreOf = (q: string, id: string) => searchPlayers(base, q, '').results.findIndex((r) => r.player.id === id);

  it.each([
    [' Fishy_GGCL ', 'fishy', true],
    ['fis', 'fishy', false],
    ['fishf', 'alias', false],
    ['gfish', 'contains', false],
    ['fisherm', 'tagged', false],
    ['re', 'reg', false],
    ['red', 'red', false],
    ['like a', 'summary', false],
    ['3bp xb', 'spot', false],
    ['donk', 'body', false],
    ['donked', 'tagnote', false],
    ['constructor', 'proto', true],
    ['__proto__', 'proto', false],
  ])('%j finds %s first (exact %j)', (q, id, exact) => {
    const { results, exact: isExact } = searchPlayers(base, q, '');
    expect(results[0]?.player.id).toBe(id);
    expect(isExact).toBe(exact);
  });

  it('ranks by rule: exact, name prefix, alias prefix, contains, player fields', () => {
    const ids = searchPlayers(base, 'fish', '').results.map((r) => r.player.id);
    expect(ids).toEqual(['fishy', 'alias', 'contains', 'tagged', 'summary']);
  });

  it.each([
    ['re', 'red', false],
    ['Red', 'red', true],
    ['reg', 'reg', true],
  ])('colour labels must equal the query: %j finds %s → %j', (q, id, found) => {
    expect(scoreOf(q, id) >= 0).toBe(found);
  });

  it.each([
    ['spot with a body', '3bp', 'spot', '3BP · X-B — barrels off'],
    ['body', 'donk', 'body', '…' + 'x'.repeat(30) + 'donk' + 'y'.repeat(60) + '…'],
    ['tag', 'donked', 'tagnote', '#Donked'],
  ])('note match by %s gives a snippet', (_, q, id, snippet) => {
    const hit = searchPlayers(base, q, '').results.find((r) => r.player.id === id);
    expect(hit?.matchSnippet).toBe(snippet);
    expect(base.find((r) => r.player.id === id)?.matchSnippet).toBeNull();
  });

  it.each([
    [
      "an earlier note's tag before a later body",
      [note('p', { tags: ['Donkey'] }), note('p', { body: 'donk bet' })],
      '#Donkey',
    ],
    ["the body before the same note's tag", [note('p', { body: 'a donk', tags: ['Donkey'] })], 'a donk'],
    ['text never matches across a body and its tags', [note('p', { body: 'xdo', tags: ['nk'] })], null],
    [
      'a later tag when nothing before matches',
      [note('p', { body: 'nothing' }), note('p', { tags: ['x', 'Donks'] })],
      '#Donks',
    ],
  ])('note text match: %s', (_, notes, snippet) => {
    const found = searchPlayers([row(player('p', { name: 'Q' }), notes)], 'donk', '').results;
    expect(found[0]?.matchSnippet ?? null).toBe(snippet);
  });

  it('a spot match on a note without body shows its display text', () => {
    const rows = [row(player('p'), [note('p', { pot_type: 'srp', line: 'C', tags: ['x'] })])];
    expect(searchPlayers(rows, 'srp', '').results[0].matchSnippet).toBe('SRP · C #x');
  });

  it('adds 5 at the table site and 1 when starred, then orders by activity', () => {
    const rows = [
      row(player('plain', { name: 'john1' }), [], '2026-05-01'),
      row(player('starredHere', { name: 'john2', is_starred: true, site_id: 'S' }), [], '2026-01-01'),
      row(player('newer', { name: 'john3' }), [], '2026-06-01'),
      row(player('exact', { name: 'jo' }), [], '2025-01-01'),
    ];
    expect(searchPlayers(rows, 'jo', 'S').results.map((r) => r.player.id)).toEqual([
      'exact',
      'starredHere',
      'newer',
      'plain',
    ]);
    expect(searchPlayers(rows, 'jo', '').results.map((r) => r.player.id)).toEqual([
      'exact',
      'starredHere',
      'newer',
      'plain',
    ]);
    expect(searchPlayers(rows, 'john', '').results.map((r) => r.player.id)).toEqual(['starredHere', 'newer', 'plain']);
  });

  it.each([
    ['no match across a name and an alias', [row(player('a', { name: 'ab', aliases: ['cd'] }))], 'bc', []],
    ['no match across two players', [row(player('a', { name: 'ab' })), row(player('b', { name: 'cd' }))], 'bc', []],
    [
      'an alias prefix outranks a hit earlier in the name',
      [
        row(player('contains', { name: 'wcd' }), [], '2026-02-01'),
        row(player('alias', { name: 'xcd', aliases: ['cdy'] })),
      ],
      'cd',
      [
        ['alias', null],
        ['contains', null],
      ],
    ],
    [
      'a body that grows when lower-cased',
      [row(player('p', { name: 'Q' }), [note('p', { body: 'İİ donk here' })])],
      'donk',
      [['p', 'İİ donk here']],
    ],
    [
      'a query holding a NUL character',
      [
        row(player('p', { name: 'Q' }), [note('p', { body: 'a\u0000b' })]),
        row(player('n', { name: 'a', aliases: ['b'] })),
      ],
      'a\u0000b',
      [['p', 'a\u0000b']],
    ],
  ])('text edges: %s', (_, rows, q, expected) => {
    const found = searchPlayers(rows, q, '').results.map((r) => [r.player.id, r.matchSnippet]);
    expect(found).toEqual(expected);
    // the second search reads the texts kept from the first
    expect(searchPlayers(rows, q, '').results.map((r) => [r.player.id, r.matchSnippet])).toEqual(expected);
  });

  it.each(['', '   '])('an empty query %j finds nothing', (q) => {
    expect(searchPlayers(base, q, '')).toEqual({ results: [], exact: false });
  });

  it.each([
    ['jo', ['John'], 'last'],
    ['xo', ['John'], 'first'],
    ['john', ['John'], null],
    ['  ', ['John'], null],
    ['zz', [], 'first'],
  ])('new-player entry for %j among %j: %j', (q, names, place) => {
    const rows = names.map((n) => row(player(n, { name: n })));
    const { results, exact } = searchPlayers(rows, q, '');
    expect(newEntryPlace(results, exact, q)).toBe(place);
  });
});

describe('recentRows and rowsByIds', () => {
  const rows = [
    row(player('old'), [], '2026-01-01'),
    row(player('star', { is_starred: true }), [], '2025-01-01'),
    row(player('new'), [], '2026-06-01'),
  ];
  it.each([
    [3, ['star', 'new', 'old']],
    [2, ['star', 'new']],
  ])('recentRows(n=%j)', (n, ids) => {
    expect(recentRows(rows, n).map((r) => r.player.id)).toEqual(ids);
  });

  it('rowsByIds keeps the ids order and skips unknown ids', () => {
    expect(rowsByIds(rows, ['new', 'missing', 'constructor', 'old']).map((r) => r.player.id)).toEqual(['new', 'old']);
  });
});
