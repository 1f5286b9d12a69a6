import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import {
  computeMonthlySummary,
  lastTwelveMonths,
  monthRange,
  monthlyExportSheets,
  type MonthlySession,
  type MonthlySite,
} from './monthlySummary';

const originalTz = process.env.TZ;
afterAll(() => {
  process.env.TZ = originalTz;
});

const SITES: MonthlySite[] = [
  { id: 'a', name: 'Alpha', bankroll_allocation_pct: 50 },
  { id: 'b', name: 'Beta' },
  { id: 'study', name: 'Study', is_non_play: true },
];

const sess = (f: Partial<MonthlySession>): MonthlySession => ({
  site_id: 'a',
  session_date: '2026-02-03',
  session_profit: 0,
  duration_minutes: null,
  session_group_id: null,
  ...f,
});

describe.each(['America/Los_Angeles', 'Pacific/Auckland'])('Monthly Summary in %s', (tz) => {
  beforeAll(() => {
    process.env.TZ = tz;
  });

  it('lists twelve months from 31 March without repeats', () => {
    const months = lastTwelveMonths(new Date(2026, 2, 31, 22));
    expect(months.map((m) => m.value)).toEqual([
      '2026-03',
      '2026-02',
      '2026-01',
      '2025-12',
      '2025-11',
      '2025-10',
      '2025-09',
      '2025-08',
      '2025-07',
      '2025-06',
      '2025-05',
      '2025-04',
    ]);
    expect(months[0].label).toBe('March 2026');
    expect(monthRange('2024-02')).toEqual({ from: '2024-02-01', to: '2024-02-29', days: 29 });
  });

  const sessions = [
    sess({ session_profit: 100, duration_minutes: 90, session_group_id: 'g' }),
    sess({ session_profit: -20, duration_minutes: 30, session_group_id: 'g' }),
    sess({ session_profit: 20, session_group_id: 'g' }),
    sess({ site_id: 'b', session_date: '2026-02-10', session_profit: -40, duration_minutes: 60 }),
    sess({ site_id: 'study', session_date: '2026-02-11', session_profit: 500, duration_minutes: 120 }),
  ];
  const transactions = [
    { transaction_date: '2026-02-05', category: 'expense', amount: -30 },
    { transaction_date: '2026-02-05', category: 'subscription', amount: 10 },
    { transaction_date: '2026-02-20', category: 'income', amount: 15 },
    { transaction_date: '2026-02-21', category: 'deposit', amount: 999 },
  ];

  it('month figures: expenses by size, a tournament once, study time apart', () => {
    const s = computeMonthlySummary('2026-02', sessions, transactions, SITES, false);
    expect(s).toMatchObject({ profit: 60, expenses: 40, misc: 15, net: 35, hours: 3, sessions: 2, studyHours: 2 });
    expect(s.chart).toHaveLength(28);
    expect(s.chart[2]).toEqual({ label: '2/3', profit: 100 });
    expect(s.days.map((d) => [d.label, d.profit, d.expenses, d.misc, d.net, d.hours])).toEqual([
      ['2/3/26', 100, 0, 0, 100, 2],
      ['2/5/26', 0, 40, 0, -40, 0],
      ['2/10/26', -40, 0, 0, -40, 1],
      ['2/20/26', 0, 0, 15, 15, 0], // an income-only day
    ]);
    expect(s.sites).toEqual([
      { id: 'a', name: 'Alpha', color: null, profit: 100, sessions: 1 },
      { id: 'b', name: 'Beta', color: null, profit: -40, sessions: 1 },
    ]);
  });

  it('Adjusted moves profits, not expenses', () => {
    const s = computeMonthlySummary('2026-02', sessions, transactions, SITES, true);
    expect(s).toMatchObject({ profit: 10, expenses: 40, net: -15 });
  });

  it('only study time: no daily lines, study hours kept; export sheets', () => {
    const s = computeMonthlySummary('2026-02', [sessions[4]], [], SITES, false);
    expect(s.days).toEqual([]);
    expect(s.studyHours).toBe(2);
    const [summary, daily, bySite] = monthlyExportSheets('2026-02', s);
    expect(summary.rows.at(-1)).toEqual({ metric: 'Study Hours', value: '2.0h' });
    expect(summary.rows[0]).toEqual({ metric: 'Month', value: 'February 2026' });
    expect(daily.rows).toEqual([{ date: 'Total', profit: 0, expenses: 0, misc: 0, net: 0, hours: 0 }]);
    expect(bySite.rows.map((r) => r.site)).toEqual(['Alpha', 'Beta']);
  });
});
