// The sections of the report builder; each gets the configuration and the reducer's dispatch.
import { useId, useState, type Dispatch, type ReactNode } from 'react';
import { ArrowDown, ArrowUp, ChevronDown, ChevronUp, Plus, Trash2 } from 'lucide-react';
import { Button } from '@/ui/button';
import { Input, Label, Select, Textarea } from '@/ui/input';
import { cn } from '@/ui/cn';
import { formatStakes, type StakesLike } from '@/ui/format';
import {
  ASSET_CATEGORIES,
  MAX_SERIES,
  SERIES_COLORS,
  type ReportConfig,
  type ReportFilters,
  type ReportSeries,
} from './config';
import {
  AGGREGATION_OPTIONS,
  CHART_TYPES,
  DATA_SOURCE_OPTIONS,
  activeSources,
  type ReportConfigAction,
} from './builderState';
import { commonGroupings, getDataSource } from './sources';

interface SectionProps {
  config: ReportConfig;
  dispatch: Dispatch<ReportConfigAction>;
}

export function BuilderSectionTitle({ children }: { children: ReactNode }) {
  return <h3 className="text-xs font-semibold uppercase tracking-wide text-muted-foreground">{children}</h3>;
}

function Field({ label, children, htmlFor }: { label: string; children: ReactNode; htmlFor: string }) {
  return (
    <div className="space-y-1.5">
      <Label htmlFor={htmlFor}>{label}</Label>
      {children}
    </div>
  );
}

export function ReportInfoSection({ config, dispatch }: SectionProps) {
  const id = useId();
  return (
    <section className="space-y-3">
      <BuilderSectionTitle>Report</BuilderSectionTitle>
      <Field label="Report Name" htmlFor={`${id}-name`}>
        <Input
          id={`${id}-name`}
          placeholder="My Custom Report"
          value={config.name}
          onChange={(e) => dispatch({ type: 'SET_NAME', name: e.target.value })}
        />
      </Field>
      <Field label="Description" htmlFor={`${id}-desc`}>
        <Textarea
          id={`${id}-desc`}
          className="resize-none"
          placeholder="Optional description..."
          value={config.description}
          onChange={(e) => dispatch({ type: 'SET_DESCRIPTION', description: e.target.value })}
        />
      </Field>
    </section>
  );
}

export function ChartSection({ config, dispatch }: SectionProps) {
  const id = useId();
  const groupings = commonGroupings(activeSources(config));
  return (
    <section className="space-y-3">
      <BuilderSectionTitle>Chart</BuilderSectionTitle>
      <Field label="Chart Type" htmlFor={`${id}-type`}>
        <Select
          id={`${id}-type`}
          value={config.chartType}
          onChange={(e) => dispatch({ type: 'SET_CHART_TYPE', chartType: e.target.value })}
        >
          {CHART_TYPES.map((t) => (
            <option key={t.value} value={t.value}>
              {t.label}
            </option>
          ))}
        </Select>
      </Field>
      <Field label="Group By (X-Axis)" htmlFor={`${id}-group`}>
        <Select
          id={`${id}-group`}
          value={config.xAxisGrouping}
          onChange={(e) => dispatch({ type: 'SET_X_AXIS', grouping: e.target.value })}
        >
          {groupings.map((g) => (
            <option key={g.key} value={g.key}>
              {g.label}
            </option>
          ))}
        </Select>
      </Field>
    </section>
  );
}

export function OptionsSection({ config, dispatch }: SectionProps) {
  return (
    <section className="space-y-3">
      <BuilderSectionTitle>Options</BuilderSectionTitle>
      <label className="flex cursor-pointer items-center gap-2 text-sm">
        <input
          type="checkbox"
          className="h-4 w-4 accent-primary"
          checked={config.comparison.enabled}
          onChange={(e) => dispatch({ type: 'SET_COMPARISON', enabled: e.target.checked })}
        />
        Compare with previous period
      </label>
    </section>
  );
}

