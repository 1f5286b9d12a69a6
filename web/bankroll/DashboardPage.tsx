import { useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { ArrowDownRight, ArrowUpRight, Eye, EyeOff, TrendingDown, TrendingUp } from 'lucide-react';
import { CartesianGrid, Line, LineChart, ResponsiveContainer, Tooltip, XAxis, YAxis } from 'recharts';
import { Button } from '@/ui/button';
import { Card, CardContent, CardHeader, CardTitle } from '@/ui/card';
import { cn } from '@/ui/cn';
import { formatCurrency, formatShortDate, parseDateInput } from '@/ui/format';
import { ExportMenu } from '@/ui/ExportMenu';
import { exportFileName, type ExportSheet } from '@/ui/export';
import { PageHeader } from '@/ui/PageHeader';
import { AdjustedToggle, RakebackToggle } from '@/ui/toggles';
import { useIsMobile } from '@/ui/useIsMobile';
import { useUiStore } from '@/data/uiStore';
import { format } from 'date-fns';
import { nonPlaySiteIds, toAmount } from './balance';
import {
  categoryTotals,
  dashboardFigures,
  hoursText,
  periodStartKey,
  PERIOD_BUTTONS,
  PERIOD_LABELS,
  PERIODS,
  plural,
  signPrefix,
  type Period,
} from './dashboard';
import {
  useBankrollCategories,
  useDashboardSessions,
  useDashboardTransactions,
  useOffsiteFunds,
  usePokerSites,
  useRecentSessions,
} from './queries';

const MASK = '••••••';
const FLAGS = ['bankroll', 'pnl', 'hours', 'hourly', 'balances', 'recent', 'categories', 'chart'] as const;
type Flag = (typeof FLAGS)[number];

const gain = (v: number) => (v >= 0 ? 'text-green-600 dark:text-green-400' : 'text-red-600 dark:text-red-400');

function VisibilityToggle({ shown, onToggle }: { shown: boolean; onToggle: () => void }) {
  return (
    <Button variant="ghost" size="icon" className="h-7 w-7" aria-label={shown ? 'Hide' : 'Show'} onClick={onToggle}>
      {shown ? <Eye className="h-4 w-4" /> : <EyeOff className="h-4 w-4" />}
    </Button>
  );
}

function Figure({
  title,
  shown,
  onToggle,
  value,
  sub,
  testId,
  className,
}: {
  title: string;
  shown: boolean;
  onToggle: () => void;
  value: ReactNode;
  sub: ReactNode;
  testId: string;
  className?: string;
}) {
  return (
    <Card data-testid={testId}>
      <CardContent className="space-y-1 p-4">
        <div className="flex items-center justify-between">
          <span className="text-sm text-muted-foreground">{title}</span>
          <VisibilityToggle shown={shown} onToggle={onToggle} />
        </div>
        <div className={cn('text-2xl font-bold tabular-nums', shown && className)} data-testid={`${testId}-value`}>
          {shown ? value : MASK}
        </div>
        <div className="text-xs text-muted-foreground" data-testid={`${testId}-sub`}>
          {sub}
        </div>
      </CardContent>
    </Card>
  );
}

/** Today's local date key, moving on when the date changes while the page stays open. */
function useTodayKey(): string {
  const [today, setToday] = useState(() => format(new Date(), 'yyyy-MM-dd'));
  useEffect(() => {
    const tick = () => setToday(format(new Date(), 'yyyy-MM-dd'));
    const timer = setInterval(tick, 60_000);
    window.addEventListener('focus', tick);
    return () => {
      clearInterval(timer);
      window.removeEventListener('focus', tick);
    };
  }, []);
  return today;
}

export function DashboardPage() {
  const isMobile = useIsMobile();
  const mode = useUiStore((s) => s.balanceMode);
  const adjusted = useUiStore((s) => s.allocationAdjusted.dashboard);
  const setAdjusted = useUiStore((s) => s.setAllocationAdjusted);
  const includeRakeback = useUiStore((s) => s.includeRakeback);
  const setIncludeRakeback = useUiStore((s) => s.setIncludeRakeback);
  const [period, setPeriod] = useState<Period>('month');
  const [chartMode, setChartMode] = useState<'date' | 'hours'>('date');
  const [shown, setShown] = useState<Record<Flag, boolean>>(
    () => Object.fromEntries(FLAGS.map((f) => [f, true])) as Record<Flag, boolean>,
  );
  const toggle = (flag: Flag) => () => setShown((s) => ({ ...s, [flag]: !s[flag] }));
  const chartRef = useRef<HTMLDivElement>(null);
  const today = useTodayKey();

  const sites = usePokerSites();
  const sessions = useDashboardSessions();
  const recent = useRecentSessions();
  const categories = useBankrollCategories();
  const funds = useOffsiteFunds();
  const transactions = useDashboardTransactions();

  const periodStart = useMemo(() => periodStartKey(period, parseDateInput(today) ?? new Date()), [period, today]);
  const allSites = useMemo(() => sites.data ?? [], [sites.data]);
  const allFunds = useMemo(() => funds.data ?? [], [funds.data]);
  const figures = useMemo(
    () =>
      dashboardFigures(allSites, sessions.data ?? [], transactions.data ?? [], allFunds, {
        mode,
        adjusted,
        includeRakeback,
        periodStart,
      }),
    [allSites, sessions.data, transactions.data, allFunds, mode, adjusted, includeRakeback, periodStart],
  );
  const nonPlay = useMemo(() => nonPlaySiteIds(allSites), [allSites]);
  const categoryLines = useMemo(
    () => categoryTotals(categories.data ?? [], figures.playSites, allFunds),
    [categories.data, figures.playSites, allFunds],
  );

  const label = PERIOD_LABELS[period];
  const points = chartMode === 'date' ? figures.byDate : figures.byHours;
  const hours = hoursText(figures.playMinutes);
  const sessionsText = plural(figures.sessions, 'session');

  const sheets: ExportSheet[] = [
    {
      name: 'Summary',
      columns: [
        { key: 'metric', header: 'Metric' },
        { key: 'value', header: 'Value' },
      ],
      rows: [
        { metric: 'Total Bankroll', value: figures.total },
        { metric: `${label} P&L`, value: figures.periodPnl },
        { metric: 'Sessions', value: figures.sessions },
        { metric: 'Hours Played', value: hours },
        { metric: 'Hourly Rate', value: figures.hourly === null ? '—' : figures.hourly.toFixed(2) },
        ...(figures.studyHours > 0 ? [{ metric: 'Study Hours', value: figures.studyHours.toFixed(1) }] : []),
      ],
    },
    {
      name: 'Site Balances',
      columns: [
        { key: 'site', header: 'Site' },
        { key: 'balance', header: 'Balance', format: 'currency' },
        { key: 'allocation', header: 'Allocation %', format: 'percent' },
        { key: 'effectiveBalance', header: 'Effective Balance', format: 'currency' },
        { key: 'allTimeProfit', header: 'All-Time Profit', format: 'currency' },
      ],
      rows: [
        ...figures.playSites.map((l) => ({
          site: l.site.name,
          balance: l.balance,
          allocation: l.pct,
          effectiveBalance: l.effective,
          allTimeProfit: l.allTimeProfit,
        })),
        ...allFunds.map((f) => {
          const pct =
            f.bankroll_allocation_pct === null || f.bankroll_allocation_pct === undefined
              ? 100
              : toAmount(f.bankroll_allocation_pct);
          return {
            site: `${f.name} (offsite)`,
            balance: toAmount(f.current_balance),
            allocation: pct,
            effectiveBalance: (toAmount(f.current_balance) * pct) / 100,
            allTimeProfit: '',
          };
        }),
      ],
    },
    {
      name: 'Recent Sessions',
      columns: [
        { key: 'date', header: 'Date', format: 'date' },
        { key: 'site', header: 'Site' },
        { key: 'profit', header: 'Profit', format: 'currency' },
        { key: 'duration', header: 'Duration (min)', format: 'number' },
      ],
      rows: (recent.data ?? []).map((s) => ({
        date: s.session_date,
        site: s.poker_sites?.name ?? '',
        profit: s.session_profit,
        duration: s.duration_minutes ?? '',
      })),
    },
    ...(categoryLines.length > 0
      ? [
          {
            name: 'Categories',
            columns: [
              { key: 'category', header: 'Category' },
              { key: 'total', header: 'Total', format: 'currency' as const },
              { key: 'sites', header: 'Sites', format: 'number' as const },
              { key: 'funds', header: 'Funds', format: 'number' as const },
            ],
            rows: categoryLines.map((c) => ({
              category: categories.data?.find((x) => x.id === c.id)?.name ?? '',
              total: c.total,
              sites: c.sites,
              funds: c.funds,
            })),
          },
        ]
      : []),
  ];

  const headerExtra = (
    <div className="flex items-center gap-2">
      <ExportMenu sheets={sheets} filename={exportFileName('dashboard', { period })} chartRef={chartRef} />
      <RakebackToggle checked={includeRakeback} onChange={setIncludeRakeback} />
      <AdjustedToggle checked={adjusted} onChange={(v) => setAdjusted('dashboard', v)} />
    </div>
  );

  return (
    <>
      <PageHeader title="Dashboard" headerExtra={headerExtra} />
      <div className="space-y-4 p-4 md:p-6" data-testid="dashboard-page">
        <div className="flex flex-wrap gap-2" role="group" aria-label="Period">
          {PERIODS.map((p) => (
            <Button
              key={p}
              size="sm"
              variant={period === p ? 'default' : 'outline'}
              aria-pressed={period === p}
              onClick={() => setPeriod(p)}
            >
              {PERIOD_BUTTONS[p]}
            </Button>
          ))}
        </div>

        <div className="grid gap-4 sm:grid-cols-2 xl:grid-cols-4">
          <Figure
            testId="total-bankroll"
            title="Total Bankroll"
            shown={shown.bankroll}
            onToggle={toggle('bankroll')}
            value={formatCurrency(figures.total)}
            sub={`${plural(figures.playSites.length, 'site')} + ${plural(allFunds.length, 'fund')}`}
          />
          <Figure
            testId="period-pnl"
            title={`${label} P&L`}
            shown={shown.pnl}
            onToggle={toggle('pnl')}
            className={gain(figures.periodPnl)}
            value={
              <span className="inline-flex items-center gap-1">
                {signPrefix(figures.periodPnl)}
                {formatCurrency(figures.periodPnl)}
                {figures.periodPnl >= 0 ? <TrendingUp className="h-5 w-5" /> : <TrendingDown className="h-5 w-5" />}
              </span>
            }
            sub={
              sessionsText +
              (includeRakeback && figures.includedRakeback !== 0
                ? ` · incl. ${signPrefix(figures.includedRakeback)}${formatCurrency(figures.includedRakeback)} rakeback`
                : '')
            }
          />
          <Figure
            testId="hours-played"
            title="Hours Played"
            shown={shown.hours}
            onToggle={toggle('hours')}
            value={hours}
            sub={sessionsText + (figures.studyHours > 0 ? ` · +${hoursText(figures.studyHours * 60)}h study` : '')}
          />
          <Figure
            testId="hourly-rate"
            title="Hourly Rate"
            shown={shown.hourly}
            onToggle={toggle('hourly')}
            className={figures.hourly === null ? undefined : gain(figures.periodPnl)}
            value={figures.hourly === null ? '—' : `${signPrefix(figures.hourly)}${formatCurrency(figures.hourly)}/hr`}
            sub={figures.playMinutes > 0 ? `${hours} hours played` : 'no duration data'}
          />
        </div>

        <div className="grid gap-4 lg:grid-cols-2">
          <Card data-testid="balances">
            <CardHeader className="flex flex-row items-center justify-between space-y-0 p-4 pb-2">
              <CardTitle className="text-base">Balances</CardTitle>
              <VisibilityToggle shown={shown.balances} onToggle={toggle('balances')} />
            </CardHeader>
            <CardContent className="space-y-2 p-4 pt-0 text-sm">
              {figures.playSites.length === 0 ? (
                <p className="text-muted-foreground">No sites configured yet. Go to Sites to add your poker sites.</p>
              ) : !shown.balances ? (
                <p>{MASK}</p>
              ) : (
                <>
                  {figures.playSites.map((l) => (
                    <div key={l.site.id} className="flex items-start justify-between gap-2" data-testid="balance-line">
                      <div className="min-w-0">
                        <div className="flex items-center gap-2">
                          <span
                            className="h-2.5 w-2.5 shrink-0 rounded-full"
                            style={{ backgroundColor: l.site.color ?? undefined }}
                          />
                          <span className="truncate font-medium">{l.site.name}</span>
                          {l.pct < 100 && <span className="text-xs text-muted-foreground">({l.pct}%)</span>}
                        </div>
                        {l.periodProfit !== 0 && (
                          <div className={cn('pl-4 text-xs', gain(l.periodProfit))}>
                            {signPrefix(l.periodProfit)}
                            {formatCurrency(l.periodProfit)} {label.toLowerCase()}
                          </div>
                        )}
                      </div>
                      <div className="text-right tabular-nums">
                        <div data-testid="balance-value">{formatCurrency(l.balance)}</div>
                        {l.pct < 100 && (
                          <div className="text-xs text-muted-foreground">{formatCurrency(l.effective)} effective</div>
                        )}
                      </div>
                    </div>
                  ))}
                </>
              )}
              {shown.balances &&
                allFunds.map((f) => {
                  const pct =
                    f.bankroll_allocation_pct === null || f.bankroll_allocation_pct === undefined
                      ? 100
                      : toAmount(f.bankroll_allocation_pct);
                  return (
                    <div key={f.id} className="flex items-center justify-between gap-2">
                      <div className="flex items-center gap-2">
                        <span className="h-2.5 w-2.5 rounded-full bg-gray-400" />
                        <span>{f.name}</span>
                        {pct < 100 && <span className="text-xs text-muted-foreground">({pct}%)</span>}
                      </div>
                      <span className="tabular-nums">{formatCurrency(toAmount(f.current_balance))}</span>
                    </div>
                  );
                })}
              {shown.balances && (
                <>
                  <div className="flex items-center justify-between border-t pt-2 font-semibold">
                    <span>Total Bankroll</span>
                    <span className="tabular-nums">{formatCurrency(figures.total)}</span>
                  </div>
                  {includeRakeback && figures.rakebackTotal !== 0 && (
                    <div className="flex items-center justify-between text-xs">
                      <span>Rakeback+Bonus</span>
                      <span className={gain(figures.rakebackTotal)}>
                        {signPrefix(figures.rakebackTotal)}
                        {formatCurrency(figures.rakebackTotal)}
                      </span>
                    </div>
                  )}
                </>
              )}
            </CardContent>
          </Card>

          <Card data-testid="recent-sessions">
            <CardHeader className="p-4 pb-2">
              <CardTitle className="text-base">Recent Sessions</CardTitle>
            </CardHeader>
            <CardContent className="space-y-2 p-4 pt-0 text-sm">
              {recent.isSuccess && recent.data.length === 0 ? (
                <p className="text-muted-foreground">No sessions yet. Log your first session to see it here.</p>
              ) : !shown.recent ? (
                <p>{MASK}</p>
              ) : (
                (recent.data ?? []).map((s) => {
                  const profit = toAmount(s.session_profit);
                  return (
                    <div key={s.id} className="flex items-center justify-between gap-2">
                      <div className="flex min-w-0 items-center gap-2">
                        <span
                          className="h-2.5 w-2.5 shrink-0 rounded-full"
                          style={{ backgroundColor: s.poker_sites?.color }}
                        />
                        <span className="truncate">{s.poker_sites?.name}</span>
                        <span className="text-xs text-muted-foreground">{formatShortDate(s.session_date ?? '')}</span>
                      </div>
                      {s.site_id && nonPlay.has(s.site_id) ? (
                        <span className="tabular-nums text-muted-foreground">
                          {(Math.round(toAmount(s.duration_minutes) / 6 + 1e-9) / 10).toFixed(1)}h
                        </span>
                      ) : (
                        <span className={cn('inline-flex items-center gap-1 tabular-nums', gain(profit))}>
                          {profit >= 0 ? (
                            <ArrowUpRight className="h-3.5 w-3.5" />
                          ) : (
                            <ArrowDownRight className="h-3.5 w-3.5" />
                          )}
                          {signPrefix(profit)}
                          {formatCurrency(profit)}
                        </span>
                      )}
                    </div>
                  );
                })
              )}
              <div className="flex justify-end">
                <VisibilityToggle shown={shown.recent} onToggle={toggle('recent')} />
              </div>
            </CardContent>
          </Card>
        </div>

        {categoryLines.length > 0 && (
          <Card data-testid="categories">
            <CardHeader className="flex flex-row items-center justify-between space-y-0 p-4 pb-2">
              <CardTitle className="text-base">Bankroll by Category</CardTitle>
              <VisibilityToggle shown={shown.categories} onToggle={toggle('categories')} />
            </CardHeader>
            <CardContent className="grid gap-3 p-4 pt-0 sm:grid-cols-2 lg:grid-cols-3">
              {categoryLines.map((c) => {
                const cat = categories.data?.find((x) => x.id === c.id);
                return (
                  <div key={c.id} className="rounded-md border border-l-4 p-3" style={{ borderLeftColor: cat?.color }}>
                    <div className="text-sm font-medium" style={{ color: cat?.color }}>
                      {cat?.name}
                    </div>
                    <div className="text-lg font-semibold tabular-nums">
                      {shown.categories ? formatCurrency(c.total) : MASK}
                    </div>
                    <div className="text-xs text-muted-foreground">
                      {plural(c.sites, 'site')}, {plural(c.funds, 'fund')}
                    </div>
                  </div>
                );
              })}
            </CardContent>
          </Card>
        )}

        <Card data-testid="profit-chart">
          <CardHeader className="flex flex-row flex-wrap items-center justify-between gap-2 space-y-0 p-4 pb-2">
            <CardTitle className="text-base">Profit Over Time</CardTitle>
            <div className="flex items-center gap-1">
              <Button
                size="sm"
                variant={chartMode === 'date' ? 'default' : 'outline'}
                onClick={() => setChartMode('date')}
              >
                By Date
              </Button>
              <Button
                size="sm"
                variant={chartMode === 'hours' ? 'default' : 'outline'}
                onClick={() => setChartMode('hours')}
              >
                By Hours
              </Button>
              <VisibilityToggle shown={shown.chart} onToggle={toggle('chart')} />
            </div>
          </CardHeader>
          <CardContent className="p-4 pt-0" ref={chartRef}>
            {points.length < 2 ? (
              <p className="py-8 text-center text-sm text-muted-foreground">
                Not enough session data in this period to show a chart.
              </p>
            ) : !shown.chart ? (
              <p className="py-8 text-center">{MASK}</p>
            ) : (
              <div style={{ height: isMobile ? 200 : 300 }}>
                <ResponsiveContainer width="100%" height="100%">
                  <LineChart
                    data={points}
                    margin={{ top: 10, right: isMobile ? 10 : 20, left: isMobile ? 10 : 20, bottom: 5 }}
                  >
                    <CartesianGrid strokeDasharray="3 3" />
                    <XAxis
                      dataKey="x"
                      tick={{ fontSize: isMobile ? 10 : 11 }}
                      interval={isMobile ? 'preserveStartEnd' : undefined}
                      tickFormatter={(x: string) =>
                        chartMode === 'date' ? format(parseDateInput(x) ?? new Date(), 'M/d') : `${x}h`
                      }
                    />
                    <YAxis tick={{ fontSize: 11 }} tickFormatter={(v: number) => `$${(v / 1000).toFixed(1)}k`} />
                    <Tooltip
                      contentStyle={{
                        background: 'var(--card)',
                        border: '1px solid var(--border)',
                        borderRadius: '8px',
                        fontSize: '12px',
                      }}
                      formatter={(v) => [formatCurrency(Number(v)), 'Cumulative P&L']}
                      labelFormatter={(x) => (chartMode === 'date' ? formatShortDate(String(x)) : `${String(x)} hours`)}
                    />
                    <Line
                      type="monotone"
                      dataKey="cumProfit"
                      name="Cumulative P&L"
                      stroke="oklch(0.62 0.18 265)"
                      strokeWidth={2}
                      dot={false}
                    />
                  </LineChart>
                </ResponsiveContainer>
              </div>
            )}
          </CardContent>
        </Card>
      </div>
    </>
  );
}
