// The Players page's list: filters, sorts, stakes groups, and the tags and
// lines in use.

import { formatStakes } from '@/ui/format';
import type { NotesRow } from './notesData';
import { mergeTags } from './vocab';

export const PLAYER_SORT_LABELS = [
  { key: 'recent', label: 'Recently active' },
  { key: 'name', label: 'Name (A–Z)' },
  { key: 'stakes-desc', label: 'Stakes (high → low)' },
  { key: 'stakes-asc', label: 'Stakes (low → high)' },
  { key: 'notes', label: 'Most notes' },
  { key: 'hands', label: 'Most hands' },
  { key: 'added', label: 'Recently added' },
] as const;

export type PlayerSort = (typeof PLAYER_SORT_LABELS)[number]['key'];

export const PLAYER_LIST_PAGE = 50;
export const NO_SITE = '__none__';

export interface PlayerFilters {
  q: string;
  siteId: string;
  stakeId: string;
  type: string;
  tag: string;
  color: string;
  potType: string;
  line: string;
  starred: boolean;
}

export const EMPTY_PLAYER_FILTERS: PlayerFilters = {
  q: '',
  siteId: '',
  stakeId: '',
  type: '',
  tag: '',
  color: '',
  potType: '',
  line: '',
  starred: false,
};

/** Filters set, the search text aside; `withType` counts the player type too. */
export function activeFilterCount(f: PlayerFilters, withType = true): number {
  const set = [f.siteId, f.stakeId, withType ? f.type : '', f.tag, f.color, f.potType, f.line].filter((v) => v !== '');
  return set.length + (f.starred ? 1 : 0);
}

export function matchesPlayerFilters(row: NotesRow, f: PlayerFilters): boolean {
  const p = row.player;
  if (f.starred && !p.is_starred) return false;
  if (f.type && p.player_type !== f.type) return false;
  if (f.color && p.color !== f.color) return false;
  if (f.siteId === NO_SITE ? p.site_id !== null : f.siteId && p.site_id !== f.siteId) return false;
  if (f.stakeId && p.stake_id !== f.stakeId && !row.notes.some((n) => n.stake_id === f.stakeId)) return false;
  if (f.tag) {
    const tag = f.tag.toLowerCase();
    const has = (tags: readonly string[] | null) => (tags ?? []).some((t) => t.toLowerCase() === tag);
    if (!has(p.tags) && !row.notes.some((n) => has(n.tags))) return false;
  }
  if (f.potType || f.line) {
    const one = row.notes.some((n) => (!f.potType || n.pot_type === f.potType) && (!f.line || n.line === f.line));
    if (!one) return false;
  }
  return true;
}

const collator = new Intl.Collator(undefined, { sensitivity: 'base' });
const byName = (a: NotesRow, b: NotesRow) => collator.compare(a.player.name, b.player.name);

export function sortPlayers(rows: readonly NotesRow[], sort: PlayerSort): NotesRow[] {
  const out = [...rows];
  switch (sort) {
    case 'name':
      return out.sort(byName);
    case 'stakes-desc':
    case 'stakes-asc': {
      const dir = sort === 'stakes-desc' ? -1 : 1;
      return out.sort((a, b) => {
        if (a.stakeBb === null || b.stakeBb === null) {
          if (a.stakeBb === b.stakeBb) return byName(a, b);
          return a.stakeBb === null ? 1 : -1;
        }
        return dir * (a.stakeBb - b.stakeBb) || byName(a, b);
      });
    }
    case 'notes':
      return out.sort((a, b) => b.notes.length - a.notes.length || byName(a, b));
    case 'hands':
      return out.sort((a, b) => b.hands.length - a.hands.length || byName(a, b));
    case 'added':
      return out.sort((a, b) =>
        a.player.created_at < b.player.created_at ? 1 : a.player.created_at > b.player.created_at ? -1 : 0,
      );
    case 'recent':
    default:
      return out.sort(
        (a, b) =>
          Number(b.player.is_starred) - Number(a.player.is_starred) ||
          (a.lastActivity < b.lastActivity ? 1 : a.lastActivity > b.lastActivity ? -1 : 0),
      );
  }
}

/** The heading of a row's group in the stakes sorts. */
export function stakesGroupLabel(row: NotesRow): string {
  if (row.stake) return formatStakes(row.stake);
  if (row.stakeBb !== null) return `~${row.stakeBb} BB`;
  return 'No stakes';
}

/** Every player and note tag once (ignoring case), in locale order. */
export function usedTags(rows: readonly NotesRow[]): string[] {
  const lists: (readonly string[])[] = [];
  for (const r of rows) {
    lists.push(r.player.tags ?? []);
    for (const n of r.notes) lists.push(n.tags ?? []);
  }
  return mergeTags([], ...lists).sort((a, b) => a.localeCompare(b));
}

/** The distinct lines of all notes, sorted. */
export function usedLines(rows: readonly NotesRow[]): string[] {
  const lines = new Set<string>();
  for (const r of rows) for (const n of r.notes) if (n.line) lines.add(n.line);
  return [...lines].sort();
}
