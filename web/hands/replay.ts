// The hand replayer's logic: table geometry, equity per frame (cached), labels, the details
// layout, the playback state and the stored toggles. No React here.

import { computeEquity, DEFAULT_EQUITY_TRIALS, hashString } from './equity';
import type { FrameStreet, ReplayFrame, ReplayFrames } from './frames';
import { lastActionStreetIndex } from './frames';
import type { HandSeat, HandStreet, NameMap, ParsedHand, StreetAction } from './types';
import { dict, has, round2 } from './util';

/** The replayer's own dark palette, used whatever the application theme. */
export const REPLAYER_COLORS = Object.freeze({
  bg: '#0A0E1A',
  panel: '#111726',
  panel2: '#0D1322',
  border: '#1E2740',
  text: '#E6EAF2',
  muted: '#8A93A8',
  accent: '#2D7DF6',
  accent2: '#29C5E6',
  green: '#3FB950',
  red: '#E5484D',
  gold: '#F2D36B',
  link: '#E0C84A',
  plate: '#121828',
  plateBorder: '#323D5C',
});

export const REPLAYER_BUTTON_BG = '#1B2233';

export const STREET_LABELS: Readonly<Record<FrameStreet, string>> = Object.freeze({
  preflop: 'Preflop',
  flop: 'Flop',
  turn: 'Turn',
  river: 'River',
  showdown: 'Showdown',
  result: 'Result',
});

export const POSITION_ORDER: Readonly<Record<string, number>> = Object.freeze({
  UTG: 0,
  'UTG+1': 1,
  'UTG+2': 2,
  'UTG+3': 3,
  'UTG+4': 3.5,
  MP: 4,
  LJ: 5,
  HJ: 6,
  CO: 7,
  BTN: 8,
  SB: 9,
  BB: 10,
});

export function positionRank(label: string | null | undefined): number {
  return label && Object.prototype.hasOwnProperty.call(POSITION_ORDER, label) ? POSITION_ORDER[label] : 99;
}

// ---------------------------------------------------------------------------
// Equity

export const EQUITY_CACHE_LIMIT = 500;

// One cache for the whole program. The key leaves the seed out, so two different hands with the
// same cards and board show the figures of whichever was computed first (simulated preflop
// figures differ from seed to seed by a fraction of a point).
const equityCache = new Map<string, number[] | null>();

export function equityKey(hands: readonly (readonly string[])[], board: readonly string[]): string {
  return hands.map((h) => h.join('')).join('|') + '/' + board.join('');
}

export function cachedEquity(
  hands: readonly (readonly string[])[],
  board: readonly string[],
  seed: number,
): number[] | null {
  const key = equityKey(hands, board);
  if (equityCache.has(key)) return equityCache.get(key) ?? null;
  if (equityCache.size > EQUITY_CACHE_LIMIT) equityCache.clear();
  const result = computeEquity(hands, board, { seed, trials: DEFAULT_EQUITY_TRIALS });
  equityCache.set(key, result);
  return result;
}

/** Each live player's share of the pot in a frame where every live player's two cards are shown. */
export function frameEquity(hand: ParsedHand, frame: ReplayFrame): NameMap<number> | null {
  if (frame.street === 'result') return null;
  const live = [...hand.seats]
    .sort((a, b) => a.seat - b.seat)
    .map((s) => s.name)
    .filter((name) => !frame.folded.has(name));
  if (live.length < 2) return null;
  const cards: string[][] = [];
  for (const name of live) {
    if (!has(frame.revealed, name) || frame.revealed[name].length !== 2) return null;
    cards.push(frame.revealed[name]);
  }
  const result = cachedEquity(cards, frame.board, hashString(hand.handNumber));
  if (!result) return null;
  const out = dict<number>();
  live.forEach((name, i) => (out[name] = result[i]));
  return out;
}

/** "0%" and "100%" exactly, else one decimal. */
export function formatEquityBadge(share: number): string {
  if (share === 0) return '0%';
  if (share === 1) return '100%';
  return (share * 100).toFixed(1) + '%';
}

// ---------------------------------------------------------------------------
// Table geometry

export interface Anchor {
  fx: number;
  fy: number;
}

/** Where the k-th of n seats sits, as fractions of the table box; k = 0 is at the bottom centre. */
export function seatAnchor(k: number, n: number): Anchor {
  const angle = ((90 + (k * 360) / n) * Math.PI) / 180;
  return { fx: 0.5 + 0.42 * Math.cos(angle), fy: 0.5 + 0.37 * Math.sin(angle) };
}

/** The point a fraction t of the way from an anchor towards the centre of the table. */
export function towardsCentre(at: Anchor, t: number): Anchor {
  return { fx: at.fx + (0.5 - at.fx) * t, fy: at.fy + (0.5 - at.fy) * t };
}

export function percent(fraction: number): string {
  return (fraction * 100).toFixed(2) + '%';
}

