import { afterAll, describe, expect, it } from 'vitest';
import { toDateKey } from '@/ui/format';
import {
  CLEAR,
  KEEP,
  bulkTimeEntryChanges,
  filterTimeEntries,
  formatEntryDuration,
  formatStartEnd,
  manualDuration,
  monthTotals,
  nextSessionNumber,
  sessionTypeLabel,
  splitDuration,
  stopwatchMinutes,
  timeEntrySource,
} from './timeEntries';

const savedTz = process.env.TZ;
afterAll(() => {
  process.env.TZ = savedTz;
});

describe('labels and sources', () => {
  it.each([
    ['', '—'],
    [null, '—'],
    ['study', 'Study Session'],
    ['brunch', 'brunch'],
  ])('type %j → %s', (t, out) => expect(sessionTypeLabel(t)).toBe(out));

  it.each([
    [{ session_id: 's', start_time: 'x' }, 'Session'],
    [{ session_id: null, start_time: '2026-01-01T00:00:00Z' }, 'Timer'],
    [{ session_id: null, start_time: null }, 'Manual'],
  ])('source of %j', (e, out) => expect(timeEntrySource(e)).toBe(out));
});

describe('stopwatch', () => {
  const start = new Date('2026-03-07T12:00:00Z');
  it.each([
    [20, 1],
    [89, 1],
    [90, 2],
    [0, 1],
    [3600, 60],
  ])('%d s → %d min', (s, m) => expect(stopwatchMinutes(start, new Date(start.getTime() + s * 1000))).toBe(m));

  it.each(['America/New_York', 'Asia/Tokyo'])('a start at 23:50 local keeps its own day in %s', (tz) => {
    process.env.TZ = tz;
    const s = new Date(2026, 2, 7, 23, 50, 0);
    expect(toDateKey(s)).toBe('2026-03-07');
    expect(stopwatchMinutes(s, new Date(2026, 2, 8, 0, 10, 0))).toBe(20);
  });
});

describe('month totals', () => {
  const entries = [
    { entry_date: '2026-02-28', duration_minutes: 600, session_type: 'night' },
    { entry_date: '2026-03-01', duration_minutes: 60, session_type: 'study' },
    { entry_date: '2026-03-31', duration_minutes: 30, session_type: null },
    { entry_date: '2026-03-15', duration_minutes: 90, session_type: 'night' },
    { entry_date: '2026-04-01', duration_minutes: 600, session_type: 'morning' },
  ];
  it.each(['America/New_York', 'Pacific/Auckland'])('counts this calendar month only (%s)', (tz) => {
    process.env.TZ = tz;
    const t = monthTotals(entries, new Date(2026, 2, 10, 12));
    expect(t.hours).toBe(3);
    expect(t.byType).toEqual([
      { type: 'study', label: 'Study Session', hours: 1 },
      { type: 'night', label: 'Night Session', hours: 1.5 },
    ]);
  });
});

describe('manual entries and numbers', () => {
  it.each([
    ['', '', 0],
    ['2', '5', 125],
    ['', '45', 45],
    ['x', '5', 5],
  ])('hours %j minutes %j → %d', (h, m, d) => expect(manualDuration(h, m)).toBe(d));

  it.each([
    [0, ['', '']],
    [125, ['2', '5']],
    [45, ['0', '45']],
  ])('split %d', (d, out) => expect(splitDuration(d)).toEqual(out));

  const list = [
    { id: 'a', entry_date: '2026-03-07' },
    { id: 'c', entry_date: '2026-03-07' },
    { id: 'b', entry_date: '2026-03-08' },
  ];
  it.each([
    ['2026-03-07', undefined, 3],
    ['2026-03-07', 'a', 2],
    ['2026-03-09', undefined, 1],
  ])('next number on %s leaving out %j → %d', (date, ex, n) => expect(nextSessionNumber(list, date, ex)).toBe(n));
});

describe('bulk edit and display', () => {
  it.each([
    [{ site: KEEP, type: KEEP, notes: '' }, null],
    [{ site: CLEAR, type: KEEP, notes: '' }, { site_id: null }],
    [
      { site: 's', type: CLEAR, notes: 'n' },
      { site_id: 's', session_type: null, notes: 'n' },
    ],
  ])('%j', (input, out) => expect(bulkTimeEntryChanges(input)).toEqual(out));

  it('start and end as local clock times', () => {
    process.env.TZ = 'America/New_York';
    expect(formatStartEnd({ start_time: '2026-03-07T14:05:00.000Z', end_time: null })).toBe('09:05 → -');
    expect(formatStartEnd({ start_time: null, end_time: null })).toBe('- → -');
  });

  it.each([
    [0, '0m'],
    [45, '45m'],
    [125, '2h 5m'],
  ])('duration %d → %s', (m, out) => expect(formatEntryDuration(m)).toBe(out));

  it('filters by type and inclusive dates', () => {
    const e = [
      { id: '1', entry_date: '2026-03-01', session_type: 'study' },
      { id: '2', entry_date: '2026-03-05', session_type: 'night' },
    ];
    expect(filterTimeEntries(e, { session_type: 'night' }).map((x) => x.id)).toEqual(['2']);
    expect(filterTimeEntries(e, { from: '2026-03-01', to: '2026-03-01' }).map((x) => x.id)).toEqual(['1']);
  });
});
