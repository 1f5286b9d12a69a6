// Attaching evidence to players: hands read from hand-history files (which
// ones, about whom, which rows to write) and screenshots (what is accepted,
// where it is stored).

import { computeNetResults, findSeatByNames, formatHandStakes, normalizePlayerName } from '@/hands/index';
import type { ParsedHand } from '@/hands/index';
import { type PlayerRecord, type SiteRecord } from './vocab';

export const HAND_LIST_PAGE = 200;
export const HAND_INSERT_CHUNK = 200;
export const MAX_OPPONENTS = 300;
export const HAND_IMAGE_MAX_BYTES = 10_485_760;

export interface ReadHand {
  hand: ParsedHand;
  fileName: string | null;
}

/** Every hand of the sources once (by format and number), latest played first, undated last. */
export function collectHands(
  sources: readonly { hands: readonly ParsedHand[]; fileName: string | null }[],
): ReadHand[] {
  const seen = new Set<string>();
  const out: ReadHand[] = [];
  for (const source of sources) {
    for (const hand of source.hands) {
      const key = `${hand.format}:${hand.handNumber}`;
      if (seen.has(key)) continue;
      seen.add(key);
      out.push({ hand, fileName: source.fileName });
    }
  }
  return out.sort((a, b) => {
    const x = a.hand.playedAt ?? '';
    const y = b.hand.playedAt ?? '';
    return x < y ? 1 : x > y ? -1 : 0;
  });
}

export interface Opponent {
  key: string;
  name: string;
  hands: number;
  sites: string[];
  player: PlayerRecord | null;
}

/** Seats other than the hero, grouped by normalised name, matched with noted players; matched first, then by hands. */
export function opponentsOf(hands: readonly ReadHand[], players: readonly PlayerRecord[]): Opponent[] {
  const known = new Map<string, PlayerRecord>();
  for (const p of players) {
    for (const n of [p.name, ...(p.aliases ?? [])]) {
      const key = normalizePlayerName(n);
      if (key && !known.has(key)) known.set(key, p);
    }
  }
  const groups = new Map<string, Opponent & { order: number }>();
  for (const { hand } of hands) {
    for (const seat of hand.seats) {
      if (seat.name === hand.hero) continue;
      const key = normalizePlayerName(seat.name);
      if (!key) continue;
      let g = groups.get(key);
      if (!g) {
        g = { key, name: seat.name, hands: 0, sites: [], player: known.get(key) ?? null, order: groups.size };
        groups.set(key, g);
      }
      g.hands += 1;
      if (hand.site && !g.sites.includes(hand.site)) g.sites.push(hand.site);
    }
  }
  return [...groups.values()]
    .sort((a, b) => Number(b.player !== null) - Number(a.player !== null) || b.hands - a.hands || a.order - b.order)
    .map(({ order: _order, ...o }) => o);
}

/** The user's site for a hand's site names: equal ignoring case, else containing or contained; blank names match nothing. */
export function matchSite(siteNames: readonly string[], sites: readonly SiteRecord[]): string | null {
  for (const raw of siteNames) {
    const name = raw.trim().toLowerCase();
    if (!name) continue;
    const exact = sites.find((s) => s.name.trim().toLowerCase() === name);
    if (exact) return exact.id;
    const near = sites.find((s) => {
      const own = s.name.trim().toLowerCase();
      return own !== '' && (own.includes(name) || name.includes(own));
    });
    if (near) return near.id;
  }
  return null;
}

/** Requests of at most `size` rows, in order. */
export function chunk<T>(rows: readonly T[], size = HAND_INSERT_CHUNK): T[][] {
  const out: T[][] = [];
  for (let i = 0; i < rows.length; i += size) out.push(rows.slice(i, i + size));
  return out;
}

export interface HandRowInput {
  userId: string;
  playerId: string;
  noteId: string | null;
  names: readonly string[];
  title: string;
  /** How many hands are attached together; a title is kept only for one. */
  count: number;
}

