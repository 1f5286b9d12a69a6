// Late-registration alarm rules: fire times, countdown and clock texts, and
// which alarm rings next.
import { addMinutes, format as formatDate, startOfDay } from 'date-fns';
import type { Alarm } from '@/data/liveSession';

export const ALARM_STALE_MS = 43_200_000;
export const ALARM_RING_MS = 60_000;
export const CHIME_REPEAT_MS = 1_500;
export const SNOOZE_MINUTES = 5;
export const ALARM_PRESETS = [5, 10, 15, 30, 60] as const;
export const DEFAULT_ALARM_MINUTES = 15;
export const ALARM_CHECK_MS = 5_000;
export const WAKE_MARGIN_MS = 50;
export const COUNTDOWN_WARNING_MS = 120_000;
/** The longest delay a browser timer accepts; longer ones fire at once. */
export const MAX_TIMER_DELAY_MS = 2 ** 31 - 1;
export const LABEL_MAX = 80;

export const MINUTES_ERROR = 'Enter a number of minutes greater than zero.';
export const TIME_ERROR = 'Enter a valid time.';

export function minutesFromNow(minutes: number, now: number): number {
  return now + Math.round(minutes * 60_000);
}

/** The next local moment at the typed "H:MM" or "HH:MM"; today when still ahead, else tomorrow. */
export function nextTimeOfDay(text: string, now: Date): Date | null {
  const m = /^(\d{1,2}):(\d{2})$/.exec(text.trim());
  if (!m) return null;
  const h = Number(m[1]);
  const min = Number(m[2]);
  if (h > 23 || min > 59) return null;
  const at = new Date(now.getFullYear(), now.getMonth(), now.getDate(), h, min, 0, 0);
  if (at.getTime() <= now.getTime())
    return new Date(now.getFullYear(), now.getMonth(), now.getDate() + 1, h, min, 0, 0);
  return at;
}

export function createAlarm(
  label: string,
  fireAt: number,
  now: number,
  newId: () => string = () => crypto.randomUUID(),
): Alarm {
  return {
    id: newId(),
    label: label.trim().slice(0, LABEL_MAX),
    fireAt: new Date(fireAt).toISOString(),
    createdAt: new Date(now).toISOString(),
  };
}

export function msUntilAlarm(alarm: Pick<Alarm, 'fireAt'>, now: number): number {
  return Date.parse(alarm.fireAt) - now;
}

export function isAlarmDue(alarm: Pick<Alarm, 'fireAt'>, now: number): boolean {
  return msUntilAlarm(alarm, now) <= 0;
}

export function isAlarmStale(alarm: Pick<Alarm, 'fireAt'>, now: number): boolean {
  return msUntilAlarm(alarm, now) < -ALARM_STALE_MS;
}

/** "h:mm:ss" from an hour on, else "m:ss"; whole seconds rounded up, sign ignored. */
export function formatCountdown(ms: number): string {
  const s = Math.ceil(Math.abs(ms) / 1000);
  const h = Math.floor(s / 3600);
  const m = Math.floor((s % 3600) / 60);
  const sec = String(s % 60).padStart(2, '0');
  return h > 0 ? `${h}:${String(m).padStart(2, '0')}:${sec}` : `${m}:${sec}`;
}

/** The clock time; " tomorrow" for the next day; otherwise the time and the short date. */
export function formatAlarmTime(fireAt: string, now: Date): string {
  const at = new Date(fireAt);
  const time = formatDate(at, 'HH:mm');
  const days = Math.round((startOfDay(at).getTime() - startOfDay(now).getTime()) / 86_400_000);
  if (days === 0) return time;
  if (days === 1) return `${time} tomorrow`;
  return `${time} ${formatDate(at, 'MMM d')}`;
}

export function defaultAlarmClock(now: Date): string {
  return formatDate(addMinutes(now, 15), 'HH:mm');
}

/** The first alarm in list order that is due and not stale. */
export function pickRingingAlarm(alarms: readonly Alarm[], now: number): Alarm | null {
  return alarms.find((a) => isAlarmDue(a, now) && !isAlarmStale(a, now)) ?? null;
}

/** Delay to the soonest alarm still ahead, plus a margin, within what a timer accepts; null when none is ahead. */
export function nextWakeDelay(alarms: readonly Alarm[], now: number): number | null {
  let min = Infinity;
  for (const a of alarms) {
    const d = msUntilAlarm(a, now);
    if (d > 0 && d < min) min = d;
  }
  if (!Number.isFinite(min)) return null;
  return Math.min(min + WAKE_MARGIN_MS, MAX_TIMER_DELAY_MS);
}

export type AlarmMode = 'in' | 'at';

/** The fire time chosen in the form, or the error to show. */
export function alarmFireTime(
  mode: AlarmMode,
  minutesText: string,
  clockText: string,
  now: Date,
): { fireAt: number } | { error: string } {
  if (mode === 'in') {
    const n = minutesText.trim() === '' ? NaN : Number(minutesText);
    if (!Number.isFinite(n) || n <= 0) return { error: MINUTES_ERROR };
    return { fireAt: minutesFromNow(n, now.getTime()) };
  }
  const at = nextTimeOfDay(clockText, now);
  return at ? { fireAt: at.getTime() } : { error: TIME_ERROR };
}
