// The sign-in card: e-mail and password sign-in, account creation, the
// password-reset request and Google sign-in in the system browser.

import { useState, type FormEvent } from 'react';
import { Button } from '@/ui/button';
import { Card, CardContent, CardDescription, CardHeader, CardTitle } from '@/ui/card';
import { Input, Label } from '@/ui/input';
import { isHosted, openUrl } from '@/host/bridge';
import { AUTH_REDIRECT_URL, cloudClient } from '@/data/cloudClient';

export type SignInMode = 'sign-in' | 'sign-up' | 'forgot-password';

/** Where e-mail confirmation and password-reset links return. */
export const EMAIL_REDIRECT_URL = `${AUTH_REDIRECT_URL}/callback`;

/**
 * The sign-in callback web page that receives Google's answer and hands the
 * code back to the application (a deployment setting, fixed at build time).
 */
export const AUTH_CALLBACK_PAGE_URL: string =
  (import.meta.env.VITE_QB_AUTH_CALLBACK_URL as string | undefined) || 'https://quillarbent.invalid/auth/callback';

export const CHECK_EMAIL_RESET = 'Check your email for a password reset link.';
export const CHECK_EMAIL_VERIFY = 'Check your email to verify your account before signing in.';

export const MODE_TEXTS: Record<SignInMode, { subtitle: string; submit: string }> = {
  'sign-in': { subtitle: 'Sign in to your bankroll tracker', submit: 'Sign In' },
  'sign-up': { subtitle: 'Create your account', submit: 'Create Account' },
  'forgot-password': { subtitle: 'Reset Password', submit: 'Send Reset Link' },
};

function GoogleMark() {
  return (
    <svg viewBox="0 0 24 24" width="18" height="18" aria-hidden="true">
      <path
        fill="#4285F4"
        d="M22.56 12.25c0-.78-.07-1.53-.2-2.25H12v4.26h5.92a5.06 5.06 0 0 1-2.2 3.32v2.77h3.57c2.08-1.92 3.27-4.74 3.27-8.1z"
      />
      <path
        fill="#34A853"
        d="M12 23c2.97 0 5.46-.98 7.28-2.66l-3.57-2.77c-.98.66-2.23 1.06-3.71 1.06-2.86 0-5.29-1.93-6.16-4.53H2.18v2.84A11 11 0 0 0 12 23z"
      />
      <path
        fill="#FBBC05"
        d="M5.84 14.09A6.6 6.6 0 0 1 5.49 12c0-.73.13-1.43.35-2.09V7.07H2.18A11 11 0 0 0 1 12c0 1.78.43 3.45 1.18 4.93l3.66-2.84z"
      />
      <path
        fill="#EA4335"
        d="M12 5.38c1.62 0 3.06.56 4.21 1.64l3.15-3.15C17.45 2.09 14.97 1 12 1A11 11 0 0 0 2.18 7.07l3.66 2.84C6.71 7.31 9.14 5.38 12 5.38z"
      />
    </svg>
  );
}

