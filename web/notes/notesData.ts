// The joined picture of the player's opponents (one row per player), the
// player search with its scores, and the small list helpers built on it.

import { normalizePlayerName } from '@/hands/results';
import {
  COLOR_LABEL_BY_KEY,
  PLAYER_TYPE_BY_KEY,
  POT_TYPE_BY_KEY,
  normalizeLine,
  noteDisplayText,
  sortStakes,
  spotLabel,
  type PlayerHandRecord,
  type PlayerNoteRecord,
  type PlayerRecord,
  type SiteRecord,
  type StakeRecord,
} from './vocab';

export interface NotesRow {
  player: PlayerRecord;
  site: SiteRecord | null;
  stake: StakeRecord | null;
  stakeBb: number | null;
  notes: PlayerNoteRecord[];
  hands: PlayerHandRecord[];
  lastNoteDate: string | null;
  lastActivity: string;
  matchSnippet: string | null;
}

function bbOf(stake: StakeRecord): number | null {
  const n = typeof stake.big_blind === 'number' ? stake.big_blind : Number.parseFloat(String(stake.big_blind ?? ''));
  return Number.isFinite(n) ? n : null;
}

function groupBy<T extends { player_id: string }>(list: readonly T[]): Map<string, T[]> {
  const out = new Map<string, T[]>();
  for (const item of list) {
    const group = out.get(item.player_id);
    if (group) group.push(item);
    else out.set(item.player_id, [item]);
  }
  return out;
}

/**
 * One row per player, in the players' order. Notes and hands keep the order
 * of their lists (notes newest first, hands latest played first).
 */
export function buildNotesRows(
  players: readonly PlayerRecord[],
  notes: readonly PlayerNoteRecord[],
  hands: readonly PlayerHandRecord[],
  sites: readonly SiteRecord[],
  stakes: readonly StakeRecord[],
): NotesRow[] {
  const siteById = new Map(sites.map((s) => [s.id, s]));
  const stakeById = new Map(sortStakes(stakes).map((s) => [s.id, s]));
  const notesBy = groupBy(notes);
  const handsBy = groupBy(hands);
  return players.map((player) => {
    const own = notesBy.get(player.id) ?? [];
    const stake = player.stake_id ? (stakeById.get(player.stake_id) ?? null) : null;
    let stakeBb = stake ? bbOf(stake) : null;
    if (!stake) {
      for (const n of own) {
        const s = n.stake_id ? stakeById.get(n.stake_id) : undefined;
        const bb = s ? bbOf(s) : null;
        if (bb !== null && (stakeBb === null || bb > stakeBb)) stakeBb = bb;
      }
    }
    let lastNoteDate: string | null = null;
    let lastActivity = player.updated_at ?? '';
    for (const n of own) {
      if (lastNoteDate === null || n.note_date > lastNoteDate) lastNoteDate = n.note_date;
      if ((n.updated_at ?? '') > lastActivity) lastActivity = n.updated_at;
    }
    return {
      player,
      site: player.site_id ? (siteById.get(player.site_id) ?? null) : null,
      stake,
      stakeBb,
      notes: own,
      hands: handsBy.get(player.id) ?? [],
      lastNoteDate,
      lastActivity,
      matchSnippet: null,
    };
  });
}

/** The rows of the given ids, in the ids' order; unknown ids are skipped. */
export function rowsByIds(rows: readonly NotesRow[], ids: readonly string[]): NotesRow[] {
  const byId = new Map(rows.map((r) => [r.player.id, r]));
  const out: NotesRow[] = [];
  for (const id of ids) {
    const row = byId.get(id);
    if (row) out.push(row);
  }
  return out;
}

function byActivity(a: NotesRow, b: NotesRow): number {
  return a.lastActivity < b.lastActivity ? 1 : a.lastActivity > b.lastActivity ? -1 : 0;
}

/** Starred players first, then the most recently active; the first n. */
export function recentRows(rows: readonly NotesRow[], n: number): NotesRow[] {
  return [...rows]
    .sort((a, b) => Number(b.player.is_starred) - Number(a.player.is_starred) || byActivity(a, b))
    .slice(0, n);
}

/** The n most used tags (first writing shown, ties by first sight), filled up with defaults. */
export function topTags(
  lists: readonly (readonly string[] | null | undefined)[],
  defaults: readonly string[],
  n: number,
): string[] {
  const counts = new Map<string, { tag: string; count: number; order: number }>();
  for (const list of lists) {
    for (const tag of list ?? []) {
      if (typeof tag !== 'string' || tag.trim() === '') continue;
      const key = tag.toLowerCase();
      const seen = counts.get(key);
      if (seen) seen.count += 1;
      else counts.set(key, { tag, count: 1, order: counts.size });
    }
  }
  const out = [...counts.values()]
    .sort((a, b) => b.count - a.count || a.order - b.order)
    .slice(0, n)
    .map((e) => e.tag);
  const present = new Set(out.map((t) => t.toLowerCase()));
  for (const d of defaults) {
    if (out.length >= n) break;
    if (!present.has(d.toLowerCase())) {
      out.push(d);
      present.add(d.toLowerCase());
    }
  }
  return out;
}

