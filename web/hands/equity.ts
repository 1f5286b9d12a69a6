// All-in equity: exact enumeration while at most two board cards are missing, a seeded
// simulation otherwise.

import { cardIndex, evaluateSeven } from './evaluator';

export const DEFAULT_EQUITY_SEED = 12345;
export const DEFAULT_EQUITY_TRIALS = 20_000;

/** Seeded generator of numbers in [0, 1) (Mulberry32). */
export function equityRng(seed: number): () => number {
  let state = seed >>> 0;
  return () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let x = Math.imul(state ^ (state >>> 15), state | 1);
    x = (x + Math.imul(x ^ (x >>> 7), x | 61)) ^ x;
    return ((x ^ (x >>> 14)) >>> 0) / 4294967296;
  };
}

/** 32-bit FNV-1a over the UTF-16 code units of a text. */
export function hashString(text: string): number {
  let h = 2166136261;
  for (let i = 0; i < text.length; i++) {
    h ^= text.charCodeAt(i);
    h = Math.imul(h, 16777619);
  }
  return h >>> 0;
}

export interface EquityOptions {
  seed?: number;
  trials?: number;
}

/**
 * Each hand's share of the pot (in the order given, summing to 1) from the given board, or null
 * when a card is missing, unreadable or repeated, the board has more than five cards or too few
 * cards are left to complete it.
 */
export function computeEquity(
  hands: readonly (readonly string[])[],
  board: readonly string[],
  options: EquityOptions = {},
): number[] | null {
  if (board.length > 5) return null;
  const holes: number[] = [];
  for (const h of hands) {
    if (h.length < 2) return null;
    holes.push(cardIndex(h[0]), cardIndex(h[1]));
  }
  const known = board.map((c) => cardIndex(c));
  const used = new Uint8Array(52);
  for (const c of [...holes, ...known]) {
    if (c < 0) return null;
    if (used[c]) return null;
    used[c] = 1;
  }
  const n = hands.length;
  if (n === 0) return [];

  const deck: number[] = [];
  for (let c = 0; c < 52; c++) if (!used[c]) deck.push(c);
  const slots = new Int32Array(5);
  known.forEach((c, i) => (slots[i] = c));
  const boardLen = known.length;
  const missing = 5 - boardLen;
  // Too many hands to complete a board from what is left: no board, no equity.
  if (deck.length < missing) return null;

  const seven = new Int32Array(7);
  const scores = new Float64Array(n);
  const won = new Float64Array(n);
  let boards = 0;

  const evaluateBoard = () => {
    seven[2] = slots[0];
    seven[3] = slots[1];
    seven[4] = slots[2];
    seven[5] = slots[3];
    seven[6] = slots[4];
    let best = -1;
    let winners = 0;
    for (let h = 0; h < n; h++) {
      seven[0] = holes[2 * h];
      seven[1] = holes[2 * h + 1];
      const s = evaluateSeven(seven);
      scores[h] = s;
      if (s > best) {
        best = s;
        winners = 1;
      } else if (s === best) winners++;
    }
    const share = 1 / winners;
    for (let h = 0; h < n; h++) if (scores[h] === best) won[h] += share;
    boards++;
  };

  if (missing === 0) {
    evaluateBoard();
  } else if (missing === 1) {
    for (const c of deck) {
      slots[4] = c;
      evaluateBoard();
    }
  } else if (missing === 2) {
    for (let i = 0; i < deck.length; i++) {
      slots[3] = deck[i];
      for (let j = i + 1; j < deck.length; j++) {
        slots[4] = deck[j];
        evaluateBoard();
      }
    }
  } else {
    const rng = equityRng(options.seed ?? DEFAULT_EQUITY_SEED);
    const asked = options.trials ?? DEFAULT_EQUITY_TRIALS;
    // A zero, negative or unreadable trial count would leave nothing to divide by.
    const trials = Number.isFinite(asked) && asked >= 1 ? Math.floor(asked) : DEFAULT_EQUITY_TRIALS;
    const len = deck.length;
    for (let t = 0; t < trials; t++) {
      for (let k = 0; k < missing; k++) {
        const i = k + Math.floor(rng() * (len - k));
        const tmp = deck[k];
        deck[k] = deck[i];
        deck[i] = tmp;
        slots[boardLen + k] = deck[k];
      }
      evaluateBoard();
    }
  }
  return Array.from(won, (w) => w / boards);
}