export function SignInPage() {
  const [email, setEmail] = useState('');
  const [password, setPassword] = useState('');
  const [mode, setMode] = useState<SignInMode>('sign-in');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [success, setSuccess] = useState<string | null>(null);

  const switchMode = (next: SignInMode) => {
    setMode(next);
    setError(null);
    setSuccess(null);
  };

  const onSubmit = async (e: FormEvent) => {
    e.preventDefault();
    setError(null);
    setSuccess(null);
    setBusy(true);
    try {
      if (mode === 'forgot-password') {
        const { error: err } = await cloudClient.auth.resetPasswordForEmail(email, { redirectTo: EMAIL_REDIRECT_URL });
        if (err) setError(err.message);
        else setSuccess(CHECK_EMAIL_RESET);
      } else if (mode === 'sign-up') {
        const { data, error: err } = await cloudClient.auth.signUp({
          email,
          password,
          options: { emailRedirectTo: EMAIL_REDIRECT_URL },
        });
        if (err) setError(err.message);
        else if (data.user && !data.session) setSuccess(CHECK_EMAIL_VERIFY);
      } else {
        const { error: err } = await cloudClient.auth.signInWithPassword({ email, password });
        if (err) setError(err.message);
      }
    } catch (err) {
      setError(err instanceof Error ? err.message : String(err));
    } finally {
      setBusy(false);
    }
  };

  const onGoogle = async () => {
    setBusy(true);
    setError(null);
    try {
      const { data, error: err } = await cloudClient.auth.signInWithOAuth({
        provider: 'google',
        options: {
          redirectTo: AUTH_CALLBACK_PAGE_URL,
          skipBrowserRedirect: true,
          queryParams: { prompt: 'select_account' },
        },
      });
      if (err) {
        setError(err.message);
        return;
      }
      if (data?.url) {
        // Inside the host the address goes to the system browser; a failure
        // there is the user's to see. Without a host the page itself goes.
        if (isHosted()) await openUrl(data.url);
        else window.location.assign(data.url);
      }
    } catch (err) {
      setError(err instanceof Error ? err.message : String(err));
    } finally {
      setBusy(false);
    }
  };

  const texts = MODE_TEXTS[mode];

  return (
    <div className="flex min-h-screen items-center justify-center bg-background p-4">
      <Card className="w-full max-w-md">
        <CardHeader className="items-center text-center">
          <img src="/logo.png" alt="Quillarbent" width={112} height={112} className="h-28 w-28" />
          <CardTitle>Quillarbent</CardTitle>
          <CardDescription>{texts.subtitle}</CardDescription>
        </CardHeader>
        <CardContent className="space-y-4">
          <form className="space-y-4" onSubmit={onSubmit} aria-label={texts.submit}>
            <div className="space-y-2">
              <Label htmlFor="signin-email">Email</Label>
              <Input
                id="signin-email"
                type="email"
                required
                autoComplete="email"
                placeholder="you@example.com"
                value={email}
                onChange={(e) => setEmail(e.target.value)}
              />
            </div>
            {mode !== 'forgot-password' && (
              <div className="space-y-2">
                <Label htmlFor="signin-password">Password</Label>
                <Input
                  id="signin-password"
                  type="password"
                  required
                  minLength={6}
                  autoComplete={mode === 'sign-up' ? 'new-password' : 'current-password'}
                  placeholder="Enter your password"
                  value={password}
                  onChange={(e) => setPassword(e.target.value)}
                />
              </div>
            )}
            {error && (
              <p role="alert" className="text-sm text-destructive">
                {error}
              </p>
            )}
            {success && (
              <p role="status" className="text-sm text-success">
                {success}
              </p>
            )}
            <Button type="submit" className="w-full" disabled={busy}>
              {busy ? 'Loading...' : texts.submit}
            </Button>
          </form>

          {mode !== 'forgot-password' && (
            <>
              <div className="flex items-center gap-3">
                <div className="h-px flex-1 bg-border" />
                <span className="text-xs text-muted-foreground">or</span>
                <div className="h-px flex-1 bg-border" />
              </div>
              <Button variant="outline" className="w-full" disabled={busy} onClick={onGoogle}>
                <GoogleMark />
                Sign in with Google
              </Button>
            </>
          )}

          {mode === 'sign-in' && (
            <div className="text-center">
              <button
                type="button"
                className="text-sm text-primary underline-offset-4 hover:underline"
                onClick={() => switchMode('forgot-password')}
              >
                Forgot password?
              </button>
            </div>
          )}

          <p className="text-center text-sm text-muted-foreground">
            {mode === 'sign-in'
              ? "Don't have an account?"
              : mode === 'sign-up'
                ? 'Already have an account?'
                : 'Remember your password?'}{' '}
            <button
              type="button"
              className="font-medium text-primary underline-offset-4 hover:underline"
              onClick={() => switchMode(mode === 'sign-in' ? 'sign-up' : 'sign-in')}
            >
              {mode === 'sign-in' ? 'Sign up' : 'Sign in'}
            </button>
          </p>
        </CardContent>
      </Card>
    </div>
  );
}
