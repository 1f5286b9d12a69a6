import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';

// A zone with daylight saving, so day counts across the change are checked.
beforeAll(() => {
  process.env.TZ = 'Europe/Berlin';
});

import {
  COLOR_LABEL_BY_KEY,
  PLAYER_TYPE_BY_KEY,
  POT_TYPE_BY_KEY,
  colorHex,
  isPlayerId,
  extractCards,
  joinLine,
  mergeTags,
  noteDisplayText,
  noteMatchesSpot,
  parseDateKey,
  parseLine,
  relativeDay,
  sortStakes,
  spotKey,
  spotLabel,
  type StakeRecord,
} from './vocab';

const spot = (pot_type: string | null, line: string | null) => ({ pot_type, line });

describe('lines', () => {
  it.each([
    [null, []],
    ['', []],
    ['-', []],
    ['X--B', ['X', 'B']],
    ['XC-B-F', ['XC', 'B', 'F']],
  ])('parseLine(%j) = %j', (line, steps) => {
    expect(parseLine(line)).toEqual(steps);
  });

  it.each([
    [[], null],
    [['X', 'B'], 'X-B'],
  ])('joinLine(%j) = %j', (steps, line) => {
    expect(joinLine(steps)).toBe(line);
  });
});

describe('spots', () => {
  it.each([
    ['3bp', 'X-B', '3bp|X-B', '3BP · X-B'],
    [null, 'C-C', '|C-C', 'C-C'],
    ['srp', null, 'srp|', 'SRP'],
    ['zzz', null, 'zzz|', 'zzz'],
    ['constructor', null, 'constructor|', 'constructor'],
    [null, null, '', ''],
  ])('pot %j line %j: key %j, label %j', (pot, line, key, label) => {
    expect(spotKey(spot(pot, line))).toBe(key);
    expect(spotLabel(spot(pot, line))).toBe(label);
  });

  it.each([
    [{ body: ' hi', tags: ['a'], pot_type: 'srp', line: 'X' }, ' hi'],
    [{ body: '  ', tags: ['a', 'b'], pot_type: 'srp', line: 'X' }, 'SRP · X #a #b'],
    [{ body: '', tags: ['a'], pot_type: null, line: null }, '#a'],
    [{ body: '', tags: [], pot_type: null, line: null }, ''],
  ])('noteDisplayText(%j) = %j', (note, text) => {
    expect(noteDisplayText(note)).toBe(text);
  });

  it.each([
    ['3bp', 'X-B', '3bp xb', true],
    ['3bp', 'X-B', 'x/b', true],
    ['3bp', 'X-B', '3BP', true],
    ['3bp', 'X-B', ' 3bp   X-B ', true],
    ['3bp', 'X-B', 'X B', false],
    ['3bp', 'X-B', 'srp 3bp', false],
    ['3bp', 'X-B', 'xbx', false],
    ['5bp', null, '5bp', true],
    ['5bp', null, '5bp+', true],
    ['limp', null, 'limped', true],
    [null, 'C-C', 'cc', true],
    [null, 'C-C', 'srp', false],
    ['constructor', null, 'constructor', true],
    ['constructor', null, 'tostring', false],
    [null, null, '3bp', false],
    ['3bp', 'X-B', '   ', false],
  ])('pot %j line %j, query %j → %j', (pot, line, query, expected) => {
    expect(noteMatchesSpot(spot(pot, line), query)).toBe(expected);
  });
});

describe('extractCards', () => {
  it.each([
    ['Ah Kd', 'Ah Kd'],
    ['ahkd', 'Ah Kd'],
    ['AH KD', 'Ah Kd'],
    ['10s 9c', 'Ts 9c'],
    ['Qs-Jh', 'Qs Jh'],
    ['a s', 'As'],
    ['xyz', null],
    ['', null],
    [null, null],
  ])('%j → %j', (text, cards) => {
    expect(extractCards(text)).toBe(cards);
  });
});

