import { describe, expect, it } from 'vitest';
import { activeFilterChips, dateRangeChipText, dateRangeLabel, quickRangeDates, singularize } from './FilterBar';

describe('quick ranges', () => {
  it.each([
    ['lastMonth', new Date(2025, 2, 31), '2025-02-01', '2025-02-28'],
    ['lastMonth', new Date(2024, 2, 31), '2024-02-01', '2024-02-29'],
    ['lastMonth', new Date(2025, 0, 1), '2024-12-01', '2024-12-31'],
    ['7d', new Date(2025, 2, 3), '2025-02-25', '2025-03-03'],
    ['30d', new Date(2025, 0, 15), '2024-12-17', '2025-01-15'],
    ['today', new Date(2025, 5, 9, 23, 59), '2025-06-09', '2025-06-09'],
    ['month', new Date(2025, 5, 9), '2025-06-01', '2025-06-09'],
    ['ytd', new Date(2025, 5, 9), '2025-01-01', '2025-06-09'],
    ['', new Date(2025, 5, 9), '', ''],
  ])('%s on %s', (range, today, from, to) => {
    expect(quickRangeDates(range, today)).toEqual({ from, to });
  });
});

describe('date range texts', () => {
  const now = new Date(2025, 5, 1);
  it.each([
    [{ from: '', to: '', quickRange: '30d' }, 'Last 30 Days'],
    [{ from: '2025-03-07', to: '2025-03-07', quickRange: '' }, 'Mar 7'],
    [{ from: '2024-12-30', to: '2025-01-02', quickRange: '' }, 'Dec 30, 2024 – Jan 2'],
    [{ from: '2025-03-07', to: '', quickRange: '' }, 'From Mar 7'],
    [{ from: '', to: '2025-03-07', quickRange: '' }, 'Until Mar 7'],
    [{ from: 'garbage', to: '', quickRange: '' }, 'From garbage'],
    [{ from: '', to: '', quickRange: '' }, ''],
  ])('%j → %j', (value, expected) => {
    expect(dateRangeLabel(value, now)).toBe(expected);
  });

  it('chip text keeps unreadable keys as they are', () => {
    expect(dateRangeChipText({ from: '2025-00-07', to: '', quickRange: '' }, now)).toBe('From 2025-00-07');
    expect(dateRangeChipText({ from: '', to: '', quickRange: 'ytd' }, now)).toBe('Year to Date');
  });
});

describe('chips', () => {
  const filters = [
    { key: 'site', label: 'Sites', options: [{ value: 's1', label: 'Poker Stars' }] },
    { key: 'category', label: 'Categories', options: [{ value: 'c1', label: 'Cash' }] },
  ];

  it('lists set filters in order, skips values that match no option, then the date', () => {
    const chips = activeFilterChips(filters, { site: 'gone', category: 'c1', from: '', to: '', quickRange: 'today' });
    expect(chips.map((c) => [c.id, c.label, c.value, c.clears])).toEqual([
      ['filter-category', 'Category:', 'Cash', ['category']],
      ['date-range', 'Date:', 'Today', ['from', 'to', 'quickRange']],
    ]);
  });

  it.each([
    ['Categories', 'Category'],
    ['Sites', 'Site'],
    ['Glass', 'Glass'],
    ['Game Type', 'Game Type'],
  ])('singularize(%s) → %s', (label, expected) => {
    expect(singularize(label)).toBe(expected);
  });
});
