import { useMemo, useRef, useState } from 'react';
import { Area, CartesianGrid, ComposedChart, Legend, Line, ResponsiveContainer, Tooltip, XAxis, YAxis } from 'recharts';
import { cn } from '@/ui/cn';
import { formatCurrency, formatShortDate } from '@/ui/format';
import { exportFileName } from '@/ui/export';
import { useUiStore } from '@/data/uiStore';
import { usePokerSiteRows, useSignedInUserId } from '../queries';
import { BuiltInReportFrame, StatCard, signClass, type BuiltInReportProps } from './BuiltInReportFrame';
import { useAllSessions, useAllTransactions, useDailySnapshots, useOffsiteFunds } from './queries';
import {
  HISTORY_RANGES,
  NOT_ENOUGH_SNAPSHOTS,
  chartPoints,
  currentBankroll,
  historyExportSheets,
  historyFigures,
  periodStart,
  yRange,
  type HistoryRange,
  type HistorySite,
} from './bankrollHistory';
import { nonPlaySiteIds } from '@/bankroll/balance';

const BANKROLL = 'oklch(0.62 0.18 265)';

export function BankrollHistoryReport(props: BuiltInReportProps) {
  const userId = useSignedInUserId();
  const mode = useUiStore((s) => s.balanceMode);
  const [range, setRange] = useState<HistoryRange>('90d');
  const [showAvg, setShowAvg] = useState(true);
  const [showDrawdown, setShowDrawdown] = useState(false);
  // Kept as controls; they do not change the figures.
  const [pokerOnly, setPokerOnly] = useState(false);
  const [chosen, setChosen] = useState<string[]>([]);
  const chartRef = useRef<HTMLDivElement>(null);

  const siteRows = usePokerSiteRows(userId).data;
  const sites = useMemo(() => (siteRows ?? []) as unknown as HistorySite[], [siteRows]);
  const snapshots = useDailySnapshots(userId).data;
  const sessions = useAllSessions(userId).data;
  const transactions = useAllTransactions(userId).data;
  const funds = useOffsiteFunds(userId).data;

  const current = useMemo(
    () =>
      currentBankroll(
        sites,
        sessions ?? [],
        transactions ?? [],
        funds ?? [],
        mode === 'cumulative' ? 'cumulative' : 'absolute',
      ),
    [sites, sessions, transactions, funds, mode],
  );
  const points = useMemo(() => chartPoints(snapshots ?? [], periodStart(range)), [snapshots, range]);
  const figures = useMemo(() => historyFigures(points, current), [points, current]);
  const sheets = useMemo(() => historyExportSheets(range, figures, points), [range, figures, points]);
  const [lo, hi] = yRange(points);
  const nonPlay = useMemo(() => nonPlaySiteIds(sites), [sites]);
  const playSites = sites.filter((s) => !nonPlay.has(s.id));

  return (
    <BuiltInReportFrame
      props={props}
      title="Bankroll History"
      subtitle="Bankroll growth over time with drawdown analysis"
      sheets={sheets}
      filename={exportFileName('bankroll-history')}
      chartRef={chartRef}
    >
      <div className="grid grid-cols-2 gap-3 xl:grid-cols-4">
        <StatCard title="Current Bankroll" value={formatCurrency(figures.current)} />
        <StatCard title="All-Time Peak" value={formatCurrency(figures.peak)} className="text-success" />
        <StatCard
          title="Drawdown from Peak"
          value={`${figures.drawdownFromPeak.toFixed(1)}%`}
          className={figures.drawdownFromPeak < -5 ? 'text-destructive' : ''}
        />
        <StatCard
          title={`Growth (${range})`}
          value={`${figures.growth >= 0 ? '+' : ''}${formatCurrency(figures.growth)} (${figures.growthPct.toFixed(1)}%)`}
          className={signClass(figures.growth)}
        />
      </div>

      <section className="flex flex-wrap items-center gap-3 rounded-lg border bg-card p-4 text-sm">
        <div className="flex gap-1">
          {HISTORY_RANGES.map((r) => (
            <button
              key={r}
              type="button"
              className={cn(
                'rounded-md px-2.5 py-1 text-xs font-medium',
                r === range ? 'bg-primary text-primary-foreground' : 'hover:bg-accent',
              )}
              aria-pressed={r === range}
              onClick={() => setRange(r)}
            >
              {r.toUpperCase()}
            </button>
          ))}
        </div>
        {(
          [
            ['7-day avg', showAvg, setShowAvg],
            ['Drawdown %', showDrawdown, setShowDrawdown],
            ['Poker only', pokerOnly, setPokerOnly],
          ] as const
        ).map(([label, value, set]) => (
          <label key={label} className="flex cursor-pointer items-center gap-1.5">
            <input type="checkbox" className="accent-primary" checked={value} onChange={(e) => set(e.target.checked)} />
            {label}
          </label>
        ))}
        {playSites.length > 0 && (
          <div className="flex flex-wrap items-center gap-1.5">
            <span className="text-muted-foreground">Sites:</span>
            {playSites.map((s) => {
              const on = chosen.includes(s.id);
              return (
                <button
                  key={s.id}
                  type="button"
                  aria-pressed={on}
                  className="inline-flex items-center gap-1 rounded-full px-2 py-0.5 text-xs"
                  style={{
                    background: `${s.color ?? '#6366f1'}30`,
                    color: s.color ?? undefined,
                    opacity: on ? 1 : 0.4,
                  }}
                  onClick={() => setChosen((c) => (on ? c.filter((x) => x !== s.id) : [...c, s.id]))}
                >
                  <span className="h-2 w-2 rounded-full" style={{ background: s.color ?? undefined }} />
                  {s.name}
                </button>
              );
            })}
          </div>
        )}
      </section>

      <section className="rounded-lg border bg-card p-4">
        <h3 className="mb-3 text-sm font-semibold">Total Bankroll Over Time</h3>
        <div ref={chartRef}>
          {points.length < 2 ? (
            <p className="py-12 text-center text-sm text-muted-foreground">{NOT_ENOUGH_SNAPSHOTS}</p>
          ) : (
            <ResponsiveContainer width="100%" height={350}>
              <ComposedChart data={points} margin={{ top: 10, right: 20, left: 20, bottom: 5 }}>
                <defs>
                  <linearGradient id="bankrollGrad" x1="0" y1="0" x2="0" y2="1">
                    <stop offset="5%" stopColor={BANKROLL} stopOpacity={0.3} />
                    <stop offset="95%" stopColor={BANKROLL} stopOpacity={0.02} />
                  </linearGradient>
                </defs>
                <CartesianGrid strokeDasharray="3 3" strokeOpacity={0.3} />
                <XAxis
                  dataKey="snapshot_date"
                  tick={{ fontSize: 11, fill: 'var(--muted-foreground)' }}
                  tickFormatter={(v) => formatShortDate(String(v))}
                />
                <YAxis
                  yAxisId="bankroll"
                  domain={[lo, hi]}
                  allowDataOverflow
                  tickCount={5}
                  tick={{ fontSize: 11, fill: 'var(--muted-foreground)' }}
                  tickFormatter={(v: number) => `$${(v / 1000).toFixed(0)}k`}
                />
                {showDrawdown && (
                  <YAxis
                    yAxisId="drawdown"
                    orientation="right"
                    domain={[-50, 5]}
                    tick={{ fontSize: 11, fill: 'var(--muted-foreground)' }}
                    tickFormatter={(v: number) => `${v}%`}
                  />
                )}
                <Tooltip
                  contentStyle={{
                    background: 'var(--card)',
                    border: '1px solid var(--border)',
                    borderRadius: 8,
                    fontSize: 12,
                  }}
                  formatter={(v, name) => [
                    name === 'Drawdown %' ? `${Number(v).toFixed(1)}%` : formatCurrency(Number(v)),
                    name,
                  ]}
                />
                <Legend />
                <Area
                  yAxisId="bankroll"
                  type="monotone"
                  dataKey="total"
                  name="Total Bankroll"
                  stroke={BANKROLL}
                  strokeWidth={2}
                  fill="url(#bankrollGrad)"
                />
                {showAvg && (
                  <Line
                    yAxisId="bankroll"
                    type="monotone"
                    dataKey="movingAvg7"
                    name="7-day Avg"
                    stroke="oklch(0.7 0.15 75)"
                    strokeWidth={1.5}
                    strokeDasharray="5 5"
                    dot={false}
                  />
                )}
                {showDrawdown && (
                  <Line
                    yAxisId="drawdown"
                    type="monotone"
                    dataKey="drawdown"
                    name="Drawdown %"
                    stroke="oklch(0.577 0.245 27.325)"
                    strokeWidth={1.5}
                    dot={false}
                  />
                )}
              </ComposedChart>
            </ResponsiveContainer>
          )}
        </div>
      </section>
    </BuiltInReportFrame>
  );
}