/** The text around the first match of a lower-cased query. */
export function matchSnippet(text: string, query: string): string {
  return snippetAt(text, text.toLowerCase().indexOf(query), query.length);
}

function snippetAt(text: string, i: number, length: number): string {
  if (i < 0) return text.slice(0, 90);
  const start = Math.max(0, i - 30);
  const end = i + length + 60;
  return (start > 0 ? '…' : '') + text.slice(start, end) + (end < text.length ? '…' : '');
}

export interface SearchResult {
  results: NotesRow[];
  exact: boolean;
}

interface Scored {
  row: NotesRow;
  score: number;
  snippet: string | null;
  /** Place in the order of activity, latest first. */
  rank: number;
}

// Lower-cased texts of the rows, made once per list of rows and reused on
// every keystroke.
interface NoteEntry {
  note: PlayerNoteRecord;
  body: string;
  lowerBody: string;
  lowerTags: string[];
  hasSpot: boolean;
  /** Names of the pot type: key, label, label without "+". */
  potNames: Set<string>;
  /** The line as normalised. */
  line: string | null;
}

interface RowEntry {
  row: NotesRow;
  name: string;
  normalizedNames: string[];
  aliases: string[];
  tags: string[];
  typeLabel: string | null;
  colorLabel: string | null;
  summary: string;
  notes: NoteEntry[];
  rank: number;
  /** Every note's body and tags, note after note, split by SEP; one search finds the first note that holds the text. */
  notesText: string;
  /** Where each note's part of `notesText` starts, and where its body ends. */
  noteStarts: number[];
  bodyEnds: number[];
}

interface SearchIndex {
  entries: RowEntry[];
  /** Every pot name and normalised line of any note: a query word outside both can match no spot. */
  potWords: Set<string>;
  lineWords: Set<string>;
}

const SEP = '\u0000';
const searchIndexes = new WeakMap<readonly NotesRow[], SearchIndex>();

function noteEntry(note: PlayerNoteRecord): NoteEntry {
  const body = typeof note.body === 'string' ? note.body : '';
  const potNames = new Set<string>();
  if (note.pot_type) {
    potNames.add(note.pot_type);
    const label = POT_TYPE_BY_KEY.get(note.pot_type)?.label;
    if (label) {
      potNames.add(label.toLowerCase());
      potNames.add(label.toLowerCase().replace(/\+/g, ''));
    }
  }
  return {
    note,
    body,
    lowerBody: body.toLowerCase(),
    lowerTags: (note.tags ?? []).map((t) => t.toLowerCase()),
    hasSpot: Boolean(note.pot_type || note.line),
    potNames,
    line: note.line ? normalizeLine(note.line) : null,
  };
}

function rowEntry(row: NotesRow, index: SearchIndex): RowEntry {
  const p = row.player;
  const name = (p.name ?? '').toLowerCase();
  const aliases = (p.aliases ?? []).map((a) => a.toLowerCase());
  const notes = row.notes.map(noteEntry);
  const parts: string[] = [];
  const noteStarts: number[] = [];
  const bodyEnds: number[] = [];
  let at = 0;
  for (const n of notes) {
    noteStarts.push(at);
    bodyEnds.push(at + n.lowerBody.length);
    const part = n.lowerBody + SEP + n.lowerTags.join(SEP) + SEP;
    parts.push(part);
    at += part.length;
    for (const w of n.potNames) index.potWords.add(w);
    if (n.line !== null) index.lineWords.add(n.line);
  }
  return {
    row,
    name,
    normalizedNames: [name, ...aliases].map(normalizePlayerName),
    aliases,
    tags: (p.tags ?? []).map((t) => t.toLowerCase()),
    typeLabel: p.player_type ? (PLAYER_TYPE_BY_KEY.get(p.player_type)?.label.toLowerCase() ?? null) : null,
    colorLabel: p.color ? (COLOR_LABEL_BY_KEY.get(p.color)?.label.toLowerCase() ?? null) : null,
    summary: (p.summary ?? '').toLowerCase(),
    notes,
    rank: 0,
    notesText: parts.join(''),
    noteStarts,
    bodyEnds,
  };
}

function searchIndex(rows: readonly NotesRow[]): SearchIndex {
  let index = searchIndexes.get(rows);
  if (!index) {
    const made: SearchIndex = { entries: [], potWords: new Set(), lineWords: new Set() };
    made.entries = rows.map((row) => rowEntry(row, made));
    [...made.entries]
      .sort((a, b) => byActivity(a.row, b.row))
      .forEach((e, i) => {
        e.rank = i;
      });
    searchIndexes.set(rows, made);
    index = made;
  }
  return index;
}

