import { describe, expect, it } from 'vitest';
import {
  EMPTY_PLAYER_FILTERS,
  activeFilterCount,
  matchesPlayerFilters,
  sortPlayers,
  stakesGroupLabel,
  usedLines,
  usedTags,
  type PlayerFilters,
  type PlayerSort,
} from './playerList';
import type { NotesRow } from './notesData';
import type { PlayerNoteRecord, PlayerRecord } from './vocab';
import { noteRecord, playerRecord } from './testRecords';

function row(
  id: string,
  p: Partial<PlayerRecord> = {},
  notes: Partial<PlayerNoteRecord>[] = [],
  extra: Partial<NotesRow> = {},
): NotesRow {
  return {
    player: playerRecord({ id, name: id, created_at: '2026-01-01', updated_at: '2026-01-01', ...p }),
    site: null,
    stake: null,
    stakeBb: null,
    notes: notes.map((n, i) => noteRecord({ id: `${id}-${i}`, player_id: id, ...n })),
    hands: [],
    lastNoteDate: null,
    lastActivity: '2026-01-01',
    matchSnippet: null,
    ...extra,
  };
}

const f = (fields: Partial<PlayerFilters>): PlayerFilters => ({ ...EMPTY_PLAYER_FILTERS, ...fields });

describe('player filters', () => {
  it.each([
    ['stakes via a note only', row('a', { stake_id: 'k2' }, [{ stake_id: 'k1' }]), f({ stakeId: 'k1' }), true],
    ['stakes nowhere', row('a', { stake_id: 'k2' }), f({ stakeId: 'k1' }), false],
    [
      'pot and line on one note',
      row('a', {}, [{ pot_type: '3bp', line: 'X-B' }]),
      f({ potType: '3bp', line: 'X-B' }),
      true,
    ],
    [
      'pot and line on two notes',
      row('a', {}, [{ pot_type: '3bp' }, { line: 'X-B' }]),
      f({ potType: '3bp', line: 'X-B' }),
      false,
    ],
    ['line alone', row('a', {}, [{ pot_type: 'srp', line: 'X-B' }]), f({ line: 'X-B' }), true],
    ['tag on a note, other case', row('a', {}, [{ tags: ['Bluff'] }]), f({ tag: 'bluff' }), true],
    ['tag on the player', row('a', { tags: ['TILT'] }), f({ tag: 'tilt' }), true],
    ['tag must be equal', row('a', { tags: ['Tilted'] }), f({ tag: 'tilt' }), false],
    ['no site', row('a'), f({ siteId: '__none__' }), true],
    ['no site, but has one', row('a', { site_id: 's' }), f({ siteId: '__none__' }), false],
    ['site equal', row('a', { site_id: 's' }), f({ siteId: 's' }), true],
    ['starred', row('a'), f({ starred: true }), false],
    ['type and colour', row('a', { player_type: 'fish', color: 'red' }), f({ type: 'fish', color: 'red' }), true],
    ['prototype names as tags', row('a', { tags: ['constructor'] }), f({ tag: '__proto__' }), false],
  ])('%s → %j', (_, r, filters, expected) => {
    expect(matchesPlayerFilters(r, filters)).toBe(expected);
  });

  it.each([
    [f({}), true, 0],
    [f({ q: 'x', siteId: 's', starred: true }), true, 2],
    [f({ type: 'fish', tag: 't', potType: 'srp', line: 'X', color: 'red', stakeId: 'k' }), true, 6],
    [f({ type: 'fish', tag: 't' }), false, 1],
  ])('active count of %j (type counted: %j) = %j', (filters, withType, n) => {
    expect(activeFilterCount(filters, withType)).toBe(n);
  });
});

describe('player sorts', () => {
  const stake = { id: 'k', small_blind: 1, big_blind: 2 };
  const rows = [
    row('bob', {}, [], { stakeBb: null }),
    row('Ann', {}, [], { stakeBb: 2, stake }),
    row('cid', { is_starred: true, created_at: '2026-03-01' }, [{}], { stakeBb: 5, lastActivity: '2025-01-01' }),
    row('dee', { created_at: '2026-02-01' }, [{}, {}], { stakeBb: 2, lastActivity: '2026-06-01' }),
    row('Éva', {}, [], { stakeBb: null }),
  ];
  it.each([
    ['name', ['Ann', 'bob', 'cid', 'dee', 'Éva']],
    ['stakes-desc', ['cid', 'Ann', 'dee', 'bob', 'Éva']],
    ['stakes-asc', ['Ann', 'dee', 'cid', 'bob', 'Éva']],
    ['notes', ['dee', 'cid', 'Ann', 'bob', 'Éva']],
    ['added', ['cid', 'dee', 'bob', 'Ann', 'Éva']],
    ['recent', ['cid', 'dee', 'bob', 'Ann', 'Éva']],
  ])('%s', (sort, names) => {
    expect(sortPlayers(rows, sort as PlayerSort).map((r) => r.player.name)).toEqual(names);
  });

  it.each([
    [row('a', {}, [], { stake, stakeBb: 2 }), '1/2'],
    [row('a', {}, [], { stakeBb: 2 }), '~2 BB'],
    [row('a'), 'No stakes'],
  ])('group label %#: %j', (r, label) => {
    expect(stakesGroupLabel(r)).toBe(label);
  });
});

describe('used tags and lines', () => {
  const rows = [
    row('a', { tags: ['zed', 'Bluff'] }, [{ tags: ['bluff', 'Ace'], line: 'X-B' }, { line: 'C' }, { line: 'X-B' }]),
  ];
  it('tags once each, locale order; lines distinct and sorted', () => {
    expect(usedTags(rows)).toEqual(['Ace', 'bluff', 'zed']);
    expect(usedLines(rows)).toEqual(['C', 'X-B']);
  });
});
