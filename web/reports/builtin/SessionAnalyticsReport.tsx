import { useMemo, useRef, useState } from 'react';
import { subMonths } from 'date-fns';
import { Bar, BarChart, CartesianGrid, Cell, ResponsiveContainer, Tooltip, XAxis, YAxis } from 'recharts';
import { Clock, TrendingDown, TrendingUp, Zap } from 'lucide-react';
import { Input, Label, Select } from '@/ui/input';
import { formatCurrency, formatShortDate, toDateKey } from '@/ui/format';
import { exportFileName } from '@/ui/export';
import { usePokerSiteRows, useSignedInUserId } from '../queries';
import { BuiltInReportFrame, StatCard, signColor, type BuiltInReportProps } from './BuiltInReportFrame';
import { useSessionsAnalytics } from './queries';
import {
  analyticsExportSheets,
  computeSessionAnalytics,
  streakText,
  type AnalyticsSite,
  type Entry,
} from './sessionAnalytics';
import { nonPlaySiteIds } from '@/bankroll/balance';

function EntryList({
  title,
  entries,
  empty,
  sites,
  best,
}: {
  title: string;
  entries: Entry[];
  empty: boolean;
  sites: Map<string, AnalyticsSite>;
  best: boolean;
}) {
  return (
    <section className="rounded-lg border bg-card p-4" data-testid={best ? 'best-sessions' : 'worst-sessions'}>
      <h3 className="mb-3 text-sm font-semibold">{title}</h3>
      {empty ? (
        <p className="py-4 text-center text-sm text-muted-foreground">No sessions yet.</p>
      ) : (
        <ul className="space-y-1.5 text-sm">
          {entries.map((e, i) => {
            const site = sites.get(e.row.site_id);
            return (
              <li key={e.row.id} className="flex items-center gap-2">
                <span className="w-6 text-muted-foreground">#{i + 1}</span>
                {site && <span className="h-2.5 w-2.5 rounded-full" style={{ background: site.color ?? undefined }} />}
                <span className="flex-1 truncate">{site?.name ?? ''}</span>
                <span className="text-muted-foreground">{formatShortDate(e.row.session_date)}</span>
                <span className={`w-24 text-right tabular-nums ${best ? 'text-success' : 'text-destructive'}`}>
                  {best ? `+${formatCurrency(e.result)}` : formatCurrency(e.result)}
                </span>
              </li>
            );
          })}
        </ul>
      )}
    </section>
  );
}

export function SessionAnalyticsReport(props: BuiltInReportProps) {
  const userId = useSignedInUserId();
  const [from, setFrom] = useState(() => toDateKey(subMonths(new Date(), 6)));
  const [to, setTo] = useState(() => toDateKey());
  const [siteId, setSiteId] = useState('');
  const chartRef = useRef<HTMLDivElement>(null);
  const siteRows = usePokerSiteRows(userId).data;
  const sites = useMemo(() => (siteRows ?? []) as unknown as AnalyticsSite[], [siteRows]);
  const rows = useSessionsAnalytics(userId, from, to).data;
  const a = useMemo(
    () => computeSessionAnalytics(rows ?? [], sites, siteId, props.allocationAdjusted),
    [rows, sites, siteId, props.allocationAdjusted],
  );
  const sheets = useMemo(() => analyticsExportSheets(a, sites), [a, sites]);
  const siteMap = useMemo(() => new Map(sites.map((s) => [s.id, s])), [sites]);
  const nonPlay = useMemo(() => nonPlaySiteIds(sites), [sites]);
  const win = a.current.kind === 'win';

  return (
    <BuiltInReportFrame
      props={props}
      title="Session Analytics"
      subtitle="Streaks, best/worst sessions, profit by day"
      sheets={sheets}
      filename={exportFileName('session-analytics')}
      chartRef={chartRef}
    >
      <section className="grid grid-cols-2 gap-3 rounded-lg border bg-card p-4 md:grid-cols-3">
        <div className="space-y-1.5">
          <Label htmlFor="sa-from">From</Label>
          <Input id="sa-from" type="date" value={from} onChange={(e) => setFrom(e.target.value)} />
        </div>
        <div className="space-y-1.5">
          <Label htmlFor="sa-to">To</Label>
          <Input id="sa-to" type="date" value={to} onChange={(e) => setTo(e.target.value)} />
        </div>
        <div className="space-y-1.5">
          <Label htmlFor="sa-site">Site</Label>
          <Select id="sa-site" value={siteId} onChange={(e) => setSiteId(e.target.value)}>
            <option value="">All Sites</option>
            {sites
              .filter((s) => !nonPlay.has(s.id))
              .map((s) => (
                <option key={s.id} value={s.id}>
                  {s.name}
                </option>
              ))}
          </Select>
        </div>
      </section>
      <div className="grid grid-cols-2 gap-3 md:grid-cols-4">
        <StatCard
          title="Current Streak"
          value={
            <span className="inline-flex items-center gap-1.5">
              {win ? <TrendingUp className="h-4 w-4" /> : <TrendingDown className="h-4 w-4" />}
              {streakText(a.current)}
            </span>
          }
          className={win ? 'text-success' : 'text-destructive'}
        />
        <StatCard
          title="Best Win Streak"
          value={
            <span className="inline-flex items-center gap-1.5">
              <Zap className="h-4 w-4" />
              {a.bestWin}
            </span>
          }
          className="text-success"
        />
        <StatCard
          title="Worst Loss Streak"
          value={
            <span className="inline-flex items-center gap-1.5">
              <TrendingDown className="h-4 w-4" />
              {a.worstLoss}
            </span>
          }
          className="text-destructive"
        />
        <StatCard
          title="Total Sessions"
          value={
            <span className="inline-flex items-center gap-1.5">
              <Clock className="h-4 w-4" />
              {a.entries.length}
            </span>
          }
        />
      </div>
      <div className="grid gap-4 lg:grid-cols-2">
        <section className="rounded-lg border bg-card p-4">
          <h3 className="mb-3 text-sm font-semibold">Profit by Day of Week</h3>
          <div ref={chartRef}>
            <ResponsiveContainer width="100%" height={260}>
              <BarChart data={a.byWeekday}>
                <CartesianGrid strokeDasharray="3 3" strokeOpacity={0.3} />
                <XAxis dataKey="day" tick={{ fontSize: 11, fill: 'var(--muted-foreground)' }} />
                <YAxis
                  tick={{ fontSize: 11, fill: 'var(--muted-foreground)' }}
                  tickFormatter={(v: number) => `$${(v / 1000).toFixed(0)}k`}
                />
                <Tooltip
                  formatter={(v) => [formatCurrency(Number(v)), 'Profit']}
                  contentStyle={{ background: 'var(--card)', border: '1px solid var(--border)', borderRadius: 8 }}
                />
                <Bar dataKey="profit" name="Profit" radius={[4, 4, 0, 0]}>
                  {a.byWeekday.map((d) => (
                    <Cell key={d.day} fill={signColor(d.profit)} />
                  ))}
                </Bar>
              </BarChart>
            </ResponsiveContainer>
          </div>
        </section>
      </div>
      <div className="grid gap-4 md:grid-cols-2">
        <EntryList title="Best Sessions" entries={a.best} empty={a.entries.length === 0} sites={siteMap} best />
        <EntryList
          title="Worst Sessions"
          entries={a.worst}
          empty={a.entries.length === 0}
          sites={siteMap}
          best={false}
        />
      </div>
    </BuiltInReportFrame>
  );
}
