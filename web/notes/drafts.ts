// Unsaved notes, one per draft key (a player's id, or "new:" + a typed name),
// kept in one local-storage object.

export const NOTE_DRAFTS_KEY = 'quillarbent-note-drafts';
export const DRAFT_LIMIT = 30;
export const DRAFT_MAX_AGE_MS = 1_209_600_000;

export interface NoteDraft {
  body: string;
  tags: string[];
  potType: string;
  line: string[];
  pinned: boolean;
  /** Time of the last write, ms since the epoch. */
  at: number;
}

export type DraftContent = Omit<NoteDraft, 'at'>;

type DraftMap = Record<string, unknown>;

function storage(): Storage | null {
  try {
    return typeof localStorage === 'undefined' ? null : localStorage;
  } catch {
    return null;
  }
}

/** The stored drafts; anything unreadable reads as none. The object has no prototype. */
export function readDrafts(): DraftMap {
  const out = Object.create(null) as DraftMap;
  try {
    const raw = storage()?.getItem(NOTE_DRAFTS_KEY);
    if (!raw) return out;
    const value: unknown = JSON.parse(raw);
    if (!value || typeof value !== 'object' || Array.isArray(value)) return out;
    return Object.assign(out, value);
  } catch {
    return out;
  }
}

export function writeDrafts(drafts: DraftMap): void {
  try {
    storage()?.setItem(NOTE_DRAFTS_KEY, JSON.stringify(drafts));
  } catch {
    // storage full or unavailable: the draft is simply not kept
  }
}

export function isDraftEmpty(draft: Pick<DraftContent, 'body' | 'tags' | 'potType' | 'line'>): boolean {
  return (draft.body ?? '').trim() === '' && draft.tags.length === 0 && !draft.potType && draft.line.length === 0;
}

function atOf(entry: unknown): number {
  const at = entry && typeof entry === 'object' ? (entry as { at?: unknown }).at : undefined;
  return typeof at === 'number' && Number.isFinite(at) ? at : 0;
}

const has = (map: DraftMap, key: string) => Object.prototype.hasOwnProperty.call(map, key);

function stringList(value: unknown): string[] {
  return Array.isArray(value) ? value.filter((x): x is string => typeof x === 'string') : [];
}

/** The draft under the key, normalised; null when missing, malformed, older than 14 days or empty. */
export function loadDraft(key: string): NoteDraft | null {
  const drafts = readDrafts();
  if (!has(drafts, key)) return null;
  const entry = drafts[key];
  if (!entry || typeof entry !== 'object') return null;
  const e = entry as Record<string, unknown>;
  if (typeof e.body !== 'string') return null;
  const at = atOf(e);
  if (Date.now() - at > DRAFT_MAX_AGE_MS) return null;
  const draft: NoteDraft = {
    body: e.body,
    tags: stringList(e.tags),
    potType: typeof e.potType === 'string' ? e.potType : '',
    line: stringList(e.line),
    pinned: e.pinned === true,
    at,
  };
  return isDraftEmpty(draft) ? null : draft;
}

/** Stores the draft (an empty one removes the entry); keeps at most 30, dropping the oldest. */
export function saveDraft(key: string, draft: DraftContent): void {
  const drafts = readDrafts();
  if (isDraftEmpty(draft)) {
    if (has(drafts, key)) {
      delete drafts[key];
      writeDrafts(drafts);
    }
    return;
  }
  drafts[key] = {
    body: draft.body,
    tags: draft.tags,
    potType: draft.potType,
    line: draft.line,
    pinned: draft.pinned,
    at: Date.now(),
  };
  const keys = Object.keys(drafts);
  if (keys.length > DRAFT_LIMIT) {
    const others = keys.filter((k) => k !== key).sort((a, b) => atOf(drafts[a]) - atOf(drafts[b]));
    const oldest = others.slice(0, keys.length - DRAFT_LIMIT);
    for (const k of oldest) delete drafts[k];
  }
  writeDrafts(drafts);
}

export function deleteDraft(key: string): void {
  const drafts = readDrafts();
  if (!has(drafts, key)) return;
  delete drafts[key];
  writeDrafts(drafts);
}
