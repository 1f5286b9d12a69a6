// @vitest-environment jsdom
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { AuthUser } from '@/data/authStore';

beforeEach(() => localStorage.clear());

// The modules are loaded afresh inside the test (after the stored preferences
// are in place); on a busy machine that alone can take several seconds.
const FRESH_IMPORT_BUDGET_MS = 30_000;

describe('schedule state at sign-in', () => {
  it(
    'has no user until the preferences are bound, so a schedule turned off never captures at sign-in',
    async () => {
      localStorage.setItem('quillarbent-ui-u1', JSON.stringify({ state: { snapshotInterval: 'never' }, version: 0 }));
      vi.resetModules();
      const { useAuthStore } = await import('@/data/authStore');
      const { bindUiStoreToUser } = await import('@/data/uiStore');
      const { createSnapshotScheduler, scheduleState } = await import('./autoSnapshot');
      const capture = vi.fn(async () => '2024-03-05');
      const scheduler = createSnapshotScheduler({
        state: scheduleState,
        capture,
        setLast: vi.fn(),
        refresh: vi.fn(),
        log: vi.fn(),
      });

      useAuthStore.getState().setUser({ id: 'u1', email: 'u1@example.test' } as AuthUser);
      // signed in, preferences still the defaults (daily, never captured): due, were the user known
      expect(scheduleState()).toMatchObject({ userId: null, interval: 'daily', last: null });
      await scheduler.check();

      bindUiStoreToUser('u1');
      await Promise.resolve();
      expect(scheduleState()).toMatchObject({ userId: 'u1', interval: 'never' });
      await scheduler.check();
      expect(capture).not.toHaveBeenCalled();

      await scheduler.tray();
      expect(capture).toHaveBeenCalledWith('u1');
    },
    FRESH_IMPORT_BUDGET_MS,
  );
});
