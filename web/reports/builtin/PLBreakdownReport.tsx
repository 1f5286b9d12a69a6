import { useMemo, useRef, useState } from 'react';
import { subMonths } from 'date-fns';
import { Bar, BarChart, CartesianGrid, Cell, ResponsiveContainer, XAxis, YAxis } from 'recharts';
import { Columns3 } from 'lucide-react';
import { Button } from '@/ui/button';
import { Input, Label, Select } from '@/ui/input';
import { Popover } from '@/ui/popover';
import { cn } from '@/ui/cn';
import { formatCurrency, formatStakes, toDateKey } from '@/ui/format';
import { exportFileName } from '@/ui/export';
import { formatGroupLabel } from '../sources';
import { useCategoryRows, usePokerSiteRows, useSignedInUserId, useStakeRows } from '../queries';
import { BuiltInReportFrame, StatCard, signClass, signColor, type BuiltInReportProps } from './BuiltInReportFrame';
import { useSessionsPL } from './queries';
import {
  PL_GROUP_BY,
  bb100Of,
  computePLBreakdown,
  gameTypeChoices,
  groupByTitle,
  plExportSheets,
  type PLGroupBy,
  type PLSite,
  type PLStake,
} from './plBreakdown';
import { nonPlaySiteIds } from '@/bankroll/balance';

const COLUMN_LABELS = {
  sessions: 'Sessions',
  profit: 'Profit',
  avg: 'Avg/Session',
  hours: 'Hours',
  perHour: '$/hr',
  bb100: 'BB/100',
};
type ColumnKey = keyof typeof COLUMN_LABELS;

const signed = (v: number) => `${v >= 0 ? '+' : ''}${formatCurrency(v)}`;

