import { describe, expect, it } from 'vitest';
import { countSessions, groupLeaders, groupSessions, mergeGroupedSessions, sessionGroupKey } from './sessionGroups';

type Row = { id: string; site_id: string; session_group_id?: string | null; [k: string]: unknown };
const r = (id: string, site_id: string, session_group_id: string | null, extra: Record<string, unknown> = {}): Row => ({
  id,
  site_id,
  session_group_id,
  ...extra,
});

describe('session groups', () => {
  it.each<[string, Partial<Row>, string | null]>([
    ['a group on a site', { session_group_id: 'g', site_id: 'A' }, 'g:A'],
    ['no group', { session_group_id: null, site_id: 'A' }, null],
    ['an empty group id', { session_group_id: '', site_id: 'A' }, null],
    ['the field absent', { site_id: 'A' }, null],
  ])('sessionGroupKey: %s', (_n, row, expected) => {
    expect(sessionGroupKey(row)).toBe(expected);
  });

  const rows = [
    r('1', 'A', 'g'),
    r('2', 'A', 'g'),
    r('3', 'B', 'g'),
    r('4', 'A', null),
    r('5', 'A', 'h'),
    r('6', 'A', 'g'),
  ];

  it('groups by group and site, in first-row order; an ungrouped row stands alone', () => {
    expect(groupSessions(rows).map((g) => g.map((x) => x.id))).toEqual([['1', '2', '6'], ['3'], ['4'], ['5']]);
  });

  it.each<[string, Row[], number]>([
    ['no rows', [], 0],
    [
      'one group split over two sites plus a single',
      [r('1', 'A', 'g'), r('2', 'A', 'g'), r('3', 'B', 'g'), r('4', 'A', null)],
      3,
    ],
    ['singles only', [r('1', 'A', null), r('2', 'A', null)], 2],
    ['the mixed list', rows, 4],
  ])('countSessions: %s', (_n, list, expected) => {
    expect(countSessions(list)).toBe(expected);
  });

  it('leaders are the first row objects of each group', () => {
    const leaders = groupLeaders(rows);
    expect([...leaders]).toEqual([rows[0], rows[2], rows[3], rows[4]]);
    expect(leaders.has({ ...rows[0] })).toBe(false);
  });

  describe('mergeGroupedSessions', () => {
    const cases: Array<[string, unknown[], unknown]> = [
      ['all null keeps null', [null, null], null],
      ["all absent keeps the first row's (absent)", [undefined, undefined], undefined],
      ['a value and a null', [10, null], 10],
      ['unreadable counts 0', ['x', 5], 5],
      ['numbers as text', ['-11', 40], 29],
      ['no float noise', [0.1, 0.2], 0.3],
    ];
    it.each(cases)('%s', (_n, values, expected) => {
      const group = values.map((v, i) => r(`m${i}`, 'A', 'g', v === undefined ? {} : { hands_played: v }));
      const [merged] = mergeGroupedSessions(group, ['hands_played']);
      expect(merged.hands_played).toBe(expected);
      expect(merged.id).toBe('m0');
    });

    it('gives a group of one unchanged and copies larger groups', () => {
      const single = r('s', 'A', null, { session_profit: 5 });
      const pair = [
        r('p1', 'A', 'g', { session_profit: -11, notes: 'first' }),
        r('p2', 'A', 'g', { session_profit: 40, notes: 'second' }),
      ];
      const merged = mergeGroupedSessions([single, ...pair], ['session_profit']);
      expect(merged[0]).toBe(single);
      expect(merged[1]).toEqual({ ...pair[0], session_profit: 29 });
      expect(pair[0].session_profit).toBe(-11);
    });
  });
});
