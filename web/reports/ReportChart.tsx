import { useMemo, type Ref } from 'react';
import {
  Area,
  AreaChart,
  Bar,
  BarChart,
  CartesianGrid,
  Cell,
  ComposedChart,
  Legend,
  Line,
  LineChart,
  Pie,
  PieChart,
  ResponsiveContainer,
  Tooltip,
  XAxis,
  YAxis,
} from 'recharts';
import { SERIES_COLORS, type ReportConfig, type ReportRow } from './config';
import { withComparison } from './engine';
import { formatGroupLabel } from './sources';

const numberFormat = new Intl.NumberFormat(undefined, { maximumFractionDigits: 2 });

/** A report value as shown in tooltips and tables: default locale, at most two decimals. */
export function formatReportValue(value: unknown): string {
  return typeof value === 'number' ? numberFormat.format(value) : String(value ?? '');
}

interface TooltipEntry {
  name?: string | number;
  value?: unknown;
  color?: string;
  dataKey?: string | number;
}

export interface ReportTooltipProps {
  active?: boolean;
  payload?: readonly TooltipEntry[];
  label?: string | number;
  grouping?: string;
}

export function ReportTooltip({ active, payload, label, grouping }: ReportTooltipProps) {
  if (!active || !payload || payload.length === 0) return null;
  return (
    <div
      className="rounded-md border bg-popover px-3 py-2 text-xs text-popover-foreground shadow-md"
      data-testid="report-tooltip"
    >
      <div className="mb-1 font-medium">{formatGroupLabel(String(label ?? ''), grouping ?? '')}</div>
      {payload.map((entry, i) => (
        <div key={`${String(entry.dataKey ?? i)}`} style={{ color: entry.color }}>
          {entry.name}: {typeof entry.value === 'number' ? formatReportValue(entry.value) : String(entry.value ?? '')}
        </div>
      ))}
    </div>
  );
}

export interface ReportChartProps {
  config: Pick<ReportConfig, 'series' | 'chartType' | 'xAxisGrouping'>;
  data: ReportRow[];
  comparisonData?: ReportRow[] | null;
  height?: number;
  /** Receives the chart's outer element (used for the PNG export). */
  containerRef?: Ref<HTMLDivElement>;
}

const MARGIN = { top: 5, right: 30, left: 20, bottom: 5 };
const TICK = { fontSize: 12, fill: 'var(--muted-foreground)' };
const COMPARISON_KINDS = new Set(['bar', 'line', 'area']);
/** 140 px, or less where the chart is too low to hold it with its labels and legend. */
export function pieRadius(height: number): number {
  return Math.min(140, Math.max(40, Math.floor((height - 110) / 2)));
}

// Past this many groups lines and areas are drawn without animation.
const ANIMATION_LIMIT = 500;

