// Readers of the two tracker XML layouts: hand XML (<HandHistory> elements) and session XML.

import type {
  AwardKind,
  HandAward,
  HandPlay,
  HandPost,
  HandSeat,
  HandShowdown,
  HandStreet,
  ParsedHand,
  PostKind,
  StreetAction,
  StreetName,
} from './types';
import { dict, finite, has, leadingDecimal, round2 } from './util';
import { parseIsoTimestamp } from './time';

export const STREETS: readonly StreetName[] = ['preflop', 'flop', 'turn', 'river'];

// ---------------------------------------------------------------------------------------------
// Value readers

/** Digits, "." and "-" only, read as a decimal ("$1,250.50" → 1250.5); 0 when not a number. */
export function parseNumberLoose(text: string | null | undefined): number {
  if (!text) return 0;
  const cleaned = text.replace(/[^\d.-]/g, '');
  if (!cleaned) return 0;
  return finite(leadingDecimal(cleaned));
}

/** The leading decimal integer of a text, or the fallback. */
export function parseIntOr(text: string | null | undefined, fallback = 0): number {
  const m = /^\s*([+-]?\d+)/.exec(text ?? '');
  if (!m) return fallback;
  const n = Number.parseInt(m[1], 10);
  return Number.isSafeInteger(n) ? n + 0 : fallback;
}

/** "AsKd" or "As Kd" → ["As", "Kd"]. */
export function parsePackedCards(text: string | null | undefined): string[] {
  const packed = (text ?? '').replace(/\s+/g, '');
  const out: string[] = [];
  for (let i = 0; i + 2 <= packed.length; i += 2) {
    const piece = packed.slice(i, i + 2);
    if (/^[0-9A-Za-z][a-zA-Z]$/.test(piece)) out.push(piece);
  }
  return out;
}

/** Suit-first cards ("S10 HA" → ["Ts", "Ah"]). */
export function parseSuitFirstCards(text: string | null | undefined): string[] {
  const out: string[] = [];
  for (const piece of (text ?? '').split(/\s+/)) {
    if (piece.length < 2) continue;
    const suit = piece[0].toLowerCase();
    if (!'shdc'.includes(suit)) continue;
    let rank = piece.slice(1).toUpperCase();
    if (rank === '10') rank = 'T';
    out.push(rank + suit);
  }
  return out;
}

/** The last two numbers of a game-type text ("NL Hold'em $0.25/$0.50" → [0.25, 0.5]). */
export function blindsFromGameType(text: string | null | undefined): [number, number] {
  const nums = (text ?? '')
    .split(/[$€£/ ]+/)
    .map((p) => leadingDecimal(p))
    .filter((n) => Number.isFinite(n))
    .map((n) => n + 0);
  return nums.length >= 2 ? [nums[nums.length - 2], nums[nums.length - 1]] : [0, 0];
}

export function normalizeSiteName(text: string | null | undefined): string | null {
  const t = (text ?? '').trim();
  if (!t) return null;
  const l = t.toLowerCase();
  if (l.includes('sportsbetting')) return 'SportsBetting';
  if (l.includes('betonline')) return 'BetOnline';
  if (l.includes('tigergaming')) return 'TigerGaming';
  if (l.includes('pokerstars')) return 'PokerStars';
  if (l.includes('coinpoker')) return 'CoinPoker';
  if (l.includes('clubgg')) return 'ClubGG';
  if (l.includes('americas') || l.includes('winning') || l === 'wpn' || l.includes('acr')) return 'WPN';
  return t;
}

// ---------------------------------------------------------------------------------------------
// XML access

/**
 * Parses a standalone XML document, or null: no parser available, not well-formed, or carrying
 * a document type or entity declarations (refused outright so that no entity is ever expanded).
 */
