import { describe, expect, it } from 'vitest';
import {
  buildKnownPlayers,
  deleteNoteText,
  deletePlayerText,
  filterNotes,
  groupByDate,
  handViewerTitle,
  handsNetSum,
  noteLinkLabel,
  noteSpotChips,
  noteTagChips,
  playerMetaCounts,
  sortNotes,
  viewerPlace,
  type NoteSort,
} from './playerDetail';
import type { PlayerNoteRecord, PlayerRecord } from './vocab';
import { noteRecord, playerRecord } from './testRecords';

let seq = 0;
const note = (fields: Partial<PlayerNoteRecord>): PlayerNoteRecord =>
  noteRecord({ id: `n${++seq}`, created_at: `2026-01-01T00:00:0${seq % 10}Z`, ...fields });

describe('chips', () => {
  it('tag chips keep the exact writing, most used first, ties by first sight', () => {
    const notes = [
      note({ tags: ['Bluff', 'Tilt'] }),
      note({ tags: ['bluff'] }),
      note({ tags: ['Tilt'] }),
      note({ tags: ['constructor'] }),
    ];
    expect(noteTagChips(notes)).toEqual([
      { tag: 'Tilt', count: 2 },
      { tag: 'Bluff', count: 1 },
      { tag: 'bluff', count: 1 },
      { tag: 'constructor', count: 1 },
    ]);
  });

  it('spot chips: an aggregate only for a pot type with more than one spot, then spots by count', () => {
    const notes = [
      note({ pot_type: '3bp', line: 'X-B' }),
      note({ pot_type: '3bp', line: 'C-C' }),
      note({ pot_type: '3bp', line: 'C-C' }),
      note({ pot_type: '3bp', line: 'B' }),
      note({ pot_type: 'srp', line: 'X' }),
      note({}),
    ];
    expect(noteSpotChips(notes).map((c) => [c.id, c.count])).toEqual([
      ['pot:3bp', 4],
      ['spot:3bp|C-C', 2],
      ['spot:3bp|X-B', 1],
      ['spot:3bp|B', 1],
      ['spot:srp|X', 1],
    ]);
  });
});

describe('filter and sorts', () => {
  const a = note({ note_date: '2026-03-01', tags: ['Bluff'], pot_type: '3bp', line: 'X-B', stake_id: 'k5' });
  const b = note({ note_date: '2026-03-01', tags: ['bluff'], pot_type: '3bp', line: 'C' });
  const c = note({ note_date: '2026-02-01', stake_id: 'k2' });
  const stakes = [
    { id: 'k2', small_blind: 1, big_blind: 2 },
    { id: 'k5', small_blind: 2, big_blind: '5' },
  ];
  it.each([
    ['Bluff', null, [a]],
    ['bluff', null, [b]],
    [null, 'pot:3bp', [a, b]],
    [null, 'spot:3bp|C', [b]],
    ['Bluff', 'spot:3bp|C', []],
    [null, null, [a, b, c]],
  ])('tag %j spot %j', (tag, spot, expected) => {
    expect(filterNotes([a, b, c], tag, spot)).toEqual(expected);
  });

  it.each([
    ['newest', [b, a, c]],
    ['oldest', [c, a, b]],
    ['stakes', [a, c, b]],
  ])('%s', (sort, expected) => {
    expect(sortNotes([c, a, b], sort as NoteSort, stakes).map((n) => n.id)).toEqual(expected.map((n) => n.id));
  });

  it('groups consecutive notes of one date', () => {
    expect(groupByDate([a, b, c]).map((g) => [g.date, g.notes.length])).toEqual([
      ['2026-03-01', 2],
      ['2026-02-01', 1],
    ]);
  });
});

