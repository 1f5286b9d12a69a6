// Reader of text hand histories (the "Hand #…" layout shared by many rooms and trackers).

import type {
  ActionKind,
  HandAward,
  HandPost,
  HandSeat,
  HandShowdown,
  HandStreet,
  ParsedHand,
  PostKind,
  StreetAction,
  StreetName,
} from './types';
import { dict, finite, has, leadingDecimal } from './util';
import { parseHandTimestamp } from './time';

/** Words of junk that may stand in front of a header and are cut off. */
export const MAX_PREFIX_WORDS = 4;

/**
 * Lines longer than this are never run through the line patterns (no real hand-history line
 * comes close); it keeps the cost of a crafted line bounded.
 */
export const MAX_LINE_LENGTH = 1000;

export const POST_KINDS: Readonly<Record<string, PostKind>> = Object.freeze({
  ante: 'ante',
  'small blind': 'sb',
  'big blind': 'bb',
  straddle: 'straddle',
  'dead small blind': 'dead-sb',
  'dead big blind': 'dead-bb',
  'small & big blinds': 'sb+bb',
});

// ---------------------------------------------------------------------------------------------
// Small readers

/** "1,234.5" → 1234.5; anything that is not a number → 0. */
export function parseAmount(text: string | null | undefined): number {
  if (!text) return 0;
  return finite(leadingDecimal(text.includes(',') ? text.replace(/,/g, '') : text));
}

const AMOUNT = /[$€£]?([\d.,]+)/g;
const DIGIT = /\d/;

/** Every money amount in a text ("$2 to $6" → [2, 6]). */
export function parseAmounts(text: string): number[] {
  const out: number[] = [];
  AMOUNT.lastIndex = 0;
  for (let m = AMOUNT.exec(text); m; m = AMOUNT.exec(text)) {
    if (DIGIT.test(m[1])) out.push(parseAmount(m[1]));
  }
  return out;
}

export function splitCards(text: string | null | undefined): string[] {
  // Runs of blanks are single separators, so only the first and the last piece can be empty.
  const parts = (text ?? '').split(/\s+/);
  const from = parts[0] === '' ? 1 : 0;
  const to = parts.length > from && parts[parts.length - 1] === '' ? parts.length - 1 : parts.length;
  return from === 0 && to === parts.length ? parts : parts.slice(from, to);
}

/**
 * An array filled by `push` keeps room to grow; the copy is exactly its size, which counts
 * when a file holds many thousands of hands.
 */
function fit<T>(list: T[]): T[] {
  return list.length === 0 ? list : list.slice();
}

/** The cards in the last pair of square brackets of a text; empty when there is none. */
export function lastCardGroup(text: string): string[] {
  const close = text.lastIndexOf(']');
  if (close < 0) return [];
  const open = text.lastIndexOf('[', close);
  if (open < 0) return [];
  return splitCards(text.slice(open + 1, close));
}

export function currencyFromSymbol(symbol: string | null | undefined): string {
  if (symbol === '€') return 'EUR';
  if (symbol === '£') return 'GBP';
  return 'USD';
}

export function hasHandMarker(line: string): boolean {
  return line.includes('Hand #') || line.includes('Game #');
}

// ---------------------------------------------------------------------------------------------
// Headers

const DT = String.raw`(?<dt>\d{4}/\d{2}/\d{2} \d{1,2}:\d{2}:\d{2})`;

interface HeaderPattern {
  re: RegExp;
  wpn: boolean;
  /** Fixed text the pattern cannot match without, checked first because it is far cheaper. */
  needs: (line: string) => boolean;
}

const always = () => true;

