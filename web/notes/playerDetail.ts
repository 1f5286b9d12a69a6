// One player's page: the tag and spot chips over their notes, the notes
// filter and sorts, the date groups of the timeline, and the texts of the
// confirmations.

import type { HandNav, KnownPlayer } from '@/hands/HandReplayLoader';
import { formatHandAmount } from '@/hands/format';
import { normalizePlayerName } from '@/hands/results';
import {
  POT_TYPES,
  noteDisplayText,
  spotKey,
  type PlayerHandRecord,
  type PlayerNoteRecord,
  type PlayerRecord,
  type StakeRecord,
} from './vocab';

export type NoteSort = 'newest' | 'oldest' | 'stakes';

export const NOTE_SORT_LABELS: readonly { key: NoteSort; label: string }[] = [
  { key: 'newest', label: 'Newest first' },
  { key: 'oldest', label: 'Oldest first' },
  { key: 'stakes', label: 'Highest stakes first' },
];

/** Each tag as written with its number of notes: most used first, ties in order of first sight. */
export function noteTagChips(notes: readonly PlayerNoteRecord[]): { tag: string; count: number }[] {
  const counts = new Map<string, { tag: string; count: number; order: number }>();
  for (const n of notes) {
    for (const tag of n.tags ?? []) {
      const seen = counts.get(tag);
      if (seen) seen.count += 1;
      else counts.set(tag, { tag, count: 1, order: counts.size });
    }
  }
  return [...counts.values()]
    .sort((a, b) => b.count - a.count || a.order - b.order)
    .map(({ tag, count }) => ({ tag, count }));
}

export interface SpotChipEntry {
  /** "pot:" + pot key, or "spot:" + spot key. */
  id: string;
  potType: string | null;
  line: string | null;
  count: number;
}

/** An aggregate chip per pot type with more than one spot, then one chip per spot by count. */
export function noteSpotChips(notes: readonly PlayerNoteRecord[]): SpotChipEntry[] {
  const groups = new Map<string, { first: PlayerNoteRecord; count: number; order: number }>();
  for (const n of notes) {
    const key = spotKey(n);
    if (key === '') continue;
    const g = groups.get(key);
    if (g) g.count += 1;
    else groups.set(key, { first: n, count: 1, order: groups.size });
  }
  const list = [...groups.entries()];
  const out: SpotChipEntry[] = [];
  for (const pot of POT_TYPES) {
    const mine = list.filter(([, g]) => g.first.pot_type === pot.key);
    if (mine.length > 1) {
      out.push({
        id: `pot:${pot.key}`,
        potType: pot.key,
        line: null,
        count: mine.reduce((s, [, g]) => s + g.count, 0),
      });
    }
  }
  list
    .sort((a, b) => b[1].count - a[1].count || a[1].order - b[1].order)
    .forEach(([key, g]) =>
      out.push({ id: `spot:${key}`, potType: g.first.pot_type, line: g.first.line, count: g.count }),
    );
  return out;
}

export function filterNotes(
  notes: readonly PlayerNoteRecord[],
  tag: string | null,
  spot: string | null,
): PlayerNoteRecord[] {
  return notes.filter((n) => {
    if (tag !== null && !(n.tags ?? []).includes(tag)) return false;
    if (spot?.startsWith('pot:') && n.pot_type !== spot.slice(4)) return false;
    if (spot?.startsWith('spot:') && spotKey(n) !== spot.slice(5)) return false;
    return true;
  });
}

function cmp(a: string, b: string): number {
  return a < b ? -1 : a > b ? 1 : 0;
}

export function sortNotes(
  notes: readonly PlayerNoteRecord[],
  sort: NoteSort,
  stakes: readonly StakeRecord[],
): PlayerNoteRecord[] {
  const out = [...notes];
  if (sort === 'oldest') return out.sort((a, b) => cmp(a.note_date, b.note_date) || cmp(a.created_at, b.created_at));
  if (sort === 'stakes') {
    const bb = new Map(stakes.map((s) => [s.id, Number.parseFloat(String(s.big_blind ?? ''))]));
    const of = (n: PlayerNoteRecord) => {
      const v = n.stake_id ? bb.get(n.stake_id) : undefined;
      return v !== undefined && Number.isFinite(v) ? v : -1;
    };
    return out.sort((a, b) => of(b) - of(a) || cmp(b.note_date, a.note_date));
  }
  return out.sort((a, b) => cmp(b.note_date, a.note_date) || cmp(b.created_at, a.created_at));
}

