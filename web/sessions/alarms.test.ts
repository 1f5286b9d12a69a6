import { afterAll, describe, expect, it } from 'vitest';
import {
  alarmFireTime,
  createAlarm,
  defaultAlarmClock,
  formatAlarmTime,
  formatCountdown,
  isAlarmStale,
  MAX_TIMER_DELAY_MS,
  MINUTES_ERROR,
  minutesFromNow,
  nextTimeOfDay,
  nextWakeDelay,
  pickRingingAlarm,
  TIME_ERROR,
} from './alarms';

const savedTz = process.env.TZ;
process.env.TZ = 'America/New_York';
afterAll(() => {
  process.env.TZ = savedTz;
});

const at = (y: number, mo: number, d: number, h: number, mi: number) => new Date(y, mo - 1, d, h, mi, 0, 0);
const alarm = (id: string, fireAt: number) => ({
  id,
  label: '',
  fireAt: new Date(fireAt).toISOString(),
  createdAt: '',
});

describe('fire times', () => {
  const ten = at(2026, 3, 7, 10, 0);
  it.each([
    ['09:05', at(2026, 3, 8, 9, 5)],
    ['9:05', at(2026, 3, 8, 9, 5)],
    [' 23:59 ', at(2026, 3, 7, 23, 59)],
    ['10:00', at(2026, 3, 8, 10, 0)],
    ['10:01', at(2026, 3, 7, 10, 1)],
  ])('%j at 10:00 → %s', (text, when) => expect(nextTimeOfDay(text, ten)?.getTime()).toBe(when.getTime()));

  it.each(['9:5', '24:00', '12:60', '', 'noon'])('%j is not a time', (text) =>
    expect(nextTimeOfDay(text, ten)).toBeNull(),
  );

  it('a time past on the day before the clocks go forward lands on the right wall time', () => {
    expect(nextTimeOfDay('09:05', at(2026, 3, 7, 10, 0))?.getHours()).toBe(9);
  });

  it.each([
    ['in', '1.5', '', { fireAt: ten.getTime() + 90_000 }],
    ['in', '0', '', { error: MINUTES_ERROR }],
    ['in', '-3', '', { error: MINUTES_ERROR }],
    ['in', 'abc', '', { error: MINUTES_ERROR }],
    ['in', '', '', { error: MINUTES_ERROR }],
    ['at', '', '24:00', { error: TIME_ERROR }],
    ['at', '', '10:30', { fireAt: at(2026, 3, 7, 10, 30).getTime() }],
  ] as const)('mode %s, minutes %j, clock %j', (mode, m, c, out) =>
    expect(alarmFireTime(mode, m, c, ten)).toEqual(out),
  );

  it('minutesFromNow rounds to the millisecond; a label is trimmed and cut', () => {
    expect(minutesFromNow(1.5, 0)).toBe(90_000);
    expect(createAlarm(`  ${'x'.repeat(90)} `, 0, 0, () => 'i').label).toHaveLength(80);
  });
});

describe('texts', () => {
  it.each([
    [3_600_000, '1:00:00'],
    [59_001, '1:00'],
    [-5_000, '0:05'],
    [0, '0:00'],
    [10_800_000, '3:00:00'],
  ])('countdown %d → %s', (ms, t) => expect(formatCountdown(ms)).toBe(t));

  it.each([
    ['the same day', at(2026, 3, 7, 21, 15), at(2026, 3, 7, 20, 0), '21:15'],
    ['across the spring-forward night', at(2026, 3, 8, 9, 5), at(2026, 3, 7, 22, 0), '09:05 tomorrow'],
    ['across the fall-back night', at(2026, 11, 2, 9, 5), at(2026, 11, 1, 22, 0), '09:05 tomorrow'],
    ['further away', at(2026, 3, 10, 9, 5), at(2026, 3, 7, 22, 0), '09:05 Mar 10'],
    ['in the past', at(2026, 3, 6, 9, 5), at(2026, 3, 7, 22, 0), '09:05 Mar 6'],
  ])('alarm time %s', (_, fire, now, text) => expect(formatAlarmTime(fire.toISOString(), now)).toBe(text));

  it('default clock is a quarter hour on, over midnight too', () => {
    expect(defaultAlarmClock(at(2026, 3, 7, 23, 50))).toBe('00:05');
  });
});

describe('which alarm rings', () => {
  const now = Date.parse('2026-03-07T12:00:00.000Z');
  it.each([
    [-43_200_000, false],
    [-43_200_001, true],
  ])('%d ms overdue: stale %s', (d, stale) => expect(isAlarmStale(alarm('a', now + d), now)).toBe(stale));

  it('the first due and fresh alarm in list order', () => {
    const list = [alarm('stale', now - 50_000_000), alarm('a', now - 10), alarm('b', now), alarm('later', now + 1000)];
    expect(pickRingingAlarm(list, now)?.id).toBe('a');
    expect(pickRingingAlarm([alarm('later', now + 1)], now)).toBeNull();
  });

  it.each([
    [[alarm('a', now - 5), alarm('b', now + 1000), alarm('c', now + 500)], 550],
    [[alarm('a', now - 5)], null],
    [[alarm('far', now + 40 * 86_400_000)], MAX_TIMER_DELAY_MS],
  ])('next wake %#', (list, delay) => expect(nextWakeDelay(list, now)).toBe(delay));
});
