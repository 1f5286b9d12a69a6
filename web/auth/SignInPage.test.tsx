// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';

const auth = vi.hoisted(() => ({
  signInWithPassword: vi.fn(),
  signUp: vi.fn(),
  resetPasswordForEmail: vi.fn(),
  signInWithOAuth: vi.fn(),
}));
const openUrl = vi.hoisted(() => vi.fn());
const isHosted = vi.hoisted(() => vi.fn(() => true));

vi.mock('@/data/cloudClient', () => ({ cloudClient: { auth }, AUTH_REDIRECT_URL: 'quillarbent://auth' }));
vi.mock('@/host/bridge', () => ({ openUrl, isHosted }));

import { SignInPage, type SignInMode } from './SignInPage';

function goTo(mode: SignInMode) {
  if (mode === 'sign-up') fireEvent.click(screen.getByRole('button', { name: 'Sign up' }));
  if (mode === 'forgot-password') fireEvent.click(screen.getByRole('button', { name: 'Forgot password?' }));
}

function fill(email: string, password?: string) {
  fireEvent.change(screen.getByLabelText('Email'), { target: { value: email } });
  if (password !== undefined) fireEvent.change(screen.getByLabelText('Password'), { target: { value: password } });
}

async function submit() {
  await act(async () => {
    fireEvent.submit(screen.getByRole('form'));
  });
}

beforeEach(() => {
  for (const fn of Object.values(auth)) fn.mockReset();
  openUrl.mockReset();
  isHosted.mockReturnValue(true);
});
afterEach(cleanup);

describe('modes', () => {
  it.each([
    {
      mode: 'sign-in' as const,
      subtitle: 'Sign in to your bankroll tracker',
      submit: 'Sign In',
      password: true,
      google: true,
      forgot: true,
      footer: "Don't have an account?",
      link: 'Sign up',
    },
    {
      mode: 'sign-up' as const,
      subtitle: 'Create your account',
      submit: 'Create Account',
      password: true,
      google: true,
      forgot: false,
      footer: 'Already have an account?',
      link: 'Sign in',
    },
    {
      mode: 'forgot-password' as const,
      subtitle: 'Reset Password',
      submit: 'Send Reset Link',
      password: false,
      google: false,
      forgot: false,
      footer: 'Remember your password?',
      link: 'Sign in',
    },
  ])('$mode', ({ mode, subtitle, submit: submitText, password, google, forgot, footer, link }) => {
    render(<SignInPage />);
    goTo(mode);
    expect(screen.getByText('Quillarbent', { selector: 'div' })).toBeTruthy();
    expect(screen.getByRole('img', { name: 'Quillarbent' }).getAttribute('src')).toBe('/logo.png');
    expect(screen.getByText(subtitle)).toBeTruthy();
    expect(screen.getByRole('button', { name: submitText }).getAttribute('type')).toBe('submit');
    const pw = screen.queryByLabelText('Password');
    expect(pw !== null).toBe(password);
    if (pw) {
      expect(pw.hasAttribute('required')).toBe(true);
      expect(pw.getAttribute('minlength')).toBe('6');
      expect(pw.getAttribute('placeholder')).toBe('Enter your password');
    }
    expect(screen.getByLabelText('Email').hasAttribute('required')).toBe(true);
    expect(screen.queryByRole('button', { name: 'Sign in with Google' }) !== null).toBe(google);
    expect(screen.queryByRole('button', { name: 'Forgot password?' }) !== null).toBe(forgot);
    expect(screen.getByText(footer, { exact: false })).toBeTruthy();
    expect(screen.getByRole('button', { name: link })).toBeTruthy();
  });

  it('changing the mode clears the messages and keeps what was typed', async () => {
    auth.signInWithPassword.mockResolvedValue({ data: {}, error: { message: 'Invalid login credentials' } });
    render(<SignInPage />);
    fill('a@b.test', 'secret1');
    await submit();
    expect(screen.getByRole('alert').textContent).toBe('Invalid login credentials');
    goTo('sign-up');
    expect(screen.queryByRole('alert')).toBeNull();
    expect((screen.getByLabelText('Email') as HTMLInputElement).value).toBe('a@b.test');
    expect((screen.getByLabelText('Password') as HTMLInputElement).value).toBe('secret1');
  });
});

