// Player notes: the records, the fixed vocabulary that gives a note its
// structure, the text encodings of lines, spots and cards, and small pure
// functions over them. No backend and no drawing here.

// ---------------------------------------------------------------------------
// Records

export interface PlayerRecord {
  id: string;
  user_id: string;
  name: string;
  aliases: string[];
  site_id: string | null;
  stake_id: string | null;
  player_type: string | null;
  color: string | null;
  tags: string[];
  summary: string | null;
  is_starred: boolean;
  created_at: string;
  updated_at: string;
}

export interface PlayerNoteRecord {
  id: string;
  user_id: string;
  player_id: string;
  note_date: string;
  stake_id: string | null;
  tags: string[];
  body: string;
  is_pinned: boolean;
  pot_type: string | null;
  line: string | null;
  created_at: string;
  updated_at: string;
}

export type HandFormat = 'pokerstars' | 'drivehud-xml' | 'drivehud-session' | 'image';

export interface PlayerHandRecord {
  id: string;
  user_id: string;
  player_id: string;
  note_id: string | null;
  format: HandFormat | string;
  site: string | null;
  hand_number: string | null;
  played_at: string | null;
  stakes_label: string | null;
  big_blind: number | string | null;
  currency: string | null;
  hero_name: string | null;
  seat_name: string | null;
  player_net: number | string | null;
  player_cards: string | null;
  title: string | null;
  file_name: string | null;
  image_path: string | null;
  created_at: string;
  updated_at: string;
}

/** Every `player_hands` column but `raw_text`, which is read one hand at a time. */
export const PLAYER_HAND_COLUMNS = [
  'id',
  'user_id',
  'player_id',
  'note_id',
  'format',
  'site',
  'hand_number',
  'played_at',
  'stakes_label',
  'big_blind',
  'currency',
  'hero_name',
  'seat_name',
  'player_net',
  'player_cards',
  'title',
  'file_name',
  'image_path',
  'created_at',
  'updated_at',
] as const;

/** The columns of `poker_sites` the notes screens use. */
export interface SiteRecord {
  id: string;
  name: string;
  color: string | null;
  sort_order?: number | null;
}

/** The columns of `stakes_config` the notes screens use. */
export interface StakeRecord {
  id: string;
  small_blind: number | string | null;
  big_blind: number | string | null;
  ante?: number | string | null;
  straddle?: number | string | null;
  game?: string | null;
  sort_order?: number | null;
}

/** A note's spot and text fields: what the display helpers read. */
export type NoteLike = Pick<PlayerNoteRecord, 'body' | 'tags' | 'pot_type' | 'line'>;

// ---------------------------------------------------------------------------
// Vocabulary

/** Shown for a type, colour or pot key that is not in its table. */
export const NEUTRAL_COLOR = '#9ca3af';

export interface PlayerTypeEntry {
  key: string;
  label: string;
  color: string;
  hint: string;
}

export const PLAYER_TYPES: readonly PlayerTypeEntry[] = [
  { key: 'fish', label: 'Fish', color: '#22c55e', hint: 'Loose-passive, plays too many hands' },
  { key: 'whale', label: 'Whale', color: '#06b6d4', hint: 'Big recreational spender' },
  { key: 'station', label: 'Calling Station', color: '#eab308', hint: 'Calls too much, rarely folds' },
  { key: 'maniac', label: 'Maniac', color: '#ef4444', hint: 'Hyper-aggressive, bets/raises everything' },
  { key: 'lag', label: 'LAG', color: '#f97316', hint: 'Loose-aggressive' },
  { key: 'tag', label: 'TAG', color: '#3b82f6', hint: 'Tight-aggressive' },
  { key: 'nit', label: 'Nit', color: '#a855f7', hint: 'Very tight, only plays premiums' },
  { key: 'reg', label: 'Reg', color: '#64748b', hint: 'Solid regular' },
  { key: 'unknown', label: 'Unknown', color: '#9ca3af', hint: 'Not enough info yet' },
];

export interface ColorLabelEntry {
  key: string;
  label: string;
  hex: string;
}

export const COLOR_LABELS: readonly ColorLabelEntry[] = [
  { key: 'red', label: 'Red', hex: '#ef4444' },
  { key: 'orange', label: 'Orange', hex: '#f97316' },
  { key: 'yellow', label: 'Yellow', hex: '#eab308' },
  { key: 'green', label: 'Green', hex: '#22c55e' },
  { key: 'blue', label: 'Blue', hex: '#3b82f6' },
  { key: 'purple', label: 'Purple', hex: '#a855f7' },
  { key: 'pink', label: 'Pink', hex: '#ec4899' },
  { key: 'gray', label: 'Gray', hex: '#6b7280' },
];

