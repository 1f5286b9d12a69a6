// Sign-in state of this window and sign-out.

import { create } from 'zustand';
import type { User } from '@supabase/supabase-js';
import { cloudClient } from './cloudClient';
import { clearLocalData, localDb } from './localDb';
import { processSyncQueue, stopSync } from './sync';
import { unbindUiStoreAtSignOut } from './uiStore';

export type AuthUser = User;

export interface LogoutOptions {
  /**
   * Asked when changes are still waiting to be synced; resolves to whether to
   * sign out anyway (and lose them). Default: the browser's confirm dialog.
   */
  confirmDiscard?: (unsyncedCount: number) => boolean | Promise<boolean>;
}

export interface AuthState {
  user: AuthUser | null;
  loading: boolean;
  setUser: (user: AuthUser | null) => void;
  setLoading: (loading: boolean) => void;
  /** Signs out; resolves to false when the user chose to keep unsynced changes. */
  logout: (options?: LogoutOptions) => Promise<boolean>;
}

export function unsyncedChangesText(count: number): string {
  return count === 1
    ? '1 change not yet synced will be lost. Sign out anyway?'
    : `${count} changes not yet synced will be lost. Sign out anyway?`;
}

function defaultConfirmDiscard(count: number): boolean {
  if (typeof window === 'undefined' || typeof window.confirm !== 'function') return true;
  return window.confirm(unsyncedChangesText(count));
}

function browserOnline(): boolean {
  return typeof navigator === 'undefined' || navigator.onLine !== false;
}

async function unsyncedCount(): Promise<number> {
  try {
    return await localDb._sync_queue.count();
  } catch {
    return 0;
  }
}

export const useAuthStore = create<AuthState>()((set, get) => ({
  user: null,
  loading: true,
  setUser: (user) => set({ user }),
  setLoading: (loading) => set({ loading }),
  logout: async (options = {}) => {
    const userId = get().user?.id ?? null;

    // Queued changes would be thrown away with the mirror: push them first
    // when possible, and ask before losing what is left.
    if (browserOnline()) {
      try {
        await processSyncQueue();
      } catch (err) {
        console.error('Sync before sign-out failed:', err);
      }
    }
    const left = await unsyncedCount();
    if (left > 0) {
      const confirm = options.confirmDiscard ?? defaultConfirmDiscard;
      if (!(await confirm(left))) return false;
    }

    stopSync();
    try {
      await clearLocalData();
    } catch (err) {
      console.error('Failed to clear local data:', err);
    }
    try {
      // Only this installation's session; other devices stay signed in.
      const { error } = await cloudClient.auth.signOut({ scope: 'local' });
      if (error) console.error('Sign-out error:', error.message);
    } catch (err) {
      console.error('Sign-out error:', err instanceof Error ? err.message : err);
    }
    set({ user: null });
    unbindUiStoreAtSignOut(userId);
    return true;
  },
}));