describe('submit', () => {
  it.each([
    {
      name: 'sign-in error shown verbatim',
      mode: 'sign-in' as const,
      setup: () => auth.signInWithPassword.mockResolvedValue({ data: {}, error: { message: 'Email not confirmed' } }),
      call: () => expect(auth.signInWithPassword).toHaveBeenCalledWith({ email: 'a@b.test', password: 'secret1' }),
      alert: 'Email not confirmed',
      status: null,
    },
    {
      name: 'sign-in success leaves it to the gate',
      mode: 'sign-in' as const,
      setup: () => auth.signInWithPassword.mockResolvedValue({ data: { session: {} }, error: null }),
      call: () => expect(auth.signInWithPassword).toHaveBeenCalledTimes(1),
      alert: null,
      status: null,
    },
    {
      name: 'sign-up needing confirmation',
      mode: 'sign-up' as const,
      setup: () => auth.signUp.mockResolvedValue({ data: { user: { id: 'u' }, session: null }, error: null }),
      call: () =>
        expect(auth.signUp).toHaveBeenCalledWith({
          email: 'a@b.test',
          password: 'secret1',
          options: { emailRedirectTo: 'quillarbent://auth/callback' },
        }),
      alert: null,
      status: 'Check your email to verify your account before signing in.',
    },
    {
      name: 'sign-up confirmed at once says nothing',
      mode: 'sign-up' as const,
      setup: () =>
        auth.signUp.mockResolvedValue({ data: { user: { id: 'u' }, session: { access_token: 'x' } }, error: null }),
      call: () => expect(auth.signUp).toHaveBeenCalledTimes(1),
      alert: null,
      status: null,
    },
    {
      name: 'sign-up with a weak password',
      mode: 'sign-up' as const,
      setup: () =>
        auth.signUp.mockResolvedValue({ data: {}, error: { message: 'Password should be at least 6 characters.' } }),
      call: () => expect(auth.signUp).toHaveBeenCalledTimes(1),
      alert: 'Password should be at least 6 characters.',
      status: null,
    },
    {
      name: 'reset request',
      mode: 'forgot-password' as const,
      setup: () => auth.resetPasswordForEmail.mockResolvedValue({ data: {}, error: null }),
      call: () =>
        expect(auth.resetPasswordForEmail).toHaveBeenCalledWith('a@b.test', {
          redirectTo: 'quillarbent://auth/callback',
        }),
      alert: null,
      status: 'Check your email for a password reset link.',
    },
    {
      name: 'reset request refused',
      mode: 'forgot-password' as const,
      setup: () =>
        auth.resetPasswordForEmail.mockResolvedValue({
          data: {},
          error: { message: 'For security purposes, you can only request this after 30 seconds.' },
        }),
      call: () => expect(auth.resetPasswordForEmail).toHaveBeenCalledTimes(1),
      alert: 'For security purposes, you can only request this after 30 seconds.',
      status: null,
    },
    {
      name: 'network failure',
      mode: 'sign-in' as const,
      setup: () => auth.signInWithPassword.mockRejectedValue(new TypeError('Failed to fetch')),
      call: () => expect(auth.signInWithPassword).toHaveBeenCalledTimes(1),
      alert: 'Failed to fetch',
      status: null,
    },
  ])('$name', async ({ mode, setup, call, alert, status }) => {
    setup();
    render(<SignInPage />);
    goTo(mode);
    fill('a@b.test', mode === 'forgot-password' ? undefined : 'secret1');
    await submit();
    call();
    expect(screen.queryByRole('alert')?.textContent ?? null).toBe(alert);
    expect(screen.queryByRole('status')?.textContent ?? null).toBe(status);
    const submitButton = screen.getByRole('form').querySelector('button[type=submit]') as HTMLButtonElement;
    expect(submitButton.disabled).toBe(false);
    expect(submitButton.textContent).not.toBe('Loading...');
  });

  it('shows Loading... and disables the button while busy', async () => {
    let finish: (v: unknown) => void = () => {};
    auth.signInWithPassword.mockReturnValue(new Promise((r) => (finish = r)));
    render(<SignInPage />);
    fill('a@b.test', 'secret1');
    await submit();
    const button = screen.getByRole('button', { name: 'Loading...' }) as HTMLButtonElement;
    expect(button.disabled).toBe(true);
    await act(async () => finish({ data: {}, error: null }));
    expect(screen.getByRole('button', { name: 'Sign In' })).toBeTruthy();
  });
});

describe('Google', () => {
  it('asks for the address without redirect, with account selection, and opens it in the system browser', async () => {
    auth.signInWithOAuth.mockResolvedValue({ data: { url: 'https://api.example/authorize?x=1' }, error: null });
    openUrl.mockResolvedValue(undefined);
    render(<SignInPage />);
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Sign in with Google' })));
    const arg = auth.signInWithOAuth.mock.calls[0][0];
    expect(arg.provider).toBe('google');
    expect(arg.options.skipBrowserRedirect).toBe(true);
    expect(arg.options.queryParams).toEqual({ prompt: 'select_account' });
    expect(arg.options.redirectTo).toMatch(/^https:\/\/.+\/auth\/callback$/);
    expect(openUrl).toHaveBeenCalledWith('https://api.example/authorize?x=1');
  });

  it('shows an error and ends busy', async () => {
    auth.signInWithOAuth.mockResolvedValue({ data: { url: null }, error: { message: 'Unsupported provider' } });
    render(<SignInPage />);
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Sign in with Google' })));
    expect(screen.getByRole('alert').textContent).toBe('Unsupported provider');
    expect(openUrl).not.toHaveBeenCalled();
    expect((screen.getByRole('button', { name: 'Sign in with Google' }) as HTMLButtonElement).disabled).toBe(false);
  });

  it.each([
    {
      name: 'the host cannot open the system browser: the form shows why and stays usable',
      hosted: true,
      open: () => Promise.reject(new Error('No program is set to open web addresses')),
      alert: 'No program is set to open web addresses',
      loadsPage: false,
    },
    {
      name: 'no host: the page itself goes to the address',
      hosted: false,
      open: () => Promise.reject(new Error('not running inside the desktop host')),
      alert: null,
      loadsPage: true,
    },
  ])('$name', async ({ hosted, open, alert, loadsPage }) => {
    auth.signInWithOAuth.mockResolvedValue({ data: { url: 'https://api.example/authorize' }, error: null });
    isHosted.mockReturnValue(hosted);
    openUrl.mockImplementation(open);
    const assign = vi.fn();
    const original = window.location;
    Object.defineProperty(window, 'location', { configurable: true, value: { ...original, assign } });
    try {
      render(<SignInPage />);
      await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Sign in with Google' })));
      expect(screen.queryByRole('alert')?.textContent ?? null).toBe(alert);
      expect(assign).toHaveBeenCalledTimes(loadsPage ? 1 : 0);
      expect(openUrl).toHaveBeenCalledTimes(hosted ? 1 : 0);
      expect((screen.getByRole('button', { name: 'Sign in with Google' }) as HTMLButtonElement).disabled).toBe(false);
    } finally {
      Object.defineProperty(window, 'location', { configurable: true, value: original });
    }
  });
});
