import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Alarm } from '@/data/liveSession';
import { freshAlarms, snoozedAlarms } from '@/data/liveSession';
import { createAlarmScheduler, createRinger } from './alarmScheduler';

const T0 = Date.parse('2026-03-07T12:00:00.000Z');
const alarm = (id: string, fireAt: number): Alarm => ({
  id,
  label: id,
  fireAt: new Date(fireAt).toISOString(),
  createdAt: '',
});

/** A small store like the preferences store's alarm list, a ringer that counts chimes, and a scheduler over them. */
function setup(initial: Alarm[], sound = { on: true }) {
  let alarms = [...initial];
  const listeners = new Set<() => void>();
  const set = (next: Alarm[]) => {
    alarms = next;
    listeners.forEach((l) => l());
  };
  const chimes: number[] = [];
  const ringer = createRinger(() => chimes.push(Date.now()), 1500);
  const rang: (string | null)[] = [];
  const focus = vi.fn();
  const scheduler = createAlarmScheduler({
    getAlarms: () => alarms,
    subscribe: (l) => {
      listeners.add(l);
      return () => listeners.delete(l);
    },
    prune: () => set(freshAlarms(alarms)),
    remove: (id) => set(alarms.filter((a) => a.id !== id)),
    snooze: (id, m) => set(snoozedAlarms(alarms, id, m)),
    soundEnabled: () => sound.on,
    ringer,
    focusWindow: focus,
    onRingingChange: (a) => rang.push(a?.id ?? null),
  });
  return { scheduler, chimes, rang, focus, list: () => alarms, set, sound };
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(T0);
});
afterEach(() => {
  vi.useRealTimers();
});

describe('alarm scheduler', () => {
  it('prunes at start: 11 h overdue rings at once, 13 h overdue is dropped and never rings', () => {
    const h = 3_600_000;
    const s = setup([alarm('old', T0 - 13 * h), alarm('late', T0 - 11 * h)]);
    s.scheduler.start();
    expect(s.list().map((a) => a.id)).toEqual(['late']);
    expect(s.rang).toEqual(['late']);
    expect(s.focus).toHaveBeenCalledTimes(1);
    s.scheduler.stop();
  });

  it('rings at the fire time through the one-shot, then two due alarms in turn', () => {
    // between two of the five-second checks, so only the one-shot can catch it
    const s = setup([alarm('a', T0 + 12_000), alarm('b', T0 + 12_000)]);
    s.scheduler.start();
    expect(s.rang).toEqual([]);
    vi.advanceTimersByTime(12_049);
    expect(s.rang).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(s.rang).toEqual(['a']);
    s.scheduler.dismiss();
    expect(s.list().map((x) => x.id)).toEqual(['b']);
    vi.advanceTimersByTime(3_000);
    expect(s.rang).toEqual(['a', null, 'b']);
    s.scheduler.stop();
  });

  it('with the sound off when ringing starts it stays silent, even if turned on mid-ring', () => {
    const s = setup([alarm('a', T0 - 1)], { on: false });
    s.scheduler.start();
    expect(s.rang).toEqual(['a']);
    s.sound.on = true;
    vi.advanceTimersByTime(10_000);
    expect(s.chimes).toEqual([]);
    s.scheduler.stop();
  });

  it('chimes every 1.5 s for 60 s and then stops, while the alarm still shows', () => {
    const s = setup([alarm('a', T0 - 1)]);
    s.scheduler.start();
    vi.advanceTimersByTime(120_000);
    expect(s.chimes.length).toBe(1 + Math.floor(60_000 / 1500));
    expect(s.chimes.every((t) => t <= T0 + 60_000)).toBe(true);
    expect(s.scheduler.ringing()?.id).toBe('a');
    s.scheduler.stop();
  });

  it('snooze moves the alarm to the click time plus five minutes', () => {
    const s = setup([alarm('a', T0 - 60_000)]);
    s.scheduler.start();
    vi.advanceTimersByTime(7_000);
    s.scheduler.snooze(5);
    expect(s.list()[0].fireAt).toBe(new Date(T0 + 7_000 + 300_000).toISOString());
    expect(s.scheduler.ringing()).toBeNull();
    vi.advanceTimersByTime(300_000 + 60);
    expect(s.rang).toEqual(['a', null, 'a']);
    s.scheduler.stop();
  });

  it.each([
    ['dismiss', (s: ReturnType<typeof setup>) => s.scheduler.dismiss()],
    [
      'removal from the list',
      (s: ReturnType<typeof setup>) => {
        s.set([]);
        s.scheduler.check();
      },
    ],
  ])('%s stops the chime', (_, act) => {
    const s = setup([alarm('a', T0 - 1)]);
    s.scheduler.start();
    const before = s.chimes.length;
    act(s);
    vi.advanceTimersByTime(10_000);
    expect(s.chimes.length).toBe(before);
    expect(s.scheduler.ringing()).toBeNull();
    s.scheduler.stop();
  });

  it('dismiss and snooze do nothing while nothing rings', () => {
    const s = setup([alarm('a', T0 + 60_000)]);
    s.scheduler.start();
    s.scheduler.dismiss();
    s.scheduler.snooze(5);
    expect(s.list()).toHaveLength(1);
    s.scheduler.stop();
  });
});