export function SeriesEditor({
  series,
  index,
  count,
  chartType,
  dispatch,
}: {
  series: ReportSeries;
  index: number;
  count: number;
  chartType: string;
  dispatch: Dispatch<ReportConfigAction>;
}) {
  const [open, setOpen] = useState(index === 0);
  const id = useId();
  const update = (updates: Partial<Omit<ReportSeries, 'id'>>) =>
    dispatch({ type: 'UPDATE_SERIES', id: series.id, updates });
  const metrics = getDataSource(series.dataSource)?.metrics ?? [];
  return (
    <div className="rounded-md border" data-testid="series-editor">
      <button
        type="button"
        className="flex w-full items-center gap-2 px-3 py-2 text-left text-sm"
        aria-expanded={open}
        onClick={() => setOpen((o) => !o)}
      >
        <span className="h-3 w-3 shrink-0 rounded-full" style={{ background: series.color }} />
        <span className="min-w-0 flex-1 truncate">{series.label}</span>
        {open ? <ChevronUp className="h-4 w-4" /> : <ChevronDown className="h-4 w-4" />}
      </button>
      {open && (
        <div className="space-y-3 border-t px-3 py-3">
          <Field label="Data Source" htmlFor={`${id}-src`}>
            <Select id={`${id}-src`} value={series.dataSource} onChange={(e) => update({ dataSource: e.target.value })}>
              {DATA_SOURCE_OPTIONS.map((o) => (
                <option key={o.value} value={o.value}>
                  {o.label}
                </option>
              ))}
            </Select>
          </Field>
          <Field label="Metric" htmlFor={`${id}-metric`}>
            <Select id={`${id}-metric`} value={series.metric} onChange={(e) => update({ metric: e.target.value })}>
              {metrics.map((m) => (
                <option key={m.key} value={m.key}>
                  {m.label}
                </option>
              ))}
            </Select>
          </Field>
          <Field label="Aggregation" htmlFor={`${id}-agg`}>
            <Select
              id={`${id}-agg`}
              value={series.aggregation}
              onChange={(e) => update({ aggregation: e.target.value })}
            >
              {AGGREGATION_OPTIONS.map((o) => (
                <option key={o.value} value={o.value}>
                  {o.label}
                </option>
              ))}
            </Select>
          </Field>
          <Field label="Label" htmlFor={`${id}-label`}>
            <Input id={`${id}-label`} value={series.label} onChange={(e) => update({ label: e.target.value })} />
          </Field>
          <div className="space-y-1.5">
            <span className="text-sm font-medium">Color</span>
            <div className="flex gap-2">
              {SERIES_COLORS.map((c) => (
                <button
                  key={c}
                  type="button"
                  aria-label={`Color ${c}`}
                  aria-pressed={series.color === c}
                  className={cn(
                    'h-6 w-6 rounded-full',
                    series.color === c && 'ring-2 ring-foreground ring-offset-2 ring-offset-background',
                  )}
                  style={{ background: c }}
                  onClick={() => update({ color: c })}
                />
              ))}
            </div>
          </div>
          {chartType === 'combo' && (
            <div className="grid grid-cols-2 gap-2">
              <Field label="Chart Type" htmlFor={`${id}-kind`}>
                <Select
                  id={`${id}-kind`}
                  value={series.chartType ?? 'bar'}
                  onChange={(e) => update({ chartType: e.target.value as 'bar' | 'line' })}
                >
                  <option value="bar">Bar</option>
                  <option value="line">Line</option>
                </Select>
              </Field>
              <Field label="Y-Axis" htmlFor={`${id}-axis`}>
                <Select
                  id={`${id}-axis`}
                  value={series.yAxisSide ?? 'left'}
                  onChange={(e) => update({ yAxisSide: e.target.value as 'left' | 'right' })}
                >
                  <option value="left">Left</option>
                  <option value="right">Right</option>
                </Select>
              </Field>
            </div>
          )}
          <div className="flex items-center gap-1">
            <Button
              variant="ghost"
              size="icon"
              aria-label="Move up"
              disabled={index === 0}
              onClick={() => dispatch({ type: 'MOVE_SERIES', id: series.id, direction: 'up' })}
            >
              <ArrowUp className="h-4 w-4" />
            </Button>
            <Button
              variant="ghost"
              size="icon"
              aria-label="Move down"
              disabled={index === count - 1}
              onClick={() => dispatch({ type: 'MOVE_SERIES', id: series.id, direction: 'down' })}
            >
              <ArrowDown className="h-4 w-4" />
            </Button>
            {count > 1 && (
              <Button
                variant="ghost"
                size="icon"
                aria-label="Remove series"
                className="ml-auto text-destructive hover:text-destructive"
                onClick={() => dispatch({ type: 'REMOVE_SERIES', id: series.id })}
              >
                <Trash2 className="h-4 w-4" />
              </Button>
            )}
          </div>
        </div>
      )}
    </div>
  );
}

export function SeriesSection({ config, dispatch }: SectionProps) {
  return (
    <section className="space-y-3">
      <BuilderSectionTitle>Series</BuilderSectionTitle>
      {config.series.map((s, i) => (
        <SeriesEditor
          key={s.id}
          series={s}
          index={i}
          count={config.series.length}
          chartType={config.chartType}
          dispatch={dispatch}
        />
      ))}
      {config.series.length < MAX_SERIES && (
        <Button variant="outline" className="w-full" onClick={() => dispatch({ type: 'ADD_SERIES' })}>
          <Plus className="h-4 w-4" />
          Add Series
        </Button>
      )}
    </section>
  );
}

