// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { MemoryRouter, Route, Routes } from 'react-router-dom';

type AuthCallback = (event: string, session: { user: { id: string; email: string } } | null) => void;

const h = vi.hoisted(() => {
  const order: string[] = [];
  const state = { callback: null as null | ((event: string, session: unknown) => void), queue: 0 };
  return {
    order,
    state,
    auth: {
      onAuthStateChange: vi.fn((cb: (event: string, session: unknown) => void) => {
        state.callback = cb;
        return { data: { subscription: { unsubscribe: vi.fn(() => order.push('unsubscribe')) } } };
      }),
      getSession: vi.fn(),
      signOut: vi.fn(async () => {
        order.push('signOut');
        return { error: null };
      }),
      updateUser: vi.fn(),
      _removeSession: vi.fn(async () => {
        order.push('removeSession');
      }),
    },
    sync: {
      startSync: vi.fn(async (id: string) => {
        order.push(`startSync ${id}`);
      }),
      stopSync: vi.fn(() => order.push('stopSync')),
      processSyncQueue: vi.fn(async () => {
        order.push('push');
      }),
    },
    ui: {
      bindUiStoreToUser: vi.fn((id: string) => order.push(`bind ${id}`)),
      unbindUiStoreAtSignOut: vi.fn((id: string | null) => order.push(`unbind ${id}`)),
    },
    db: {
      clearLocalData: vi.fn(async () => {
        order.push('clearLocalData');
      }),
      localDb: {
        _sync_queue: {
          count: vi.fn(async () => state.queue),
        },
      },
    },
  };
});

vi.mock('@/data/cloudClient', () => ({ cloudClient: { auth: h.auth }, AUTH_REDIRECT_URL: 'quillarbent://auth' }));
vi.mock('@/data/sync', () => h.sync);
vi.mock('@/data/uiStore', () => h.ui);
vi.mock('@/data/localDb', () => h.db);
vi.mock('@/host/bridge', () => ({ openUrl: vi.fn() }));

import { AuthGate } from './AuthGate';
import { SIGN_OUT_STEP_TIMEOUT_MS, useAuthStore } from '@/data/authStore';
import { ResetPasswordPage, newPasswordProblem } from './ResetPasswordPage';

const userA = { id: 'a', email: 'a@b.test' };

// What the page shows before its script has run (the root's content in index.html).
function staticStartScreen(): string {
  const html = readFileSync(join(dirname(fileURLToPath(import.meta.url)), '..', 'index.html'), 'utf8');
  const root = /<div id="root">([\s\S]*?)<\/div>\s*(?:<script|<\/body>)/.exec(html)?.[1] ?? '';
  return root.replace(/>\s+</g, '><').trim();
}

async function flush() {
  await act(async () => {
    await new Promise((r) => setTimeout(r, 5));
  });
}

beforeEach(() => {
  h.order.length = 0;
  h.state.queue = 0;
  h.state.callback = null;
  vi.clearAllMocks();
  useAuthStore.setState({ user: null, loading: true });
});
afterEach(cleanup);