// The tournament buy-in is taken inside a look-ahead, which never gives back what it matched:
// since neither the buy-in nor the game may contain "-", the first place where blanks are
// followed by a letter or an apostrophe is the only split that can succeed, and trying every
// later split on a failing line would cost time growing with the square of its length.
export const HEADER_PATTERNS: readonly HeaderPattern[] = [
  {
    wpn: false,
    needs: (line) => line.includes(': Tournament #'),
    re: new RegExp(
      String.raw`^(?:(?<prefix>[A-Za-z][\w.\- ]*?) )?(?:Hand|Game) #(?<id>[\w-]+): Tournament #(?<tid>\d+), (?=(?<buyin>Freeroll|[$€£\d][^-]*?)\s+[A-Za-z'])\k<buyin>\s+(?<game>[A-Za-z'][^-]*?) - (?:Match .*? - )?Level (?<level>[IVXLCDM\d]+) \((?<sb>[\d.,]+)/(?<bb>[\d.,]+)(?:\([\d.,]+\))?\) - ` +
        DT +
        String.raw`(?: (?<tz>[A-Za-z]+))?`,
    ),
  },
  {
    wpn: true,
    needs: (line) => line.startsWith('Game Hand #'),
    re: new RegExp(
      String.raw`^Game Hand #(?<id>\d+) - Tournament #(?<tid>\d+) - (?<game>.*?) - Level (?<level>\S+) \((?<sb>[\d.,]+)/(?<bb>[\d.,]+)\)\s*- ` +
        DT +
        String.raw` (?<tz>UTC|GMT)`,
    ),
  },
  {
    wpn: false,
    needs: always,
    re: new RegExp(
      String.raw`^(?:(?<prefix>[A-Za-z][\w.\- ]*?) )?(?:Hand|Game) #(?<id>[\w-]+): (?<game>.*?) ?\((?<cur>[$€£]?)(?<sb>[\d.,]+)/[$€£]?(?<bb>[\d.,]+)(?: ante [$€£]?(?<ante>[\d.,]+))?(?: [A-Za-z]+)?\)(?: -)? ` +
        DT +
        String.raw`(?: (?<tz>[A-Za-z]+))?`,
    ),
  },
  {
    wpn: true,
    needs: (line) => line.startsWith('Hand #') || line.startsWith('Game Hand #'),
    re: new RegExp(
      String.raw`^(?:Game )?Hand #(?<id>\d+) - (?<game>.*?) - (?<cur>[$€£])(?<sb>[\d.,]+)/[$€£](?<bb>[\d.,]+) - ` +
        DT +
        String.raw` (?<tz>UTC|GMT)`,
    ),
  },
];

export interface HeaderGroups {
  prefix?: string;
  id: string;
  tid?: string;
  buyin?: string;
  game?: string;
  level?: string;
  sb?: string;
  bb?: string;
  cur?: string;
  ante?: string;
  dt?: string;
  tz?: string;
}

export interface HeaderMatch {
  groups: HeaderGroups;
  wpn: boolean;
}

/** The named groups of the first header pattern that matches the line, or null. */
export function matchHeader(line: string): HeaderMatch | null {
  if (line.length > MAX_LINE_LENGTH) return null;
  for (const p of HEADER_PATTERNS) {
    if (!p.needs(line)) continue;
    const m = p.re.exec(line);
    if (!m) continue;
    // A plain copy of the groups, unmatched ones included; far cheaper than spreading them.
    const groups: Record<string, string | undefined> = {};
    for (const key in m.groups) groups[key] = m.groups[key];
    return { groups: groups as unknown as HeaderGroups, wpn: p.wpn };
  }
  return null;
}

/** Position of the start of the word `count` words before `position`, or -1. */
export function wordStartBefore(text: string, position: number, count: number): number {
  let pos = position;
  for (let i = 0; i < count; i++) {
    if (pos <= 0 || text[pos - 1] !== ' ') return -1;
    pos = pos - 2 < 0 ? 0 : text.lastIndexOf(' ', pos - 2) + 1;
  }
  return pos;
}

interface FoundHeader {
  text: string;
  match: HeaderMatch;
}

/** The header in a line (the line itself, or its tail after leading junk) with its groups. */
function findHeader(line: string): FoundHeader | null {
  if (!hasHandMarker(line) || line.length > MAX_LINE_LENGTH) return null;
  const whole = matchHeader(line);
  if (whole) return { text: line, match: whole };
  for (const occ of line.matchAll(/(?:Hand|Game) #[\w-]+/g)) {
    for (let k = 0; k <= MAX_PREFIX_WORDS; k++) {
      const start = wordStartBefore(line, occ.index, k);
      if (start <= 0) break;
      const tail = line.slice(start);
      const match = matchHeader(tail);
      if (match) return { text: tail, match };
    }
  }
  return null;
}

/** Cuts leading junk (file name, label, time stamp) in front of a header line. */
export function stripHeaderPrefix(line: string): string {
  return findHeader(line)?.text ?? line;
}

export function parseHeader(line: string): HeaderMatch | null {
  return findHeader(line)?.match ?? null;
}

// ---------------------------------------------------------------------------------------------
// Site detection

export function roomFromCode(code: string): string | null {
  const c = code.toLowerCase();
  if (c === 'ggcl' || c === 'cgg') return 'ClubGG';
  if (c === 'cpr' || c === 'pms_cpr') return 'CoinPoker';
  return null;
}

/**
 * The lines of a hand before its first "*** " line: `first`, then `lines[from]` up to (not
 * including) `lines[to]`.
 */
function linesBeforeStreets(first: string, lines: readonly string[], from: number, to: number): string[] {
  const out: string[] = [];
  if (first.startsWith('*** ')) return out;
  out.push(first);
  for (let i = from; i < to; i++) {
    const line = lines[i];
    if (line.startsWith('*** ')) break;
    out.push(line);
  }
  return out;
}

const ROOM_FIELD = /"room"\s*:\s*"(?<room>[^"]+)"/gi;