interface ChipOption {
  value: string;
  label: string;
}

function ChipGroup({
  name,
  options,
  chosen,
  onChange,
}: {
  name: string;
  options: ChipOption[];
  chosen: string[];
  onChange: (next: string[]) => void;
}) {
  const toggle = (value: string) =>
    onChange(chosen.includes(value) ? chosen.filter((v) => v !== value) : [...chosen, value]);
  return (
    <div className="space-y-1.5" data-testid={`chips-${name}`}>
      <div className="flex items-center justify-between text-sm">
        <span className="font-medium">
          {name} {chosen.length > 0 ? `(${chosen.length})` : '(all)'}
        </span>
        {chosen.length > 0 && (
          <button type="button" className="text-xs text-primary hover:underline" onClick={() => onChange([])}>
            Clear selection
          </button>
        )}
      </div>
      <div className="flex flex-wrap gap-1.5">
        {options.map((o) => {
          const on = chosen.includes(o.value);
          return (
            <button
              key={o.value}
              type="button"
              aria-pressed={on}
              className={cn(
                'rounded-md border px-2 py-0.5 text-xs',
                on ? 'border-primary bg-primary text-primary-foreground' : 'hover:bg-accent',
              )}
              onClick={() => toggle(o.value)}
            >
              {o.label}
            </button>
          );
        })}
      </div>
    </div>
  );
}

export interface ReportFilterPanelProps {
  filters: ReportFilters;
  sources: string[];
  sites: { id: string; name: string }[];
  categories: { id: string; name: string }[];
  stakes: { id: string; label: string }[];
  onChange: (filters: Partial<ReportFilters>) => void;
}

const capitalise = (s: string) => s.charAt(0).toUpperCase() + s.slice(1);

export function ReportFilterPanel({ filters, sources, sites, categories, stakes, onChange }: ReportFilterPanelProps) {
  const id = useId();
  const has = (s: string) => sources.includes(s);
  const siteSources = has('sessions') || has('asset_transactions') || has('time_entries');
  return (
    <div className="space-y-4">
      <div className="grid grid-cols-2 gap-2">
        <Field label="From" htmlFor={`${id}-from`}>
          <Input
            id={`${id}-from`}
            type="date"
            value={filters.dateFrom}
            onChange={(e) => onChange({ dateFrom: e.target.value })}
          />
        </Field>
        <Field label="To" htmlFor={`${id}-to`}>
          <Input
            id={`${id}-to`}
            type="date"
            value={filters.dateTo}
            onChange={(e) => onChange({ dateTo: e.target.value })}
          />
        </Field>
      </div>
      {siteSources && sites.length > 0 && (
        <ChipGroup
          name="Sites"
          options={sites.map((s) => ({ value: s.id, label: s.name }))}
          chosen={filters.siteIds}
          onChange={(v) => onChange({ siteIds: v })}
        />
      )}
      {has('sessions') && categories.length > 0 && (
        <ChipGroup
          name="Categories"
          options={categories.map((c) => ({ value: c.id, label: c.name }))}
          chosen={filters.categoryIds}
          onChange={(v) => onChange({ categoryIds: v })}
        />
      )}
      {has('sessions') && stakes.length > 0 && (
        <ChipGroup
          name="Stakes"
          options={stakes.map((s) => ({ value: s.id, label: s.label }))}
          chosen={filters.stakeIds}
          onChange={(v) => onChange({ stakeIds: v })}
        />
      )}
      {has('sessions') && (
        <ChipGroup
          name="Game Type"
          options={[
            { value: 'cash', label: 'Cash' },
            { value: 'tournament', label: 'Tournament' },
          ]}
          chosen={filters.gameTypes}
          onChange={(v) => onChange({ gameTypes: v })}
        />
      )}
      {has('asset_transactions') && (
        <ChipGroup
          name="Transaction Categories"
          options={ASSET_CATEGORIES.map((c) => ({ value: c, label: capitalise(c) }))}
          chosen={filters.assetCategories}
          onChange={(v) => onChange({ assetCategories: v })}
        />
      )}
    </div>
  );
}

export function FiltersSection({
  config,
  dispatch,
  sites,
  categories,
  stakes,
}: SectionProps & {
  sites: { id: string; name: string }[];
  categories: { id: string; name: string }[];
  stakes: (StakesLike & { id: string })[];
}) {
  return (
    <section className="space-y-3">
      <BuilderSectionTitle>Filters</BuilderSectionTitle>
      <ReportFilterPanel
        filters={config.filters}
        sources={activeSources(config)}
        sites={sites}
        categories={categories}
        stakes={stakes.map((s) => ({ id: s.id, label: formatStakes(s) }))}
        onChange={(filters) => dispatch({ type: 'SET_FILTERS', filters })}
      />
    </section>
  );
}
