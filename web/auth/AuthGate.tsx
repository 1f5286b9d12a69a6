// Shows the application only to a signed-in user.

import { useEffect, type ReactNode } from 'react';
import type { AuthChangeEvent, Session } from '@supabase/supabase-js';
import { cloudClient } from '@/data/cloudClient';
import { useAuthStore, type AuthUser } from '@/data/authStore';
import { startSync } from '@/data/sync';
import { bindUiStoreToUser } from '@/data/uiStore';
import { SignInPage } from './SignInPage';

export const RESET_PASSWORD_PATH = '/reset-password';

// The preferences are bound before the user is shown as signed in, so that
// nothing the signed-in screens save can land under another key.
function enter(user: AuthUser): void {
  startSync(user.id).catch((err) => console.error('Sync failed to start:', err));
}

export function AuthGate({ children }: { children: ReactNode }) {
  const user = useAuthStore((s) => s.user);
  const loading = useAuthStore((s) => s.loading);

  useEffect(() => {
    const { setUser, setLoading } = useAuthStore.getState();
    let active = true;

    const { data } = cloudClient.auth.onAuthStateChange((event: AuthChangeEvent, session: Session | null) => {
      const next = session?.user ?? null;
      if (next) bindUiStoreToUser(next.id);
      setUser(next);
      // Leave the client's callback before calling back into it.
      setTimeout(() => {
        if (next) enter(next);
        if (event === 'PASSWORD_RECOVERY') window.location.assign(RESET_PASSWORD_PATH);
      }, 0);
    });

    cloudClient.auth
      .getSession()
      .then(({ data: found, error }) => {
        if (!active) return;
        const next = error ? null : (found.session?.user ?? null);
        if (next) bindUiStoreToUser(next.id);
        setUser(next);
        if (next) enter(next);
      })
      .catch(() => {
        if (active) setUser(null);
      })
      .finally(() => {
        if (active) setLoading(false);
      });

    return () => {
      active = false;
      data.subscription.unsubscribe();
    };
  }, []);

  if (loading) {
    return (
      <div className="flex min-h-screen items-center justify-center">
        <p className="text-muted-foreground">Loading...</p>
      </div>
    );
  }
  if (!user) return <SignInPage />;
  return <>{children}</>;
}
