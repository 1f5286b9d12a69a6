// Monthly Summary figures: one calendar month of play, money and study time.
import { format as formatDate } from 'date-fns';
import { formatCurrency } from '@/ui/format';
import type { ExportSheet } from '@/ui/export';
import { allocationMap, applyAllocation, nonPlaySiteIds } from '@/bankroll/balance';
import { countSessions } from '@/bankroll/sessionGroups';
import { type BalanceSite as AllocationSite } from '@/bankroll/types';

export interface MonthChoice {
  value: string;
  label: string;
}

const pad2 = (n: number) => String(n).padStart(2, '0');

/** This month first, then the eleven before it, counted from the first of the month. */
export function lastTwelveMonths(now: Date = new Date()): MonthChoice[] {
  return Array.from({ length: 12 }, (_, i) => {
    const d = new Date(now.getFullYear(), now.getMonth() - i, 1);
    return { value: `${d.getFullYear()}-${pad2(d.getMonth() + 1)}`, label: formatDate(d, 'MMMM yyyy') };
  });
}

/** First and last date keys of a `yyyy-MM` month. */
export function monthRange(month: string): { from: string; to: string; days: number } {
  const [y, m] = month.split('-').map(Number);
  const days = new Date(y, m, 0).getDate();
  return { from: `${month}-01`, to: `${month}-${pad2(days)}`, days };
}

export function monthLabel(month: string): string {
  const [y, m] = month.split('-').map(Number);
  return formatDate(new Date(y, m - 1, 1), 'MMMM yyyy');
}

export interface MonthlySession {
  site_id: string;
  session_date: string;
  session_profit: number | string | null;
  duration_minutes: number | null;
  session_group_id: string | null;
}

export interface MonthlyTransaction {
  transaction_date: string;
  category: string;
  amount: number | string | null;
}

export interface MonthlySite extends AllocationSite {
  name: string;
  color?: string | null;
}

export interface DayFigures {
  profit: number;
  expenses: number;
  misc: number;
  net: number;
  hours: number;
}

export interface DailyLine extends DayFigures {
  date: string;
  /** M/d/yy */
  label: string;
}

export interface MonthlySummary extends DayFigures {
  sessions: number;
  studyHours: number;
  chart: { label: string; profit: number }[];
  days: DailyLine[];
  sites: { id: string; name: string; color: string | null; profit: number; sessions: number }[];
}

const n = (v: unknown): number => {
  const x = typeof v === 'number' ? v : Number(v);
  return v === null || v === undefined || v === '' || !Number.isFinite(x) ? 0 : x;
};

const isExpense = (c: string) => c === 'subscription' || c === 'expense';