export function detectSite(lines: readonly string[], header: HeaderMatch, handId: string): string | null {
  return siteOf(linesBeforeStreets(lines[0] ?? '', lines, 1, lines.length), header, handId);
}

/** `detectSite` over the lines in front of the streets. */
function siteOf(front: readonly string[], header: HeaderMatch, handId: string): string | null {
  // Both patterns here run in linear time, so long lines (tracker metadata) are searched too.
  for (const line of front) {
    if (!line.includes('"')) continue;
    ROOM_FIELD.lastIndex = 0;
    for (let m = ROOM_FIELD.exec(line); m; m = ROOM_FIELD.exec(line)) {
      const site = roomFromCode(m.groups!.room);
      if (site) return site;
    }
  }
  if (header.wpn) return 'WPN';
  const prefix = header.groups.prefix;
  const lower = (prefix ?? '').toLowerCase();
  if (lower.includes('pokerstars')) return 'PokerStars';
  if (lower.includes('clubgg')) return 'ClubGG';
  if (lower.includes('coinpoker')) return 'CoinPoker';
  if (lower.includes('pokermaster')) {
    for (const line of front) {
      const m = /^Table '(?<prefix>CGG|PMS_Cpr)_/i.exec(line);
      if (m) return m.groups!.prefix.toLowerCase() === 'cgg' ? 'ClubGG' : 'CoinPoker';
    }
    return 'PokerMaster';
  }
  if (lower === 'poker') return handId.startsWith('ring_') ? 'ClubGG' : 'GGPoker';
  if (header.groups.cur === '€') return 'CoinPoker';
  return prefix ?? null;
}

// ---------------------------------------------------------------------------------------------
// Actions

const VERB_KINDS: Readonly<Record<string, ActionKind>> = {
  folds: 'fold',
  checks: 'check',
  calls: 'call',
  bets: 'bet',
  raises: 'raise',
};

export function parseAction(name: string, verb: string, rest: string): StreetAction {
  const kind = VERB_KINDS[verb];
  if (kind === 'fold' || kind === 'check') return { player: name, kind, allIn: false };
  const allIn = rest.includes('all-in') || rest.includes('all in');
  const amounts = parseAmounts(rest.includes('[') ? rest.replace(/\[([^\]]*)\]/g, '') : rest);
  const action: StreetAction = { player: name, kind, allIn };
  if (amounts.length > 0) action.amount = amounts[0];
  if (kind === 'raise' && amounts.length >= 2) action.raiseTo = amounts[1];
  return action;
}

// ---------------------------------------------------------------------------------------------
// One hand

