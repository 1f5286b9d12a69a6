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
  aliases: string[];
  tags: string[];
  typeLabel: string | null;
  summary: string;
  notes: NoteEntry[];
  /** Where the row's texts lie in the index's `text`: name, aliases, player fields, notes, end. */
  start: number;
  aliasesStart: number;
  fieldsStart: number;
  notesStart: number;
  end: number;
  /** Where each note's part starts and its body ends, from `notesStart`. */
  noteStarts: number[];
  bodyEnds: number[];
}

interface SearchIndex {
  /** In the order of activity, latest first: hits of one score come out in this order. */
  entries: RowEntry[];
  /**
   * The lower-cased texts of every row in the entries' order, each text
   * followed by SEP: a query without SEP found here lies inside one text.
   */
  text: string;
  /** Entries by each of their normalised names (name and aliases). */
  byName: Map<string, number[]>;
  /** Entries by the lower-cased label of their colour. */
  byColor: Map<string, number[]>;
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

function addTo(map: Map<string, number[]>, key: string, i: number): void {
  const list = map.get(key);
  if (list === undefined) map.set(key, [i]);
  else if (list[list.length - 1] !== i) list.push(i);
}

function searchIndex(rows: readonly NotesRow[]): SearchIndex {
  const known = searchIndexes.get(rows);
  if (known) return known;
  const byActivityOrder = [...rows].sort(byActivity);
  const entries: RowEntry[] = [];
  const byName = new Map<string, number[]>();
  const byColor = new Map<string, number[]>();
  const potWords = new Set<string>();
  const lineWords = new Set<string>();
  const parts: string[] = [];
  let at = 0;
  const put = (s: string) => {
    parts.push(s, SEP);
    at += s.length + 1;
  };
  for (const row of byActivityOrder) {
    const i = entries.length;
    const p = row.player;
    const name = (p.name ?? '').toLowerCase();
    const aliases = (p.aliases ?? []).map((a) => a.toLowerCase());
    const tags = (p.tags ?? []).map((t) => t.toLowerCase());
    const typeLabel = p.player_type ? (PLAYER_TYPE_BY_KEY.get(p.player_type)?.label.toLowerCase() ?? null) : null;
    const colorLabel = p.color ? (COLOR_LABEL_BY_KEY.get(p.color)?.label.toLowerCase() ?? null) : null;
    const summary = (p.summary ?? '').toLowerCase();
    for (const n of [name, ...aliases]) addTo(byName, normalizePlayerName(n), i);
    if (colorLabel !== null) addTo(byColor, colorLabel, i);

    const start = at;
    put(name);
    const aliasesStart = at;
    for (const a of aliases) put(a);
    const fieldsStart = at;
    for (const t of tags) put(t);
    put(typeLabel ?? '');
    put(summary);
    const notesStart = at;
    const notes = row.notes.map(noteEntry);
    const noteStarts: number[] = [];
    const bodyEnds: number[] = [];
    for (const n of notes) {
      noteStarts.push(at - notesStart);
      bodyEnds.push(at - notesStart + n.lowerBody.length);
      put(n.lowerBody);
      for (const t of n.lowerTags) put(t);
      for (const w of n.potNames) potWords.add(w);
      if (n.line !== null) lineWords.add(n.line);
    }
    entries.push({
      row,
      name,
      aliases,
      tags,
      typeLabel,
      summary,
      notes,
      start,
      aliasesStart,
      fieldsStart,
      notesStart,
      end: at,
      noteStarts,
      bodyEnds,
    });
  }
  const index: SearchIndex = { entries, text: parts.join(''), byName, byColor, potWords, lineWords };
  searchIndexes.set(rows, index);
  return index;
}

interface QueryWord {
  word: string;
  line: string;
}

/** The same answer as `noteMatchesSpot`, on the prepared note and query words. */
function spotMatches(entry: NoteEntry, words: readonly QueryWord[]): boolean {
  if (!entry.hasSpot || words.length === 0) return false;
  for (const w of words) {
    if (!entry.potNames.has(w.word) && (entry.line === null || w.line !== entry.line)) return false;
  }
  return true;
}

function spotSnippet(entry: RowEntry, words: readonly QueryWord[]): string | undefined {
  for (const n of entry.notes) {
    if (!spotMatches(n, words)) continue;
    return n.body.trim() !== '' ? `${spotLabel(n.note)} — ${n.body.slice(0, 100)}` : noteDisplayText(n.note);
  }
  return undefined;
}

/** The snippet of the note text found `at` characters into the row's notes. */
function snippetOfNotesAt(entry: RowEntry, at: number, q: string): string {
  const starts = entry.noteStarts;
  let k = 0;
  while (k + 1 < starts.length && starts[k + 1] <= at) k += 1;
  const n = entry.notes[k];
  if (at < entry.bodyEnds[k]) return snippetAt(n.body, at - starts[k], q.length);
  const i = n.lowerTags.findIndex((t) => t.includes(q));
  return `#${n.note.tags[i]}`;
}

/** The snippet of the first note holding a query that contains SEP. */
function snippetWithSep(entry: RowEntry, q: string): string | undefined {
  for (const n of entry.notes) {
    const at = n.lowerBody.indexOf(q);
    if (at >= 0) return snippetAt(n.body, at, q.length);
    const i = n.lowerTags.findIndex((t) => t.includes(q));
    if (i >= 0) return `#${n.note.tags[i]}`;
  }
  return undefined;
}

// Scores of the rules; a row takes the best rule it meets.
const EXACT = 100;
const NAME_PREFIX = 80;
const ALIAS_PREFIX = 70;
const NAME_CONTAINS = 60;
const PLAYER_FIELDS = 30;
const NOTES = 20;

/** A row's score by its texts, and for a notes match where in its notes the query was found. */
interface TextHit {
  score: number;
  at: number;
}

/** The text score of a row whose first hit in the index's text is at `at`. */
function scoreAt(entry: RowEntry, at: number, q: string, hit: TextHit): void {
  hit.at = -1;
  if (at === entry.start) hit.score = NAME_PREFIX;
  else if (at < entry.fieldsStart)
    hit.score = entry.aliases.some((a) => a.startsWith(q)) ? ALIAS_PREFIX : NAME_CONTAINS;
  else if (at < entry.notesStart) hit.score = PLAYER_FIELDS;
  else {
    hit.score = NOTES;
    hit.at = at - entry.notesStart;
  }
}

/** The same score on the row's own texts, for a query holding SEP. */
function scoreWithSep(entry: RowEntry, q: string): number {
  if (entry.name.startsWith(q)) return NAME_PREFIX;
  if (entry.aliases.some((a) => a.startsWith(q))) return ALIAS_PREFIX;
  if (entry.name.includes(q) || entry.aliases.some((a) => a.includes(q))) return NAME_CONTAINS;
  if (
    entry.tags.some((t) => t.includes(q)) ||
    (entry.typeLabel !== null && entry.typeLabel.includes(q)) ||
    entry.summary.includes(q)
  ) {
    return PLAYER_FIELDS;
  }
  return 0;
}

/** Players matching the query, best first (client-side; the query is never sent anywhere). */
export function searchPlayers(rows: readonly NotesRow[], query: string, siteId: string): SearchResult {
  const q = query.trim().toLowerCase();
  if (q === '') return { results: [], exact: false };
  const index = searchIndex(rows);
  const { entries, text } = index;
  const words = q
    .split(/\s+/)
    .filter((w) => w !== '')
    .map((word) => ({ word, line: normalizeLine(word) }));
  const spot = words.every((w) => index.potWords.has(w.word) || index.lineWords.has(w.line));

  // Text scores, by entry; a notes match keeps where it was found (-1: look it up).
  const scores = new Uint8Array(entries.length);
  const found = new Int32Array(entries.length);
  if (!q.includes(SEP)) {
    // One pass over the joined text: each row's first hit tells its rule,
    // then the search skips to the next row.
    const hit: TextHit = { score: 0, at: -1 };
    let i = 0;
    let from = 0;
    for (;;) {
      const at = text.indexOf(q, from);
      if (at < 0) break;
      while (entries[i].end <= at) i += 1;
      scoreAt(entries[i], at, q, hit);
      scores[i] = hit.score;
      found[i] = hit.at;
      from = entries[i].end;
    }
  } else {
    // Such a query may run across the texts' ends: each row is read on its own.
    for (let i = 0; i < entries.length; i++) {
      scores[i] = scoreWithSep(entries[i], q) || NOTES;
      found[i] = -1;
    }
  }
  for (const i of index.byColor.get(q) ?? []) {
    if (scores[i] < PLAYER_FIELDS) scores[i] = PLAYER_FIELDS;
  }
  const exactRows = index.byName.get(normalizePlayerName(q)) ?? [];
  for (const i of exactRows) scores[i] = EXACT;

  // Hits go to one list per score; the entries' order settles ties. A notes
  // score stands only with a snippet; a spot match on any row comes first.
  const byScore: NotesRow[][] = [];
  for (let i = 0; i < entries.length; i++) {
    let score = scores[i];
    if (score === 0 && !spot) continue;
    const entry = entries[i];
    let row = entry.row;
    if (score <= NOTES) {
      const snippet =
        (spot ? spotSnippet(entry, words) : undefined) ??
        (score === 0 ? undefined : found[i] >= 0 ? snippetOfNotesAt(entry, found[i], q) : snippetWithSep(entry, q));
      if (snippet === undefined) continue;
      score = NOTES;
      row = { ...row, matchSnippet: snippet };
    }
    if (siteId && row.player.site_id === siteId) score += 5;
    if (row.player.is_starred) score += 1;
    (byScore[score] ??= []).push(row);
  }
  const results: NotesRow[] = [];
  for (let score = byScore.length - 1; score >= 0; score--) {
    const hits = byScore[score];
    if (hits) for (const row of hits) results.push(row);
  }
  return { results, exact: exactRows.length > 0 };
}

/** Where the "new player" entry goes in a search list, or null when none is offered. */
export function newEntryPlace(results: readonly NotesRow[], exact: boolean, query: string): 'first' | 'last' | null {
  const q = query.trim().toLowerCase();
  if (q === '' || exact) return null;
  return results.some((r) => (r.player.name ?? '').toLowerCase().startsWith(q)) ? 'last' : 'first';
}
