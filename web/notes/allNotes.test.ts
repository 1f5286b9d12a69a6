import { describe, expect, it } from 'vitest';
import { joinNotes, matchesNoteFilters, notesCountText, notesExportSheet, spotSortKey } from './allNotes';
import { EMPTY_PLAYER_FILTERS, type PlayerFilters } from './playerList';
import type { PlayerHandRecord, PlayerNoteRecord, PlayerRecord } from './vocab';
import { noteRecord, playerRecord } from './testRecords';

const player = (id: string, fields: Partial<PlayerRecord> = {}): PlayerRecord =>
  playerRecord({ id, name: id, ...fields });
let seq = 0;
const note = (player_id: string, fields: Partial<PlayerNoteRecord> = {}): PlayerNoteRecord =>
  noteRecord({ id: `n${++seq}`, player_id, ...fields });
const f = (fields: Partial<PlayerFilters>): PlayerFilters => ({ ...EMPTY_PLAYER_FILTERS, ...fields });

const players = [
  player('Ann', {
    site_id: 's1',
    tags: ['Whale'],
    aliases: ['annie'],
    is_starred: true,
    color: 'red',
    player_type: 'fish',
  }),
  player('Bob'),
];
const notes = [
  note('Ann', { pot_type: '3bp', line: 'X-B', body: 'bets small', stake_id: 'k', is_pinned: true, tags: ['Bluff'] }),
  note('Bob', { body: 'calls down' }),
  note('gone', { body: 'orphan' }),
];
const hands = [{ note_id: notes[0].id }, { note_id: notes[0].id }, { note_id: null }] as PlayerHandRecord[];
const rows = joinNotes(
  notes,
  players,
  hands,
  [{ id: 's1', name: 'Felt', color: null }],
  [{ id: 'k', small_blind: 1, big_blind: '2' }],
);

describe('joined notes', () => {
  it('joins player, site, stakes and linked hands', () => {
    expect(rows.map((r) => [r.player?.name ?? null, r.site?.name ?? null, r.stakeBb, r.hands])).toEqual([
      ['Ann', 'Felt', 2, 2],
      ['Bob', null, -1, 0],
      [null, null, -1, 0],
    ]);
  });

  it.each([
    ['3bp in text that never says it', f({ q: '3bp' }), [0]],
    ['x/b line search', f({ q: 'x/b' }), [0]],
    ['by alias', f({ q: 'ANNIE' }), [0]],
    ['by body', f({ q: 'calls' }), [1]],
    ['player tag, other case', f({ tag: 'whale' }), [0]],
    ['no site', f({ siteId: '__none__' }), [1, 2]],
    ['starred', f({ starred: true }), [0]],
    ['note stakes', f({ stakeId: 'k' }), [0]],
    ['line exact', f({ line: 'X' }), []],
    ['colour', f({ color: 'red' }), [0]],
  ])('%s', (_, filters, expected) => {
    expect(rows.map((r, i) => (matchesNoteFilters(r, filters) ? i : -1)).filter((i) => i >= 0)).toEqual(expected);
  });

  it.each([
    [{ pot_type: '3bp', line: 'X-B' }, '3X-B'],
    [{ pot_type: null, line: 'C' }, '0C'],
    [{ pot_type: 'limp', line: null }, '1'],
    [{ pot_type: 'zzz', line: null }, '0'],
    [{ pot_type: null, line: null }, ''],
  ])('spot sort key of %j = %j', (spot, key) => {
    expect(spotSortKey(spot)).toBe(key);
  });

  it('exports the shown notes with labels, joined lists and the pin mark', () => {
    const sheet = notesExportSheet(rows.slice(0, 1));
    expect(sheet.name).toBe('Player Notes');
    expect(sheet.rows).toEqual([
      {
        date: '2026-01-01',
        player: 'Ann',
        aliases: 'annie',
        type: 'Fish',
        site: 'Felt',
        stakes: '1/2',
        pot: '3BP',
        line: 'X-B',
        tags: 'Bluff',
        pinned: 'Yes',
        note: 'bets small',
      },
    ]);
  });

  it.each([
    [1, 1, '1 note'],
    [3, 3, '3 notes'],
    [2, 3, '2 of 3 notes'],
  ])('count %j of %j', (shown, total, text) => {
    expect(notesCountText(shown, total)).toBe(text);
  });
});