describe('AuthGate', () => {
  it('shows Loading... until the lookup ends, then the sign-in page without a session', async () => {
    let resolve: (v: unknown) => void = () => {};
    h.auth.getSession.mockReturnValue(new Promise((r) => (resolve = r)));
    const { container } = render(<AuthGate>app</AuthGate>);
    expect(screen.getByText('Loading...')).toBeTruthy();
    // The same screen as the page's own before the script ran: no jump when React takes over.
    expect(container.innerHTML).toBe(staticStartScreen());
    await act(async () => resolve({ data: { session: null }, error: null }));
    expect(screen.getByText('Sign in to your bankroll tracker')).toBeTruthy();
    expect(h.sync.startSync).not.toHaveBeenCalled();
  });

  it.each([
    ['an error', () => h.auth.getSession.mockResolvedValue({ data: { session: null }, error: { message: 'x' } })],
    ['a rejection', () => h.auth.getSession.mockRejectedValue(new Error('storage unavailable'))],
  ])('a lookup that fails with %s shows the sign-in page', async (_name, setup) => {
    setup();
    render(<AuthGate>app</AuthGate>);
    await flush();
    expect(screen.getByText('Sign in to your bankroll tracker')).toBeTruthy();
  });

  // The signed-in screens may save preferences as soon as they show: the
  // store must already be bound to the user by then.
  function recordUserAtBind(): (string | null)[] {
    const seen: (string | null)[] = [];
    h.ui.bindUiStoreToUser.mockImplementation((id: string) => {
      seen.push(useAuthStore.getState().user?.id ?? null);
      return h.order.push(`bind ${id}`);
    });
    return seen;
  }

  it('with a stored session: binds preferences before showing the user, starts sync, shows the app', async () => {
    const seen = recordUserAtBind();
    h.auth.getSession.mockResolvedValue({ data: { session: { user: userA } }, error: null });
    render(<AuthGate>the app</AuthGate>);
    await flush();
    expect(screen.getByText('the app')).toBeTruthy();
    expect(h.order).toEqual(['bind a', 'startSync a']);
    expect(seen).toEqual([null]);
  });

  it('every event with a user binds and syncs again; an event without one shows the sign-in page and stops nothing', async () => {
    const seen = recordUserAtBind();
    h.auth.getSession.mockResolvedValue({ data: { session: null }, error: null });
    const { unmount } = render(<AuthGate>the app</AuthGate>);
    await flush();
    const cb = h.state.callback as AuthCallback;
    await act(async () => cb('SIGNED_IN', { user: userA }));
    expect(seen).toEqual([null]);
    await flush();
    await act(async () => cb('TOKEN_REFRESHED', { user: userA }));
    await flush();
    expect(screen.getByText('the app')).toBeTruthy();
    await act(async () => cb('SIGNED_OUT', null));
    await flush();
    expect(screen.getByText('Sign in to your bankroll tracker')).toBeTruthy();
    unmount();
    expect(h.order).toEqual(['bind a', 'startSync a', 'bind a', 'startSync a', 'unsubscribe']);
  });

  it('PASSWORD_RECOVERY loads /reset-password anew', async () => {
    h.auth.getSession.mockResolvedValue({ data: { session: null }, error: null });
    const assign = vi.fn();
    const original = window.location;
    Object.defineProperty(window, 'location', { configurable: true, value: { ...original, assign } });
    try {
      render(<AuthGate>app</AuthGate>);
      await flush();
      await act(async () => (h.state.callback as AuthCallback)('PASSWORD_RECOVERY', { user: userA }));
      await flush();
      expect(assign).toHaveBeenCalledWith('/reset-password');
    } finally {
      Object.defineProperty(window, 'location', { configurable: true, value: original });
    }
  });
});

describe('logout', () => {
  it('pushes, then stops sync, clears the mirror, signs out and forgets the preferences', async () => {
    useAuthStore.setState({ user: userA as never });
    const confirm = vi.fn();
    expect(await useAuthStore.getState().logout({ confirmDiscard: confirm })).toBe(true);
    expect(confirm).not.toHaveBeenCalled();
    expect(h.order).toEqual(['push', 'stopSync', 'clearLocalData', 'signOut', 'unbind a']);
    expect(h.auth.signOut).toHaveBeenCalledWith({ scope: 'local' });
    expect(useAuthStore.getState().user).toBeNull();
  });

  it.each([
    { answer: false, signedOut: false },
    { answer: true, signedOut: true },
  ])('unsynced changes left: asks with their number (answer $answer)', async ({ answer, signedOut }) => {
    useAuthStore.setState({ user: userA as never });
    h.state.queue = 3;
    const confirm = vi.fn(async () => answer);
    expect(await useAuthStore.getState().logout({ confirmDiscard: confirm })).toBe(signedOut);
    expect(confirm).toHaveBeenCalledWith(3);
    expect(h.order.includes('clearLocalData')).toBe(signedOut);
    expect(useAuthStore.getState().user === null).toBe(signedOut);
  });

  it.each([
    ['the backend refuses', () => Promise.resolve({ error: { message: 'Internal error' } })],
    ['the request fails', () => Promise.reject(new Error('Failed to fetch'))],
    ['the request never ends', () => new Promise(() => {})],
  ])('when %s, the session is forgotten on this device and the user is signed out', async (_, answer) => {
    vi.useFakeTimers();
    try {
      useAuthStore.setState({ user: userA as never });
      h.auth.signOut.mockImplementationOnce(answer as never);
      const error = vi.spyOn(console, 'error').mockImplementation(() => {});
      const done = useAuthStore.getState().logout({ confirmDiscard: () => true });
      await vi.advanceTimersByTimeAsync(SIGN_OUT_STEP_TIMEOUT_MS + 1);
      expect(await done).toBe(true);
      expect(h.order).toEqual(['push', 'stopSync', 'clearLocalData', 'removeSession', 'unbind a']);
      expect(useAuthStore.getState().user).toBeNull();
      expect(error).toHaveBeenCalled();
      error.mockRestore();
    } finally {
      vi.useRealTimers();
    }
  });

  it.each([
    ['the push', () => h.sync.processSyncQueue],
    ['clearing the mirror', () => h.db.clearLocalData],
  ])('a step that never ends (%s) does not stop the sign-out', async (_, step) => {
    vi.useFakeTimers();
    try {
      useAuthStore.setState({ user: userA as never });
      step().mockImplementationOnce(() => new Promise(() => {}));
      const error = vi.spyOn(console, 'error').mockImplementation(() => {});
      const done = useAuthStore.getState().logout({ confirmDiscard: () => true });
      await vi.advanceTimersByTimeAsync(2 * SIGN_OUT_STEP_TIMEOUT_MS + 2);
      expect(await done).toBe(true);
      expect(h.auth.signOut).toHaveBeenCalledWith({ scope: 'local' });
      expect(useAuthStore.getState().user).toBeNull();
      expect(error).toHaveBeenCalledWith(expect.any(String), expect.stringMatching(/took longer than 10 s/));
      error.mockRestore();
    } finally {
      vi.useRealTimers();
    }
  });

  it('offline: does not try to push', async () => {
    useAuthStore.setState({ user: userA as never });
    const online = vi.spyOn(navigator, 'onLine', 'get').mockReturnValue(false);
    try {
      await useAuthStore.getState().logout({ confirmDiscard: () => true });
      expect(h.order[0]).toBe('stopSync');
    } finally {
      online.mockRestore();
    }
  });
});

