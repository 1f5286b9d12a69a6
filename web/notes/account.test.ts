// @vitest-environment jsdom
import { beforeEach, describe, expect, it, vi } from 'vitest';

// Each case loads the modules afresh, which is slow on a busy machine.
vi.setConfig({ testTimeout: 30_000 });

// Each load stands for a fresh start of the app, with its own sign-in store.
async function load() {
  vi.resetModules();
  vi.doMock('@/data/authStore', async () => {
    const { create } = await import('zustand');
    return { useAuthStore: create<{ user: { id: string } | null }>(() => ({ user: null })) };
  });
  const account = await import('./account');
  const auth = await import('@/data/authStore');
  const roster = await import('./roster');
  const drafts = await import('./drafts');
  const ctx = await import('./tableContext');
  return { account, auth, roster, drafts, ctx };
}

const setUser = (auth: { useAuthStore: { setState: (s: object) => void } }, id: string | null) =>
  auth.useAuthStore.setState({ user: id ? { id } : null });

function fill(m: Awaited<ReturnType<typeof load>>) {
  m.roster.addToRoster('player-1');
  m.ctx.useTableContextStore.getState().setContext({ siteId: 'site-1' });
  m.drafts.saveDraft('new:Bob', { body: 'secret read', tags: [], potType: '', line: [], pinned: false });
}

function leftovers(m: Awaited<ReturnType<typeof load>>) {
  return {
    roster: m.roster.getRoster(),
    site: m.ctx.useTableContextStore.getState().siteId,
    draft: m.drafts.loadDraft('new:Bob'),
  };
}

beforeEach(() => localStorage.clear());

describe('notes state per account', () => {
  it('sign-out clears drafts, roster and context, in storage and in memory', async () => {
    const m = await load();
    setUser(m.auth, 'A');
    m.account.installNotesAccountGuard();
    fill(m);
    setUser(m.auth, null);
    expect(leftovers(m)).toEqual({ roster: [], site: '', draft: null });
    for (const key of ['quillarbent-note-drafts', 'quillarbent-session-roster', 'quillarbent-table-context']) {
      expect(localStorage.getItem(key)).toBeNull();
    }
  });

  it('another account starting on state left by an earlier one finds nothing', async () => {
    let m = await load();
    setUser(m.auth, 'A');
    m.account.installNotesAccountGuard();
    fill(m);
    // the app closes without a sign-out; B signs in on the next start
    m = await load();
    setUser(m.auth, 'B');
    m.account.installNotesAccountGuard();
    expect(leftovers(m)).toEqual({ roster: [], site: '', draft: null });
  });

  it('the same account coming back keeps its state', async () => {
    let m = await load();
    setUser(m.auth, 'A');
    m.account.installNotesAccountGuard();
    fill(m);
    m = await load();
    m.account.installNotesAccountGuard();
    setUser(m.auth, 'A');
    expect(leftovers(m).roster).toEqual(['player-1']);
    expect(leftovers(m).draft?.body).toBe('secret read');
  });
});
