// The session roster: the players met this session (the live session while a
// playing one runs, else today), newest first. Shared between the windows
// through local storage.

import { create } from 'zustand';
import { createJSONStorage, persist } from 'zustand/middleware';
import { useUiStore, type LiveSession } from '@/data/uiStore';
import { rehydrateOnStorage } from '@/host/windows';
import { toDateKey } from '@/ui/format';

export const SESSION_ROSTER_KEY = 'quillarbent-session-roster';
export const ROSTER_LIMIT = 40;

export interface SessionRoster {
  sessionKey: string;
  ids: string[];
}

export interface SessionRosterState extends SessionRoster {
  setRoster: (sessionKey: string, ids: string[]) => void;
}

/** A stored value as a roster: `ids` must be a list of texts (cut to the limit), else the defaults. */
export function sanitizeRoster(value: unknown): SessionRoster {
  if (!value || typeof value !== 'object') return { sessionKey: '', ids: [] };
  const v = value as Record<string, unknown>;
  const sessionKey = typeof v.sessionKey === 'string' ? v.sessionKey : '';
  const ids = Array.isArray(v.ids)
    ? v.ids.filter((x): x is string => typeof x === 'string').slice(0, ROSTER_LIMIT)
    : [];
  return { sessionKey, ids };
}

export const useSessionRosterStore = create<SessionRosterState>()(
  persist(
    (set) => ({
      sessionKey: '',
      ids: [],
      setRoster: (sessionKey, ids) => set({ sessionKey, ids }),
    }),
    {
      name: SESSION_ROSTER_KEY,
      version: 0,
      storage: createJSONStorage(() => localStorage),
      partialize: (s) => ({ sessionKey: s.sessionKey, ids: s.ids }),
      merge: (persisted, current) => ({ ...current, ...sanitizeRoster(persisted) }),
    },
  ),
);

rehydrateOnStorage(useSessionRosterStore, SESSION_ROSTER_KEY);

/** "live:" + start time during a playing live session, else "day:" + today's date key. */
export function rosterKeyFor(live: LiveSession | null | undefined, now: Date = new Date()): string {
  if (live && !live.nonPlay) return `live:${live.startTime}`;
  return `day:${toDateKey(now)}`;
}

export function currentRosterKey(): string {
  return rosterKeyFor(useUiStore.getState().liveSession);
}

/** The stored ids when they belong to the given key, else none. */
export function rosterIds(stored: SessionRoster, key: string): string[] {
  return stored.sessionKey === key ? stored.ids : [];
}

/** The roster after adding an id, or null when it is already first (nothing to write). */
export function withPlayerAdded(ids: readonly string[], id: string): string[] | null {
  if (ids[0] === id) return null;
  return [id, ...ids.filter((x) => x !== id)].slice(0, ROSTER_LIMIT);
}

export function getRoster(): string[] {
  return rosterIds(useSessionRosterStore.getState(), currentRosterKey());
}

export function addToRoster(id: string): void {
  const key = currentRosterKey();
  const next = withPlayerAdded(rosterIds(useSessionRosterStore.getState(), key), id);
  if (next) useSessionRosterStore.getState().setRoster(key, next);
}

export function removeFromRoster(id: string): void {
  useSessionRosterStore.getState().setRoster(
    currentRosterKey(),
    getRoster().filter((x) => x !== id),
  );
}

export function clearRoster(): void {
  useSessionRosterStore.getState().setRoster(currentRosterKey(), []);
}

const NO_IDS: string[] = [];

/** The current roster's ids, following the live session and the stored roster. */
export function useRoster(): string[] {
  const live = useUiStore((s) => s.liveSession);
  const sessionKey = useSessionRosterStore((s) => s.sessionKey);
  const ids = useSessionRosterStore((s) => s.ids);
  return sessionKey === rosterKeyFor(live) ? ids : NO_IDS;
}
