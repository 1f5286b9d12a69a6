// Reads and writes of the notes screens. Reads page past the backend's row
// cap and always go to the backend; writes go straight to the backend (these
// tables are not written offline) and then announce the change.

import { useMemo } from 'react';
import { useMutation, useQuery, useQueryClient, type QueryClient } from '@tanstack/react-query';
import { cloudClient } from '@/data/cloudClient';
import { useAuthStore } from '@/data/authStore';
import { notifyDataChanged } from '@/data/crossWindow';
import { throwIfError } from '@/data/network';
import { selectAll } from '@/data/selectAll';
import { cacheResults } from '@/data/sync';
import { addToRoster } from './roster';
import {
  duplicateNameMessage,
  newPlayerRow,
  noteFieldsFor,
  playerUpdateFor,
  type ComposerForm,
  type ComposerTarget,
} from './composerRules';
import {
  IMAGE_TYPE_MESSAGE,
  chunk,
  duplicateAttachName,
  handImagePath,
  handRow,
  isOwnHandImagePath,
  sniffImageType,
  validateHandImage,
  type ReadHand,
} from './attach';
import { buildNotesRows, topTags, type NotesRow } from './notesData';
import {
  NOTE_TAG_SUGGESTIONS,
  PLAYER_HAND_COLUMNS,
  PLAYER_TAG_SUGGESTIONS,
  extractCards,
  mergeTags,
  sortStakes,
  type PlayerHandRecord,
  type PlayerNoteRecord,
  type PlayerRecord,
  type SiteRecord,
  type StakeRecord,
} from './vocab';

export const notesKeys = {
  players: (userId: string | null) => ['players', userId] as const,
  notes: (userId: string | null) => ['player-notes', userId] as const,
  hands: (userId: string | null) => ['player-hands', userId] as const,
  handRaw: (handId: string | null) => ['player-hand-raw', handId] as const,
  sites: (userId: string | null) => ['poker-sites', userId] as const,
  stakes: (userId: string | null) => ['stakes-config', userId] as const,
};

const EMPTY: never[] = [];

function useUserId(): string | null {
  return useAuthStore((s) => s.user?.id ?? null);
}

function mirror(table: string, rows: unknown[]): void {
  void cacheResults(table, rows as Record<string, unknown>[]);
}

export function usePlayers() {
  const userId = useUserId();
  return useQuery({
    queryKey: notesKeys.players(userId),
    enabled: Boolean(userId),
    queryFn: async () => {
      const rows = await selectAll<PlayerRecord>(() =>
        cloudClient.from('players').select('*').eq('user_id', userId!).order('name', { ascending: true }).order('id'),
      );
      mirror('players', rows);
      return rows;
    },
  });
}

export function usePlayerNotes() {
  const userId = useUserId();
  return useQuery({
    queryKey: notesKeys.notes(userId),
    enabled: Boolean(userId),
    queryFn: async () => {
      const rows = await selectAll<PlayerNoteRecord>(() =>
        cloudClient
          .from('player_notes')
          .select('*')
          .eq('user_id', userId!)
          .order('note_date', { ascending: false })
          .order('created_at', { ascending: false })
          .order('id'),
      );
      mirror('player_notes', rows);
      return rows;
    },
  });
}

export function usePlayerHands() {
  const userId = useUserId();
  return useQuery({
    queryKey: notesKeys.hands(userId),
    enabled: Boolean(userId),
    queryFn: () =>
      selectAll<PlayerHandRecord>(
        () =>
          cloudClient
            .from('player_hands')
            .select(PLAYER_HAND_COLUMNS.join(','))
            .eq('user_id', userId!)
            .order('played_at', { ascending: false, nullsFirst: false })
            .order('id') as never,
      ),
  });
}

export function usePlayerHandRaw(handId: string | null) {
  const userId = useUserId();
  return useQuery({
    queryKey: notesKeys.handRaw(handId),
    enabled: Boolean(userId && handId),
    staleTime: Infinity,
    queryFn: async () => {
      const result = await cloudClient
        .from('player_hands')
        .select('raw_text')
        .eq('id', handId!)
        .eq('user_id', userId!)
        .single();
      throwIfError(result);
      return ((result.data as { raw_text: string | null } | null)?.raw_text ?? null) as string | null;
    },
  });
}

