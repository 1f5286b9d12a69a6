// The quick note's open state and the last save (for the toast). In memory only.

import { create } from 'zustand';

export interface QuickNoteSaved {
  playerId: string;
  name: string;
  at: number;
}

export interface QuickNoteOptions {
  playerId?: string | null;
  newName?: string | null;
  openAfterSave?: boolean;
}

export interface QuickNoteState {
  open: boolean;
  playerId: string | null;
  newName: string | null;
  openAfterSave: boolean;
  saved: QuickNoteSaved | null;
  openQuickNote: (options?: QuickNoteOptions) => void;
  close: () => void;
  setSaved: (saved: QuickNoteSaved | null) => void;
}

export const useQuickNoteStore = create<QuickNoteState>()((set) => ({
  open: false,
  playerId: null,
  newName: null,
  openAfterSave: false,
  saved: null,
  openQuickNote: (options = {}) =>
    set({
      open: true,
      playerId: options.playerId ?? null,
      newName: options.newName ?? null,
      openAfterSave: options.openAfterSave ?? false,
    }),
  close: () => set({ open: false, playerId: null, newName: null, openAfterSave: false }),
  setSaved: (saved) => set({ saved }),
}));

export function openQuickNote(options?: QuickNoteOptions): void {
  useQuickNoteStore.getState().openQuickNote(options);
}

/** Alt with the physical N key, without Ctrl or Meta (so AltGr+N still types). */
export function isQuickNoteKey(e: Pick<KeyboardEvent, 'altKey' | 'ctrlKey' | 'metaKey' | 'code'>): boolean {
  return e.altKey && e.code === 'KeyN' && !e.ctrlKey && !e.metaKey;
}
