// The joined picture of the player's opponents (one row per player), the
// player search with its scores, and the small list helpers built on it.

import { normalizePlayerName } from '@/hands/results';
import {
  COLOR_LABEL_BY_KEY,
  PLAYER_TYPE_BY_KEY,
  noteDisplayText,
  noteMatchesSpot,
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
export function topTags(lists: readonly (readonly string[] | null | undefined)[], defaults: readonly string[], n: number): string[] {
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
  const i = text.toLowerCase().indexOf(query);
  if (i < 0) return text.slice(0, 90);
  const start = Math.max(0, i - 30);
  const end = i + query.length + 60;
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
}

function scoreNote(row: NotesRow, q: string): string | null | undefined {
  const spot = row.notes.find((n) => noteMatchesSpot(n, q));
  if (spot) {
    return spot.body && spot.body.trim() !== '' ? `${spotLabel(spot)} — ${spot.body.slice(0, 100)}` : noteDisplayText(spot);
  }
  for (const n of row.notes) {
    const body = typeof n.body === 'string' ? n.body : '';
    if (body.toLowerCase().includes(q)) return matchSnippet(body, q);
    const tag = (n.tags ?? []).find((t) => t.toLowerCase().includes(q));
    if (tag !== undefined) return `#${tag}`;
  }
  return undefined;
}

function scoreRow(row: NotesRow, q: string, normalized: string): Scored | null {
  const p = row.player;
  const name = (p.name ?? '').toLowerCase();
  const aliases = (p.aliases ?? []).map((a) => a.toLowerCase());
  if (normalizePlayerName(name) === normalized || aliases.some((a) => normalizePlayerName(a) === normalized)) {
    return { row, score: 100, snippet: null };
  }
  if (name.startsWith(q)) return { row, score: 80, snippet: null };
  if (aliases.some((a) => a.startsWith(q))) return { row, score: 70, snippet: null };
  if (name.includes(q) || aliases.some((a) => a.includes(q))) return { row, score: 60, snippet: null };
  const typeLabel = p.player_type ? PLAYER_TYPE_BY_KEY.get(p.player_type)?.label : undefined;
  const colorLabel = p.color ? COLOR_LABEL_BY_KEY.get(p.color)?.label : undefined;
  if (
    (p.tags ?? []).some((t) => t.toLowerCase().includes(q)) ||
    (typeLabel !== undefined && typeLabel.toLowerCase().includes(q)) ||
    (colorLabel !== undefined && colorLabel.toLowerCase() === q) ||
    (p.summary ?? '').toLowerCase().includes(q)
  ) {
    return { row, score: 30, snippet: null };
  }
  const snippet = scoreNote(row, q);
  if (snippet !== undefined) return { row, score: 20, snippet };
  return null;
}

/** Players matching the query, best first (client-side; the query is never sent anywhere). */
export function searchPlayers(rows: readonly NotesRow[], query: string, siteId: string): SearchResult {
  const q = query.trim().toLowerCase();
  if (q === '') return { results: [], exact: false };
  const normalized = normalizePlayerName(q);
  const scored: Scored[] = [];
  let exact = false;
  for (const row of rows) {
    const hit = scoreRow(row, q, normalized);
    if (!hit) continue;
    if (hit.score === 100) exact = true;
    if (siteId && row.player.site_id === siteId) hit.score += 5;
    if (row.player.is_starred) hit.score += 1;
    scored.push(hit);
  }
  scored.sort((a, b) => b.score - a.score || byActivity(a.row, b.row));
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
