import { describe, expect, it } from 'vitest';
import { DEFAULT_STAKES, defaultStakesRows } from './stakes';

describe('default stakes', () => {
  it('gives eleven rows in order with ante 0', () => {
    const rows = defaultStakesRows('u1');
    expect(rows).toHaveLength(11);
    expect(rows.map((r) => r.sort_order)).toEqual([0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10]);
    expect(rows[5]).toEqual({ user_id: 'u1', small_blind: 1, big_blind: 2, ante: 0, sort_order: 5 });
    expect(rows[10]).toMatchObject({ small_blind: 25, big_blind: 50 });
    expect(DEFAULT_STAKES[2]).toEqual({ small_blind: 0.1, big_blind: 0.25 });
  });
});
