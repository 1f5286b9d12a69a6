// Replay frames: one still picture of the table per event of a hand.

import type { HandPost, NameMap, ParsedHand, PostKind, StreetAction } from './types';
import { copyDict, dict, has, round2 } from './util';

export { round2 };

export type FrameStreet = 'preflop' | 'flop' | 'turn' | 'river' | 'showdown' | 'result';

export interface ReplayFrame {
  stacks: NameMap<number>;
  committed: NameMap<number>;
  pot: number;
  board: string[];
  folded: Set<string>;
  revealed: NameMap<string[]>;
  street: FrameStreet;
  actor: string | null;
  narrative: string;
  lastAction: NameMap<string>;
}

export interface ReplayFrames {
  frames: ReplayFrame[];
  streetStart: Partial<Record<'preflop' | 'flop' | 'turn' | 'river', number>>;
}

export interface FrameFormatters {
  amt: (amount: number) => string;
  who: (name: string) => string;
}

export const POST_VERBS: Readonly<Record<PostKind, string>> = Object.freeze({
  ante: 'posts ante',
  sb: 'posts SB',
  bb: 'posts BB',
  'dead-sb': 'posts dead SB',
  'dead-bb': 'posts dead BB',
  straddle: 'straddles',
  'sb+bb': 'posts SB+BB',
  post: 'posts',
});

export const POST_LABELS: Readonly<Record<PostKind, string>> = Object.freeze({
  ante: 'Ante',
  sb: 'SB',
  bb: 'BB',
  'dead-sb': 'Dead SB',
  'dead-bb': 'Dead BB',
  straddle: 'Straddle',
  'sb+bb': 'SB+BB',
  post: 'Post',
});

/** The part of a post that goes straight into the pot instead of standing as a bet. */
export function deadPortion(post: HandPost, bigBlind: number): number {
  if (post.kind === 'ante' || post.kind === 'dead-sb') return post.amount;
  if (post.kind === 'sb+bb') {
    const bb = bigBlind === 0 ? post.amount : bigBlind;
    return Math.max(0, post.amount - Math.min(post.amount, bb));
  }
  return 0;
}

export function describeAction(action: StreetAction, amt: (x: number) => string, who: (n: string) => string): string {
  let text = who(action.player) + ' ';
  switch (action.kind) {
    case 'fold':
      text += 'folds';
      break;
    case 'check':
      text += 'checks';
      break;
    case 'call':
      text += 'calls ' + amt(action.amount ?? 0);
      break;
    case 'bet':
      text += 'bets ' + amt(action.amount ?? 0);
      break;
    case 'raise':
      text += 'raises to ' + amt(action.raiseTo ?? action.amount ?? 0);
      break;
  }
  return action.allIn ? text + ' and is all-in' : text;
}

export function shortActionLabel(action: StreetAction, amt: (x: number) => string): string {
  let text: string;
  switch (action.kind) {
    case 'fold':
      text = 'Fold';
      break;
    case 'check':
      text = 'Check';
      break;
    case 'call':
      text = 'Call ' + amt(action.amount ?? 0);
      break;
    case 'bet':
      text = 'Bet ' + amt(action.amount ?? 0);
      break;
    default:
      text = 'Raise ' + amt(action.raiseTo ?? action.amount ?? 0);
      break;
  }
  return action.allIn ? text + ' · All-in' : text;
}

/** Index in `streets` of the last main-board street with an action, or -1. */
export function lastActionStreetIndex(hand: ParsedHand): number {
  for (let i = hand.streets.length - 1; i >= 0; i--) {
    const s = hand.streets[i];
    if (s.run === 0 && s.actions.length > 0) return i;
  }
  return -1;
}

