import { useCallback, useState, type ComponentType } from 'react';
import { unsyncedChangesText, useAuthStore } from '@/data/authStore';
import { useConfirmDialog } from '@/ui/useConfirmDialog';

export interface SignOut {
  /** Starts a sign-out: pushes queued changes first and asks before dropping what is left. */
  run: () => void;
  /** True while the sign-out works (the queue being pushed, the local data cleared). */
  busy: boolean;
  /** The question about unsynced changes; render it where it outlives the button. */
  ConfirmDialog: ComponentType;
}

export function useSignOut(): SignOut {
  const logout = useAuthStore((s) => s.logout);
  const { confirm, ConfirmDialog } = useConfirmDialog();
  const [busy, setBusy] = useState(false);

  const run = useCallback(() => {
    if (busy) return;
    setBusy(true);
    void logout({
      confirmDiscard: async (count) => {
        setBusy(false);
        const go = await confirm({
          title: 'Sign out?',
          description: unsyncedChangesText(count),
          confirmLabel: 'Sign Out',
          cancelLabel: 'Cancel',
          variant: 'destructive',
        });
        setBusy(go);
        return go;
      },
    })
      .catch((err) => console.error('Sign-out failed:', err))
      .finally(() => setBusy(false));
  }, [busy, logout, confirm]);

  return { run, busy, ConfirmDialog };
}
