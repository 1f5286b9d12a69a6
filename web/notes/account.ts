// Drafts, the session roster and the table context belong to the account that
// wrote them: signing out clears them, and a different account signing in on
// this machine never sees the previous one's.

import { useAuthStore } from '@/data/authStore';
import { NOTE_DRAFTS_KEY } from './drafts';
import { SESSION_ROSTER_KEY, useSessionRosterStore } from './roster';
import { EMPTY_TABLE_CONTEXT, TABLE_CONTEXT_KEY, useTableContextStore } from './tableContext';

/** The user the stored notes state belongs to. */
export const NOTES_OWNER_KEY = 'quillarbent-notes-owner';

function storage(): Storage | null {
  try {
    return typeof localStorage === 'undefined' ? null : localStorage;
  } catch {
    return null;
  }
}

/** Removes the stored drafts, roster and table context, and empties them in this window. */
export function clearNotesLocalState(): void {
  const store = storage();
  for (const key of [NOTE_DRAFTS_KEY, SESSION_ROSTER_KEY, TABLE_CONTEXT_KEY, NOTES_OWNER_KEY]) {
    try {
      store?.removeItem(key);
    } catch {
      // nothing more can be done about storage that refuses
    }
  }
  useSessionRosterStore.setState({ sessionKey: '', ids: [] });
  useTableContextStore.setState({ ...EMPTY_TABLE_CONTEXT });
  // the two setStates above saved empty values again; drop those too
  for (const key of [SESSION_ROSTER_KEY, TABLE_CONTEXT_KEY]) {
    try {
      store?.removeItem(key);
    } catch {
      // as above
    }
  }
}

/** Applies a change of the signed-in user to the stored notes state. */
export function onNotesAccountChange(previous: string | null, next: string | null): void {
  const store = storage();
  if (next === null) {
    if (previous !== null) clearNotesLocalState();
    return;
  }
  let owner: string | null = null;
  try {
    owner = store?.getItem(NOTES_OWNER_KEY) ?? null;
  } catch {
    owner = null;
  }
  if (owner !== null && owner !== next) clearNotesLocalState();
  try {
    store?.setItem(NOTES_OWNER_KEY, next);
  } catch {
    // without storage there is nothing stored to protect either
  }
}

let installed = false;

/** Follows the sign-in state of this window; safe to call more than once. */
export function installNotesAccountGuard(): void {
  if (installed) return;
  installed = true;
  const current = useAuthStore.getState().user?.id ?? null;
  if (current !== null) onNotesAccountChange(null, current);
  useAuthStore.subscribe((state, prev) => {
    const next = state.user?.id ?? null;
    const before = prev.user?.id ?? null;
    if (next !== before) onNotesAccountChange(before, next);
  });
}