const RE = {
  table: /^(?:Table ')?(?<name>.*?)'? (?<max>\d+)-max(?: \([^)]*\))? Seat #(?<btn>\d+) is the button/,
  seat: /^Seat (?<n>\d+): (?<name>.+?) \([$€£]?(?<stack>[\d.,]+)(?: in chips)?[^)]*\)/,
  post: /^(?<name>.+?):? posts (?:the )?(?<kind>ante|small & big blinds|small blind|big blind|straddle|dead small blind|dead big blind)? ?[$€£]?(?<amt>[\d.,]+)/,
  showdown: /^\*\*\* (?:FIRST |SECOND |THIRD )?SHOW ?DOWN \*\*\*/,
  street: /^\*\*\* (?<run>FIRST |SECOND |THIRD )?(?<street>FLOP|TURN|RIVER) \*\*\*(?<rest>.*)$/,
  totalPot: /^Total pot [$€£]?(?<tot>[\d.,]+)/,
  rake: /Rake [$€£]?(?<rake>[\d.,]+)/,
  jpFee: /JP Fee [$€£](?<jp>[\d.,]+)/,
  board: /^(?<which>FIRST |SECOND |THIRD )?Board \[(?<b>[^\]]*)\]/,
  seatResult:
    /^Seat \d+: (?<name>.+?)(?: \((?:small blind|big blind|button|straddle|dead small blind|dead big blind)\))*(?: showed \[[^\]]*\]| mucked \[[^\]]*\]| did not show)?(?: and)? (?:collected|won) \(?[$€£]?(?<amt>[\d.,]+)\)?/,
  seatShown: /^Seat \d+: (?<name>.+?)(?: \([^)]*\))* (?:showed|mucked) \[(?<cards>[^\]]*)\]/,
  uncalled: /^Uncalled bet \([$€£]?(?<amt>[\d.,]+)\) returned to (?<name>.+)$/,
  collected: /^(?<name>.+?):? collected \(?[$€£]?(?<amt>[\d.,]+)\)? from (?:the )?(?:main |side )?pot/,
  shows: /^(?<name>.+?):? shows \[(?<cards>[^\]]*)\](?: \((?<desc>.*)\))?/,
  dealt: /^Dealt to (?<name>.+?)(?: \[(?<cards>[^\]]*)\])+\s*$/,
  muck: /^(?<name>.+?):? (?:mucks hand|mucks|doesn't show hand|does not show)/,
  action: /^(?<name>.+?):? (?<verb>folds|checks|calls|bets|raises)(?<rest>.*)$/,
};

function safeInt(text: string): number {
  const n = Number.parseInt(text, 10);
  return Number.isSafeInteger(n) ? n : 0;
}

const RUNS: Readonly<Record<string, number>> = { 'FIRST ': 1, 'SECOND ': 2, 'THIRD ': 3 };

const VERBS = ['folds', 'checks', 'calls', 'bets', 'raises'] as const;

/**
 * The action line pattern, walked by hand: the name ends at the first blank (after an optional
 * colon) that a verb follows. Lines holding a separator that "." does not match go to the
 * pattern itself.
 */
function matchAction(line: string, seats: readonly HandSeat[]): StreetAction | null {
  if (line.includes('\u2028') || line.includes('\u2029')) {
    const m = RE.action.exec(line);
    return m ? parseAction(m.groups!.name, m.groups!.verb, m.groups!.rest) : null;
  }
  for (let blank = line.indexOf(' ', 1); blank >= 0; blank = line.indexOf(' ', blank + 1)) {
    for (const verb of VERBS) {
      if (!line.startsWith(verb, blank + 1)) continue;
      const end = blank >= 2 && line.charCodeAt(blank - 1) === 58 ? blank - 1 : blank;
      return parseAction(seatName(line, end, seats), verb, line.slice(blank + 1 + verb.length));
    }
  }
  return null;
}

/**
 * The first `length` characters of a line, as the seated player's name when it is one: a hand
 * with many actions then keeps one copy of each name rather than one per line.
 */
function seatName(line: string, length: number, seats: readonly HandSeat[]): string {
  for (const seat of seats) if (seat.name.length === length && line.startsWith(seat.name)) return seat.name;
  return line.slice(0, length);
}

/** Reads one hand whose first line is its header; null when it is not a hand. */
export function parseTextHand(lines: readonly string[]): ParsedHand | null {
  if (lines.length === 0) return null;
  const header = parseHeader(lines[0]);
  return header ? readHand(lines[0], lines, 1, lines.length, header, null) : null;
}

/**
 * Reads a hand whose header line `first` has already been matched; its other lines are
 * `lines[from]` up to (not including) `lines[to]`. `rawText` is the hand's text when the caller
 * already has it, else it is built from the lines.
 */
