import { afterAll, describe, expect, it } from 'vitest';
import { formatClock, formatCurrency, formatHours, formatShortDate, formatStakes, makeSlug, toDateKey } from './format';

const originalTz = process.env.TZ;
afterAll(() => {
  process.env.TZ = originalTz;
});

describe('formatCurrency', () => {
  it.each([
    [1234.5, '$1,234.50'],
    [-1234.5, '-$1,234.50'],
    [-0.004, '-$0.00'],
    [0, '$0.00'],
    [1_000_000, '$1,000,000.00'],
    [0.005, '$0.01'],
    ['42' as unknown as number, '$42.00'],
    [Number.NaN, '—'],
    [null as unknown as number, '—'],
    [undefined as unknown as number, '—'],
    ['abc' as unknown as number, '—'],
  ])('%s → %s', (value, expected) => {
    expect(formatCurrency(value)).toBe(expected);
  });

  it('falls back to dollars for an unknown currency code', () => {
    expect(formatCurrency(5, 'NOT-A-CODE')).toBe('$5.00');
    expect(formatCurrency(5, 'EUR')).toBe('€5.00');
  });
});

describe.each([
  // zone, local date key of 2025-01-09 11:30 UTC
  ['Pacific/Auckland', '2025-01-10'],
  ['America/Los_Angeles', '2025-01-09'],
  ['UTC', '2025-01-09'],
])('dates in %s', (tz, keyOfInstant) => {
  it('reads a date key as local midnight and writes local calendar dates', () => {
    process.env.TZ = tz;
    expect(formatShortDate('2025-01-09')).toBe('1/9/25');
    expect(formatShortDate('2025-12-31')).toBe('12/31/25');
    expect(formatShortDate(new Date(2025, 2, 7))).toBe('3/7/25');
    // 23:30 local time stays on the local day even where UTC has moved on
    expect(toDateKey(new Date(2025, 0, 9, 23, 30))).toBe('2025-01-09');
    expect(toDateKey(new Date(2025, 0, 9, 0, 15))).toBe('2025-01-09');
    expect(toDateKey(new Date(2024, 1, 29, 12))).toBe('2024-02-29');
    expect(toDateKey(new Date(Date.UTC(2025, 0, 9, 11, 30)))).toBe(keyOfInstant);
  });
});

describe('dates that cannot be read', () => {
  it.each([
    ['not a date', 'not a date'],
    ['', ''],
    ['2025-13-45', '2025-13-45'],
  ])('formatShortDate(%j) returns the text', (value, expected) => {
    expect(formatShortDate(value)).toBe(expected);
  });

  it('formatShortDate of an invalid Date and toDateKey of one give empty text', () => {
    expect(formatShortDate(new Date('x'))).toBe('');
    expect(toDateKey(new Date('x'))).toBe('');
  });

  it('formatShortDate accepts a full timestamp', () => {
    process.env.TZ = 'UTC';
    expect(formatShortDate('2025-03-07T10:00:00Z')).toBe('3/7/25');
  });
});

describe('formatStakes', () => {
  it.each([
    [{ small_blind: 1, big_blind: 2, straddle: 4, ante: 0.5, game: 'PLO' }, 'PLO 1/2/4(0.5)'],
    [{ small_blind: 0.5, big_blind: 1, straddle: null, ante: 0, game: '' }, '0.5/1'],
    [{ small_blind: '0.50', big_blind: '2.00', straddle: 0, ante: null, game: null }, '0.5/2'],
    [{ small_blind: 1, big_blind: 2, straddle: 0, ante: -1, game: '' }, '1/2'],
    [{ small_blind: 1, big_blind: 3, ante: '0.25' }, '1/3(0.25)'],
    [{ small_blind: 2, big_blind: 5, straddle: '10', game: 'NLH' }, 'NLH 2/5/10'],
  ])('%j → %s', (stakes, expected) => {
    expect(formatStakes(stakes)).toBe(expected);
  });
});

describe('makeSlug', () => {
  it.each([
    ['Poker Stars!', 'poker-stars'],
    ['--ACR  Poker--', 'acr-poker'],
    ['!!!', ''],
    ['Café 24', 'caf-24'],
    ['GG', 'gg'],
  ])('%j → %j', (text, expected) => {
    expect(makeSlug(text)).toBe(expected);
  });
});

describe('hours and clocks', () => {
  it.each([
    [2.5, '2h 30m'],
    [3, '3h'],
    [0, '0h'],
    [0.25, '0h 15m'],
    [2.999, '3h'], // 59.94 minutes round up into the next hour
    [-1.5, '-1h 30m'],
    ['1.75', '1h 45m'],
    ['n/a', 'n/a'],
    [null, ''],
  ])('formatHours(%j) → %j', (value, expected) => {
    expect(formatHours(value as number)).toBe(expected);
  });

  it.each([
    [0, '00:00:00'],
    [3909, '01:05:09'],
    [360000, '100:00:00'],
    [-5, '00:00:00'],
  ])('formatClock(%d) → %s', (secs, expected) => {
    expect(formatClock(secs)).toBe(expected);
  });
});