describe('ResetPasswordPage', () => {
  it.each([
    ['abcdef', 'abcdeg', 'Passwords do not match'],
    ['abc', 'abcd', 'Passwords do not match'],
    ['abc', 'abc', 'Password must be at least 6 characters'],
    ['abcdef', 'abcdef', null],
  ])('%s / %s → %s', (p, c, want) => {
    expect(newPasswordProblem(p, c)).toBe(want);
  });

  function renderPage() {
    render(
      <MemoryRouter initialEntries={['/reset-password']}>
        <Routes>
          <Route path="/reset-password" element={<ResetPasswordPage />} />
          <Route path="/" element={<p>home</p>} />
        </Routes>
      </MemoryRouter>,
    );
  }

  function fill(p: string, c: string) {
    fireEvent.change(screen.getByLabelText('New Password'), { target: { value: p } });
    fireEvent.change(screen.getByLabelText('Confirm Password'), { target: { value: c } });
  }

  it('shows a mismatch without asking the backend', async () => {
    renderPage();
    fill('abcdef', 'abcxyz');
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Update Password' })));
    expect(screen.getByRole('alert').textContent).toBe('Passwords do not match');
    expect(h.auth.updateUser).not.toHaveBeenCalled();
  });

  it('shows the backend error verbatim', async () => {
    h.auth.updateUser.mockResolvedValue({
      data: {},
      error: { message: 'New password should be different from the old password.' },
    });
    renderPage();
    fill('abcdef', 'abcdef');
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Update Password' })));
    expect(screen.getByRole('alert').textContent).toBe('New password should be different from the old password.');
    expect(screen.getByRole('button', { name: 'Update Password' })).toBeTruthy();
  });

  it('on success shows the confirmation and goes home 2 s later', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: false });
    try {
      h.auth.updateUser.mockResolvedValue({ data: {}, error: null });
      renderPage();
      fill('abcdef', 'abcdef');
      await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Update Password' })));
      expect(h.auth.updateUser).toHaveBeenCalledWith({ password: 'abcdef' });
      expect(screen.getByText('Password Updated')).toBeTruthy();
      expect(screen.getByText('Your password has been reset. Redirecting...')).toBeTruthy();
      await act(async () => vi.advanceTimersByTime(1999));
      expect(screen.queryByText('home')).toBeNull();
      await act(async () => vi.advanceTimersByTime(1));
      expect(screen.getByText('home')).toBeTruthy();
    } finally {
      vi.useRealTimers();
    }
  });
});