function readHand(
  first: string,
  lines: readonly string[],
  from: number,
  to: number,
  header: HeaderMatch,
  rawText: string | null,
): ParsedHand | null {
  const g = header.groups;
  const handNumber = g.id;
  const isTournament = g.tid !== undefined;
  const currency = isTournament || !g.cur ? 'chips' : currencyFromSymbol(g.cur);
  let ante = g.ante !== undefined ? parseAmount(g.ante) : 0;

  let tableName: string | null = null;
  let maxSeats = 0;
  let buttonSeat = 0;
  const seats: HandSeat[] = [];
  const posts: HandPost[] = [];
  const streets: HandStreet[] = [];
  const showdowns: HandShowdown[] = [];
  const awards: HandAward[] = [];
  const knownCards = dict<string[]>();
  const collectedInBody = new Set<string>();
  let hero: string | null = null;
  let heroCards: string[] = [];
  let totalPot = 0;
  let rake = 0;
  let board: string[] = [];
  const runBoards: string[][] = [];

  let open: HandStreet | null = null;
  let everOpened = false;
  let inSummary = false;

  // Each pattern runs only on lines holding its fixed words, which keeps the walk cheap.
  for (let i = from; i < to; i++) {
    const raw = lines[i];
    // A line ending in a printable ASCII character has nothing to trim.
    const last = raw.charCodeAt(raw.length - 1);
    const line = last > 32 && last < 127 ? raw : raw.trimEnd();
    if (!line || line.length > MAX_LINE_LENGTH) continue;
    let m: RegExpExecArray | null;

    if (maxSeats === 0 && line.includes('-max') && (m = RE.table.exec(line))) {
      const gr = m.groups!;
      tableName = gr.name || null;
      maxSeats = safeInt(gr.max);
      buttonSeat = safeInt(gr.btn);
      continue;
    }
    if (!everOpened && !inSummary && line.startsWith('Seat ') && (m = RE.seat.exec(line))) {
      const gr = m.groups!;
      const seat = Number.parseInt(gr.n, 10);
      // Seat numbers are positive; "Seat 0" or an absurdly long number is not a seat.
      if (seat > 0 && Number.isSafeInteger(seat)) seats.push({ seat, name: gr.name, stack: parseAmount(gr.stack) });
      continue;
    }
    if (!open && !inSummary && line.includes(' posts ') && (m = RE.post.exec(line))) {
      const gr = m.groups!;
      const kind: PostKind = gr.kind ? POST_KINDS[gr.kind] : 'post';
      const amount = parseAmount(gr.amt);
      posts.push({ player: gr.name, kind, amount });
      if (kind === 'ante' && ante === 0) ante = amount;
      continue;
    }
    // Street markers all start with "*".
    const stars = line.charCodeAt(0) === 42 && line.startsWith('*** ');
    if (stars && (line.startsWith('*** HOLE CARDS ***') || line.startsWith('*** POCKET CARDS ***'))) {
      open = { name: 'preflop', run: 0, board: [], actions: [] };
      streets.push(open);
      everOpened = true;
      continue;
    }
    if (stars && line.startsWith('*** SUMMARY ***')) {
      inSummary = true;
      open = null;
      continue;
    }
    if (stars && RE.showdown.test(line)) {
      open = null;
      continue;
    }
    if (stars && (m = RE.street.exec(line))) {
      const gr = m.groups!;
      open = {
        name: gr.street.toLowerCase() as StreetName,
        run: gr.run ? RUNS[gr.run] : 0,
        board: lastCardGroup(gr.rest),
        actions: [],
      };
      streets.push(open);
      everOpened = true;
      continue;
    }
    if (inSummary) {
      if (line.startsWith('Total pot ') && (m = RE.totalPot.exec(line))) {
        totalPot = parseAmount(m.groups!.tot);
        const r = RE.rake.exec(line);
        if (r) rake = parseAmount(r.groups!.rake);
        const jp = RE.jpFee.exec(line);
        if (jp) rake = finite(rake + parseAmount(jp.groups!.jp));
      } else if (line.includes('Board [') && (m = RE.board.exec(line))) {
        const cards = splitCards(m.groups!.b);
        if (m.groups!.which) runBoards.push(cards);
        else board = cards;
      } else if (line.startsWith('Seat ')) {
        const won = (line.includes(' collected ') || line.includes(' won ')) && RE.seatResult.exec(line);
        if (won && !collectedInBody.has(won.groups!.name)) {
          awards.push({ player: won.groups!.name, amount: parseAmount(won.groups!.amt), kind: 'pot' });
        }
        const shown = (line.includes(' showed [') || line.includes(' mucked [')) && RE.seatShown.exec(line);
        if (shown && !has(knownCards, shown.groups!.name)) {
          knownCards[shown.groups!.name] = splitCards(shown.groups!.cards);
        }
      }
      continue;
    }
    if (line.startsWith('Uncalled bet (') && (m = RE.uncalled.exec(line))) {
      awards.push({ player: m.groups!.name, amount: parseAmount(m.groups!.amt), kind: 'uncalled' });
      continue;
    }
    if (line.includes(' collected ') && (m = RE.collected.exec(line))) {
      awards.push({ player: m.groups!.name, amount: parseAmount(m.groups!.amt), kind: 'pot' });
      collectedInBody.add(m.groups!.name);
      continue;
    }
    if (line.includes(' shows [') && (m = RE.shows.exec(line))) {
      const gr = m.groups!;
      const cards = splitCards(gr.cards);
      const entry: HandShowdown = { player: gr.name, cards };
      if (gr.desc !== undefined) entry.description = gr.desc;
      showdowns.push(entry);
      knownCards[gr.name] = cards;
      continue;
    }
    if (line.startsWith('Dealt to ') && (m = RE.dealt.exec(line))) {
      const name = m.groups!.name;
      const cards = lastCardGroup(line.slice('Dealt to '.length + name.length));
      if (cards.length > 0) {
        knownCards[name] = cards;
        if (hero === null) {
          hero = name;
          heroCards = cards;
        }
      }
      continue;
    }
    if (
      (line.includes(' mucks') || line.includes(" doesn't show hand") || line.includes(' does not show')) &&
      (m = RE.muck.exec(line))
    ) {
      showdowns.push({ player: m.groups!.name, cards: null });
      continue;
    }
    if (open) {
      const action = matchAction(line, seats);
      if (action) open.actions.push(action);
      continue;
    }
  }

  if (seats.length === 0) return null;
  let maxSeat = 0;
  for (const s of seats) maxSeat = Math.max(maxSeat, s.seat);
  if (maxSeats === 0) maxSeats = maxSeat > 6 ? 9 : 6;
  if (board.length === 0) {
    board = fit(streets.filter((s) => s.run === 0 || s.run === 1).flatMap((s) => s.board));
  }
  for (const street of streets) street.actions = fit(street.actions);
  const tournament = isTournament
    ? {
        id: g.tid!,
        ...(g.buyin && g.buyin.trim() ? { buyIn: g.buyin.trim() } : {}),
        ...(g.level ? { level: g.level } : {}),
      }
    : null;

  return {
    format: 'pokerstars',
    site: siteOf(linesBeforeStreets(first, lines, from, to), header, handNumber),
    handNumber,
    playedAt: parseHandTimestamp(g.dt, g.tz),
    game: (g.game ?? '').trim() || "Hold'em No Limit",
    smallBlind: parseAmount(g.sb),
    bigBlind: parseAmount(g.bb),
    ante,
    currency,
    tournament,
    tableName,
    maxSeats,
    buttonSeat,
    seats: fit(seats),
    hero,
    heroCards,
    knownCards,
    posts: fit(posts),
    streets: fit(streets),
    showdowns: fit(showdowns),
    awards: fit(awards),
    totalPot,
    rake,
    board,
    runBoards: fit(runBoards),
    rawText: rawText ?? [first, ...lines.slice(from, to)].join('\n').trim(),
  };
}