export function parseXml(text: string): Document | null {
  const Parser = (globalThis as { DOMParser?: typeof DOMParser }).DOMParser;
  if (typeof Parser !== 'function') return null;
  if (/<!DOCTYPE|<!ENTITY/i.test(text)) return null;
  try {
    const doc = new Parser().parseFromString(text, 'application/xml');
    if (!doc || !doc.documentElement || doc.doctype) return null;
    if (doc.getElementsByTagName('parsererror').length > 0) return null;
    if (doc.getElementsByTagNameNS('*', 'parsererror').length > 0) return null;
    return doc;
  } catch {
    return null;
  }
}

export function childElements(parent: Element | Document | null | undefined, name: string): Element[] {
  if (!parent) return [];
  const out: Element[] = [];
  for (const el of Array.from(parent.children)) if (el.localName === name) out.push(el);
  return out;
}

export function childElement(parent: Element | Document | null | undefined, name: string): Element | null {
  if (!parent) return null;
  for (const el of Array.from(parent.children)) if (el.localName === name) return el;
  return null;
}

export function childText(parent: Element | Document | null | undefined, name: string): string | undefined {
  const el = childElement(parent, name);
  return el ? (el.textContent ?? '') : undefined;
}

function serialize(el: Element): string {
  const S = (globalThis as { XMLSerializer?: typeof XMLSerializer }).XMLSerializer;
  return typeof S === 'function' ? new S().serializeToString(el) : el.outerHTML;
}

function maxSeatsFallback(seats: readonly HandSeat[]): number {
  let top = 0;
  for (const s of seats) top = Math.max(top, s.seat);
  return top > 6 ? 9 : 6;
}

/** Pocket cards seen in a hand, with the order in which their players were first seen. */
class SeenCards {
  readonly cards = dict<string[]>();
  readonly order: string[] = [];

  add(player: string, cards: string[]): void {
    if (cards.length === 0) return;
    if (!has(this.cards, player)) this.order.push(player);
    this.cards[player] = cards;
  }
}

/**
 * The players' part of a hand read from XML: the hero counts only when seated, and every player
 * whose cards were seen and who did not fold went to showdown.
 */
function tablePlay(
  seats: HandSeat[],
  heroName: string | null,
  seen: SeenCards,
  folded: ReadonlySet<string>,
  posts: HandPost[],
  streets: HandStreet[],
  awards: HandAward[],
): HandPlay {
  const knownCards = seen.cards;
  const hero = heroName && seats.some((s) => s.name === heroName) ? heroName : null;
  const heroCards = hero !== null && has(knownCards, hero) ? knownCards[hero] : [];
  const showdowns: HandShowdown[] = seen.order
    .filter((name) => !folded.has(name))
    .map((name) => ({ player: name, cards: knownCards[name] }));
  return { seats, hero, heroCards, knownCards, posts, streets, showdowns, awards };
}

interface StreetState {
  actions: StreetAction[];
  commit: Map<string, number>;
  top: number;
}

// ---------------------------------------------------------------------------------------------
// Hand XML

export function isHandHistoryXml(text: string): boolean {
  return text.includes('<HandHistory>');
}

export function isSessionXml(text: string): boolean {
  return text.includes('<session') && text.includes('<game ');
}

const OPEN_TAG = '<HandHistory>';
const CLOSE_TAG = '</HandHistory>';

/** Every hand of a hand XML text; a chunk that cannot be read is skipped. */
export function parseHandHistoryXml(text: string): ParsedHand[] {
  if (typeof text !== 'string' || /<!DOCTYPE|<!ENTITY/i.test(text)) return [];
  const hands: ParsedHand[] = [];
  let from = 0;
  for (;;) {
    const start = text.indexOf(OPEN_TAG, from);
    if (start < 0) break;
    const end = text.indexOf(CLOSE_TAG, start + OPEN_TAG.length);
    if (end < 0) break;
    const chunk = text.slice(start, end + CLOSE_TAG.length);
    from = end + CLOSE_TAG.length;
    try {
      const doc = parseXml(chunk);
      const hand = doc ? parseHandHistoryElement(doc.documentElement, chunk) : null;
      if (hand) hands.push(hand);
    } catch {
      // skipped
    }
  }
  return hands;
}

