// Money invested and net results per player, how far a hand went, and screen-name matching.

import type { NameMap, ParsedHand } from './types';
import { deadPortion } from './frames';
import { dict, has, round2 } from './util';

/** Money rounded to cents, halves up. */
export const roundCents = round2;

export interface NetResults {
  invested: NameMap<number>;
  net: NameMap<number>;
}

/** Trimmed, lower-cased, one trailing "_ggcl" removed. */
export function normalizePlayerName(name: string | null | undefined): string {
  const n = (name ?? '').trim().toLowerCase();
  return n.endsWith('_ggcl') ? n.slice(0, -'_ggcl'.length) : n;
}

/** The seat name (as written) of the first seat matching one of the names, or null. */
export function findSeatByNames(hand: ParsedHand, names: readonly (string | null | undefined)[]): string | null {
  const wanted = new Set(names.map(normalizePlayerName).filter((n) => n !== ''));
  if (wanted.size === 0) return null;
  const seat = hand.seats.find((s) => wanted.has(normalizePlayerName(s.name)));
  return seat ? seat.name : null;
}

export function computeNetResults(hand: ParsedHand): NetResults {
  const invested = new Map<string, number>();
  const add = (name: string, x: number) => invested.set(name, (invested.get(name) ?? 0) + x);
  let commit = new Map<string, number>();
  for (const post of hand.posts) {
    add(post.player, post.amount);
    const live = post.amount - deadPortion(post, hand.bigBlind);
    commit.set(post.player, (commit.get(post.player) ?? 0) + live);
  }
  for (const street of hand.streets) {
    if (street.run !== 0) continue;
    if (street.name !== 'preflop') commit = new Map();
    let top = 0;
    for (const v of commit.values()) top = Math.max(top, v);
    for (const a of street.actions) {
      const c = commit.get(a.player) ?? 0;
      let amount = 0;
      if (a.kind === 'call') amount = a.amount !== undefined ? a.amount : Math.max(0, top - c);
      else if (a.kind === 'bet') amount = a.amount ?? 0;
      else if (a.kind === 'raise') amount = Math.max(0, (a.raiseTo ?? c + (a.amount ?? 0)) - c);
      else continue;
      if (amount > 0) add(a.player, amount);
      const next = round2(c + amount);
      commit.set(a.player, next);
      top = Math.max(top, next);
    }
  }
  const won = new Map<string, number>();
  for (const a of hand.awards) won.set(a.player, (won.get(a.player) ?? 0) + a.amount);

  const out: NetResults = { invested: dict<number>(), net: dict<number>() };
  for (const [name, x] of invested) {
    const v = round2(x);
    if (v > 0) out.invested[name] = v;
  }
  const names = [...hand.seats.map((s) => s.name), ...invested.keys(), ...won.keys()];
  for (const name of names) {
    if (has(out.net, name)) continue;
    out.net[name] = round2((won.get(name) ?? 0) - (invested.get(name) ?? 0));
  }
  return out;
}

/** How far the hand went: "Showdown", "River", "Turn", "Flop" or "Preflop". */
export function handReach(hand: ParsedHand): string {
  if (hand.showdowns.some((s) => s.cards && s.cards.length > 0)) return 'Showdown';
  const names = new Set(hand.streets.map((s) => s.name));
  if (names.has('river')) return 'River';
  if (names.has('turn')) return 'Turn';
  if (names.has('flop')) return 'Flop';
  return 'Preflop';
}