/** The seats in seat order, starting from the hero, else the focus player, else the first seat. */
export function seatsAroundTable(hand: ParsedHand, focusName: string | null): HandSeat[] {
  const sorted = [...hand.seats].sort((a, b) => a.seat - b.seat);
  let start = hand.hero ? sorted.findIndex((s) => s.name === hand.hero) : -1;
  if (start < 0 && focusName) start = sorted.findIndex((s) => s.name === focusName);
  if (start < 0) start = 0;
  return [...sorted.slice(start), ...sorted.slice(0, start)];
}

/** The money in the middle that is no longer standing as a bet in front of a player. */
export function potBehind(frame: ReplayFrame): number {
  let bets = 0;
  for (const name of Object.keys(frame.committed)) bets += frame.committed[name];
  return Math.max(0, round2(frame.pot - bets));
}

export function stackText(frame: ReplayFrame, name: string, amt: (x: number) => string): string {
  const stack = has(frame.stacks, name) ? frame.stacks[name] : 0;
  if (stack === 0 && !frame.folded.has(name) && frame.street !== 'result') return 'All-in';
  return amt(Math.max(0, stack));
}

// ---------------------------------------------------------------------------
// Labels

export function gameLabel(hand: Pick<ParsedHand, 'game'>): string {
  const game = (hand.game ?? '').toLowerCase();
  if (game.includes('omaha')) return game.includes('pot') ? 'PLO' : 'Omaha';
  return "NL Hold'em";
}

/** A player's cards as far as the hand tells: shown at showdown, the hero's own, or known otherwise. */
export function shownCards(hand: ParsedHand, name: string): string[] | null {
  const shown = hand.showdowns.find((s) => s.player === name && s.cards && s.cards.length > 0);
  if (shown) return shown.cards;
  if (name === hand.hero && hand.heroCards.length > 0) return hand.heroCards;
  if (has(hand.knownCards, name) && hand.knownCards[name].length > 0) return hand.knownCards[name];
  return null;
}

export function playedAtText(playedAt: string | null): string {
  if (!playedAt) return '';
  const d = new Date(playedAt);
  if (Number.isNaN(d.getTime())) return '';
  return d.toLocaleString(undefined, {
    month: 'short',
    day: 'numeric',
    year: 'numeric',
    hour: 'numeric',
    minute: '2-digit',
  });
}

export function titleLine(hand: ParsedHand, stakes: string): string {
  return [
    gameLabel(hand) + ' ' + stakes,
    playedAtText(hand.playedAt),
    hand.site ?? '',
    hand.tableName ?? '',
    hand.tournament ? 'Tournament #' + hand.tournament.id : '',
  ]
    .filter((part) => part !== '')
    .join('   ·   ');
}

/** "Chips" for tournament hands and hands in chips, else "$" (for every currency). */
export function moneyButtonLabel(hand: ParsedHand): string {
  return hand.tournament || hand.currency === 'chips' ? 'Chips' : '$';
}

export function notesCount(n: number): string {
  return n + (n === 1 ? ' note' : ' notes');
}

/** A stack in big blinds: one decimal without a trailing ".0", then "BB". A big blind of 0 counts as 1. */
export function stackInBigBlinds(stack: number, bigBlind: number): string {
  const bb = bigBlind > 0 ? bigBlind : 1;
  const text = (stack / bb).toFixed(1).replace(/\.0$/, '');
  return (text === '-0' ? '0' : text) + 'BB';
}

/** The forced bets from the opening narrative, without its lead-in and the preflop pot. */
export function blindsText(narrative: string): string {
  let text = narrative;
  if (text.startsWith('Hand begins — ')) text = text.slice('Hand begins — '.length);
  const cut = text.indexOf(' · preflop pot ');
  return cut >= 0 ? text.slice(0, cut) : text;
}

// ---------------------------------------------------------------------------
// Details

export interface DetailsStreet {
  street: HandStreet;
  /** The pot when the street begins. */
  pot: number;
  /** The board so far, this street's cards included. */
  board: string[];
  actions: StreetAction[];
  /** Uncalled bets returned after this street (only on the last street with actions). */
  uncalled: { player: string; amount: number }[];
  /** Players still in after the street with their equity, when all their cards are known. */
  equity: { player: string; share: number }[] | null;
}