export function usePokerSites() {
  const userId = useUserId();
  return useQuery({
    queryKey: notesKeys.sites(userId),
    enabled: Boolean(userId),
    queryFn: async () => {
      const result = await cloudClient
        .from('poker_sites')
        .select('*')
        .eq('user_id', userId!)
        .order('sort_order', { ascending: true });
      throwIfError(result);
      const rows = (result.data ?? []) as SiteRecord[];
      mirror('poker_sites', rows);
      return rows;
    },
  });
}

export function useStakesConfig() {
  const userId = useUserId();
  return useQuery({
    queryKey: notesKeys.stakes(userId),
    enabled: Boolean(userId),
    queryFn: async () => {
      const result = await cloudClient
        .from('stakes_config')
        .select('*')
        .eq('user_id', userId!)
        .order('sort_order', { ascending: true });
      throwIfError(result);
      return (result.data ?? []) as StakeRecord[];
    },
  });
}

export interface NotesData {
  players: PlayerRecord[];
  notes: PlayerNoteRecord[];
  hands: PlayerHandRecord[];
  sites: SiteRecord[];
  stakes: StakeRecord[];
  rows: NotesRow[];
  isLoading: boolean;
  /** The players read failed and nothing was loaded before. */
  error: Error | null;
  refetch: () => void;
  noteTagSuggestions: string[];
  playerTagSuggestions: string[];
  quickTags: string[];
}

/** Players, notes, hands, sites and stakes joined into one row per player. */
export function useNotesData(): NotesData {
  const playersQ = usePlayers();
  const notesQ = usePlayerNotes();
  const handsQ = usePlayerHands();
  const sitesQ = usePokerSites();
  const stakesQ = useStakesConfig();
  const players = playersQ.data ?? EMPTY;
  const notes = notesQ.data ?? EMPTY;
  const hands = handsQ.data ?? EMPTY;
  const sites = sitesQ.data ?? EMPTY;
  const rawStakes = stakesQ.data ?? EMPTY;
  const stakes = useMemo(() => sortStakes(rawStakes), [rawStakes]);
  const rows = useMemo(
    () => buildNotesRows(players, notes, hands, sites, stakes),
    [players, notes, hands, sites, stakes],
  );
  const noteTagLists = useMemo(() => notes.map((n) => n.tags), [notes]);
  const noteTagSuggestions = useMemo(() => mergeTags(NOTE_TAG_SUGGESTIONS, ...noteTagLists), [noteTagLists]);
  const playerTagSuggestions = useMemo(
    () => mergeTags(PLAYER_TAG_SUGGESTIONS, ...players.map((p) => p.tags)),
    [players],
  );
  const quickTags = useMemo(() => topTags(noteTagLists, NOTE_TAG_SUGGESTIONS, 10), [noteTagLists]);
  const failed = playersQ.isError && !playersQ.data ? (playersQ.error as Error) : null;
  const refetchPlayers = playersQ.refetch;
  const refetch = useMemo(() => () => void refetchPlayers(), [refetchPlayers]);
  return {
    players,
    notes,
    hands,
    sites,
    stakes,
    rows,
    isLoading: playersQ.isLoading,
    error: failed,
    refetch,
    noteTagSuggestions,
    playerTagSuggestions,
    quickTags,
  };
}

export interface PlayerLook {
  player_type?: string | null;
  color?: string | null;
}

/** Saves a player's type and/or colour label (and marks them active). */
export function useUpdatePlayerLook() {
  const cache = useQueryClient();
  const userId = useUserId();
  return useMutation({
    mutationFn: async ({ id, look }: { id: string; look: PlayerLook }) => {
      const result = await cloudClient
        .from('players')
        .update({ ...look, updated_at: new Date().toISOString() })
        .eq('id', id)
        .eq('user_id', userId!)
        .select()
        .single();
      throwIfError(result);
      return result.data as PlayerRecord;
    },
    onSuccess: () => notifyDataChanged(cache, 'players'),
  });
}

export interface SaveNoteInput {
  userId: string;
  target: ComposerTarget;
  form: ComposerForm;
  note?: PlayerNoteRecord | null;
  /** Told as soon as a new player exists, so that a retry after a failed note writes only the note. */
  onPlayerCreated?: (player: PlayerRecord) => void;
}