export interface PotTypeEntry {
  key: string;
  label: string;
  hint: string;
  color: string;
}

export const POT_TYPES: readonly PotTypeEntry[] = [
  { key: 'limp', label: 'Limped', hint: 'Limped pot', color: '#64748b' },
  { key: 'srp', label: 'SRP', hint: 'Single-raised pot', color: '#3b82f6' },
  { key: '3bp', label: '3BP', hint: '3-bet pot', color: '#d97706' },
  { key: '4bp', label: '4BP', hint: '4-bet pot', color: '#ea580c' },
  { key: '5bp', label: '5BP+', hint: '5-bet pot or more', color: '#dc2626' },
];

export const LINE_ACTIONS: readonly { key: string; hint: string }[] = [
  { key: 'X', hint: 'Check' },
  { key: 'B', hint: 'Bet' },
  { key: 'C', hint: 'Call' },
  { key: 'R', hint: 'Raise' },
  { key: 'XC', hint: 'Check-call' },
  { key: 'XR', hint: 'Check-raise' },
  { key: 'F', hint: 'Fold' },
];

export const LINE_STREETS = ['Flop', 'Turn', 'River'] as const;

/** At most this many steps are picked for a line (one per street). */
export const MAX_LINE_STEPS = 3;

export const NOTE_TAG_SUGGESTIONS: readonly string[] = [
  'Preflop',
  'Limps',
  '3-bet',
  '4-bet',
  'C-bet',
  'Check-raise',
  'Donk bet',
  'Overbet',
  'Bluff',
  'Value bet',
  'Hero call',
  'Showdown',
  'Sizing tell',
  'Timing tell',
  'Tilt',
  'Straddles',
  'Bomb pot',
  'Exploit',
];

export const PLAYER_TAG_SUGGESTIONS: readonly string[] = [
  'Target',
  'Avoid',
  'Tilts',
  'Bluffs a lot',
  'Never folds',
  'Over-folds',
  'Shortstacks',
  'Deep stacked',
  'Plays drunk',
  'Big winner',
  'Big loser',
];

// Lookups are Maps: stored keys are outside input, and a plain object would
// answer "constructor" or "__proto__" with its prototype's members.
export const PLAYER_TYPE_BY_KEY: ReadonlyMap<string, PlayerTypeEntry> = new Map(PLAYER_TYPES.map((t) => [t.key, t]));
export const COLOR_LABEL_BY_KEY: ReadonlyMap<string, ColorLabelEntry> = new Map(COLOR_LABELS.map((c) => [c.key, c]));
export const POT_TYPE_BY_KEY: ReadonlyMap<string, PotTypeEntry> = new Map(POT_TYPES.map((p) => [p.key, p]));

/** The hex of a colour label, or null for none or an unknown key. */
export function colorHex(key: string | null | undefined): string | null {
  return key ? (COLOR_LABEL_BY_KEY.get(key)?.hex ?? null) : null;
}

// ---------------------------------------------------------------------------
// Encodings

/** The steps of a line ("X-B" → [X, B]); empty pieces are dropped. */
export function parseLine(line: string | null | undefined): string[] {
  if (!line) return [];
  return line.split('-').filter((s) => s !== '');
}

/** Steps joined by "-", or null for no steps. */
export function joinLine(steps: readonly string[]): string | null {
  return steps.length === 0 ? null : steps.join('-');
}

/** Pot type and line: "3bp|X-B"; "" for a note with neither. */
export function spotKey(note: Pick<NoteLike, 'pot_type' | 'line'>): string {
  if (!note.pot_type && !note.line) return '';
  return `${note.pot_type ?? ''}|${note.line ?? ''}`;
}

/** "3BP · X-B": the pot label (or the raw key) and the line, the present ones. */
export function spotLabel(note: Pick<NoteLike, 'pot_type' | 'line'>): string {
  const parts: string[] = [];
  if (note.pot_type) parts.push(POT_TYPE_BY_KEY.get(note.pot_type)?.label ?? note.pot_type);
  if (note.line) parts.push(note.line);
  return parts.join(' · ');
}

/** The body as stored when it holds anything but blanks; else the spot label and "#tag"s. */
export function noteDisplayText(note: NoteLike): string {
  if (note.body && note.body.trim() !== '') return note.body;
  const parts: string[] = [];
  const label = spotLabel(note);
  if (label) parts.push(label);
  for (const tag of note.tags ?? []) parts.push(`#${tag}`);
  return parts.join(' ');
}

