// The note composer's rules: when a note may be saved, when the form holds
// unsaved changes, and what each save writes.

import { joinLine, parseLine, type PlayerNoteRecord, type PlayerRecord } from './vocab';

export interface ComposerForm {
  /** New player only. */
  name: string;
  /** New player only; "" = no site. */
  siteId: string;
  /** "" = none. */
  playerType: string;
  color: string | null;
  body: string;
  tags: string[];
  /** "" = no stakes. */
  stakeId: string;
  date: string;
  pinned: boolean;
  /** "" = none. */
  potType: string;
  line: string[];
}

export type ComposerTarget = { kind: 'existing'; player: PlayerRecord } | { kind: 'new'; name: string };

/** Blank body, no tags, no pot type, no line steps; the pin alone is not content. */
export function isContentEmpty(form: Pick<ComposerForm, 'body' | 'tags' | 'potType' | 'line'>): boolean {
  return form.body.trim() === '' && form.tags.length === 0 && !form.potType && form.line.length === 0;
}

export function canSave(form: ComposerForm, target: ComposerTarget, saving: boolean): boolean {
  if (saving || isContentEmpty(form) || !form.date) return false;
  return target.kind === 'existing' || form.name.trim() !== '';
}

function sameList(a: readonly string[], b: readonly string[]): boolean {
  return a.length === b.length && a.every((x, i) => x === b[i]);
}

/** Whether the form differs from the stored note (editing), or holds content no draft keeps. */
export function isUnsaved(
  form: ComposerForm,
  note: PlayerNoteRecord | null | undefined,
  draftKey: string | null,
): boolean {
  if (note) {
    return (
      form.body !== (note.body ?? '') ||
      !sameList(form.tags, note.tags ?? []) ||
      form.potType !== (note.pot_type ?? '') ||
      !sameList(form.line, parseLine(note.line)) ||
      form.pinned !== note.is_pinned ||
      form.date !== note.note_date ||
      form.stakeId !== (note.stake_id ?? '')
    );
  }
  return !draftKey && !isContentEmpty(form);
}

/** The update of an existing player on a save: the activity time, plus the look where it changed. */
export function playerUpdateFor(
  player: PlayerRecord,
  form: Pick<ComposerForm, 'playerType' | 'color'>,
  nowIso: string,
): Record<string, unknown> {
  const changes: Record<string, unknown> = { updated_at: nowIso };
  if (form.playerType !== (player.player_type ?? '')) changes.player_type = form.playerType || null;
  if ((form.color ?? null) !== (player.color ?? null)) changes.color = form.color ?? null;
  return changes;
}

export function newPlayerRow(userId: string, form: ComposerForm): Record<string, unknown> {
  return {
    user_id: userId,
    name: form.name.trim(),
    site_id: form.siteId || null,
    stake_id: form.stakeId || null,
    player_type: form.playerType || null,
    color: form.color ?? null,
  };
}

export function noteFieldsFor(form: ComposerForm): Record<string, unknown> {
  return {
    note_date: form.date,
    stake_id: form.stakeId || null,
    tags: [...form.tags],
    body: form.body.trim(),
    is_pinned: form.pinned,
    pot_type: form.potType || null,
    line: joinLine(form.line),
  };
}

export function duplicateNameMessage(name: string): string {
  return `"${name.trim()}" is already in your notes for that site — search for them instead.`;
}

/** A typed tag as stored: trimmed, one leading "#" dropped; null when empty or already present (ignoring case). */
export function tagToAdd(text: string, tags: readonly string[], dropTrailingComma = false): string | null {
  let t = text.trim();
  if (t.startsWith('#')) t = t.slice(1);
  if (dropTrailingComma && t.endsWith(',')) t = t.slice(0, -1);
  t = t.trim();
  if (t === '') return null;
  const lower = t.toLowerCase();
  return tags.some((x) => x.toLowerCase() === lower) ? null : t;
}

/** Adds the tag, or removes it when present (ignoring case). */
export function toggleTag(tags: readonly string[], tag: string): string[] {
  const lower = tag.toLowerCase();
  return tags.some((t) => t.toLowerCase() === lower) ? tags.filter((t) => t.toLowerCase() !== lower) : [...tags, tag];
}

/** Aliases typed as one text: split on ",", trimmed, empties dropped. */
export function parseAliases(text: string): string[] {
  return text
    .split(',')
    .map((a) => a.trim())
    .filter((a) => a !== '');
}