/** The `player_hands` row of one read hand. */
export function handRow(read: ReadHand, input: HandRowInput): Record<string, unknown> {
  const { hand } = read;
  const seat = findSeatByNames(hand, input.names);
  const net = seat ? (computeNetResults(hand).net[seat] ?? 0) : null;
  const cards = seat ? (hand.knownCards[seat] ?? []) : [];
  return {
    user_id: input.userId,
    player_id: input.playerId,
    note_id: input.noteId,
    format: hand.format,
    site: hand.site,
    hand_number: hand.handNumber,
    played_at: hand.playedAt,
    stakes_label: formatHandStakes(hand),
    big_blind: hand.bigBlind === 0 ? null : hand.bigBlind,
    currency: hand.currency,
    hero_name: hand.hero,
    seat_name: seat,
    player_net: net,
    player_cards: cards.length ? cards.join(' ') : null,
    title: input.count === 1 && input.title.trim() !== '' ? input.title.trim() : null,
    file_name: read.fileName,
    raw_text: hand.rawText,
  };
}

const plural = (n: number, one: string, many: string) => (n === 1 ? one : many);

export function attachedText(added: number, skipped: number): string {
  return `Attached ${added} ${plural(added, 'hand', 'hands')}; ${skipped} already attached ${plural(skipped, 'was', 'were')} skipped.`;
}

export function duplicateAttachName(name: string): string {
  return `A player named "${name}" already exists for that site.`;
}

// ---------------------------------------------------------------------------
// Screenshots

/** Accepted image kinds, told by their first bytes (never by the name or the stated type). */
export const HAND_IMAGE_TYPES: readonly { mime: string; ext: string }[] = [
  { mime: 'image/png', ext: 'png' },
  { mime: 'image/jpeg', ext: 'jpg' },
  { mime: 'image/webp', ext: 'webp' },
  { mime: 'image/gif', ext: 'gif' },
];

export function sniffImageType(head: Uint8Array): { mime: string; ext: string } | null {
  const at = (i: number, bytes: number[]) => bytes.every((b, k) => head[i + k] === b);
  const text = (i: number, s: string) =>
    at(
      i,
      [...s].map((c) => c.charCodeAt(0)),
    );
  if (at(0, [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a])) return HAND_IMAGE_TYPES[0];
  if (at(0, [0xff, 0xd8, 0xff])) return HAND_IMAGE_TYPES[1];
  if (text(0, 'RIFF') && text(8, 'WEBP')) return HAND_IMAGE_TYPES[2];
  if (text(0, 'GIF87a') || text(0, 'GIF89a')) return HAND_IMAGE_TYPES[3];
  return null;
}

export const IMAGE_TYPE_MESSAGE = 'Use a PNG, JPEG, WebP or GIF image.';

export function imageSizeMessage(bytes: number): string | null {
  return bytes > HAND_IMAGE_MAX_BYTES
    ? `That image is ${(bytes / 1_048_576).toFixed(1)} MB — the limit is 10 MB.`
    : null;
}

/** Null when the file is a screenshot we take, else the message. The size is checked before anything is read. */
export async function validateHandImage(file: Blob): Promise<string | null> {
  const size = imageSizeMessage(file.size);
  if (size) return size;
  const head = new Uint8Array(await file.slice(0, 16).arrayBuffer());
  return sniffImageType(head) ? null : IMAGE_TYPE_MESSAGE;
}

const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;

/** "<user>/<player>/<random uuid>.<ext>", from ids only; throws for a player id that is not a UUID. */
export function handImagePath(
  userId: string,
  playerId: string,
  ext: string,
  newId: () => string = () => crypto.randomUUID(),
): string {
  if (!UUID.test(userId) || !UUID.test(playerId)) throw new Error('Not a player of this account');
  const kind = HAND_IMAGE_TYPES.find((t) => t.ext === ext);
  return `${userId}/${playerId}/${newId()}.${kind ? kind.ext : 'png'}`;
}

/** Whether a stored path is one of this user's screenshots ("<user>/<uuid>/<uuid>.<ext>"); others are never removed. */
export function isOwnHandImagePath(userId: string, path: string): boolean {
  const parts = path.split('/');
  return (
    parts.length === 3 &&
    parts[0] === userId &&
    UUID.test(parts[1]) &&
    /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\.(png|jpg|webp|gif)$/i.test(parts[2])
  );
}
