import { useMemo, useRef, useState } from 'react';
import { Bar, BarChart, CartesianGrid, Cell, ResponsiveContainer, XAxis, YAxis } from 'recharts';
import { Select } from '@/ui/input';
import { formatCurrency } from '@/ui/format';
import { exportFileName } from '@/ui/export';
import { usePokerSiteRows, useSignedInUserId } from '../queries';
import { BuiltInReportFrame, StatCard, signClass, signColor, type BuiltInReportProps } from './BuiltInReportFrame';
import { useMonthlyTransactions, useSessionsMonthly } from './queries';
import {
  computeMonthlySummary,
  lastTwelveMonths,
  monthLabel,
  monthRange,
  monthlyExportSheets,
  type MonthlySite,
} from './monthlySummary';

const signed = (v: number) => `${v >= 0 ? '+' : ''}${formatCurrency(v)}`;

export function MonthlySummaryReport(props: BuiltInReportProps) {
  const userId = useSignedInUserId();
  const months = useMemo(() => lastTwelveMonths(), []);
  const [month, setMonth] = useState(months[0].value);
  const { from, to } = monthRange(month);
  const chartRef = useRef<HTMLDivElement>(null);

  const siteRows = usePokerSiteRows(userId).data;
  const sites = useMemo(() => (siteRows ?? []) as unknown as MonthlySite[], [siteRows]);
  const sessions = useSessionsMonthly(userId, month, from, to).data;
  const transactions = useMonthlyTransactions(userId, month, from, to).data;
  const summary = useMemo(
    () => computeMonthlySummary(month, sessions ?? [], transactions ?? [], sites, props.allocationAdjusted),
    [month, sessions, transactions, sites, props.allocationAdjusted],
  );
  const sheets = useMemo(() => monthlyExportSheets(month, summary), [month, summary]);
  const label = monthLabel(month);

  return (
    <BuiltInReportFrame
      props={props}
      title="Monthly Summary"
      sheets={sheets}
      filename={exportFileName('monthly-summary')}
      chartRef={chartRef}
      titleExtra={
        <label className="flex items-center gap-2 text-sm">
          Month
          <Select className="w-44" value={month} onChange={(e) => setMonth(e.target.value)} aria-label="Month">
            {months.map((m) => (
              <option key={m.value} value={m.value}>
                {m.label}
              </option>
            ))}
          </Select>
        </label>
      }
    >
      <div className="grid grid-cols-2 gap-3 md:grid-cols-3 xl:grid-cols-5">
        <StatCard
          title="Session Profit"
          value={formatCurrency(summary.profit)}
          className={signClass(summary.profit)}
          below={`${summary.sessions} sessions`}
        />
        <StatCard
          title="Expenses"
          value={formatCurrency(summary.expenses)}
          className="text-destructive"
          below="subscriptions & costs"
        />
        <StatCard
          title="Misc Profit"
          value={formatCurrency(summary.misc)}
          className={signClass(summary.misc)}
          below="non-session income"
        />
        <StatCard
          title="Net Profit"
          value={formatCurrency(summary.net)}
          className={signClass(summary.net)}
          below="after expenses"
        />
        <StatCard
          title="Hours Played"
          value={`${summary.hours.toFixed(1)}h`}
          below={summary.studyHours > 0 ? `+${summary.studyHours.toFixed(1)}h study` : label}
        />
      </div>

      {sites.length > 0 && (
        <section className="rounded-lg border bg-card p-4">
          <h3 className="mb-3 text-sm font-semibold">{label} — By Site</h3>
          <ul className="divide-y text-sm">
            {summary.sites.map((s) => (
              <li key={s.id} className="flex items-center gap-2 py-1.5">
                <span className="h-2.5 w-2.5 rounded-full" style={{ background: s.color ?? undefined }} />
                <span className="flex-1">{s.name}</span>
                <span className="text-muted-foreground">{s.sessions} sessions</span>
                <span className={`w-28 text-right tabular-nums ${signClass(s.profit)}`}>{signed(s.profit)}</span>
              </li>
            ))}
          </ul>
        </section>
      )}

      <section className="rounded-lg border bg-card p-4">
        <h3 className="mb-3 text-sm font-semibold">{label} — Daily Breakdown</h3>
        {summary.days.length === 0 ? (
          <p className="py-6 text-center text-sm text-muted-foreground">No activity this month.</p>
        ) : (
          <div className="overflow-x-auto">
            <table className="w-full text-sm" data-testid="monthly-table">
              <thead>
                <tr className="border-b text-muted-foreground">
                  {['Date', 'Session Profit', 'Expenses', 'Misc Profit', 'Net Profit', 'Hours'].map((h, i) => (
                    <th key={h} className={`px-2 py-2 font-medium ${i === 0 ? 'text-left' : 'text-right'}`}>
                      {h}
                    </th>
                  ))}
                </tr>
              </thead>
              <tbody>
                {[...summary.days, { label: 'Total', ...summary, total: true }].map((d) => {
                  const total = 'total' in d;
                  return (
                    <tr key={d.label} className={total ? 'border-t-2 font-bold' : 'border-b'}>
                      <td className="px-2 py-1.5">{d.label}</td>
                      <td className={`px-2 py-1.5 text-right tabular-nums ${signClass(d.profit)}`}>
                        {d.profit === 0 ? '-' : `${d.profit > 0 ? '+' : ''}${formatCurrency(d.profit)}`}
                      </td>
                      <td className="px-2 py-1.5 text-right tabular-nums text-destructive">
                        {d.expenses > 0 ? `-${formatCurrency(d.expenses)}` : '-'}
                      </td>
                      <td className={`px-2 py-1.5 text-right tabular-nums ${d.misc > 0 ? 'text-success' : ''}`}>
                        {d.misc === 0 ? '-' : `+${formatCurrency(d.misc)}`}
                      </td>
                      <td className={`px-2 py-1.5 text-right tabular-nums ${signClass(d.net)}`}>{signed(d.net)}</td>
                      <td className="px-2 py-1.5 text-right tabular-nums">
                        {total || d.hours > 0 ? `${d.hours.toFixed(1)}h` : '-'}
                      </td>
                    </tr>
                  );
                })}
              </tbody>
            </table>
          </div>
        )}
      </section>

      <section className="rounded-lg border bg-card p-4">
        <h3 className="mb-3 text-sm font-semibold">{label} — Daily P&L</h3>
        <div ref={chartRef}>
          <ResponsiveContainer width="100%" height={280}>
            <BarChart data={summary.chart}>
              <CartesianGrid strokeDasharray="3 3" strokeOpacity={0.3} />
              <XAxis dataKey="label" tick={{ fontSize: 11, fill: 'var(--muted-foreground)' }} />
              <YAxis tick={{ fontSize: 11, fill: 'var(--muted-foreground)' }} tickFormatter={(v: number) => `$${v}`} />
              <Bar dataKey="profit" radius={[4, 4, 0, 0]}>
                {summary.chart.map((d) => (
                  <Cell key={d.label} fill={signColor(d.profit)} />
                ))}
              </Bar>
            </BarChart>
          </ResponsiveContainer>
        </div>
      </section>
    </BuiltInReportFrame>
  );
}