export function normalizeLine(text: string): string {
  return text.toLowerCase().replace(/[\s/-]/g, '');
}

/** Whether every word of the query names the note's pot type or equals its line. */
export function noteMatchesSpot(note: Pick<NoteLike, 'pot_type' | 'line'>, query: string): boolean {
  if (!note.pot_type && !note.line) return false;
  const words = query
    .trim()
    .toLowerCase()
    .split(/\s+/)
    .filter((w) => w !== '');
  if (words.length === 0) return false;
  const potNames = new Set<string>();
  if (note.pot_type) {
    potNames.add(note.pot_type);
    const label = POT_TYPE_BY_KEY.get(note.pot_type)?.label;
    if (label) {
      potNames.add(label.toLowerCase());
      potNames.add(label.toLowerCase().replace(/\+/g, ''));
    }
  }
  const line = note.line ? normalizeLine(note.line) : null;
  return words.every((w) => potNames.has(w) || (line !== null && normalizeLine(w) === line));
}

export function tintedTextColor(color: string): string {
  return `color-mix(in oklab, ${color} 65%, var(--foreground))`;
}

/** Card texts found in free text ("ahkd" → "Ah Kd", "10s" → "Ts"), or null. */
export function extractCards(text: string | null | undefined): string | null {
  if (!text) return null;
  const cards: string[] = [];
  for (const m of text.matchAll(/(10|[2-9tjqka])\s*([shdc])/gi)) {
    const rank = m[1] === '10' ? 'T' : m[1].toUpperCase();
    cards.push(rank + m[2].toLowerCase());
  }
  return cards.length ? cards.join(' ') : null;
}

function stakeNumber(value: unknown): number {
  const n = typeof value === 'number' ? value : Number.parseFloat(String(value ?? ''));
  return Number.isFinite(n) ? n : 0;
}

/** Big blind, then small blind, then ante, as numbers, ascending; a new list. */
export function sortStakes<T extends StakeRecord>(stakes: readonly T[]): T[] {
  return [...stakes].sort(
    (a, b) =>
      stakeNumber(a.big_blind) - stakeNumber(b.big_blind) ||
      stakeNumber(a.small_blind) - stakeNumber(b.small_blind) ||
      stakeNumber(a.ante) - stakeNumber(b.ante),
  );
}

/**
 * Case-insensitive union of tag lists for suggestions: the user's tags first
 * (place of the first occurrence, written as the last occurrence), then the
 * defaults not yet present.
 */
export function mergeTags(
  defaults: readonly string[],
  ...lists: readonly (readonly string[] | null | undefined)[]
): string[] {
  const byLower = new Map<string, string>();
  for (const list of lists) {
    for (const raw of list ?? []) {
      if (typeof raw !== 'string') continue;
      const tag = raw.trim();
      if (tag === '') continue;
      byLower.set(tag.toLowerCase(), tag);
    }
  }
  const out = [...byLower.values()];
  for (const d of defaults) if (!byLower.has(d.toLowerCase())) out.push(d);
  return out;
}

/** Local midnight of a "yyyy-MM-dd" key; a missing month or day counts as 1. */
export function parseDateKey(key: string): Date {
  const [y, m, d] = key.split('-').map((p) => Number.parseInt(p, 10));
  return new Date(y, Number.isFinite(m) ? m - 1 : 0, Number.isFinite(d) ? d : 1);
}

function startOfToday(now: Date): Date {
  return new Date(now.getFullYear(), now.getMonth(), now.getDate());
}

/** "today", "yesterday", "3 days ago", "2 months ago", "in 2 days"… */
export function relativeDay(key: string, now: Date = new Date()): string {
  const d = Math.round((startOfToday(now).getTime() - parseDateKey(key).getTime()) / 86_400_000);
  if (d === 0) return 'today';
  if (d === 1) return 'yesterday';
  if (d === -1) return 'tomorrow';
  if (d < 0) return `in ${-d} days`;
  if (d < 30) return `${d} days ago`;
  const m = Math.round(d / 30.4);
  if (m < 12) return `${m} month${m === 1 ? '' : 's'} ago`;
  const y = Math.round(d / 365);
  return `${y} year${y === 1 ? '' : 's'} ago`;
}

const UUID_SHAPE = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;

/** Whether a value is shaped like a player id (a UUID). */
export function isPlayerId(value: unknown): value is string {
  return typeof value === 'string' && UUID_SHAPE.test(value);
}
