// Seat position labels (BTN, SB, BB, UTG … CO).

import type { NameMap, ParsedHand } from './types';
import { dict } from './util';

/** Labels of the seats between the big blind and the button, in order. */
export function middlePositionLabels(count: number): string[] {
  if (count <= 0) return [];
  if (count === 1) return ['UTG'];
  if (count === 2) return ['UTG', 'CO'];
  if (count === 3) return ['UTG', 'HJ', 'CO'];
  const labels = ['UTG'];
  for (let i = 1; i <= count - 4; i++) labels.push('UTG+' + i);
  labels.push('LJ', 'HJ', 'CO');
  return labels;
}

/** Seat name → position label; seats without a label are absent. */
export function assignPositions(hand: ParsedHand): NameMap<string> {
  const out = dict<string>();
  const sorted = [...hand.seats].sort((a, b) => a.seat - b.seat);
  const n = sorted.length;
  if (n === 0) return out;
  let start = sorted.findIndex((s) => s.seat > hand.buttonSeat);
  if (start < 0) start = 0;
  const rotation = [...sorted.slice(start), ...sorted.slice(0, start)].map((s) => s.name);
  out[rotation[n - 1]] = 'BTN';
  if (n === 1) return out;
  if (n === 2) {
    out[rotation[0]] = 'BB';
    return out;
  }
  const bbPosts = hand.posts.filter((p) => p.kind === 'bb');
  const hasSb = hand.posts.some((p) => p.kind === 'sb');
  let u = 1;
  if (bbPosts.length === 1) {
    const at = rotation.indexOf(bbPosts[0].player);
    if (at === 0 || at === 1) u = at;
  }
  if (u === 1 && (hasSb || bbPosts.length !== 1)) out[rotation[0]] = 'SB';
  out[rotation[u]] = 'BB';
  const middle = rotation.slice(u + 1, n - 1);
  middlePositionLabels(middle.length).forEach((label, i) => (out[middle[i]] = label));
  return out;
}