/** The composer's save: the player (updated or created), then the note. */
export async function saveNote(
  cache: QueryClient,
  input: SaveNoteInput,
): Promise<{ player: PlayerRecord; note: PlayerNoteRecord }> {
  const { userId, target, form, note } = input;
  let player: PlayerRecord;
  if (target.kind === 'existing') {
    const result = await cloudClient
      .from('players')
      .update(playerUpdateFor(target.player, form, new Date().toISOString()))
      .eq('id', target.player.id)
      .eq('user_id', userId)
      .select()
      .single();
    throwIfError(result);
    player = result.data as PlayerRecord;
  } else {
    const result = await cloudClient.from('players').insert(newPlayerRow(userId, form)).select().single();
    if (result.error?.code === '23505') throw new Error(duplicateNameMessage(form.name));
    throwIfError(result);
    player = result.data as PlayerRecord;
    notifyDataChanged(cache, 'players');
    input.onPlayerCreated?.(player);
  }
  const fields = noteFieldsFor(form);
  const written = note
    ? await cloudClient.from('player_notes').update(fields).eq('id', note.id).eq('user_id', userId).select().single()
    : await cloudClient
        .from('player_notes')
        .insert({ ...fields, user_id: userId, player_id: player.id })
        .select()
        .single();
  throwIfError(written);
  notifyDataChanged(cache, ['players', 'player_notes']);
  if (!note) addToRoster(player.id);
  return { player, note: written.data as PlayerNoteRecord };
}

export interface PlayerFormValues {
  name: string;
  aliases: string[];
  site_id: string | null;
  stake_id: string | null;
  player_type: string | null;
  color: string | null;
  tags: string[];
  summary: string | null;
  is_starred: boolean;
}

/** The player form's save: an update of the given player, or a new one. */
export async function savePlayer(
  cache: QueryClient,
  userId: string,
  values: PlayerFormValues,
  id?: string,
): Promise<PlayerRecord> {
  const result = id
    ? await cloudClient.from('players').update(values).eq('id', id).eq('user_id', userId).select().single()
    : await cloudClient
        .from('players')
        .insert({ ...values, user_id: userId })
        .select()
        .single();
  throwIfError(result);
  notifyDataChanged(cache, 'players');
  return result.data as PlayerRecord;
}

export const HAND_IMAGES_BUCKET = 'player-hand-images';
/** Deletes screenshot objects; paths of any other form are logged and left alone. */
export async function removeHandImages(userId: string, paths: readonly (string | null | undefined)[]): Promise<void> {
  const own: string[] = [];
  for (const p of paths) {
    if (!p) continue;
    if (isOwnHandImagePath(userId, p)) own.push(p);
    else console.warn('[notes] not a screenshot path of this user, left alone:', p);
  }
  if (own.length === 0) return;
  try {
    const { error } = await cloudClient.storage.from(HAND_IMAGES_BUCKET).remove(own);
    if (error) console.warn('Could not remove hand images', error);
  } catch (err) {
    console.warn('Could not remove hand images', err);
  }
}

async function must<T>(
  query: PromiseLike<{ data: T; error: { message: string; code?: string } | null; status?: number }>,
): Promise<T> {
  const result = await query;
  throwIfError(result);
  return result.data;
}

export async function setPlayerStarred(
  cache: QueryClient,
  userId: string,
  id: string,
  starred: boolean,
): Promise<void> {
  await must(
    cloudClient.from('players').update({ is_starred: starred }).eq('id', id).eq('user_id', userId).select('id'),
  );
  notifyDataChanged(cache, 'players');
}

export async function deletePlayer(
  cache: QueryClient,
  userId: string,
  id: string,
  imagePaths: readonly (string | null)[],
): Promise<void> {
  await must(cloudClient.from('players').delete().eq('id', id).eq('user_id', userId));
  await removeHandImages(userId, imagePaths);
  notifyDataChanged(cache, ['players', 'player_notes', 'player_hands']);
}

export async function setNotePinned(cache: QueryClient, userId: string, id: string, pinned: boolean): Promise<void> {
  await must(
    cloudClient.from('player_notes').update({ is_pinned: pinned }).eq('id', id).eq('user_id', userId).select('id'),
  );
  notifyDataChanged(cache, 'player_notes');
}

export async function deleteNotes(cache: QueryClient, userId: string, ids: readonly string[]): Promise<void> {
  await must(
    cloudClient
      .from('player_notes')
      .delete()
      .in('id', [...ids])
      .eq('user_id', userId),
  );
  notifyDataChanged(cache, ['player_notes', 'player_hands']);
}

