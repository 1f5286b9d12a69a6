import 'fake-indexeddb/auto';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { FakeTableApi } from '@/data/testing/fakeTableApi';
import { freshDb } from '@/data/testing/harness';
import { createSnapshotScheduler, type ScheduleState } from './autoSnapshot';
import { createCapture } from './capture';

afterEach(() => vi.useRealTimers());

function harness(
  state: Partial<ScheduleState> = {},
  capture: (userId: string) => Promise<string> = vi.fn(async () => '2024-03-05'),
) {
  const s: ScheduleState = { userId: 'u', interval: 'daily', time: '21:00', last: '2024-03-04', ...state };
  const setLast = vi.fn((d: string) => {
    s.last = d;
  });
  const refresh = vi.fn();
  const log = vi.fn();
  const scheduler = createSnapshotScheduler({ state: () => s, capture, setLast, refresh, now: () => new Date(), log });
  return { s, scheduler, capture, setLast, refresh, log };
}

describe('snapshot schedule', () => {
  it('is not due at 20:59 and captures at 21:00, once', async () => {
    vi.useFakeTimers();
    vi.setSystemTime(new Date(2024, 2, 5, 20, 59));
    const h = harness();
    await h.scheduler.check();
    expect(h.capture).not.toHaveBeenCalled();
    vi.setSystemTime(new Date(2024, 2, 5, 21, 0));
    await h.scheduler.check();
    await h.scheduler.check();
    expect(h.capture).toHaveBeenCalledTimes(1);
    expect(h.setLast).toHaveBeenCalledWith('2024-03-05');
    expect(h.refresh).toHaveBeenCalledTimes(1);
  });

  it('captures from the tray with the schedule set to never, and ignores the tray while busy', async () => {
    let release!: (v: string) => void;
    const capture = vi.fn(() => new Promise<string>((r) => (release = r)));
    const h = harness({ interval: 'never' }, capture);
    const first = h.scheduler.tray();
    await h.scheduler.tray();
    await h.scheduler.check();
    release('2024-03-05');
    await first;
    expect(capture).toHaveBeenCalledTimes(1);
    expect(h.s.last).toBe('2024-03-05');
  });

  it('logs a failure, keeps the last date and retries at the next check', async () => {
    vi.useFakeTimers();
    vi.setSystemTime(new Date(2024, 2, 5, 21, 0));
    const capture = vi.fn().mockRejectedValueOnce(new Error('offline')).mockResolvedValueOnce('2024-03-05');
    const h = harness({}, capture);
    await h.scheduler.check();
    expect(h.log).toHaveBeenCalledWith('[Quillarbent] Auto-snapshot failed:', expect.any(Error));
    expect(h.setLast).not.toHaveBeenCalled();
    expect(h.s.last).toBe('2024-03-04');
    vi.setSystemTime(new Date(2024, 2, 5, 21, 1));
    await h.scheduler.check();
    expect(capture).toHaveBeenCalledTimes(2);
    expect(h.s.last).toBe('2024-03-05');
  });

  it('does nothing without a signed-in user', async () => {
    const h = harness({ userId: null, last: null });
    await h.scheduler.check();
    await h.scheduler.tray();
    expect(h.capture).not.toHaveBeenCalled();
  });

  it('Capture Now during a scheduled run joins it: one write', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date(2024, 2, 5, 21, 0));
    const api = new FakeTableApi();
    const capture = createCapture({
      client: api.asClient(),
      db: freshDb(),
      insertLocalFirst: async () => ({}),
      updateLocalFirst: async () => undefined,
      cacheResults: async () => undefined,
      isOnline: () => true,
      now: () => new Date(),
    });
    const h = harness(
      {},
      vi.fn((userId: string) => capture(userId)),
    );
    await Promise.all([h.scheduler.check(), capture('u')]);
    expect(api.requests.filter((r) => r.table === 'daily_snapshots')).toHaveLength(1);
    expect(api.rows('daily_snapshots')).toHaveLength(1);
  });
});
