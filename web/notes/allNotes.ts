// The All-notes view: every note joined with its player, filtered, sorted
// by spot, and written out for export.

import { formatStakes } from '@/ui/format';
import type { ExportSheet } from '@/ui/export';
import { NO_SITE, type PlayerFilters } from './playerList';
import {
  PLAYER_TYPE_BY_KEY,
  POT_TYPES,
  POT_TYPE_BY_KEY,
  noteDisplayText,
  noteMatchesSpot,
  type PlayerHandRecord,
  type PlayerNoteRecord,
  type PlayerRecord,
  type SiteRecord,
  type StakeRecord,
} from './vocab';

export interface NoteTableRow {
  note: PlayerNoteRecord;
  player: PlayerRecord | null;
  site: SiteRecord | null;
  stake: StakeRecord | null;
  /** The note's big blind; -1 without stakes. */
  stakeBb: number;
  hands: number;
}

export function joinNotes(
  notes: readonly PlayerNoteRecord[],
  players: readonly PlayerRecord[],
  hands: readonly PlayerHandRecord[],
  sites: readonly SiteRecord[],
  stakes: readonly StakeRecord[],
): NoteTableRow[] {
  const playerById = new Map(players.map((p) => [p.id, p]));
  const siteById = new Map(sites.map((s) => [s.id, s]));
  const stakeById = new Map(stakes.map((s) => [s.id, s]));
  const handCount = new Map<string, number>();
  for (const h of hands) if (h.note_id) handCount.set(h.note_id, (handCount.get(h.note_id) ?? 0) + 1);
  return notes.map((note) => {
    const player = playerById.get(note.player_id) ?? null;
    const stake = note.stake_id ? (stakeById.get(note.stake_id) ?? null) : null;
    const bb = stake ? Number.parseFloat(String(stake.big_blind ?? '')) : NaN;
    return {
      note,
      player,
      site: player?.site_id ? (siteById.get(player.site_id) ?? null) : null,
      stake,
      stakeBb: Number.isFinite(bb) ? bb : -1,
      hands: handCount.get(note.id) ?? 0,
    };
  });
}

export function matchesNoteFilters(row: NoteTableRow, f: PlayerFilters): boolean {
  const { note, player } = row;
  if (f.starred && !player?.is_starred) return false;
  if (f.color && player?.color !== f.color) return false;
  if (f.siteId === NO_SITE ? (player?.site_id ?? null) !== null : f.siteId && player?.site_id !== f.siteId)
    return false;
  if (f.stakeId && note.stake_id !== f.stakeId) return false;
  if (f.potType && note.pot_type !== f.potType) return false;
  if (f.line && note.line !== f.line) return false;
  if (f.tag) {
    const tag = f.tag.toLowerCase();
    const has = (tags: readonly string[] | null | undefined) => (tags ?? []).some((t) => t.toLowerCase() === tag);
    if (!has(note.tags) && !has(player?.tags)) return false;
  }
  const q = f.q.trim().toLowerCase();
  if (q) {
    const text = [note.body, player?.name ?? '', ...(player?.aliases ?? []), ...(note.tags ?? [])]
      .join(' ')
      .toLowerCase();
    if (!text.includes(q) && !noteMatchesSpot(note, q)) return false;
  }
  return true;
}

/** Sort text of the spot column: the pot type's place (from 1; 0 without) then the line; "" without spot. */
export function spotSortKey(note: Pick<PlayerNoteRecord, 'pot_type' | 'line'>): string {
  if (!note.pot_type && !note.line) return '';
  const place = note.pot_type ? POT_TYPES.findIndex((p) => p.key === note.pot_type) + 1 : 0;
  return `${place}${note.line ?? ''}`;
}

export function notesExportSheet(rows: readonly NoteTableRow[]): ExportSheet {
  return {
    name: 'Player Notes',
    columns: [
      { key: 'date', header: 'Date', format: 'date' },
      { key: 'player', header: 'Player' },
      { key: 'aliases', header: 'Aliases' },
      { key: 'type', header: 'Player type' },
      { key: 'site', header: 'Site' },
      { key: 'stakes', header: 'Stakes' },
      { key: 'pot', header: 'Pot type' },
      { key: 'line', header: 'Line' },
      { key: 'tags', header: 'Tags' },
      { key: 'pinned', header: 'Pinned' },
      { key: 'note', header: 'Note' },
    ],
    rows: rows.map(({ note, player, site, stake }) => ({
      date: note.note_date,
      player: player?.name ?? '',
      aliases: (player?.aliases ?? []).join(', '),
      type: player?.player_type ? (PLAYER_TYPE_BY_KEY.get(player.player_type)?.label ?? player.player_type) : '',
      site: site?.name ?? '',
      stakes: stake ? formatStakes(stake) : '',
      pot: note.pot_type ? (POT_TYPE_BY_KEY.get(note.pot_type)?.label ?? note.pot_type) : '',
      line: note.line ?? '',
      tags: (note.tags ?? []).join(', '),
      pinned: note.is_pinned ? 'Yes' : '',
      note: noteDisplayText(note),
    })),
  };
}

export function notesCountText(shown: number, total: number): string {
  if (shown === total) return `${total} ${total === 1 ? 'note' : 'notes'}`;
  return `${shown} of ${total} notes`;
}
