import { describe, expect, it } from 'vitest';
import { isUsDaylightTime, nthSundayOfMonth, parseHandTimestamp, parseIsoTimestamp } from './time';

const local = (y: number, m: number, d: number, h: number, mi: number, s: number) => {
  const date = new Date(0);
  date.setFullYear(y, m - 1, d);
  date.setHours(h, mi, s, 0);
  return date.toISOString();
};

describe('parseHandTimestamp', () => {
  it.each([
    // US zones around the March and November changes
    ['2026/03/08 01:59:59', 'ET', '2026-03-08T06:59:59.000Z'],
    ['2026/03/08 02:00:00', 'ET', '2026-03-08T06:00:00.000Z'],
    ['2026/03/07 23:00:00', 'PT', '2026-03-08T07:00:00.000Z'],
    ['2026/03/09 00:30:00', 'CT', '2026-03-09T05:30:00.000Z'],
    ['2026/11/01 00:59:59', 'ET', '2026-11-01T04:59:59.000Z'],
    ['2026/11/01 01:30:00', 'ET', '2026-11-01T05:30:00.000Z'],
    ['2026/11/01 02:00:00', 'ET', '2026-11-01T07:00:00.000Z'],
    ['2026/11/09 20:15:00', 'ET', '2026-11-10T01:15:00.000Z'],
    ['2026/07/04 12:00:00', 'MT', '2026-07-04T18:00:00.000Z'],
    ['2026/01/15 12:00:00', 'mt', '2026-01-15T19:00:00.000Z'],
    ['2027/03/14 02:00:00', 'ET', '2027-03-14T06:00:00.000Z'],
    // fixed zones
    ['2026/06/01 12:00:00', 'UTC', '2026-06-01T12:00:00.000Z'],
    ['2026/06/01 12:00:00', ' cest ', '2026-06-01T10:00:00.000Z'],
    ['2026/06/01 12:00:00', 'AEDT', '2026-06-01T01:00:00.000Z'],
    ['2026/06/01 12:00:00', 'EDT', '2026-06-01T16:00:00.000Z'],
    ['2026-06-01T12:00', 'Z', '2026-06-01T12:00:00.000Z'],
    ['2026/6/1 9:05:07', 'GMT', '2026-06-01T09:05:07.000Z'],
    // out-of-range fields carry over
    ['2026/13/01 00:00:00', 'UTC', '2027-01-01T00:00:00.000Z'],
    ['2026/02/30 00:00:00', 'UTC', '2026-03-02T00:00:00.000Z'],
    ['0050/06/01 00:00:00', 'UTC', '0050-06-01T00:00:00.000Z'],
    // unreadable
    ['yesterday', 'UTC', null],
    ['', 'UTC', null],
    [null, 'UTC', null],
  ])('%s %s', (dt, zone, expected) => {
    expect(parseHandTimestamp(dt, zone)).toBe(expected);
  });

  it('reads a time without a known zone in local time', () => {
    expect(parseHandTimestamp('2026/11/09 20:15:00', 'CCT')).toBe(local(2026, 11, 9, 20, 15, 0));
    expect(parseHandTimestamp('2026/11/09 20:15:00')).toBe(local(2026, 11, 9, 20, 15, 0));
    expect(parseHandTimestamp('2026/11/09 20:15:00', '__proto__')).toBe(local(2026, 11, 9, 20, 15, 0));
  });
});

describe('US daylight time', () => {
  it.each([
    [2024, 2, 10, 3],
    [2025, 2, 9, 2],
    [2026, 2, 8, 1],
    [2027, 2, 14, 7],
  ])('%i: second Sunday of March %i, first of November %i', (year, _m, march, november) => {
    expect(nthSundayOfMonth(year, 2, 2)).toBe(march);
    expect(nthSundayOfMonth(year, 10, 1)).toBe(november);
  });

  it.each([
    [2026, 1, 28, 12, false],
    [2026, 2, 7, 23, false],
    [2026, 2, 8, 1, false],
    [2026, 2, 8, 2, true],
    [2026, 2, 9, 0, true],
    [2026, 5, 1, 0, true],
    [2026, 10, 1, 0, true],
    [2026, 10, 1, 1, true],
    [2026, 10, 1, 2, false],
    [2026, 10, 2, 0, false],
    [2026, 11, 1, 0, false],
  ])('%i-%i-%i %i:00 → %s', (y, m, d, h, expected) => {
    expect(isUsDaylightTime(y, m, d, h)).toBe(expected);
  });
});

describe('parseIsoTimestamp', () => {
  it.each([
    ['2026-11-10 01:15:00', '2026-11-10T01:15:00.000Z'],
    ['2026-11-10T01:15:00.1234567', '2026-11-10T01:15:00.123Z'],
    [' 2026-11-10T02:15:00+01:00 ', '2026-11-10T01:15:00.000Z'],
    ['2026-11-10T02:15:00+0100', '2026-11-10T01:15:00.000Z'],
    ['2026-11-10T01:15:00z', '2026-11-10T01:15:00.000Z'],
    ['', null],
    ['   ', null],
    [null, null],
    [undefined, null],
    ['not a time', null],
  ])('%j', (text, expected) => {
    expect(parseIsoTimestamp(text)).toBe(expected);
  });
});