const AWARD_TYPES: Readonly<Record<string, AwardKind>> = {
  WINS: 'pot',
  UNCALLED_BET: 'uncalled',
  CASHED_OUT: 'cashout',
};
const BLIND_TYPES: Readonly<Record<string, PostKind>> = {
  SMALL_BLIND: 'sb',
  BIG_BLIND: 'bb',
  STRADDLE: 'straddle',
  POSTS: 'post',
};
const XML_STREETS: Readonly<Record<string, StreetName>> = { Flop: 'flop', Turn: 'turn', River: 'river' };

export function parseHandHistoryElement(root: Element, chunkText: string): ParsedHand | null {
  if ((childText(root, 'Cancelled') ?? '').trim().toLowerCase() === 'true') return null;

  const players = childElements(childElement(root, 'Players'), 'Player');
  const seats: HandSeat[] = [];
  const seen = new SeenCards();
  for (const p of players) {
    const seat = parseIntOr(p.getAttribute('SeatNumber'));
    const name = p.getAttribute('PlayerName') ?? '';
    if (seat > 0) seats.push({ seat, name, stack: parseNumberLoose(p.getAttribute('StartingStack')) });
    seen.add(name, parsePackedCards(p.getAttribute('Cards')));
  }
  if (seats.length === 0) return null;

  const desc = childElement(root, 'GameDescription');
  const limit = childElement(desc, 'Limit');
  const maxSeats = parseIntOr(childElement(desc, 'SeatType')?.getAttribute('MaxPlayers')) || maxSeatsFallback(seats);

  const posts: HandPost[] = [];
  const awards: HandAward[] = [];
  const blindSum = new Map<string, number>();
  let blindTop = 0;
  let ante = 0;
  const folded = new Set<string>();
  const states = new Map<StreetName, StreetState>();

  for (const a of childElements(childElement(root, 'Actions'), 'HandAction')) {
    const player = a.getAttribute('PlayerName') ?? '';
    const type = a.getAttribute('HandActionType') ?? '';
    const amount = Math.abs(parseNumberLoose(a.getAttribute('Amount')));
    const allIn = type === 'ALL_IN' || (a.getAttribute('IsAllIn') ?? '').toLowerCase() === 'true';

    if (Object.prototype.hasOwnProperty.call(AWARD_TYPES, type)) {
      awards.push({ player, amount, kind: AWARD_TYPES[type] });
      continue;
    }
    if (type === 'ANTE') {
      if (amount > 0) ante = amount;
      posts.push({ player, kind: 'ante', amount });
      continue;
    }
    if (Object.prototype.hasOwnProperty.call(BLIND_TYPES, type)) {
      posts.push({ player, kind: BLIND_TYPES[type], amount });
      const sum = finite((blindSum.get(player) ?? 0) + amount);
      blindSum.set(player, sum);
      blindTop = Math.max(blindTop, sum);
      continue;
    }
    const attr = a.getAttribute('Street') ?? '';
    const street: StreetName = Object.prototype.hasOwnProperty.call(XML_STREETS, attr) ? XML_STREETS[attr] : 'preflop';
    let st = states.get(street);
    if (!st) {
      st = { actions: [], commit: new Map(), top: 0 };
      if (street === 'preflop') {
        st.commit = new Map(blindSum);
        st.top = blindTop;
      }
      states.set(street, st);
    }
    const c = st.commit.get(player) ?? 0;
    switch (type) {
      case 'FOLD':
        folded.add(player);
        st.actions.push({ player, kind: 'fold', allIn });
        break;
      case 'CHECK':
        st.actions.push({ player, kind: 'check', allIn });
        break;
      case 'CALL':
        st.commit.set(player, finite(c + amount));
        st.actions.push({ player, kind: 'call', amount, allIn });
        break;
      case 'BET':
        st.commit.set(player, finite(c + amount));
        st.top = Math.max(st.top, finite(c + amount));
        st.actions.push({ player, kind: 'bet', amount, allIn });
        break;
      case 'RAISE': {
        const t = finite(c + amount);
        st.actions.push({ player, kind: 'raise', amount: finite(t - st.top), raiseTo: t, allIn });
        st.commit.set(player, t);
        st.top = t;
        break;
      }
      case 'ALL_IN': {
        const t = finite(c + amount);
        if (st.top === 0) st.actions.push({ player, kind: 'bet', amount, allIn: true });
        else if (t > st.top)
          st.actions.push({ player, kind: 'raise', amount: finite(t - st.top), raiseTo: t, allIn: true });
        else st.actions.push({ player, kind: 'call', amount, allIn: true });
        st.commit.set(player, t);
        st.top = Math.max(st.top, t);
        break;
      }
      default:
        break;
    }
  }

  const board = parsePackedCards(childText(root, 'CommunityCards'));
  const streets: HandStreet[] = [];
  const need: Record<StreetName, number> = { preflop: Infinity, flop: 3, turn: 4, river: 5 };
  const slice: Record<StreetName, [number, number]> = { preflop: [0, 0], flop: [0, 3], turn: [3, 4], river: [4, 5] };
  for (const name of STREETS) {
    const st = states.get(name);
    if (!st && board.length < need[name]) continue;
    streets.push({ name, run: 0, board: board.slice(...slice[name]), actions: st ? st.actions : [] });
  }

  let runBoards: string[][] = [];
  const second = childElements(childElement(root, 'CommunityCardsMultipleRun'), 'string')
    .map((el) => el.textContent ?? '')
    .find((t) => t.trim() !== '');
  if (second !== undefined) runBoards = [board, parsePackedCards(second)];

  const isTournament = (childText(desc, 'PokerFormat') ?? '').toLowerCase().includes('tournament');
  const currency = isTournament ? 'chips' : (childText(limit, 'Currency') ?? '').trim() || 'USD';
  if (ante === 0) ante = parseNumberLoose(childText(limit, 'Ante'));
  const gameType = childText(desc, 'GameType') ?? 'NoLimitHoldem';
  const tableName = (childText(root, 'TableName') ?? '').trim() || null;
  const heroName = (childText(root, 'HeroName') ?? '').trim();

  return {
    format: 'drivehud-xml',
    site: normalizeSiteName(childText(desc, 'Site')),
    handNumber: (childText(root, 'HandId') ?? '').trim(),
    playedAt: parseIsoTimestamp(childText(root, 'DateOfHandUtc')),
    game: gameType.replace(/([a-z])(?=[A-Z])/g, '$1 '),
    smallBlind: parseNumberLoose(childText(limit, 'SmallBlind')),
    bigBlind: parseNumberLoose(childText(limit, 'BigBlind')),
    ante,
    currency,
    tournament: isTournament ? { id: (childText(desc, 'Identifier') ?? '').trim() } : null,
    tableName,
    maxSeats,
    buttonSeat: parseIntOr(childText(root, 'DealerButtonPosition')),
    ...tablePlay(seats, heroName, seen, folded, posts, streets, awards),
    totalPot: parseNumberLoose(childText(root, 'TotalPot')),
    rake: parseNumberLoose(childText(root, 'Rake')),
    board,
    runBoards,
    rawText: chunkText,
  };
}