// ---------------------------------------------------------------------------------------------
// Whole texts

/** Every hand found in a text; unreadable hands are left out, never an error. */
export function parseTextHands(text: string): ParsedHand[] {
  const hands: ParsedHand[] = [];
  let body = typeof text === 'string' ? text : '';
  if (body.charCodeAt(0) === 0xfeff) body = body.slice(1);
  if (body.includes('\r')) body = body.replace(/\r\n?/g, '\n');
  // The hand being collected: its header, its header line as kept (after any cut-off words),
  // its other lines, and where its text starts in the body. A hand's text is the stretch of the
  // body from there to the line feed in front of the next header: its lines joined again.
  // Lines are cut one at a time, so those of a hand already read are soon garbage.
  let header: HeaderMatch | null = null;
  let first = '';
  const rest: string[] = [];
  let textStart = 0;
  const close = (textEnd: number) => {
    if (!header) return;
    try {
      const hand = readHand(first, rest, 0, rest.length, header, body.slice(textStart, textEnd).trim());
      if (hand) hands.push(hand);
    } catch {
      // An unreadable hand is left out; the others are still returned.
    }
  };
  for (let offset = 0; offset <= body.length;) {
    let end = body.indexOf('\n', offset);
    if (end < 0) end = body.length;
    const line = body.slice(offset, end);
    // Every marker holds a "#", and most lines have none.
    const found = line.includes('#') ? findHeader(line) : null;
    if (found) {
      close(offset - 1);
      header = found.match;
      first = found.text;
      rest.length = 0;
      textStart = end - first.length;
    } else if (header) {
      rest.push(line);
    }
    offset = end + 1;
  }
  close(body.length);
  return hands;
}