describe('texts', () => {
  it.each([
    [1, 0, 'This permanently deletes the player, 1 note and 0 attached hands.'],
    [3, 1, 'This permanently deletes the player, 3 notes and 1 attached hand.'],
  ])('delete player %j notes %j hands', (n, m, text) => {
    expect(deletePlayerText(n, m)).toBe(text);
  });

  it.each([
    [0, undefined],
    [1, '1 linked hand will stay on the player, unlinked from the note.'],
    [2, '2 linked hands will stay on the player, unlinked from the note.'],
  ])('delete note with %j linked hands', (k, text) => {
    expect(deleteNoteText(k)).toBe(text);
  });

  it.each([
    [1, 0, null, '1 note'],
    [2, 1, '1/2/26', '2 notes · 1 hand · since 1/2/26'],
    [0, 3, null, '0 notes · 3 hands'],
  ])('meta %j %j %j', (n, m, since, text) => {
    expect(playerMetaCounts(n, m, since)).toBe(text);
  });
});

describe('net over hands', () => {
  it.each([
    [[], null],
    [
      [
        { currency: 'USD', player_net: 1.005 },
        { currency: 'USD', player_net: '2.1' },
      ],
      3.11,
    ],
    [
      [
        { currency: 'USD', player_net: 5 },
        { currency: 'EUR', player_net: 5 },
      ],
      null,
    ],
    [
      [
        { currency: null, player_net: null },
        { currency: null, player_net: -4 },
      ],
      -4,
    ],
    [
      [
        { currency: null, player_net: 1 },
        { currency: 'USD', player_net: 1 },
      ],
      null,
    ],
  ])('%j → %j', (hands, sum) => {
    expect(handsNetSum(hands)).toBe(sum);
  });
});

describe('hand viewer', () => {
  const player = (id: string, name: string, fields: Partial<PlayerRecord> = {}): PlayerRecord =>
    playerRecord({ id, name, ...fields });

  it('known players: names and aliases normalised, note counts, the later player wins a shared key', () => {
    const players = [
      player('a', 'Ann', { aliases: ['Shark_ggcl', ' '], player_type: 'lag', color: 'red', tags: ['reg'] }),
      player('b', 'Bob', { aliases: ['shark'] }),
      player('c', 'constructor'),
    ];
    const notes = [note({ player_id: 'a' }), note({ player_id: 'a' }), note({ player_id: 'b' })];
    const known = buildKnownPlayers(players, notes);
    expect([...known.keys()]).toEqual(['ann', 'shark', 'bob', 'constructor']);
    expect(known.get('ann')).toEqual({ name: 'Ann', type: 'lag', color: 'red', tags: ['reg'], notes: 2 });
    expect(known.get('shark')?.name).toBe('Bob');
    expect(known.get('constructor')).toMatchObject({ name: 'constructor', notes: 0 });
  });

  it.each([
    [{ title: 'Hero call', format: 'image' }, 'Hero call'],
    [{ title: null, format: 'image' }, 'Screenshot'],
    [{ title: '', format: 'pokerstars' }, 'Hand replay'],
  ])('title of %j is %j', (hand, title) => {
    expect(handViewerTitle(hand)).toBe(title);
  });

  it.each([
    ['a'.repeat(40), `📝 2026-03-04 — ${'a'.repeat(40)}`],
    ['a'.repeat(41), `📝 2026-03-04 — ${'a'.repeat(40)}…`],
    ['', '📝 2026-03-04 — #Tilt'],
  ])('note option for a body of %j', (body, label) => {
    expect(noteLinkLabel(note({ body, note_date: '2026-03-04', tags: ['Tilt'] }))).toBe(label);
  });

  it.each([
    [['x', 'y', 'z'], 'y', { index: 1, count: 3 }],
    [['x', 'y'], 'x', { index: 0, count: 2 }],
    [['x'], 'x', null],
    [['x', 'y'], 'gone', null],
  ])('place in %j of %j', (ids, id, place) => {
    expect(
      viewerPlace(
        ids.map((i) => ({ id: i })),
        id,
      ),
    ).toEqual(place);
  });
});