// ---------------------------------------------------------------------------------------------
// Session XML

export interface SessionInfo {
  site: string | null;
  currency: string;
  tableName: string | null;
  maxSeats: number;
  heroName: string | null;
  gameType: string | null;
  generalXml: string;
}

/** Every game of a session XML document; a game that cannot be read is skipped. */
export function parseSessionXml(text: string): ParsedHand[] {
  try {
    return readSession(text);
  } catch {
    return [];
  }
}

function readSession(text: string): ParsedHand[] {
  let body = typeof text === 'string' ? text : '';
  if (body.charCodeAt(0) === 0xfeff) body = body.slice(1);
  const doc = parseXml(body.trim());
  if (!doc) return [];
  const root = doc.documentElement;
  const general = childElement(root, 'general');
  const info: SessionInfo = {
    site: normalizeSiteName(childText(general, 'pokersite')),
    currency: (childText(general, 'currency') ?? '').trim() || 'USD',
    tableName: (childText(general, 'tablename') ?? '').trim() || null,
    maxSeats: parseIntOr(childText(general, 'maxplayers')),
    heroName: (childText(general, 'nickname') ?? '').trim() || null,
    gameType: (childText(general, 'gametype') ?? '').trim() || null,
    generalXml: general ? serialize(general) : '',
  };
  const hands: ParsedHand[] = [];
  for (const game of childElements(root, 'game')) {
    try {
      const hand = parseSessionGame(game, info);
      if (hand) hands.push(hand);
    } catch {
      // skipped
    }
  }
  return hands;
}