export function computeMonthlySummary(
  month: string,
  sessions: readonly MonthlySession[],
  transactions: readonly MonthlyTransaction[],
  sites: readonly MonthlySite[],
  adjusted: boolean,
): MonthlySummary {
  const nonPlay = nonPlaySiteIds(sites);
  const alloc = allocationMap(sites);
  const play = sessions.filter((s) => !nonPlay.has(s.site_id));
  const studyMinutes = sessions.filter((s) => nonPlay.has(s.site_id)).reduce((t, s) => t + n(s.duration_minutes), 0);
  const profitOf = (s: MonthlySession) =>
    adjusted ? applyAllocation(s.session_profit, s.site_id, alloc) : n(s.session_profit);

  const { days } = monthRange(month);
  const perDay = new Map<string, { profit: number; expenses: number; misc: number; minutes: number }>();
  const day = (key: string) => {
    let d = perDay.get(key);
    if (!d) perDay.set(key, (d = { profit: 0, expenses: 0, misc: 0, minutes: 0 }));
    return d;
  };
  for (const s of play) {
    const d = day(s.session_date);
    d.profit += profitOf(s);
    d.minutes += n(s.duration_minutes);
  }
  for (const t of transactions) {
    if (isExpense(t.category)) day(t.transaction_date).expenses += Math.abs(n(t.amount));
    else if (t.category === 'income') day(t.transaction_date).misc += n(t.amount);
  }

  const chart: MonthlySummary['chart'] = [];
  const lines: DailyLine[] = [];
  const [y, m] = month.split('-').map(Number);
  let profit = 0;
  let expenses = 0;
  let misc = 0;
  let minutes = 0;
  for (let i = 1; i <= days; i++) {
    const key = `${month}-${pad2(i)}`;
    const d = perDay.get(key) ?? { profit: 0, expenses: 0, misc: 0, minutes: 0 };
    chart.push({ label: `${m}/${i}`, profit: d.profit });
    profit += d.profit;
    expenses += d.expenses;
    misc += d.misc;
    minutes += d.minutes;
    if (d.profit !== 0 || d.expenses !== 0 || d.misc !== 0 || d.minutes > 0) {
      lines.push({
        date: key,
        label: `${m}/${i}/${String(y).slice(2)}`,
        profit: d.profit,
        expenses: d.expenses,
        misc: d.misc,
        net: d.profit - d.expenses + d.misc,
        hours: d.minutes / 60,
      });
    }
  }

  const siteLines = sites
    .filter((s) => !nonPlay.has(s.id))
    .map((site) => {
      const rows = play.filter((s) => s.site_id === site.id);
      return {
        id: site.id,
        name: site.name,
        color: site.color ?? null,
        profit: rows.reduce((t, s) => t + profitOf(s), 0),
        sessions: countSessions(rows),
      };
    });

  return {
    profit,
    expenses,
    misc,
    net: profit - expenses + misc,
    hours: minutes / 60,
    sessions: countSessions(play),
    studyHours: studyMinutes / 60,
    chart,
    days: lines,
    sites: siteLines,
  };
}

export function monthlyExportSheets(month: string, s: MonthlySummary): ExportSheet[] {
  const summary: Record<string, unknown>[] = [
    { metric: 'Month', value: monthLabel(month) },
    { metric: 'Session Profit', value: formatCurrency(s.profit) },
    { metric: 'Expenses', value: formatCurrency(s.expenses) },
    { metric: 'Misc Profit', value: formatCurrency(s.misc) },
    { metric: 'Net Profit', value: formatCurrency(s.net) },
    { metric: 'Hours Played', value: `${s.hours.toFixed(1)}h` },
    { metric: 'Sessions', value: s.sessions },
  ];
  if (s.studyHours > 0) summary.push({ metric: 'Study Hours', value: `${s.studyHours.toFixed(1)}h` });
  const money = (key: string, header: string) => ({ key, header, format: 'currency' as const });
  return [
    {
      name: 'Summary',
      columns: [
        { key: 'metric', header: 'Metric' },
        { key: 'value', header: 'Value' },
      ],
      rows: summary,
    },
    {
      name: 'Daily Breakdown',
      columns: [
        { key: 'date', header: 'Date', format: 'date' },
        money('profit', 'Session Profit'),
        money('expenses', 'Expenses'),
        money('misc', 'Misc Profit'),
        money('net', 'Net Profit'),
        { key: 'hours', header: 'Hours', format: 'hours' },
      ],
      rows: [
        ...s.days.map((d) => ({
          date: d.label,
          profit: d.profit,
          expenses: d.expenses,
          misc: d.misc,
          net: d.net,
          hours: d.hours,
        })),
        { date: 'Total', profit: s.profit, expenses: s.expenses, misc: s.misc, net: s.net, hours: s.hours },
      ],
    },
    {
      name: 'By Site',
      columns: [
        { key: 'site', header: 'Site' },
        { key: 'sessions', header: 'Sessions', format: 'number' },
        money('profit', 'Profit'),
      ],
      rows: s.sites.map((x) => ({ site: x.name, sessions: x.sessions, profit: x.profit })),
    },
  ];
}
