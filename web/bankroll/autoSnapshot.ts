// The snapshot schedule of the main window: a due check every minute and the
// tray's capture event, one capture at a time.
import { useEffect, useMemo } from 'react';
import { useQueryClient } from '@tanstack/react-query';
import { hostListeners, isHosted, listen } from '@/host/bridge';
import { useAuthStore } from '@/data/authStore';
import { getUiStoreUserId, useUiStore } from '@/data/uiStore';
import { captureSnapshot } from './capture';
import { isAutoSnapshotDue } from './snapshots';

export const CAPTURE_SNAPSHOT_EVENT = 'capture-snapshot';
export const SNAPSHOT_CHECK_MS = 60_000;

export interface ScheduleState {
  userId: string | null;
  interval: string;
  time: string;
  last: string | null;
}

export interface SchedulerDeps {
  state: () => ScheduleState;
  capture: (userId: string) => Promise<string>;
  setLast: (date: string) => void;
  /** Refreshes this window's snapshot list (no broadcast). */
  refresh: () => void;
  now?: () => Date;
  log?: (message: string, err: unknown) => void;
}

/** The schedule's two entries: the minute check and the tray capture, sharing one busy flag. */
export function createSnapshotScheduler(deps: SchedulerDeps) {
  let busy = false;
  const log = deps.log ?? ((message, err) => console.error(message, err));
  const run = async (userId: string, failure: string) => {
    busy = true;
    try {
      const date = await deps.capture(userId);
      deps.setLast(date);
      deps.refresh();
    } catch (err) {
      log(failure, err);
    } finally {
      busy = false;
    }
  };
  return {
    /** The minute check: captures when a user is signed in, nothing runs and the rule says due. */
    check(): Promise<void> {
      const { userId, interval, time, last } = deps.state();
      if (!userId || busy || !isAutoSnapshotDue(interval, last, time, (deps.now ?? (() => new Date()))()))
        return Promise.resolve();
      return run(userId, '[Quillarbent] Auto-snapshot failed:');
    },
    /** The tray entry: captures at once, due or not; ignored while a capture runs. */
    tray(): Promise<void> {
      const { userId } = deps.state();
      if (!userId || busy) return Promise.resolve();
      return run(userId, '[Quillarbent] Tray capture failed:');
    },
  };
}

/**
 * The schedule as the stores hold it. Until the preferences are bound to the
 * signed-in user (just after sign-in they still hold the defaults) there is
 * no user, so a user who turned the schedule off gets no capture at sign-in.
 */
export function scheduleState(): ScheduleState {
  const ui = useUiStore.getState();
  const user = useAuthStore.getState().user?.id ?? null;
  return {
    userId: user !== null && getUiStoreUserId() === user ? user : null,
    interval: ui.snapshotInterval,
    time: ui.snapshotTime,
    last: ui.lastAutoSnapshotDate,
  };
}

/** Runs the schedule while mounted (main window only). */
export function useAutoSnapshot(): void {
  const cache = useQueryClient();
  const userId = useAuthStore((s) => s.user?.id ?? null);
  const interval = useUiStore((s) => s.snapshotInterval);
  const time = useUiStore((s) => s.snapshotTime);
  const scheduler = useMemo(
    () =>
      createSnapshotScheduler({
        state: scheduleState,
        capture: captureSnapshot,
        setLast: (date) => useUiStore.getState().setLastAutoSnapshotDate(date),
        refresh: () => void cache.invalidateQueries({ queryKey: ['daily-snapshots'] }),
      }),
    [cache],
  );

  useEffect(() => {
    void scheduler.check();
    const timer = setInterval(() => void scheduler.check(), SNAPSHOT_CHECK_MS);
    return () => clearInterval(timer);
  }, [scheduler, interval, time, userId]);

  // Checks again once the preferences are bound to the signed-in user.
  useEffect(() => {
    let bound = getUiStoreUserId();
    return useUiStore.subscribe(() => {
      if (getUiStoreUserId() === bound) return;
      bound = getUiStoreUserId();
      void scheduler.check();
    });
  }, [scheduler]);

  useEffect(() => {
    if (!isHosted()) return;
    const listeners = hostListeners();
    listeners.keep(listen(CAPTURE_SNAPSHOT_EVENT, () => void scheduler.tray()));
    return listeners.dispose;
  }, [scheduler]);
}
