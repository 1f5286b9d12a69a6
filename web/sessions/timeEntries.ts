// Time entry rules: labels, sources, stopwatch minutes, month totals,
// session numbers and bulk changes.
import { format as formatDate, isValid } from 'date-fns';
import { numberOrNull } from './rules';
import type { TimeEntryRow } from './types';

export const SESSION_TYPES = [
  { value: 'morning', label: 'Morning Session' },
  { value: 'afternoon', label: 'Afternoon Session' },
  { value: 'night', label: 'Night Session' },
  { value: 'study', label: 'Study Session' },
] as const;

export function sessionTypeLabel(type: string | null | undefined): string {
  if (!type) return '—';
  return SESSION_TYPES.find((t) => t.value === type)?.label ?? type;
}

export function timeEntrySource(e: Pick<TimeEntryRow, 'session_id' | 'start_time'>): 'Session' | 'Timer' | 'Manual' {
  if (e.session_id) return 'Session';
  if (e.start_time) return 'Timer';
  return 'Manual';
}

/** Whole minutes between two moments, rounded, at least 1. */
export function stopwatchMinutes(start: Date, end: Date): number {
  return Math.max(1, Math.round((end.getTime() - start.getTime()) / 60000));
}

export interface MonthTotals {
  hours: number;
  byType: { type: string; label: string; hours: number }[];
}

/** Hours of the entries dated in the current calendar month (by "yyyy-MM"), and per type in the order first met. */
export function monthTotals(
  entries: readonly Pick<TimeEntryRow, 'entry_date' | 'duration_minutes' | 'session_type'>[],
  today: Date,
): MonthTotals {
  const month = formatDate(today, 'yyyy-MM') + '-';
  let minutes = 0;
  const byType = new Map<string, number>();
  for (const e of entries) {
    if (typeof e.entry_date !== 'string' || !e.entry_date.startsWith(month)) continue;
    const m = Number(e.duration_minutes) || 0;
    minutes += m;
    if (e.session_type) byType.set(e.session_type, (byType.get(e.session_type) ?? 0) + m);
  }
  return {
    hours: minutes / 60,
    byType: [...byType].map(([type, m]) => ({ type, label: sessionTypeLabel(type), hours: m / 60 })),
  };
}

/** (hours or 0) × 60 + (minutes or 0). */
export function manualDuration(hours: string, minutes: string): number {
  return Math.trunc((numberOrNull(hours) ?? 0) * 60 + (numberOrNull(minutes) ?? 0));
}

/** A stored duration as the form's two fields; both empty for 0. */
export function splitDuration(duration: number | null | undefined): [string, string] {
  const d = Number(duration) || 0;
  if (d === 0) return ['', ''];
  return [String(Math.floor(d / 60)), String(d % 60)];
}

/** The entries on that date other than the one left out, plus 1. */
export function nextSessionNumber(
  entries: readonly Pick<TimeEntryRow, 'id' | 'entry_date'>[],
  date: string,
  excludeId?: string,
): number {
  return entries.filter((e) => e.entry_date === date && e.id !== excludeId).length + 1;
}

export const KEEP = '__keep__';
export const CLEAR = '__clear__';

/** The chosen changes of the bulk form; null when nothing changes. */
export function bulkTimeEntryChanges(input: {
  site: string;
  type: string;
  notes: string;
}): Record<string, string | null> | null {
  const out: Record<string, string | null> = {};
  if (input.site !== KEEP) out.site_id = input.site === CLEAR ? null : input.site;
  if (input.type !== KEEP) out.session_type = input.type === CLEAR ? null : input.type;
  if (input.notes.trim() !== '') out.notes = input.notes;
  return Object.keys(out).length ? out : null;
}

function clock(iso: string | null | undefined): string {
  if (!iso) return '-';
  const d = new Date(iso);
  return isValid(d) ? formatDate(d, 'HH:mm') : '-';
}

export function formatStartEnd(e: Pick<TimeEntryRow, 'start_time' | 'end_time'>): string {
  return `${clock(e.start_time)} → ${clock(e.end_time)}`;
}

/** "2h 5m", or "45m" under one hour. */
export function formatEntryDuration(minutes: number | null | undefined): string {
  const m = Number(minutes) || 0;
  const h = Math.floor(m / 60);
  return h > 0 ? `${h}h ${m % 60}m` : `${m}m`;
}

export function filterTimeEntries<T extends Pick<TimeEntryRow, 'session_type' | 'entry_date'>>(
  entries: readonly T[],
  f: { session_type?: string; from?: string; to?: string },
): T[] {
  return entries.filter((e) => {
    if (f.session_type && e.session_type !== f.session_type) return false;
    if (f.from && e.entry_date < f.from) return false;
    if (f.to && e.entry_date > f.to) return false;
    return true;
  });
}