export function detailsStreets(hand: ParsedHand, replay: ReplayFrames): DetailsStreet[] {
  const last = lastActionStreetIndex(hand);
  const seatOrder = [...hand.seats].sort((a, b) => a.seat - b.seat).map((s) => s.name);
  const folded = new Set<string>();
  let board: string[] = [];
  const out: DetailsStreet[] = [];
  hand.streets.forEach((street, index) => {
    if (street.run !== 0) return;
    board = [...board, ...street.board];
    let pot = 0;
    if (street.name !== 'preflop') {
      const at = replay.streetStart[street.name];
      pot = at !== undefined && replay.frames[at] ? replay.frames[at].pot : 0;
    }
    for (const a of street.actions) if (a.kind === 'fold') folded.add(a.player);
    const uncalled =
      index === last
        ? hand.awards
            .filter((a) => a.kind === 'uncalled' && a.amount > 0)
            .map((a) => ({ player: a.player, amount: a.amount }))
        : [];
    const remaining = seatOrder.filter((n) => !folded.has(n));
    let equity: DetailsStreet['equity'] = null;
    if (remaining.length >= 2) {
      const cards = remaining.map((n) => shownCards(hand, n));
      if (cards.every((c) => c !== null && c.length === 2)) {
        const shares = cachedEquity(cards as string[][], board, hashString(hand.handNumber));
        if (shares) equity = remaining.map((player, i) => ({ player, share: shares[i] }));
      }
    }
    out.push({ street, pot, board: [...board], actions: street.actions, uncalled, equity });
  });
  return out;
}

export interface RunResult {
  run: number;
  board: string[];
  winner: string | null;
  amount: number | null;
}

/** Each run of a hand run more than once; winners only when there is one pot award per run. */
export function runResults(hand: ParsedHand): RunResult[] {
  if (hand.runBoards.length <= 1) return [];
  const pots = hand.awards.filter((a) => a.kind === 'pot');
  const perRun = pots.length === hand.runBoards.length;
  return hand.runBoards.map((board, i) => ({
    run: i + 1,
    board,
    winner: perRun ? pots[i].player : null,
    amount: perRun ? pots[i].amount : null,
  }));
}

/** Each player's winnings other than returned bets, in the order they were first awarded. */
export function winnings(hand: ParsedHand): { player: string; amount: number }[] {
  const totals = new Map<string, number>();
  for (const a of hand.awards) {
    if (a.kind === 'uncalled') continue;
    totals.set(a.player, round2((totals.get(a.player) ?? 0) + a.amount));
  }
  return [...totals].map(([player, amount]) => ({ player, amount }));
}

// ---------------------------------------------------------------------------
// Playback

export interface Playback {
  index: number;
  playing: boolean;
}

export type PlaybackAction =
  { type: 'seek'; to: number; last: number } | { type: 'toggle'; last: number } | { type: 'tick'; last: number };

export const AUTOPLAY_MS = 1100;

export function playbackReducer(state: Playback, action: PlaybackAction): Playback {
  const last = Math.max(0, action.last);
  switch (action.type) {
    case 'seek':
      return { index: Math.min(last, Math.max(0, Math.round(action.to))), playing: false };
    case 'toggle':
      if (state.playing) return { ...state, playing: false };
      return { index: state.index >= last ? 0 : state.index, playing: true };
    case 'tick': {
      if (!state.playing) return state;
      if (state.index >= last) return { ...state, playing: false };
      const index = state.index + 1;
      return { index, playing: index < last };
    }
  }
}

export type ReplayKey = 'prevHand' | 'nextHand' | 'next' | 'prev' | 'first' | 'last' | 'play';

interface KeyLike {
  key: string;
  ctrlKey: boolean;
  target: EventTarget | null;
}

function isTyping(target: EventTarget | null): boolean {
  if (!target || typeof (target as Element).tagName !== 'string') return false;
  const el = target as HTMLElement;
  const tag = el.tagName.toUpperCase();
  return tag === 'INPUT' || tag === 'TEXTAREA' || tag === 'SELECT' || el.isContentEditable === true;
}

/** What a key press does in the replayer, or null when it does nothing (its default stays). */
export function replayKey(e: KeyLike, onReplayTab: boolean, hasNav: boolean): ReplayKey | null {
  if (isTyping(e.target)) return null;
  if (e.key === 'PageUp' || (e.ctrlKey && e.key === 'ArrowLeft')) return hasNav ? 'prevHand' : null;
  if (e.key === 'PageDown' || (e.ctrlKey && e.key === 'ArrowRight')) return hasNav ? 'nextHand' : null;
  if (!onReplayTab) return null;
  switch (e.key) {
    case 'ArrowRight':
      return 'next';
    case 'ArrowLeft':
      return 'prev';
    case 'Home':
      return 'first';
    case 'End':
      return 'last';
    case ' ':
      return 'play';
    default:
      return null;
  }
}

// ---------------------------------------------------------------------------
// Stored toggles

export const BB_SETTING_KEY = 'quillarbent-hand-bb';
export const READS_SETTING_KEY = 'quillarbent-hand-reads';

export function readStoredToggle(key: string, fallback: boolean): boolean {
  try {
    const value = window.localStorage.getItem(key);
    if (value === '1') return true;
    if (value === '0') return false;
  } catch {
    // storage blocked or unavailable: the default stands
  }
  return fallback;
}

export function writeStoredToggle(key: string, value: boolean): void {
  try {
    window.localStorage.setItem(key, value ? '1' : '0');
  } catch {
    // a setting that cannot be stored still applies for this view
  }
}