describe('sortStakes', () => {
  const st = (
    id: string,
    small_blind: number | string,
    big_blind: number | string,
    ante: number | string | null = null,
  ): StakeRecord => ({
    id,
    small_blind,
    big_blind,
    ante,
  });
  it.each([
    ['big blind first', [st('b', 1, 3), st('a', 1, 2)]],
    ['then small blind', [st('b', 2, 2), st('a', 1, 2)]],
    ['then ante, none before some', [st('b', 0.5, 1, 0.1), st('a', 0.5, 1, null)]],
    ['text compares as a number', [st('b', '5', '10'), st('a', '1', '2')]],
    ['an empty ante is 0', [st('b', 1, 2, 0.5), st('a', 1, 2, '')]],
  ])('%s', (_, stakes) => {
    expect(sortStakes(stakes).map((s) => s.id)).toEqual(['a', 'b']);
    expect(stakes[0].id).toBe('b');
  });
});

describe('mergeTags', () => {
  it.each([
    ['the later writing replaces, the place stays', [['Bluff'], ['bluff', 'Tilt'], ['BLUFF']], ['BLUFF', 'Tilt']],
    ['blanks are skipped, tags trimmed', [['X'], [' a ', '  ', ''], ['b']], ['a', 'b', 'X']],
    ['defaults follow the user tags', [['Target', 'Avoid'], ['mine']], ['mine', 'Target', 'Avoid']],
    [
      'prototype names are plain tags',
      [['constructor'], ['__proto__', 'toString']],
      ['__proto__', 'toString', 'constructor'],
    ],
    ['no lists', [['A']], ['A']],
  ])('%s', (_, [defaults, ...lists], expected) => {
    expect(mergeTags(defaults, ...lists)).toEqual(expected);
  });
});

describe('dates', () => {
  afterEach(() => vi.useRealTimers());

  it.each([
    ['2026-03-05', [2026, 2, 5]],
    ['2026-03', [2026, 2, 1]],
    ['2026', [2026, 0, 1]],
  ])('parseDateKey(%j) is local midnight', (key, [y, m, d]) => {
    expect(parseDateKey(key).getTime()).toBe(new Date(y, m, d).getTime());
  });

  // Today is the 10th of April 2026, afternoon; the clocks went forward on 29 March.
  const now = new Date(2026, 3, 10, 15, 30);
  it.each([
    ['2026-04-10', 'today'],
    ['2026-04-09', 'yesterday'],
    ['2026-04-11', 'tomorrow'],
    ['2026-04-12', 'in 2 days'],
    ['2026-03-12', '29 days ago'],
    ['2026-03-28', '13 days ago'],
    ['2026-03-11', '1 month ago'],
    ['2026-02-23', '2 months ago'],
    ['2025-05-11', '11 months ago'],
    ['2025-04-25', '1 year ago'],
    ['2024-04-10', '2 years ago'],
  ])('relativeDay(%j) = %j', (key, text) => {
    expect(relativeDay(key, now)).toBe(text);
  });

  it('counts whole days across the autumn change too', () => {
    vi.useFakeTimers();
    vi.setSystemTime(new Date(2026, 9, 26, 0, 30));
    expect(relativeDay('2026-10-25')).toBe('yesterday');
    expect(relativeDay('2026-10-24')).toBe('2 days ago');
  });
});

describe('lookups', () => {
  it.each(['constructor', '__proto__', 'toString', 'hasOwnProperty'])('%j is unknown to every table', (key) => {
    expect(PLAYER_TYPE_BY_KEY.get(key)).toBeUndefined();
    expect(COLOR_LABEL_BY_KEY.get(key)).toBeUndefined();
    expect(POT_TYPE_BY_KEY.get(key)).toBeUndefined();
    expect(colorHex(key)).toBeNull();
  });
});

describe('isPlayerId', () => {
  it.each([
    ['0b7f4c1e-2a3d-4e5f-8a9b-0c1d2e3f4a5b', true],
    ['0B7F4C1E-2A3D-4E5F-8A9B-0C1D2E3F4A5B', true],
    ['p-42', false],
    ['../settings', false],
    ['0b7f4c1e-2a3d-4e5f-8a9b-0c1d2e3f4a5b/../x', false],
    ['', false],
    [42, false],
    [null, false],
  ])('%j → %j', (value, expected) => {
    expect(isPlayerId(value)).toBe(expected);
  });
});
