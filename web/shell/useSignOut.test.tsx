// @vitest-environment jsdom
import 'fake-indexeddb/auto';
import { afterEach, describe, expect, it } from 'vitest';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useAuthStore, type LogoutOptions } from '@/data/authStore';
import { useSignOut } from './useSignOut';

afterEach(cleanup);

function deferred<T>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((r) => (resolve = r));
  return { promise, resolve };
}

function Harness() {
  const signOut = useSignOut();
  return (
    <>
      <button type="button" onClick={signOut.run} aria-busy={signOut.busy}>
        Sign out
      </button>
      <signOut.ConfirmDialog />
    </>
  );
}

const button = () => screen.getByRole('button', { name: 'Sign out' });

/**
 * A stand-in for the store's sign-out: the queue push waits for `pushed`,
 * then, with changes left, asks through the given question.
 */
function fakeLogout(left: number) {
  const pushed = deferred<void>();
  const calls: Array<boolean> = [];
  useAuthStore.setState({
    logout: async (options: LogoutOptions = {}) => {
      await pushed.promise;
      const go = left === 0 || (await options.confirmDiscard!(left));
      calls.push(go);
      return go;
    },
  });
  return { pushed, calls };
}

describe('sign-out button', () => {
  it.each([
    ['Cancel', false],
    ['Sign Out', true],
  ])('works while the queue is pushed, asks in the app dialog, answer %s', async (answer, signedOut) => {
    const { pushed, calls } = fakeLogout(2);
    render(<Harness />);
    fireEvent.click(button());
    expect(button().getAttribute('aria-busy')).toBe('true');
    // a second press while working starts nothing more
    fireEvent.click(button());
    await act(async () => pushed.resolve());
    const question = await screen.findByRole('alertdialog');
    expect(question.textContent).toContain('2 changes not yet synced will be lost. Sign out anyway?');
    expect(button().getAttribute('aria-busy')).toBe('false');
    fireEvent.click(screen.getByRole('button', { name: answer }));
    await act(async () => {});
    expect(calls).toEqual([signedOut]);
    expect(screen.queryByRole('alertdialog')).toBeNull();
    expect(button().getAttribute('aria-busy')).toBe('false');
  });

  it('asks nothing when every change was pushed', async () => {
    const { pushed, calls } = fakeLogout(0);
    render(<Harness />);
    fireEvent.click(button());
    await act(async () => pushed.resolve());
    expect(calls).toEqual([true]);
    expect(screen.queryByRole('alertdialog')).toBeNull();
  });
});