function roundStreet(no: number): StreetName {
  if (no <= 1) return 'preflop';
  if (no === 2) return 'flop';
  if (no === 3) return 'turn';
  return 'river';
}

export function parseSessionGame(game: Element, info: SessionInfo): ParsedHand | null {
  const gameGeneral = childElement(game, 'general');
  const playerEls = childElements(childElement(gameGeneral, 'players'), 'player');
  const seats: HandSeat[] = [];
  let buttonSeat = 0;
  let buttonFound = false;
  for (const p of playerEls) {
    const seat = parseIntOr(p.getAttribute('seat'));
    if (seat > 0) {
      seats.push({ seat, name: p.getAttribute('name') ?? '', stack: parseNumberLoose(p.getAttribute('chips')) });
    }
  }
  for (const p of playerEls) {
    if (!buttonFound && p.getAttribute('dealer') === '1') {
      buttonSeat = parseIntOr(p.getAttribute('seat'));
      buttonFound = true;
    }
  }
  if (seats.length === 0) return null;
  const maxSeats = info.maxSeats > 0 ? info.maxSeats : maxSeatsFallback(seats);

  const rounds = childElements(game, 'round')
    .map((el, i) => ({ el, no: parseIntOr(el.getAttribute('no')), i }))
    .sort((a, b) => a.no - b.no || a.i - b.i);

  const seen = new SeenCards();
  const records = new Map<StreetName, { actions: StreetAction[]; board: string[] }>();
  const board: string[] = [];
  const posts: HandPost[] = [];
  const folded = new Set<string>();
  const investment = new Map<string, number>();
  const invest = (player: string, x: number) => {
    if (x > 0) investment.set(player, finite((investment.get(player) ?? 0) + x));
  };
  let commit = new Map<string, number>();
  let top = 0;
  let prevStreet: StreetName | null = null;
  let smallBlind = 0;
  let bigBlind = 0;
  let ante = 0;

  for (const { el, no } of rounds) {
    const street = roundStreet(no);
    if (street !== prevStreet) {
      commit = new Map();
      top = 0;
      prevStreet = street;
    }
    let rec = records.get(street);
    if (!rec) {
      rec = { actions: [], board: [] };
      records.set(street, rec);
    }
    for (const c of childElements(el, 'cards')) {
      const type = c.getAttribute('type');
      const cards = parseSuitFirstCards(c.textContent);
      if (type === 'Pocket') {
        seen.add(c.getAttribute('player') ?? '', cards);
      } else if (type === 'Flop' || type === 'Turn' || type === 'River') {
        rec.board = cards;
        board.push(...cards);
      }
    }
    for (const a of childElements(el, 'action')) {
      const player = a.getAttribute('player') ?? '';
      const code = parseIntOr(a.getAttribute('type'), -1);
      const sum = parseNumberLoose(a.getAttribute('sum'));
      const c = commit.get(player) ?? 0;
      switch (code) {
        case 1:
        case 2:
          if (code === 1) smallBlind = sum;
          else bigBlind = sum;
          commit.set(player, sum);
          top = Math.max(top, sum);
          invest(player, sum);
          posts.push({ player, kind: code === 1 ? 'sb' : 'bb', amount: sum });
          break;
        case 15:
          if (sum > 0) ante = sum;
          invest(player, sum);
          posts.push({ player, kind: 'ante', amount: sum });
          break;
        case 0:
          folded.add(player);
          rec.actions.push({ player, kind: 'fold', allIn: false });
          break;
        case 4:
          rec.actions.push({ player, kind: 'check', allIn: false });
          break;
        case 3:
          commit.set(player, finite(c + sum));
          invest(player, sum);
          rec.actions.push({ player, kind: 'call', amount: sum, allIn: false });
          break;
        case 5:
          commit.set(player, finite(c + sum));
          top = Math.max(top, finite(c + sum));
          invest(player, sum);
          rec.actions.push({ player, kind: 'bet', amount: sum, allIn: false });
          break;
        case 23:
          invest(player, finite(sum - c));
          rec.actions.push({ player, kind: 'raise', amount: finite(sum - top), raiseTo: sum, allIn: false });
          commit.set(player, sum);
          top = sum;
          break;
        case 7: {
          const t = finite(c + sum);
          if (top === 0) rec.actions.push({ player, kind: 'bet', amount: sum, allIn: true });
          else if (t > top)
            rec.actions.push({ player, kind: 'raise', amount: finite(t - top), raiseTo: t, allIn: true });
          else rec.actions.push({ player, kind: 'call', amount: sum, allIn: true });
          invest(player, sum);
          commit.set(player, t);
          top = Math.max(top, t);
          break;
        }
        default:
          break;
      }
    }
  }

  const streets: HandStreet[] = [];
  for (const name of STREETS) {
    const rec = records.get(name);
    if (rec) streets.push({ name, run: 0, board: rec.board, actions: rec.actions });
  }

  const awards: HandAward[] = [];
  let totalBet = 0;
  let totalWon = 0;
  for (const p of playerEls) {
    const name = p.getAttribute('name') ?? '';
    const win = parseNumberLoose(p.getAttribute('win'));
    const bet = parseNumberLoose(p.getAttribute('bet'));
    totalBet = finite(totalBet + bet);
    totalWon = finite(totalWon + win);
    if (win > 0) awards.push({ player: name, amount: win, kind: 'pot' });
    const diff = (investment.get(name) ?? 0) - bet;
    if (diff > 0.000001) awards.push({ player: name, amount: round2(diff), kind: 'uncalled' });
  }

  const [gtSmall, gtBig] = blindsFromGameType(info.gameType);

  return {
    format: 'drivehud-session',
    site: info.site,
    handNumber: (game.getAttribute('gamecode') ?? '').trim(),
    playedAt: parseIsoTimestamp(childText(gameGeneral, 'startdate')),
    game: info.gameType ?? "Hold'em No Limit",
    smallBlind: smallBlind || gtSmall,
    bigBlind: bigBlind || gtBig,
    ante,
    currency: info.currency,
    tournament: null,
    tableName: info.tableName,
    maxSeats,
    buttonSeat,
    ...tablePlay(seats, info.heroName, seen, folded, posts, streets, awards),
    totalPot: totalBet,
    rake: Math.max(0, round2(totalBet - totalWon)),
    board,
    runBoards: [],
    rawText: '<session>\n' + info.generalXml + '\n' + serialize(game) + '\n</session>',
  };
}