export function buildReplayFrames(hand: ParsedHand, { amt, who }: FrameFormatters): ReplayFrames {
  const frames: ReplayFrame[] = [];
  const streetStart: ReplayFrames['streetStart'] = {};

  const stacks = dict<number>();
  for (const s of hand.seats) stacks[s.name] = s.stack;
  let committed = dict<number>();
  const folded = new Set<string>();
  let board: string[] = [];
  const revealed = dict<string[]>();
  const lastAction = dict<string>();
  let pot = 0;
  let street: FrameStreet = 'preflop';

  // A name that is not seated (a history that names someone it never seated) starts from 0.
  const stackOf = (name: string) => (has(stacks, name) ? stacks[name] : 0);
  const committedOf = (name: string) => (has(committed, name) ? committed[name] : 0);
  const push = (actor: string | null, narrative: string) => {
    const revealedCopy = dict<string[]>();
    for (const k of Object.keys(revealed)) revealedCopy[k] = [...revealed[k]];
    frames.push({
      stacks: copyDict(stacks),
      committed: copyDict(committed),
      pot: Math.max(0, round2(pot)),
      board: [...board],
      folded: new Set(folded),
      revealed: revealedCopy,
      street,
      actor,
      narrative,
      lastAction: copyDict(lastAction),
    });
  };
  const putIn = (name: string, x: number) => {
    stacks[name] = round2(stackOf(name) - x);
    committed[name] = round2(committedOf(name) + x);
    pot += x;
  };

  // 1-2. Forced bets and the opening narrative.
  for (const post of hand.posts) {
    const dead = deadPortion(post, hand.bigBlind);
    stacks[post.player] = round2(stackOf(post.player) - dead);
    pot += dead;
    if (post.amount - dead > 0) putIn(post.player, post.amount - dead);
    lastAction[post.player] = POST_LABELS[post.kind] + ' ' + amt(post.amount);
  }
  const pieces: string[] = [];
  const antes = hand.posts.filter((p) => p.kind === 'ante');
  if (antes.length >= 3 && antes.every((p) => p.amount === antes[0].amount)) {
    pieces.push(antes.length + ' players post ante ' + amt(antes[0].amount));
  } else {
    for (const p of antes) pieces.push(who(p.player) + ' posts ante ' + amt(p.amount));
  }
  for (const p of hand.posts) {
    if (p.kind !== 'ante') pieces.push(who(p.player) + ' ' + POST_VERBS[p.kind] + ' ' + amt(p.amount));
  }
  streetStart.preflop = 0;

  // 4-5. Uncalled bets.
  const uncalled = hand.awards.filter((a) => a.kind === 'uncalled' && a.amount > 0);
  const returnUncalled = (silent: boolean) => {
    for (const a of uncalled) {
      stacks[a.player] = round2(stackOf(a.player) + a.amount);
      committed[a.player] = Math.max(0, round2(committedOf(a.player) - a.amount));
      pot -= a.amount;
      if (!silent) push(a.player, 'Uncalled bet (' + amt(a.amount) + ') returned to ' + who(a.player));
    }
  };
  const last = lastActionStreetIndex(hand);
  if (last === -1) returnUncalled(true);

  // 6. First frame.
  push(
    null,
    pieces.length > 0 ? 'Hand begins — ' + pieces.join(', ') + ' · preflop pot ' + amt(round2(pot)) : 'Hand begins',
  );

  // 7. Helpers.
  const cardsOf = (name: string): string[] | null => {
    const shown = hand.showdowns.find((s) => s.player === name && s.cards && s.cards.length > 0);
    if (shown) return shown.cards;
    if (name === hand.hero && hand.heroCards.length > 0) return hand.heroCards;
    if (has(hand.knownCards, name) && hand.knownCards[name].length > 0) return hand.knownCards[name];
    return null;
  };
  const seatOrder = [...hand.seats].sort((a, b) => a.seat - b.seat).map((s) => s.name);
  const livePlayers = () => seatOrder.filter((n) => !folded.has(n));
  const moreBoardAfter = (index: number) => {
    let shown = 0;
    for (let i = 0; i <= index; i++) if (hand.streets[i].run === 0) shown += hand.streets[i].board.length;
    for (let i = index + 1; i < hand.streets.length; i++) {
      if (hand.streets[i].run === 0 && hand.streets[i].board.length > 0) return true;
    }
    return hand.board.length > shown || hand.runBoards.length > 1;
  };
  let allInRevealed = false;
  const tryAllInReveal = () => {
    if (allInRevealed) return;
    const live = livePlayers();
    if (live.length < 2) return;
    const cards = live.map(cardsOf);
    if (cards.some((c) => c === null)) return;
    live.forEach((name, i) => (revealed[name] = [...cards[i]!]));
    allInRevealed = true;
    push(null, 'All-in — ' + live.map((name, i) => who(name) + ' shows [' + cards[i]!.join(' ') + ']').join(', '));
  };

  // 8. Streets of the main board.
  hand.streets.forEach((s, index) => {
    if (s.run !== 0) return;
    street = s.name;
    if (s.name !== 'preflop') {
      committed = dict<number>();
      for (const name of Object.keys(lastAction)) if (!folded.has(name)) delete lastAction[name];
      board = [...board, ...s.board];
      if (streetStart[s.name] === undefined) streetStart[s.name] = frames.length;
      push(null, '*** ' + s.name.toUpperCase() + ' ***  [' + board.join(' ') + ']');
    }
    let top = 0;
    for (const k of Object.keys(committed)) top = Math.max(top, committed[k]);
    for (const action of s.actions) {
      const p = action.player;
      const c = committedOf(p);
      switch (action.kind) {
        case 'call':
          putIn(p, action.amount !== undefined ? action.amount : Math.max(0, top - c));
          break;
        case 'bet':
          putIn(p, action.amount ?? 0);
          top = Math.max(top, committedOf(p));
          break;
        case 'raise': {
          const target = action.raiseTo ?? c + (action.amount ?? 0);
          putIn(p, Math.max(0, target - c));
          top = Math.max(top, target);
          break;
        }
        case 'fold':
          folded.add(p);
          break;
        case 'check':
          break;
      }
      lastAction[p] = shortActionLabel(action, amt);
      push(p, describeAction(action, amt, who));
    }
    if (index === last) {
      returnUncalled(false);
      if (moreBoardAfter(index)) tryAllInReveal();
    }
  });

  // 9. Board run out without street lines.
  committed = dict<number>();
  const multiRun = hand.runBoards.length > 1;
  if (!multiRun && hand.board.length > board.length) board = [...hand.board];

  // 10. Showdown.
  const shown = hand.showdowns.filter((s) => s.cards && s.cards.length > 0 && !has(revealed, s.player));
  for (const s of hand.showdowns) if (!s.cards) lastAction[s.player] = 'Mucks';
  const live = livePlayers();
  const othersToShow = live.some((n) => n !== hand.hero && !has(revealed, n) && cardsOf(n) !== null);
  if (shown.length > 0 || (live.length > 1 && !allInRevealed && othersToShow)) {
    street = 'showdown';
    const parts: string[] = [];
    for (const s of shown) {
      const cards = s.cards!;
      revealed[s.player] = [...cards];
      lastAction[s.player] = s.description ? 'Shows ' + s.description : 'Shows';
      parts.push(
        who(s.player) + ' shows [' + cards.join(' ') + ']' + (s.description ? ' (' + s.description + ')' : ''),
      );
    }
    for (const name of live) {
      if (name === hand.hero || has(revealed, name)) continue;
      const cards = cardsOf(name);
      if (!cards) continue;
      revealed[name] = [...cards];
      parts.push(who(name) + ' shows [' + cards.join(' ') + ']');
    }
    if (parts.length > 0) push(null, 'Showdown — ' + parts.join(', '));
  }

  // 11. Awards.
  street = 'result';
  const wins = hand.awards.filter((a) => (a.kind === 'pot' || a.kind === 'cashout') && a.amount > 0);
  const potWins = wins.filter((a) => a.kind === 'pot').length;
  const perRun = multiRun && potWins === hand.runBoards.length;
  const wonSoFar = new Map<string, number>();
  let run = 0;
  wins.forEach((win, k) => {
    stacks[win.player] = round2(stackOf(win.player) + win.amount);
    const total = round2((wonSoFar.get(win.player) ?? 0) + win.amount);
    wonSoFar.set(win.player, total);
    lastAction[win.player] = 'Wins ' + amt(total);
    pot = k === wins.length - 1 ? 0 : pot - win.amount;
    const verb = win.kind === 'cashout' ? 'cashes out' : 'wins';
    const line = who(win.player) + ' ' + verb + ' ' + amt(win.amount);
    if (perRun && win.kind === 'pot') {
      board = [...hand.runBoards[run]];
      run++;
      push(win.player, 'Run ' + run + ' of ' + hand.runBoards.length + ' [' + board.join(' ') + '] — ' + line);
    } else {
      if (k === 0 && multiRun && !perRun) board = [...hand.runBoards[hand.runBoards.length - 1]];
      push(win.player, line);
    }
  });
  if (wins.length === 0) {
    pot = 0;
    push(null, 'Hand complete');
  }

  // 12. Cards known from the summary show once the hand is over.
  const final = frames[frames.length - 1];
  for (const s of hand.seats) {
    if (s.name === hand.hero || has(final.revealed, s.name)) continue;
    if (has(hand.knownCards, s.name) && hand.knownCards[s.name].length > 0) {
      final.revealed[s.name] = [...hand.knownCards[s.name]];
    }
  }

  return { frames, streetStart };
}