/** Consecutive notes of one date, in order. */
export function groupByDate(notes: readonly PlayerNoteRecord[]): { date: string; notes: PlayerNoteRecord[] }[] {
  const out: { date: string; notes: PlayerNoteRecord[] }[] = [];
  for (const n of notes) {
    const last = out[out.length - 1];
    if (last && last.date === n.note_date) last.notes.push(n);
    else out.push({ date: n.note_date, notes: [n] });
  }
  return out;
}

const plural = (n: number, word: string) => `${n} ${word}${n === 1 ? '' : 's'}`;

export function deletePlayerText(notes: number, hands: number): string {
  return `This permanently deletes the player, ${plural(notes, 'note')} and ${plural(hands, 'attached hand')}.`;
}

export function deleteNoteText(linkedHands: number): string | undefined {
  return linkedHands > 0
    ? `${plural(linkedHands, 'linked hand')} will stay on the player, unlinked from the note.`
    : undefined;
}

/** The header's count line: "3 notes · 2 hands · since 1/2/26" (the date already formatted). */
export function playerMetaCounts(notes: number, hands: number, since: string | null): string {
  let text = plural(notes, 'note');
  if (hands > 0) text += ` · ${plural(hands, 'hand')}`;
  if (since) text += ` · since ${since}`;
  return text;
}

/** Their net over the hands, rounded to cents, when every hand has one currency (an absent one counting as one value); else null. */
export function handsNetSum(
  hands: readonly { currency: string | null; player_net: number | string | null }[],
): number | null {
  if (hands.length === 0) return null;
  const currencies = new Set(hands.map((h) => h.currency ?? null));
  if (currencies.size !== 1) return null;
  const sum = hands.reduce((s, h) => {
    const n = typeof h.player_net === 'number' ? h.player_net : Number.parseFloat(String(h.player_net ?? ''));
    return s + (Number.isFinite(n) ? n : 0);
  }, 0);
  return Math.round(sum * 100) / 100;
}

/**
 * What the replayer shows on a seat of a noted player, by normalised name and
 * alias. Players come in name order; on a shared key the later one wins.
 */
export function buildKnownPlayers(
  players: readonly PlayerRecord[],
  notes: readonly Pick<PlayerNoteRecord, 'player_id'>[],
): Map<string, KnownPlayer> {
  const counts = new Map<string, number>();
  for (const n of notes) counts.set(n.player_id, (counts.get(n.player_id) ?? 0) + 1);
  const out = new Map<string, KnownPlayer>();
  for (const p of players) {
    const known: KnownPlayer = {
      name: p.name,
      type: p.player_type,
      color: p.color,
      tags: p.tags ?? [],
      notes: counts.get(p.id) ?? 0,
    };
    for (const name of [p.name, ...(p.aliases ?? [])]) {
      const key = normalizePlayerName(name);
      if (key !== '') out.set(key, known);
    }
  }
  return out;
}

export function handViewerTitle(hand: Pick<PlayerHandRecord, 'title' | 'format'>): string {
  if (hand.title) return hand.title;
  return hand.format === 'image' ? 'Screenshot' : 'Hand replay';
}

/** An option of the viewer's "Linked note" select. */
export function noteLinkLabel(note: PlayerNoteRecord): string {
  const text = noteDisplayText(note);
  return `📝 ${note.note_date} — ${text.slice(0, 40)}${text.length > 40 ? '…' : ''}`;
}

/** The open hand's place in the list it was opened from; null unless the list holds it and has more than one hand. */
export function viewerPlace(list: readonly { id: string }[], handId: string): Pick<HandNav, 'index' | 'count'> | null {
  if (list.length < 2) return null;
  const index = list.findIndex((h) => h.id === handId);
  return index < 0 ? null : { index, count: list.length };
}

export function removeHandQuestion(format: string): { title: string; description: string } {
  const kind = format === 'image' ? 'screenshot' : 'hand history';
  return { title: `Remove this ${kind}?`, description: `The ${kind} will be deleted from this player.` };
}

/** Amounts of one hand in its own currency (USD when unknown), never in big blinds. */
export const handAmountFormatter =
  (hand: Pick<PlayerHandRecord, 'currency' | 'big_blind'>) =>
  (value: number): string =>
    formatHandAmount(value, { currency: hand.currency ?? 'USD', bigBlind: Number(hand.big_blind ?? 0) || 0 });

/** Their net in the hand as a number, or null when absent or unreadable. */
export function handNet(hand: Pick<PlayerHandRecord, 'player_net'>): number | null {
  const v = hand.player_net;
  if (v === null || v === undefined || v === '') return null;
  const n = Number(v);
  return Number.isFinite(n) ? n : null;
}