export type AttachTarget =
  { kind: 'existing'; player: PlayerRecord } | { kind: 'new'; name: string; siteId: string | null };

export interface AttachHandsInput {
  userId: string;
  target: AttachTarget | null;
  hands: readonly ReadHand[];
  noteId: string | null;
  title: string;
  /** Told as soon as a new player exists, so that a retry attaches to it. */
  onPlayerCreated?: (player: PlayerRecord) => void;
}

/** Writes the chosen hands to the player, skipping those already attached; rows go in requests of 200. */
export async function attachHands(
  cache: QueryClient,
  input: AttachHandsInput,
): Promise<{ playerId: string; added: number; skipped: number }> {
  const { userId, target, hands } = input;
  if (!target || hands.length === 0) throw new Error('Nothing to import');
  let player: PlayerRecord;
  if (target.kind === 'existing') player = target.player;
  else {
    const result = await cloudClient
      .from('players')
      .insert({ user_id: userId, name: target.name.trim(), site_id: target.siteId })
      .select()
      .single();
    if (result.error?.code === '23505') throw new Error(duplicateAttachName(target.name));
    throwIfError(result);
    player = result.data as PlayerRecord;
    notifyDataChanged(cache, 'players');
    input.onPlayerCreated?.(player);
  }
  // only the chosen hands' numbers are asked for, so no row cap can hide one
  const numbers = [...new Set(hands.map((h) => h.hand.handNumber))];
  const existing = new Set<string>();
  for (const part of chunk(numbers)) {
    const rows = await selectAll<{ format: string; hand_number: string }>(() =>
      cloudClient
        .from('player_hands')
        .select('format,hand_number')
        .eq('user_id', userId)
        .eq('player_id', player.id)
        .in('hand_number', part)
        .order('id'),
    );
    for (const r of rows) existing.add(`${r.format}:${r.hand_number}`);
  }
  const fresh = hands.filter((h) => !existing.has(`${h.hand.format}:${h.hand.handNumber}`));
  const names = target.kind === 'existing' ? [player.name, ...(player.aliases ?? [])] : [target.name];
  const rows = fresh.map((h) =>
    handRow(h, { userId, playerId: player.id, noteId: input.noteId, names, title: input.title, count: hands.length }),
  );
  let added = 0;
  try {
    for (const part of chunk(rows)) {
      const result = await cloudClient.from('player_hands').insert(part);
      throwIfError(result);
      added += part.length;
    }
    const touched = await cloudClient
      .from('players')
      .update({ updated_at: new Date().toISOString() })
      .eq('id', player.id)
      .eq('user_id', userId);
    throwIfError(touched);
  } finally {
    if (added > 0) notifyDataChanged(cache, ['players', 'player_hands']);
  }
  return { playerId: player.id, added, skipped: hands.length - added };
}

export async function removeHand(
  cache: QueryClient,
  userId: string,
  hand: Pick<PlayerHandRecord, 'id' | 'image_path'>,
): Promise<void> {
  await must(cloudClient.from('player_hands').delete().eq('id', hand.id).eq('user_id', userId));
  await removeHandImages(userId, [hand.image_path]);
  notifyDataChanged(cache, 'player_hands');
}

const HAND_GONE = 'This hand is no longer on the player.';

/** Links a hand to one of the player's notes, or unlinks it (null). */
export async function linkHandNote(
  cache: QueryClient,
  userId: string,
  handId: string,
  noteId: string | null,
): Promise<void> {
  const rows = await must(
    cloudClient.from('player_hands').update({ note_id: noteId }).eq('id', handId).eq('user_id', userId).select('id'),
  );
  if (!Array.isArray(rows) || rows.length === 0) throw new Error(HAND_GONE);
  notifyDataChanged(cache, 'player_hands');
}

/**
 * Gives a hand a new screenshot: the image goes to a new object, the row is
 * pointed at it, and only then is the old object removed. A row that cannot
 * be updated takes the new object with it, so the hand keeps its old image.
 */