export function ReportChart({ config, data, comparisonData, height = 400, containerRef }: ReportChartProps) {
  const { series, chartType, xAxisGrouping } = config;
  const compare = Boolean(comparisonData) && COMPARISON_KINDS.has(chartType);
  const rows = useMemo(
    () => (compare ? withComparison(data, comparisonData, config) : data),
    [compare, data, comparisonData, config],
  );
  const animate = rows.length <= ANIMATION_LIMIT;
  const tooltip = <Tooltip content={<ReportTooltip grouping={xAxisGrouping} />} />;
  const axes = (right: boolean) => [
    <CartesianGrid key="grid" strokeDasharray="3 3" strokeOpacity={0.3} />,
    <XAxis key="x" dataKey="xLabel" tick={TICK} tickFormatter={(v) => formatGroupLabel(String(v), xAxisGrouping)} />,
    <YAxis key="y" yAxisId="left" tick={TICK} width={70} />,
    right ? <YAxis key="yr" yAxisId="right" orientation="right" tick={TICK} width={70} /> : null,
    <Tooltip key="tip" content={<ReportTooltip grouping={xAxisGrouping} />} />,
    <Legend key="legend" />,
  ];
  const compName = (label: string) => `${label} (prev)`;

  let chart: React.ReactElement | null = null;
  switch (chartType) {
    case 'bar':
    case 'stacked_bar': {
      const stacked = chartType === 'stacked_bar';
      chart = (
        <BarChart data={rows} margin={MARGIN}>
          {axes(false)}
          {series.map((s) => (
            <Bar
              key={s.id}
              yAxisId="left"
              dataKey={s.id}
              name={s.label}
              fill={s.color}
              radius={stacked ? undefined : [4, 4, 0, 0]}
              stackId={stacked ? 'stack' : undefined}
              isAnimationActive={animate}
            />
          ))}
          {compare &&
            series.map((s) => (
              <Bar
                key={`${s.id}_comp`}
                yAxisId="left"
                dataKey={`${s.id}_comp`}
                name={compName(s.label)}
                fill={s.color}
                stroke={s.color}
                strokeDasharray="5 5"
                fillOpacity={0.15}
                strokeOpacity={0.4}
                radius={[4, 4, 0, 0]}
                isAnimationActive={animate}
              />
            ))}
        </BarChart>
      );
      break;
    }
    case 'line':
      chart = (
        <LineChart data={rows} margin={MARGIN}>
          {axes(false)}
          {series.map((s) => (
            <Line
              key={s.id}
              yAxisId="left"
              type="monotone"
              dataKey={s.id}
              name={s.label}
              stroke={s.color}
              strokeWidth={2}
              dot={false}
              isAnimationActive={animate}
            />
          ))}
          {compare &&
            series.map((s) => (
              <Line
                key={`${s.id}_comp`}
                yAxisId="left"
                type="monotone"
                dataKey={`${s.id}_comp`}
                name={compName(s.label)}
                stroke={s.color}
                fill={s.color}
                strokeDasharray="5 5"
                strokeOpacity={0.4}
                fillOpacity={0.15}
                strokeWidth={2}
                dot={false}
                isAnimationActive={animate}
              />
            ))}
        </LineChart>
      );
      break;
    case 'area':
    case 'stacked_area': {
      const stacked = chartType === 'stacked_area';
      chart = (
        <AreaChart data={rows} margin={MARGIN}>
          {axes(false)}
          {series.map((s) => (
            <Area
              key={s.id}
              yAxisId="left"
              type="monotone"
              dataKey={s.id}
              name={s.label}
              stroke={s.color}
              fill={s.color}
              fillOpacity={stacked ? 0.4 : 0.3}
              strokeWidth={stacked ? undefined : 2}
              stackId={stacked ? 'stack' : undefined}
              isAnimationActive={animate}
            />
          ))}
          {compare &&
            series.map((s) => (
              <Area
                key={`${s.id}_comp`}
                yAxisId="left"
                type="monotone"
                dataKey={`${s.id}_comp`}
                name={compName(s.label)}
                stroke={s.color}
                fill={s.color}
                strokeDasharray="5 5"
                fillOpacity={0.15}
                strokeOpacity={0.4}
                isAnimationActive={animate}
              />
            ))}
        </AreaChart>
      );
      break;
    }
    case 'combo':
      chart = (
        <ComposedChart data={rows} margin={MARGIN}>
          {axes(true)}
          {series.map((s) =>
            s.chartType === 'line' ? (
              <Line
                key={s.id}
                yAxisId={s.yAxisSide === 'right' ? 'right' : 'left'}
                type="monotone"
                dataKey={s.id}
                name={s.label}
                stroke={s.color}
                strokeWidth={2}
                dot={false}
                isAnimationActive={animate}
              />
            ) : (
              <Bar
                key={s.id}
                yAxisId={s.yAxisSide === 'right' ? 'right' : 'left'}
                dataKey={s.id}
                name={s.label}
                fill={s.color}
                radius={[4, 4, 0, 0]}
                isAnimationActive={animate}
              />
            ),
          )}
        </ComposedChart>
      );
      break;
    case 'pie': {
      const first = series[0];
      if (!first) break;
      const slices = rows.map((r) => ({
        name: r.xLabel,
        value: typeof r[first.id] === 'number' ? (r[first.id] as number) : 0,
      }));
      chart = (
        <PieChart>
          <Pie
            data={slices}
            dataKey="value"
            nameKey="name"
            cx="50%"
            cy="50%"
            outerRadius={pieRadius(height)}
            label={({ name, percent }: { name?: string; percent?: number }) =>
              `${name ?? ''} ${Math.round((percent ?? 0) * 100)}%`
            }
            isAnimationActive={animate}
          >
            {slices.map((slice, i) => (
              <Cell key={`${slice.name}-${i}`} fill={SERIES_COLORS[i % SERIES_COLORS.length]} />
            ))}
          </Pie>
          {tooltip}
          <Legend />
        </PieChart>
      );
      break;
    }
    default:
      chart = null;
  }

  return (
    <div
      ref={containerRef}
      className="w-full"
      style={{ height }}
      data-testid="report-chart"
      data-chart-type={chartType}
    >
      {chart && (
        <ResponsiveContainer width="100%" height="100%">
          {chart}
        </ResponsiveContainer>
      )}
    </div>
  );
}
