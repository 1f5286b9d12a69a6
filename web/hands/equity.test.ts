import { describe, expect, it } from 'vitest';
import { computeEquity, equityRng, hashString } from './equity';
import { cardIndex } from './evaluator';
import { referenceSeven } from './fixtures/reference';

/** Exact equity by enumerating every completion of the board with the reference evaluator. */
function enumerate(hands: string[][], board: string[]): number[] {
  const used = new Set([...hands.flat(), ...board].map(cardIndex));
  const deck = Array.from({ length: 52 }, (_, i) => i).filter((c) => !used.has(c));
  const missing = 5 - board.length;
  const won = hands.map(() => 0);
  let boards = 0;
  const known = board.map(cardIndex);
  const visit = (from: number, extra: number[]) => {
    if (extra.length === missing) {
      const full = [...known, ...extra];
      const scores = hands.map((h) => referenceSeven([cardIndex(h[0]), cardIndex(h[1]), ...full]));
      const best = Math.max(...scores);
      const winners = scores.filter((s) => s === best).length;
      scores.forEach((s, i) => {
        if (s === best) won[i] += 1 / winners;
      });
      boards++;
      return;
    }
    for (let i = from; i < deck.length; i++) visit(i + 1, [...extra, deck[i]]);
  };
  visit(0, []);
  return won.map((w) => w / boards);
}

const split = (s: string) => (s ? s.split(' ') : []);

describe('exact equity', () => {
  it.each([
    ['river, one winner', ['Ah Kh', 'Qs Qd'], '2h 7h 9c Js 3h', [1, 0]],
    ['river, the board plays', ['2c 3d', '4s 5c'], 'Ah Kh Qh Jh Th', [0.5, 0.5]],
    ['river, three hands', ['Ah Ad', 'Kc Kd', '7s 8s'], '2c 9s Ts Js 4h', null],
    ['turn, two hands', ['Ah Kh', 'Qs Qd'], '2h 7h 9c Js', null],
    ['turn, three hands with a tie', ['Ac Kc', 'Ad Kd', '5s 6s'], '2h 7h 9c Js', null],
    ['flop, two hands', ['Ah Kh', 'Qs Qd'], '2h 7h 9c', null],
    ['flop, four hands', ['Ah Kh', 'Qs Qd', 'Tc 9c', '3s 3d'], '2h 7h 9d', null],
  ])('%s', (_label, hands, board, expected) => {
    const h = hands.map(split);
    const result = computeEquity(h, split(board))!;
    const reference = enumerate(h, split(board));
    result.forEach((v, i) => expect(v).toBeCloseTo(reference[i], 12));
    expect(result.reduce((a, b) => a + b, 0)).toBeCloseTo(1, 12);
    if (expected) expect(result).toEqual(expected);
  });

  it('enumerates 44 boards from the turn and 990 from the flop', () => {
    const onGrid = (v: number, boards: number) => Math.abs(v * boards * 2 - Math.round(v * boards * 2)) < 1e-9;
    const turn = computeEquity([split('Ah Kh'), split('Qs Qd')], split('2h 7h 9c Js'))!;
    expect(turn.every((v) => onGrid(v, 44))).toBe(true);
    const flop = computeEquity([split('Ah Kh'), split('Qs Qd')], split('2h 7h 9c'))!;
    expect(flop.every((v) => onGrid(v, 990))).toBe(true);
  });

  it('gives one hand everything and no hands nothing', () => {
    expect(computeEquity([split('Ah Kh')], split('2h 7h 9c'))).toEqual([1]);
    expect(computeEquity([], split('2h 7h 9c'))).toEqual([]);
  });

  it('uses only the first two cards of a hand and reads ranks in any case', () => {
    expect(computeEquity([split('ah kh 2s'), split('Qs Qd')], split('2h 7h 9c Js 3h'))).toEqual([1, 0]);
  });

  it.each([
    [
      'a card in two hands',
      [
        ['Ah', 'Kh'],
        ['Ah', 'Qd'],
      ],
      [],
    ],
    [
      'a hand card on the board',
      [
        ['Ah', 'Kh'],
        ['Qs', 'Qd'],
      ],
      ['Ah', '2c', '3d'],
    ],
    [
      'a repeated board card',
      [
        ['Ah', 'Kh'],
        ['Qs', 'Qd'],
      ],
      ['2c', '2c', '3d'],
    ],
    [
      'an unreadable rank',
      [
        ['1h', 'Kh'],
        ['Qs', 'Qd'],
      ],
      [],
    ],
    [
      'an unreadable suit',
      [
        ['Ax', 'Kh'],
        ['Qs', 'Qd'],
      ],
      [],
    ],
    ['a hand of one card', [['Ah'], ['Qs', 'Qd']], []],
    [
      'six board cards',
      [
        ['Ah', 'Kh'],
        ['Qs', 'Qd'],
      ],
      ['2c', '3c', '4c', '5c', '6c', '7c'],
    ],
    [
      'no cards left to finish the board',
      Array.from({ length: 24 }, (_, i) => [
        '23456789TJQKA'[i % 12] + 'cdhs'[Math.floor(i / 12) * 2],
        '23456789TJQKA'[i % 12] + 'cdhs'[Math.floor(i / 12) * 2 + 1],
      ]),
      [],
    ],
  ])('null for %s', (_label, hands, board) => {
    expect(computeEquity(hands, board)).toBeNull();
  });
});

describe('simulated equity', () => {
  const aces = split('As Ah');
  const kings = split('Kd Kc');

  it('is the same on every run for a fixed seed', () => {
    const first = computeEquity([aces, kings], [], { seed: 12345, trials: 20_000 })!;
    expect(computeEquity([aces, kings], [])).toEqual(first);
    expect(computeEquity([aces, kings], [], { seed: 12345 })).toEqual(first);
    expect(first[0] + first[1]).toBeCloseTo(1, 12);
    // Aces against kings win about 82 % of the time.
    expect(first[0]).toBeGreaterThan(0.79);
    expect(first[0]).toBeLessThan(0.85);
    expect(computeEquity([aces, kings], [], { seed: 999 })).not.toEqual(first);
  });

  it('simulates from one or two board cards too', () => {
    const one = computeEquity([aces, kings], ['Kh'], { trials: 5000 })!;
    expect(one[1]).toBeGreaterThan(0.8);
    const two = computeEquity([aces, kings], ['2c', '7d'], { trials: 5000 })!;
    expect(two[0] + two[1]).toBeCloseTo(1, 12);
  });

  it('never divides by zero trials', () => {
    for (const trials of [0, -5, Number.NaN, 0.5]) {
      const result = computeEquity([aces, kings], [], { trials })!;
      expect(result.every(Number.isFinite)).toBe(true);
    }
  });
});

describe('generator and hash', () => {
  it('produces the Mulberry32 sequence', () => {
    const rng = equityRng(12345);
    expect([rng(), rng(), rng()]).toEqual([0.9797282677609473, 0.3067522644996643, 0.484205421525985]);
    const a = equityRng(7);
    const b = equityRng(7 + 2 ** 32);
    for (let i = 0; i < 100; i++) {
      const v = a();
      expect(v).toBe(b());
      expect(v).toBeGreaterThanOrEqual(0);
      expect(v).toBeLessThan(1);
    }
  });

  it.each([
    ['', 2166136261],
    ['a', 0xe40c292c],
    ['foobar', 0xbf9cf968],
  ])('hashString(%j)', (text, expected) => {
    expect(hashString(text)).toBe(expected);
  });
});
