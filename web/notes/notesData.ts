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
  name: string;
  aliases: string[];
  tags: string[];
  typeLabel: string | null;
  summary: string;
  notes: NoteEntry[];
}

interface SearchIndex {
  /** In the order of activity, latest first: hits of one score come out in this order. */
  entries: RowEntry[];
  /** The entries' rows, their players' sites and stars, side by side. */
  rows: NotesRow[];
  sites: (string | null)[];
  starred: Uint8Array;
  /**
   * Where each entry's texts lie in `text`: name, player fields (after the
   * aliases), notes; the next entry's start is this one's end.
   */
  starts: Int32Array;
  fieldsStarts: Int32Array;
  notesStarts: Int32Array;
  /** Every note, entry after entry; entry i has those from firstNote[i] to firstNote[i + 1]. */
  notes: NoteEntry[];
  firstNote: Int32Array;
  /** Where each note's body starts and ends in `text`. */
  bodyStarts: Int32Array;
  bodyEnds: Int32Array;
  /**
   * `text` with the bodies as written wherever lower-casing kept a body's
   * length (marked in `bodyShown`): snippets are cut from it in place.
   */
  shown: string;
  bodyShown: Uint8Array;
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
  const n = byActivityOrder.length;
  const noteCount = byActivityOrder.reduce((sum, row) => sum + row.notes.length, 0);
  const index: SearchIndex = {
    entries: [],
    rows: byActivityOrder,
    sites: byActivityOrder.map((row) => row.player.site_id),
    starred: Uint8Array.from(byActivityOrder, (row) => (row.player.is_starred ? 1 : 0)),
    starts: new Int32Array(n + 1),
    fieldsStarts: new Int32Array(n),
    notesStarts: new Int32Array(n),
    notes: [],
    firstNote: new Int32Array(n + 1),
    bodyStarts: new Int32Array(noteCount),
    bodyEnds: new Int32Array(noteCount),
    shown: '',
    bodyShown: new Uint8Array(noteCount),
    text: '',
    byName: new Map(),
    byColor: new Map(),
    potWords: new Set(),
    lineWords: new Set(),
  };
  let text = '';
  let shown = '';
  let at = 0;
  const put = (s: string, written = s) => {
    text += s + SEP;
    shown += written + SEP;
    at += s.length + 1;
  };
  byActivityOrder.forEach((row, i) => {
    const p = row.player;
    const name = (p.name ?? '').toLowerCase();
    const aliases = (p.aliases ?? []).map((a) => a.toLowerCase());
    const tags = (p.tags ?? []).map((t) => t.toLowerCase());
    const typeLabel = p.player_type ? (PLAYER_TYPE_BY_KEY.get(p.player_type)?.label.toLowerCase() ?? null) : null;
    const colorLabel = p.color ? (COLOR_LABEL_BY_KEY.get(p.color)?.label.toLowerCase() ?? null) : null;
    const summary = (p.summary ?? '').toLowerCase();
    for (const spelling of [name, ...aliases]) addTo(index.byName, normalizePlayerName(spelling), i);
    if (colorLabel !== null) addTo(index.byColor, colorLabel, i);

    index.starts[i] = at;
    put(name);
    for (const a of aliases) put(a);
    index.fieldsStarts[i] = at;
    for (const t of tags) put(t);
    put(typeLabel ?? '');
    put(summary);
    index.notesStarts[i] = at;
    index.firstNote[i] = index.notes.length;
    const notes = row.notes.map(noteEntry);
    for (const note of notes) {
      const k = index.notes.length;
      index.notes.push(note);
      index.bodyStarts[k] = at;
      index.bodyEnds[k] = at + note.lowerBody.length;
      if (note.body.length === note.lowerBody.length) {
        index.bodyShown[k] = 1;
        put(note.lowerBody, note.body);
      } else {
        put(note.lowerBody);
      }
      for (const t of note.lowerTags) put(t);
      for (const w of note.potNames) index.potWords.add(w);
      if (note.line !== null) index.lineWords.add(note.line);
    }
    index.entries.push({ name, aliases, tags, typeLabel, summary, notes });
  });
  index.starts[n] = at;
  index.firstNote[n] = index.notes.length;
  index.text = text;
  index.shown = shown;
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

/** The snippet of the note text of entry i found at `at` in the index's text. */
function snippetOfNotesAt(index: SearchIndex, i: number, at: number, q: string): string {
  const { bodyStarts } = index;
  let k = index.firstNote[i];
  const last = index.firstNote[i + 1] - 1;
  while (k < last && bodyStarts[k + 1] <= at) k += 1;
  const from = bodyStarts[k];
  const to = index.bodyEnds[k];
  if (at < to && index.bodyShown[k] === 1) {
    // As snippetAt on the body, cut from the shown text.
    const start = Math.max(0, at - from - 30);
    const end = at - from + q.length + 60;
    const length = to - from;
    return (
      (start > 0 ? '…' : '') + index.shown.slice(from + start, from + Math.min(end, length)) + (end < length ? '…' : '')
    );
  }
  const n = index.notes[k];
  if (at < to) return snippetAt(n.body, at - from, q.length);
  const t = n.lowerTags.findIndex((tag) => tag.includes(q));
  return `#${n.note.tags[t]}`;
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

  // Text scores, by entry; a notes match keeps where in `text` it was found
  // (-1: look in the notes themselves).
  const scores = new Uint8Array(entries.length);
  const found = new Int32Array(entries.length);
  if (!q.includes(SEP)) {
    // One pass over the joined text: each row's first hit tells its rule,
    // then the search skips to the next row.
    const { starts, fieldsStarts, notesStarts } = index;
    let i = 0;
    let from = 0;
    for (;;) {
      const at = text.indexOf(q, from);
      if (at < 0) break;
      while (starts[i + 1] <= at) i += 1;
      if (at === starts[i]) scores[i] = NAME_PREFIX;
      else if (at < fieldsStarts[i])
        scores[i] = entries[i].aliases.some((a) => a.startsWith(q)) ? ALIAS_PREFIX : NAME_CONTAINS;
      else if (at < notesStarts[i]) scores[i] = PLAYER_FIELDS;
      else {
        scores[i] = NOTES;
        found[i] = at;
      }
      from = starts[i + 1];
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
    let row = index.rows[i];
    if (score <= NOTES) {
      const snippet =
        (spot ? spotSnippet(entries[i], words) : undefined) ??
        (score === 0
          ? undefined
          : found[i] >= 0
            ? snippetOfNotesAt(index, i, found[i], q)
            : snippetWithSep(entries[i], q));
      if (snippet === undefined) continue;
      score = NOTES;
      row = { ...row, matchSnippet: snippet };
    }
    if (siteId && index.sites[i] === siteId) score += 5;
    score += index.starred[i];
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
