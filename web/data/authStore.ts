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

/** How long one step of sign-out may take before it is given up. */
export const SIGN_OUT_STEP_TIMEOUT_MS = 10_000;

/** `work`, or a rejection once `ms` have passed: no step of sign-out may hang it. */
function bounded<T>(work: Promise<T>, what: string, ms = SIGN_OUT_STEP_TIMEOUT_MS): Promise<T> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const late = new Promise<never>((_, reject) => {
    timer = setTimeout(() => reject(new Error(`${what} took longer than ${ms / 1000} s`)), ms);
  });
  return Promise.race([work, late]).finally(() => clearTimeout(timer));
}

async function unsyncedCount(): Promise<number> {
  try {
    return await bounded(localDb._sync_queue.count(), 'Counting unsynced changes');
  } catch (err) {
    console.error('Sign-out: unsynced changes could not be counted:', err instanceof Error ? err.message : err);
    return 0;
  }
}

/**
 * Forgets the session on this device when the backend could not be told:
 * the client keeps it after a failed sign-out request, so it would come back
 * at the next start.
 */
async function forgetSessionLocally(): Promise<void> {
  const auth = cloudClient.auth as unknown as { _removeSession?: () => Promise<void> };
  try {
    if (typeof auth._removeSession === 'function') await bounded(auth._removeSession(), 'Forgetting the session');
  } catch (err) {
    console.error('Sign-out: the session could not be forgotten:', err instanceof Error ? err.message : err);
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
        await bounded(processSyncQueue(), 'Sync before sign-out');
      } catch (err) {
        console.error('Sync before sign-out failed:', err instanceof Error ? err.message : err);
      }
    }
    const left = await unsyncedCount();
    if (left > 0) {
      const confirm = options.confirmDiscard ?? defaultConfirmDiscard;
      if (!(await confirm(left))) return false;
    }

    stopSync();
    try {
      await bounded(clearLocalData(), 'Clearing local data');
    } catch (err) {
      console.error('Failed to clear local data:', err instanceof Error ? err.message : err);
    }
    // Whatever happens below, this device ends signed out.
    let signedOut = false;
    try {
      // Only this installation's session; other devices stay signed in.
      const { error } = await bounded(cloudClient.auth.signOut({ scope: 'local' }), 'Signing out');
      if (error) console.error('Sign-out error:', error.message);
      else signedOut = true;
    } catch (err) {
      console.error('Sign-out error:', err instanceof Error ? err.message : err);
    }
    if (!signedOut) await forgetSessionLocally();
    set({ user: null });
    unbindUiStoreAtSignOut(userId);
    return true;
  },
}));