interface QueryWord {
  word: string;
  line: string;
}

interface Query {
  q: string;
  normalized: string;
  words: QueryWord[];
  /** Some note could match as a spot. */
  spot: boolean;
}

/** The same answer as `noteMatchesSpot`, on the prepared note and query words. */
function spotMatches(entry: NoteEntry, words: readonly QueryWord[]): boolean {
  if (!entry.hasSpot || words.length === 0) return false;
  for (const w of words) {
    if (!entry.potNames.has(w.word) && (entry.line === null || w.line !== entry.line)) return false;
  }
  return true;
}

function textSnippet(entry: RowEntry, q: string): string | undefined {
  if (q.includes(SEP)) {
    for (const n of entry.notes) {
      const at = n.lowerBody.indexOf(q);
      if (at >= 0) return snippetAt(n.body, at, q.length);
      const i = n.lowerTags.findIndex((t) => t.includes(q));
      if (i >= 0) return `#${n.note.tags[i]}`;
    }
    return undefined;
  }
  const at = entry.notesText.indexOf(q);
  if (at < 0) return undefined;
  let k = 0;
  while (k + 1 < entry.noteStarts.length && entry.noteStarts[k + 1] <= at) k += 1;
  const n = entry.notes[k];
  if (at < entry.bodyEnds[k]) return snippetAt(n.body, at - entry.noteStarts[k], q.length);
  const i = n.lowerTags.findIndex((t) => t.includes(q));
  return `#${n.note.tags[i]}`;
}

function noteSnippet(entry: RowEntry, query: Query): string | undefined {
  if (query.spot) {
    const spot = entry.notes.find((n) => spotMatches(n, query.words));
    if (spot) {
      const note = spot.note;
      return spot.body.trim() !== '' ? `${spotLabel(note)} — ${spot.body.slice(0, 100)}` : noteDisplayText(note);
    }
  }
  return textSnippet(entry, query.q);
}

function scoreRow(entry: RowEntry, query: Query): Scored | null {
  const { q } = query;
  const row = entry.row;
  if (entry.normalizedNames.includes(query.normalized)) return { row, score: 100, snippet: null, rank: entry.rank };
  if (entry.name.startsWith(q)) return { row, score: 80, snippet: null, rank: entry.rank };
  if (entry.aliases.some((a) => a.startsWith(q))) return { row, score: 70, snippet: null, rank: entry.rank };
  if (entry.name.includes(q) || entry.aliases.some((a) => a.includes(q)))
    return { row, score: 60, snippet: null, rank: entry.rank };
  if (
    entry.tags.some((t) => t.includes(q)) ||
    (entry.typeLabel !== null && entry.typeLabel.includes(q)) ||
    entry.colorLabel === q ||
    entry.summary.includes(q)
  ) {
    return { row, score: 30, snippet: null, rank: entry.rank };
  }
  const snippet = noteSnippet(entry, query);
  if (snippet !== undefined) return { row, score: 20, snippet, rank: entry.rank };
  return null;
}

/** Players matching the query, best first (client-side; the query is never sent anywhere). */
export function searchPlayers(rows: readonly NotesRow[], query: string, siteId: string): SearchResult {
  const q = query.trim().toLowerCase();
  if (q === '') return { results: [], exact: false };
  const index = searchIndex(rows);
  const words = q
    .split(/\s+/)
    .filter((w) => w !== '')
    .map((word) => ({ word, line: normalizeLine(word) }));
  const prepared: Query = {
    q,
    normalized: normalizePlayerName(q),
    words,
    spot: words.every((w) => index.potWords.has(w.word) || index.lineWords.has(w.line)),
  };
  const scored: Scored[] = [];
  let exact = false;
  for (const entry of index.entries) {
    const hit = scoreRow(entry, prepared);
    if (!hit) continue;
    if (hit.score === 100) exact = true;
    if (siteId && hit.row.player.site_id === siteId) hit.score += 5;
    if (hit.row.player.is_starred) hit.score += 1;
    scored.push(hit);
  }
  scored.sort((a, b) => b.score - a.score || a.rank - b.rank);
  return {
    results: scored.map((s) => (s.snippet === null ? s.row : { ...s.row, matchSnippet: s.snippet })),
    exact,
  };
}

/** Where the "new player" entry goes in a search list, or null when none is offered. */
export function newEntryPlace(results: readonly NotesRow[], exact: boolean, query: string): 'first' | 'last' | null {
  const q = query.trim().toLowerCase();
  if (q === '' || exact) return null;
  return results.some((r) => (r.player.name ?? '').toLowerCase().startsWith(q)) ? 'last' : 'first';
}
