import { describe, expect, it } from 'vitest';
import { cardIndex, evaluateFive, evaluateSeven, handScore, straightTop } from './evaluator';
import { referenceFive, referenceSeven, xorshift } from './fixtures/reference';

const cards = (text: string) => text.split(' ').map(cardIndex);
const category = (score: number) => Math.floor(score / 2 ** 20);

describe('card indexes and scores', () => {
  it.each([
    ['2c', 0],
    ['2s', 3],
    ['Ah', 50],
    ['As', 51],
    ['td', 33],
    ['TD', 33],
    ['Kx', -1],
    ['1h', -1],
    ['A', -1],
    ['', -1],
    [null, -1],
    ['A h', 50],
    ['10h', -1],
  ])('cardIndex(%j) = %i', (card, expected) => {
    expect(cardIndex(card)).toBe(expected);
  });

  it.each([
    [0b1111100000000, 12],
    [0b0000000011111, 4],
    [0b1000000001111, 3],
    [0b1000000011111, 4],
    [0b1111111111111, 12],
    [0b0111101111000, -1],
    [0, -1],
  ])('straightTop(%i) = %i', (mask, expected) => {
    expect(straightTop(mask)).toBe(expected);
  });

  it('packs the category and ranks', () => {
    expect(handScore(8, 12)).toBe(8 * 2 ** 20 + 12 * 2 ** 16);
    expect(handScore(0, 12, 10, 8, 3, 1)).toBe(0xca831);
  });
});

describe('ranking rules', () => {
  it.each([
    ['wheel is a straight topped by the five', 'Ah 2d 3c 4s 5h', handScore(4, 3)],
    ['suited wheel is a straight flush', 'Ah 2h 3h 4h 5h', handScore(8, 3)],
    ['broadway', 'Ts Jd Qc Kh Ac', handScore(4, 12)],
    ['four of a kind with a kicker', '9c 9d 9h 9s 2c', handScore(7, 7, 0)],
    ['full house', 'Kc Kd Kh 2s 2c', handScore(6, 11, 0)],
    ['flush ranks all five', 'Ah Jh 9h 4h 2h', handScore(5, 12, 9, 7, 2, 0)],
    ['three of a kind', '7c 7d 7h Ks 2c', handScore(3, 5, 11, 0)],
    ['two pair', 'Qc Qd 4h 4s Ac', handScore(2, 10, 2, 12)],
    ['one pair', '8c 8d Ah 5s 3c', handScore(1, 6, 12, 3, 1)],
    ['high card', 'Kc 9d 7h 4s 2c', handScore(0, 11, 7, 5, 2, 0)],
  ])('%s', (_label, hand, expected) => {
    const c = cards(hand);
    expect(evaluateFive(c[0], c[1], c[2], c[3], c[4])).toBe(expected);
  });

  it('ranks the wheel below the six-high straight', () => {
    const wheel = cards('Ah 2d 3c 4s 5h');
    const six = cards('2d 3c 4s 5h 6c');
    expect(evaluateFive(wheel[0], wheel[1], wheel[2], wheel[3], wheel[4])).toBeLessThan(
      evaluateFive(six[0], six[1], six[2], six[3], six[4]),
    );
  });

  it.each([
    ['two threes make a full house of the higher', 'Kc Kd Kh 5s 5c 5d 2h', handScore(6, 11, 3)],
    ['three pairs keep the best kicker', 'Qc Qd 9h 9s 3c 3d 8h', handScore(2, 10, 7, 6)],
    ['third pair as kicker', 'Qc Qd 9h 9s Ac Ad 2h', handScore(2, 12, 10, 7)],
    ['four of a kind takes the highest other card', '9c 9d 9h 9s Kc Kd Ah', handScore(7, 7, 12)],
    ['straight flush beats a flush with higher cards', '5h 6h 7h 8h 9h Ah Kh', handScore(8, 7)],
    ['six-card flush keeps the top five', '2h 4h 6h 8h Th Qh 3c', handScore(5, 10, 8, 6, 4, 2)],
    ['flush beats a straight', '5h 6d 7h 8h 9c Ah Kh', handScore(5, 12, 11, 6, 5, 3)],
    ['straight beats three of a kind', '5c 5d 5h 6s 7c 8d 9h', handScore(4, 7)],
    ['six-long straight tops high', '4c 5d 6h 7s 8c 9d Kh', handScore(4, 7)],
    ['wheel with a pair', 'Ac Ad 2h 3s 4c 5d Kh', handScore(4, 3)],
  ])('seven cards: %s', (_label, hand, expected) => {
    expect(evaluateSeven(cards(hand))).toBe(expected);
    expect(referenceSeven(cards(hand))).toBe(expected);
  });
});

describe('agreement with the reference evaluator', () => {
  it('agrees on every five-card hand, with the known count of each category', () => {
    const counts = new Array<number>(9).fill(0);
    const hand = new Array<number>(5);
    let mismatches = 0;
    for (let a = 0; a < 52; a++)
      for (let b = a + 1; b < 52; b++)
        for (let c = b + 1; c < 52; c++)
          for (let d = c + 1; d < 52; d++)
            for (let e = d + 1; e < 52; e++) {
              const score = evaluateFive(a, b, c, d, e);
              hand[0] = a;
              hand[1] = b;
              hand[2] = c;
              hand[3] = d;
              hand[4] = e;
              if (score !== referenceFive(hand)) mismatches++;
              counts[category(score)]++;
            }
    expect(mismatches).toBe(0);
    expect(counts).toEqual([1302540, 1098240, 123552, 54912, 10200, 5108, 3744, 624, 40]);
  }, 60_000);

  it('agrees on a million random seven-card hands', () => {
    const rng = xorshift(0x5eed1234);
    const deck = Array.from({ length: 52 }, (_, i) => i);
    const seven = new Int32Array(7);
    const counts = new Array<number>(9).fill(0);
    let mismatches = 0;
    let firstMismatch: number[] | null = null;
    for (let n = 0; n < 1_000_000; n++) {
      for (let k = 0; k < 7; k++) {
        const i = k + Math.floor(rng() * (52 - k));
        const t = deck[k];
        deck[k] = deck[i];
        deck[i] = t;
        seven[k] = deck[k];
      }
      const score = evaluateSeven(seven);
      if (score !== referenceSeven(seven)) {
        mismatches++;
        firstMismatch ??= Array.from(seven);
      }
      counts[category(score)]++;
    }
    expect(firstMismatch).toBeNull();
    expect(mismatches).toBe(0);
    // Every category turns up, the rare ones included.
    expect(counts.every((c) => c > 0)).toBe(true);
  }, 60_000);
});
