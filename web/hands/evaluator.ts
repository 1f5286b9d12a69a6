// Poker hand evaluator: one integer per hand, larger is better, equal is a tie.
//
// score = category × 2^20 + r1 × 2^16 + r2 × 2^12 + r3 × 2^8 + r4 × 2^4 + r5
//
// Any five to seven cards are scored directly from per-suit rank masks with lookup tables built
// once at load time, which gives the same score as taking the best five-card subset: a flush
// is found from packed suit counts, pairs, threes and fours from ANDs of the suit masks.

const RANKS = '23456789TJQKA';
const SUITS = 'cdhs';

/** Card text ("Ah", "td") → 0-51 (rank × 4 + suit), or -1. */
export function cardIndex(card: string | null | undefined): number {
  if (typeof card !== 'string' || card.length < 2) return -1;
  const r = RANKS.indexOf(card[0].toUpperCase());
  const s = SUITS.indexOf(card[card.length - 1].toLowerCase());
  return r < 0 || s < 0 ? -1 : r * 4 + s;
}

/** Top rank of a straight in a 13-bit rank mask (the wheel tops at 3), or -1. */
export function straightTop(rankMask: number): number {
  for (let t = 12; t >= 4; t--) {
    const run = 0x1f << (t - 4);
    if ((rankMask & run) === run) return t;
  }
  return (rankMask & 0x100f) === 0x100f ? 3 : -1;
}

export function handScore(category: number, r1 = 0, r2 = 0, r3 = 0, r4 = 0, r5 = 0): number {
  return category * 0x100000 + r1 * 0x10000 + r2 * 0x1000 + r3 * 0x100 + r4 * 0x10 + r5;
}

// --- tables over 13-bit rank masks ------------------------------------------------------------

const MASKS = 1 << 13;
/** Number of ranks in the mask. */
const BITS = new Uint8Array(MASKS);
/** Highest rank in the mask (0 for an empty mask). */
const HIGH = new Uint8Array(MASKS);
/** Straight top + 1 (0 = no straight). */
const STRAIGHT = new Uint8Array(MASKS);
/** The highest one, two, three and five ranks packed as r1..rn in the low nibbles, top first. */
const TOP1 = new Int32Array(MASKS);
const TOP2 = new Int32Array(MASKS);
const TOP3 = new Int32Array(MASKS);
const TOP5 = new Int32Array(MASKS);

for (let m = 0; m < MASKS; m++) {
  let bits = 0;
  let packed1 = 0,
    packed2 = 0,
    packed3 = 0,
    packed5 = 0;
  let high = 0;
  let first = true;
  for (let r = 12; r >= 0; r--) {
    if (!(m & (1 << r))) continue;
    if (first) {
      high = r;
      first = false;
    }
    if (bits < 1) packed1 = r;
    if (bits < 2) packed2 = packed2 * 16 + r;
    if (bits < 3) packed3 = packed3 * 16 + r;
    if (bits < 5) packed5 = packed5 * 16 + r;
    bits++;
  }
  // Fewer ranks than asked for leave the low fields 0, as for an unused field.
  const shift = (packed: number, have: number, want: number) => packed * 16 ** Math.max(0, want - have);
  BITS[m] = bits;
  HIGH[m] = high;
  STRAIGHT[m] = straightTop(m) + 1;
  TOP1[m] = packed1;
  TOP2[m] = shift(packed2, Math.min(bits, 2), 2);
  TOP3[m] = shift(packed3, Math.min(bits, 3), 3);
  TOP5[m] = shift(packed5, Math.min(bits, 5), 5);
}

/**
 * Per card: its rank bit in one of two words holding two suits each (clubs and diamonds in LO,
 * hearts and spades in HI, the second suit of a word 16 bits up), and a one in its suit's
 * nibble of a packed suit count.
 */
const LO = new Int32Array(52);
const HI = new Int32Array(52);
const SUIT_COUNT = new Int32Array(52);
for (let c = 0; c < 52; c++) {
  const suit = c & 3;
  const bit = 1 << ((c >> 2) + ((suit & 1) << 4));
  if (suit & 2) HI[c] = bit;
  else LO[c] = bit;
  SUIT_COUNT[c] = 1 << (suit * 4);
}

const C = 0x100000;

/** Best score of 5 to 7 valid, distinct card indexes: cards[0 .. count-1]. */
function evaluateCards(cards: ArrayLike<number>, count: number): number {
  let lo = 0,
    hi = 0,
    suits = 0;
  for (let i = 0; i < count; i++) {
    const c = cards[i];
    lo |= LO[c];
    hi |= HI[c];
    suits += SUIT_COUNT[c];
  }
  const s0 = lo & 0x1fff,
    s1 = lo >>> 16,
    s2 = hi & 0x1fff,
    s3 = hi >>> 16;
  // Some suit counts five or more (adding 3 to each nibble sets its top bit). With at most
  // seven cards only one suit can, and a flush rules out four of a kind and a full house.
  if ((suits + 0x3333) & 0x8888) {
    const flush = BITS[s0] >= 5 ? s0 : BITS[s1] >= 5 ? s1 : BITS[s2] >= 5 ? s2 : s3;
    const st = STRAIGHT[flush];
    return st ? 8 * C + (st - 1) * 0x10000 : 5 * C + TOP5[flush];
  }

  const any = s0 | s1 | s2 | s3;
  const four = s0 & s1 & s2 & s3;
  if (four) {
    const q = HIGH[four];
    return 7 * C + q * 0x10000 + HIGH[any & ~(1 << q)] * 0x1000;
  }
  const two = (s0 & s1) | (s0 & s2) | (s0 & s3) | (s1 & s2) | (s1 & s3) | (s2 & s3);
  const three = (s0 & s1 & (s2 | s3)) | (s2 & s3 & (s0 | s1));
  if (three) {
    const t = HIGH[three];
    const pairs = two & ~(1 << t);
    if (pairs) return 6 * C + t * 0x10000 + HIGH[pairs] * 0x1000;
  }
  const st = STRAIGHT[any];
  if (st) return 4 * C + (st - 1) * 0x10000;
  if (three) {
    const t = HIGH[three];
    return 3 * C + t * 0x10000 + TOP2[any & ~(1 << t)] * 0x100;
  }
  if (two) {
    if (BITS[two] >= 2) {
      const upper = HIGH[two];
      const lower = HIGH[two & ~(1 << upper)];
      return 2 * C + upper * 0x10000 + lower * 0x1000 + TOP1[any & ~((1 << upper) | (1 << lower))] * 0x100;
    }
    const p = HIGH[two];
    return C + p * 0x10000 + TOP3[any & ~(1 << p)] * 0x10;
  }
  return TOP5[any];
}

/** Score of five card indexes. */
export function evaluateFive(a: number, b: number, c: number, d: number, e: number): number {
  return evaluateCards([a, b, c, d, e], 5);
}

/** Best score of seven card indexes (the best of their 21 five-card subsets). */
export function evaluateSeven(cards: ArrayLike<number>): number {
  return evaluateCards(cards, 7);
}