export function PLBreakdownReport(props: BuiltInReportProps) {
  const userId = useSignedInUserId();
  const [from, setFrom] = useState(() => toDateKey(subMonths(new Date(), 3)));
  const [to, setTo] = useState(() => toDateKey());
  const [groupBy, setGroupBy] = useState<PLGroupBy>('month');
  const [stakeId, setStakeId] = useState('');
  const [gameType, setGameType] = useState('');
  const [siteId, setSiteId] = useState<string | null>(null);
  const [categoryId, setCategoryId] = useState('');
  const [visible, setVisible] = useState<Record<ColumnKey, boolean>>({
    sessions: true,
    profit: true,
    avg: true,
    hours: true,
    perHour: true,
    bb100: true,
  });
  const [columnsOpen, setColumnsOpen] = useState(false);
  const chartRef = useRef<HTMLDivElement>(null);

  const siteRows = usePokerSiteRows(userId).data;
  const sites = useMemo(() => (siteRows ?? []) as unknown as PLSite[], [siteRows]);
  const categories = useCategoryRows(userId).data ?? [];
  const stakeRows = useStakeRows(userId).data;
  const stakes = useMemo(() => (stakeRows ?? []) as unknown as PLStake[], [stakeRows]);
  const sessions = useSessionsPL(userId, from, to);
  const rows = useMemo(() => sessions.data ?? [], [sessions.data]);

  const result = useMemo(
    () =>
      computePLBreakdown(
        rows,
        sites,
        stakes,
        { groupBy, stakeId, gameType, siteId, categoryId },
        props.allocationAdjusted,
      ),
    [rows, sites, stakes, groupBy, stakeId, gameType, siteId, categoryId, props.allocationAdjusted],
  );
  const stakeChosen = Boolean(stakeId);
  const sheets = useMemo(() => plExportSheets(result, groupBy, stakeChosen), [result, groupBy, stakeChosen]);
  const nonPlay = useMemo(() => nonPlaySiteIds(sites), [sites]);
  const playSites = sites.filter((s) => !nonPlay.has(s.id));
  const games = useMemo(() => gameTypeChoices(rows), [rows]);
  const columns = (Object.keys(COLUMN_LABELS) as ColumnKey[]).filter((k) => k !== 'bb100' || stakeChosen);
  const shown = columns.filter((k) => visible[k]);

  const cells = (g: { profit: number; sessions: number; hands: number; hours: number }, bb: number) => ({
    sessions: <span>{g.sessions}</span>,
    profit: <span className={signClass(g.profit)}>{signed(g.profit)}</span>,
    avg: <span>{g.sessions > 0 ? formatCurrency(g.profit / g.sessions) : '-'}</span>,
    hours: <span>{`${g.hours.toFixed(1)}h`}</span>,
    perHour:
      g.hours > 0 ? <span className={signClass(g.profit)}>{formatCurrency(g.profit / g.hours)}</span> : <span>-</span>,
    bb100: <span>{g.hands > 0 ? bb.toFixed(2) : '-'}</span>,
  });

  const field = 'space-y-1.5';
  return (
    <BuiltInReportFrame
      props={props}
      title="P&L Breakdown"
      subtitle="Profit and loss analysis across sites, stakes, and time periods"
      sheets={sheets}
      filename={exportFileName('pl-breakdown')}
      chartRef={chartRef}
    >
      <section className="rounded-lg border bg-card p-4">
        <h3 className="mb-3 text-sm font-semibold">Filters</h3>
        <div className="grid grid-cols-2 gap-3 md:grid-cols-3 xl:grid-cols-6">
          <div className={field}>
            <Label htmlFor="pl-from">From</Label>
            <Input id="pl-from" type="date" value={from} onChange={(e) => setFrom(e.target.value)} />
          </div>
          <div className={field}>
            <Label htmlFor="pl-to">To</Label>
            <Input id="pl-to" type="date" value={to} onChange={(e) => setTo(e.target.value)} />
          </div>
          <div className={field}>
            <Label htmlFor="pl-group">Group By</Label>
            <Select id="pl-group" value={groupBy} onChange={(e) => setGroupBy(e.target.value as PLGroupBy)}>
              {PL_GROUP_BY.map((g) => (
                <option key={g} value={g}>
                  {groupByTitle(g)}
                </option>
              ))}
            </Select>
          </div>
          <div className={field}>
            <Label htmlFor="pl-stake">Stakes</Label>
            <Select id="pl-stake" value={stakeId} onChange={(e) => setStakeId(e.target.value)}>
              <option value="">All</option>
              {stakes.map((s) => (
                <option key={s.id} value={s.id}>
                  {formatStakes(s)}
                </option>
              ))}
            </Select>
          </div>
          <div className={field}>
            <Label htmlFor="pl-game">Game Type</Label>
            <Select id="pl-game" value={gameType} onChange={(e) => setGameType(e.target.value)}>
              <option value="">All</option>
              {games.map((g) => (
                <option key={g} value={g}>
                  {g}
                </option>
              ))}
            </Select>
          </div>
          <div className={field}>
            <Label htmlFor="pl-site">Sites</Label>
            <Select id="pl-site" value={siteId ?? ''} onChange={(e) => setSiteId(e.target.value || null)}>
              <option value="">All Sites</option>
              {playSites.map((s) => (
                <option key={s.id} value={s.id}>
                  {s.name}
                </option>
              ))}
            </Select>
          </div>
          {categories.length > 0 && (
            <div className={field}>
              <Label htmlFor="pl-category">Category</Label>
              <Select id="pl-category" value={categoryId} onChange={(e) => setCategoryId(e.target.value)}>
                <option value="">All</option>
                {categories.map((c) => (
                  <option key={c.id} value={c.id}>
                    {String(c.name ?? '')}
                  </option>
                ))}
              </Select>
            </div>
          )}
        </div>
      </section>

      <div className="grid grid-cols-2 gap-3 md:grid-cols-3 xl:grid-cols-6">
        <StatCard title="Total P&L" value={formatCurrency(result.totalPL)} className={signClass(result.totalPL)} />
        <StatCard title="Sessions" value={result.sessions} />
        <StatCard title="Win Rate" value={`${result.winRate}%`} />
        <StatCard title="$/Hour" value={formatCurrency(result.perHour)} className={signClass(result.perHour)} />
        <StatCard title="Hands" value={result.hands.toLocaleString()} />
        {stakeChosen && (
          <StatCard
            title="BB/100"
            value={result.hands > 0 ? (result.bb100 ?? 0).toFixed(2) : '-'}
            className={signClass(result.bb100 ?? 0)}
          />
        )}
      </div>

      <section className="rounded-lg border bg-card p-4">
        <h3 className="mb-3 text-sm font-semibold">P&L By {groupByTitle(groupBy)}</h3>
        <div ref={chartRef}>
          {result.groups.length === 0 ? (
            <div className="flex h-[320px] items-center justify-center text-sm text-muted-foreground">
              No data for selected filters.
            </div>
          ) : (
            <ResponsiveContainer width="100%" height={320}>
              <BarChart data={result.groups}>
                <CartesianGrid strokeDasharray="3 3" strokeOpacity={0.3} />
                <XAxis
                  dataKey="label"
                  tick={{ fontSize: 11, fill: 'var(--muted-foreground)' }}
                  tickFormatter={(v) => formatGroupLabel(String(v), groupBy)}
                />
                <YAxis
                  tick={{ fontSize: 11, fill: 'var(--muted-foreground)' }}
                  tickFormatter={(v: number) => `$${(v / 1000).toFixed(0)}k`}
                />
                <Bar dataKey="profit" radius={[4, 4, 0, 0]}>
                  {result.groups.map((g) => (
                    <Cell key={g.label} fill={signColor(g.profit)} />
                  ))}
                </Bar>
              </BarChart>
            </ResponsiveContainer>
          )}
        </div>
      </section>

      <section className="rounded-lg border bg-card p-4">
        <div className="mb-3 flex items-center justify-between">
          <h3 className="text-sm font-semibold">Data Table</h3>
          <Popover
            open={columnsOpen}
            onClose={() => setColumnsOpen(false)}
            align="end"
            width="auto"
            trigger={
              <Button variant="outline" size="sm" onClick={() => setColumnsOpen((o) => !o)}>
                <Columns3 className="h-4 w-4" /> Columns
              </Button>
            }
          >
            <div className="space-y-1 p-1" role="menu">
              {columns.map((k) => (
                <label key={k} className="flex cursor-pointer items-center gap-2 px-2 py-1 text-sm">
                  <input
                    type="checkbox"
                    className="accent-primary"
                    checked={visible[k]}
                    onChange={(e) => setVisible((v) => ({ ...v, [k]: e.target.checked }))}
                  />
                  {COLUMN_LABELS[k]}
                </label>
              ))}
            </div>
          </Popover>
        </div>
        <div className="overflow-x-auto">
          <table className="w-full text-sm" data-testid="pl-table">
            <thead>
              <tr className="border-b text-muted-foreground">
                <th className="px-2 py-2 text-left font-medium">{groupByTitle(groupBy)}</th>
                {shown.map((k) => (
                  <th key={k} className="px-2 py-2 text-right font-medium">
                    {COLUMN_LABELS[k]}
                  </th>
                ))}
              </tr>
            </thead>
            <tbody>
              {result.groups.map((g) => {
                const c = cells(g, bb100Of(g.profit, result.bigBlind, g.hands));
                return (
                  <tr key={g.label} className="border-b">
                    <td className="px-2 py-1.5">{formatGroupLabel(g.label, groupBy)}</td>
                    {shown.map((k) => (
                      <td key={k} className="px-2 py-1.5 text-right tabular-nums">
                        {c[k]}
                      </td>
                    ))}
                  </tr>
                );
              })}
              {(() => {
                const c = cells(
                  { profit: result.totalPL, sessions: result.sessions, hands: result.hands, hours: result.hours },
                  result.bb100 ?? 0,
                );
                return (
                  <tr className={cn('border-t-2 font-bold')}>
                    <td className="px-2 py-1.5">Total</td>
                    {shown.map((k) => (
                      <td key={k} className="px-2 py-1.5 text-right tabular-nums">
                        {c[k]}
                      </td>
                    ))}
                  </tr>
                );
              })()}
            </tbody>
          </table>
        </div>
      </section>
    </BuiltInReportFrame>
  );
}