export async function setHandImage(
  cache: QueryClient,
  userId: string,
  hand: Pick<PlayerHandRecord, 'id' | 'player_id' | 'image_path'>,
  file: Blob,
): Promise<string> {
  const invalid = await validateHandImage(file);
  if (invalid) throw new Error(invalid);
  const path = await uploadHandImage(userId, hand.player_id, file);
  let updated = false;
  try {
    const result = await cloudClient
      .from('player_hands')
      .update({ image_path: path })
      .eq('id', hand.id)
      .eq('user_id', userId)
      .select('id');
    throwIfError(result);
    if (!Array.isArray(result.data) || result.data.length === 0) throw new Error(HAND_GONE);
    updated = true;
  } finally {
    if (!updated) await removeHandImages(userId, [path]);
  }
  await removeHandImages(userId, [hand.image_path]);
  notifyDataChanged(cache, 'player_hands');
  return path;
}

/** Uploads a screenshot (already validated) under a new path made from the ids; never overwrites. */
export async function uploadHandImage(userId: string, playerId: string, file: Blob): Promise<string> {
  const type = sniffImageType(new Uint8Array(await file.slice(0, 16).arrayBuffer()));
  if (!type) throw new Error(IMAGE_TYPE_MESSAGE);
  const path = handImagePath(userId, playerId, type.ext);
  const { error } = await cloudClient.storage
    .from(HAND_IMAGES_BUCKET)
    .upload(path, file, { contentType: type.mime, upsert: false });
  if (error) throw new Error(error.message);
  return path;
}

/** A signed link to a stored screenshot, valid for an hour and reused for 50 minutes. */
export function useHandImageUrl(path: string | null) {
  return useQuery({
    queryKey: ['player-hand-image', path],
    enabled: Boolean(path),
    staleTime: 3_000_000,
    queryFn: async () => {
      const { data, error } = await cloudClient.storage.from(HAND_IMAGES_BUCKET).createSignedUrl(path!, 3600);
      if (error) throw new Error(error.message);
      return data.signedUrl;
    },
  });
}

export interface ScreenshotInput {
  userId: string;
  target: AttachTarget | null;
  file: Blob | null;
  fileName: string | null;
  noteId: string | null;
  title: string;
  /** "yyyy-MM-ddTHH:mm" in local time, or "". */
  played: string;
  stakes: string;
  cards: string;
  net: string;
  /** The site name written on the row. */
  siteName: string | null;
  onPlayerCreated?: (player: PlayerRecord) => void;
}

/** Checks, the player (made when new), the upload, then the row; a row that cannot be written takes its upload with it. */
export async function attachScreenshot(cache: QueryClient, input: ScreenshotInput): Promise<string> {
  const { userId, target, file } = input;
  if (!file) throw new Error('Choose an image first');
  const netText = input.net.trim();
  const net = netText === '' ? null : Number(netText);
  if (net !== null && !Number.isFinite(net)) throw new Error('Their net must be a number');
  const invalid = await validateHandImage(file);
  if (invalid) throw new Error(invalid);
  let player: PlayerRecord;
  if (target?.kind === 'existing') player = target.player;
  else {
    if (!target || target.name.trim() === '') throw new Error('Pick a player or enter a new player name');
    const result = await cloudClient
      .from('players')
      .insert({ user_id: userId, name: target.name.trim(), site_id: target.siteId })
      .select()
      .single();
    if (result.error?.code === '23505') throw new Error(duplicateAttachName(target.name.trim()));
    throwIfError(result);
    player = result.data as PlayerRecord;
    notifyDataChanged(cache, 'players');
    input.onPlayerCreated?.(player);
  }
  const path = await uploadHandImage(userId, player.id, file);
  const played = input.played ? new Date(input.played) : null;
  const row = {
    user_id: userId,
    player_id: player.id,
    note_id: input.noteId,
    format: 'image',
    site: input.siteName,
    played_at: played && !Number.isNaN(played.getTime()) ? played.toISOString() : null,
    stakes_label: input.stakes.trim() || null,
    player_net: net,
    player_cards: extractCards(input.cards),
    title: input.title.trim() || null,
    file_name: input.fileName || null,
    image_path: path,
    raw_text: null,
  };
  const inserted = await cloudClient.from('player_hands').insert(row);
  if (inserted.error) {
    await removeHandImages(userId, [path]);
    throwIfError(inserted);
  }
  const touched = await cloudClient
    .from('players')
    .update({ updated_at: new Date().toISOString() })
    .eq('id', player.id)
    .eq('user_id', userId);
  throwIfError(touched);
  notifyDataChanged(cache, ['players', 'player_hands']);
  return player.id;
}
