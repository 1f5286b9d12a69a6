import { useEffect, useRef, useState, type ReactNode } from 'react';
import { addDays, endOfMonth, format as formatDate, isValid, startOfMonth, subMonths } from 'date-fns';
import { Calendar, Check, ChevronDown, SlidersHorizontal, X } from 'lucide-react';
import { cn } from './cn';
import { Button } from './button';
import { Input } from './input';
import { Popover } from './popover';
import { toDateKey } from './format';
import { useIsMobile } from './useIsMobile';

export type QuickRange = '' | 'today' | '7d' | '30d' | 'month' | 'lastMonth' | 'ytd';

export interface DateRangeValue {
  from: string;
  to: string;
  quickRange: QuickRange | string;
}

/** The filter bar's state: a chosen value (or "") per filter key, plus the date range. */
export type FilterValues = DateRangeValue & { [key: string]: string };

export interface FilterOption {
  value: string;
  label: string;
  color?: string;
}

export interface FilterDefinition {
  key: string;
  label: string;
  options: FilterOption[];
}

export const DATE_QUICK_RANGES: {
  value: QuickRange;
  label: string;
  range: (today: Date) => { from: string; to: string };
}[] = [
  { value: '', label: 'All Time', range: () => ({ from: '', to: '' }) },
  { value: 'today', label: 'Today', range: (t) => ({ from: toDateKey(t), to: toDateKey(t) }) },
  { value: '7d', label: 'Last 7 Days', range: (t) => ({ from: toDateKey(addDays(t, -6)), to: toDateKey(t) }) },
  { value: '30d', label: 'Last 30 Days', range: (t) => ({ from: toDateKey(addDays(t, -29)), to: toDateKey(t) }) },
  { value: 'month', label: 'This Month', range: (t) => ({ from: toDateKey(startOfMonth(t)), to: toDateKey(t) }) },
  {
    value: 'lastMonth',
    label: 'Last Month',
    range: (t) => {
      const prev = subMonths(startOfMonth(t), 1);
      return { from: toDateKey(prev), to: toDateKey(endOfMonth(prev)) };
    },
  },
  {
    value: 'ytd',
    label: 'Year to Date',
    range: (t) => ({ from: toDateKey(new Date(t.getFullYear(), 0, 1)), to: toDateKey(t) }),
  },
];

/** From and to of a quick range on the given day. */
export function quickRangeDates(value: string, today: Date = new Date()): { from: string; to: string } {
  const q = DATE_QUICK_RANGES.find((r) => r.value === value);
  return q ? q.range(today) : { from: '', to: '' };
}

function parseKey(key: string): Date | null {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(key);
  if (!m) return null;
  const d = new Date(Number(m[1]), Number(m[2]) - 1, Number(m[3]));
  return isValid(d) && d.getMonth() === Number(m[2]) - 1 ? d : null;
}

function labelDate(key: string, now: Date): string {
  const d = parseKey(key);
  if (!d) return key;
  return formatDate(d, d.getFullYear() === now.getFullYear() ? 'MMM d' : 'MMM d, yyyy');
}

function chipDate(key: string, now: Date): string {
  const parts = key.split('-').map(Number);
  if (parts.length !== 3 || parts.some((p) => !Number.isFinite(p) || p === 0)) return key;
  const d = new Date(parts[0], parts[1] - 1, parts[2]);
  if (!isValid(d)) return key;
  const text = d.toLocaleDateString(undefined, { month: 'short', day: 'numeric' });
  return d.getFullYear() === now.getFullYear() ? text : `${text}, ${d.getFullYear()}`;
}

function rangeText(value: DateRangeValue, fmt: (key: string) => string): string {
  const { from, to } = value;
  if (from && to) return from === to ? fmt(from) : `${fmt(from)} – ${fmt(to)}`;
  if (from) return `From ${fmt(from)}`;
  if (to) return `Until ${fmt(to)}`;
  return '';
}

export function dateRangeLabel(value: DateRangeValue, now: Date = new Date()): string {
  const q = DATE_QUICK_RANGES.find((r) => r.value !== '' && r.value === value.quickRange);
  if (q) return q.label;
  return rangeText(value, (k) => labelDate(k, now));
}

export function dateRangeChipText(value: DateRangeValue, now: Date = new Date()): string {
  const q = DATE_QUICK_RANGES.find((r) => r.value !== '' && r.value === value.quickRange);
  if (q) return q.label;
  return rangeText(value, (k) => chipDate(k, now));
}

export function isDateRangeActive(value: Partial<DateRangeValue>): boolean {
  return Boolean(value.from || value.to || value.quickRange);
}

export function singularize(label: string): string {
  if (label.endsWith('ies')) return `${label.slice(0, -3)}y`;
  if (label.endsWith('s') && !label.endsWith('ss')) return label.slice(0, -1);
  return label;
}

export interface FilterChip {
  id: string;
  label: string;
  value: string;
  clears: string[];
}

export function activeFilterChips(
  filters: FilterDefinition[],
  values: Partial<FilterValues>,
  now: Date = new Date(),
): FilterChip[] {
  const chips: FilterChip[] = [];
  for (const f of filters) {
    const v = values[f.key] ?? '';
    if (!v) continue;
    const opt = f.options.find((o) => o.value === v);
    if (!opt) continue;
    chips.push({ id: `filter-${f.key}`, label: `${singularize(f.label)}:`, value: opt.label, clears: [f.key] });
  }
  const range = { from: values.from ?? '', to: values.to ?? '', quickRange: values.quickRange ?? '' };
  const text = dateRangeChipText(range, now);
  if (isDateRangeActive(range) && text) {
    chips.push({ id: 'date-range', label: 'Date:', value: text, clears: ['from', 'to', 'quickRange'] });
  }
  return chips;
}

const activeTrigger = 'border-primary/50 bg-primary/10';

export interface FilterSelectProps {
  label: string;
  value: string;
  options: FilterOption[];
  onChange: (value: string) => void;
  searchThreshold?: number;
  className?: string;
  align?: 'start' | 'end';
}

export function FilterSelect({
  label,
  value,
  options,
  onChange,
  searchThreshold = 6,
  className,
  align = 'start',
}: FilterSelectProps) {
  const [open, setOpen] = useState(false);
  const [search, setSearch] = useState('');
  const searchRef = useRef<HTMLInputElement>(null);
  const chosen = options.find((o) => o.value === value);
  const withSearch = options.length > searchThreshold;
  const needle = search.toLowerCase();
  const shown = withSearch && needle ? options.filter((o) => o.label.toLowerCase().includes(needle)) : options;

  useEffect(() => {
    if (open && withSearch) searchRef.current?.focus();
  }, [open, withSearch]);

  const close = () => {
    setOpen(false);
    setSearch('');
  };
  const choose = (v: string) => {
    onChange(v);
    close();
  };

  return (
    <Popover
      open={open}
      onClose={close}
      align={align}
      width="sm"
      trigger={
        <Button
          variant="outline"
          size="sm"
          className={cn('h-9', chosen && activeTrigger, className)}
          onClick={() => (open ? close() : setOpen(true))}
          aria-haspopup="dialog"
          aria-expanded={open}
        >
          {label}
          {chosen && (
            <>
              <span className="h-4 w-px bg-border" />
              {chosen.color && <span className="h-2 w-2 rounded-full" style={{ backgroundColor: chosen.color }} />}
              <span className="max-w-40 truncate">{chosen.label}</span>
            </>
          )}
          <ChevronDown className="h-4 w-4 opacity-60" />
        </Button>
      }
    >
      {withSearch && (
        <div className="p-1">
          <Input
            ref={searchRef}
            value={search}
            onChange={(e) => setSearch(e.target.value)}
            placeholder={`Search ${label.toLowerCase()}...`}
            className="h-8"
          />
        </div>
      )}
      <MenuEntry checked={!chosen} onClick={() => choose('')}>
        All {label.toLowerCase()}
      </MenuEntry>
      <div className="my-1 h-px bg-border" />
      <div className="max-h-64 overflow-y-auto">
        {shown.length === 0 ? (
          <div className="px-2 py-1.5 text-sm text-muted-foreground">No matches</div>
        ) : (
          shown.map((o) => (
            <MenuEntry key={o.value} checked={o.value === value} onClick={() => choose(o.value)}>
              {o.color && <span className="h-2 w-2 shrink-0 rounded-full" style={{ backgroundColor: o.color }} />}
              <span className="truncate">{o.label}</span>
            </MenuEntry>
          ))
        )}
      </div>
    </Popover>
  );
}

function MenuEntry({ checked, onClick, children }: { checked: boolean; onClick: () => void; children: ReactNode }) {
  return (
    <button
      type="button"
      role="menuitemradio"
      aria-checked={checked}
      onClick={onClick}
      className="flex w-full cursor-pointer items-center gap-2 rounded-sm px-2 py-1.5 text-left text-sm hover:bg-accent hover:text-accent-foreground"
    >
      <Check className={cn('h-4 w-4 shrink-0', checked ? 'opacity-100' : 'opacity-0')} />
      {children}
    </button>
  );
}

export interface DateRangeFilterProps {
  value: DateRangeValue;
  onChange: (value: DateRangeValue) => void;
  align?: 'start' | 'end';
}

export function DateRangeFilter({ value, onChange, align = 'start' }: DateRangeFilterProps) {
  const [open, setOpen] = useState(false);
  const active = isDateRangeActive(value);
  const summary = dateRangeLabel(value);
  return (
    <Popover
      open={open}
      onClose={() => setOpen(false)}
      align={align}
      width="md"
      trigger={
        <Button
          variant="outline"
          size="sm"
          className={cn('h-9', active && activeTrigger)}
          onClick={() => setOpen((o) => !o)}
          aria-haspopup="dialog"
          aria-expanded={open}
        >
          <Calendar className="h-4 w-4" />
          Date
          {active && summary && (
            <>
              <span className="h-4 w-px bg-border" />
              <span className="max-w-[180px] truncate">{summary}</span>
            </>
          )}
        </Button>
      }
    >
      {DATE_QUICK_RANGES.map((r) => {
        const checked = r.value === '' ? !active : value.quickRange === r.value;
        return (
          <MenuEntry
            key={r.value || 'all'}
            checked={checked}
            onClick={() => {
              onChange({ ...r.range(new Date()), quickRange: r.value });
              setOpen(false);
            }}
          >
            {r.label}
          </MenuEntry>
        );
      })}
      <div className="my-1 h-px bg-border" />
      <div className="px-2 pb-2">
        <div className="py-1 text-xs font-medium text-muted-foreground">Custom Range</div>
        <div className="grid grid-cols-[auto_minmax(0,1fr)] items-center gap-x-2 gap-y-1.5">
          <span className="text-xs text-muted-foreground">From</span>
          <Input
            type="date"
            aria-label="From"
            className="h-8 min-w-0 px-2"
            value={value.from}
            onChange={(e) => onChange({ from: e.target.value, to: value.to, quickRange: '' })}
          />
          <span className="text-xs text-muted-foreground">To</span>
          <Input
            type="date"
            aria-label="To"
            className="h-8 min-w-0 px-2"
            value={value.to}
            onChange={(e) => onChange({ from: value.from, to: e.target.value, quickRange: '' })}
          />
        </div>
      </div>
    </Popover>
  );
}

export interface FilterBarProps {
  filters?: FilterDefinition[];
  values: FilterValues;
  onChange: (values: FilterValues) => void;
}

export function FilterBar({ filters = [], values, onChange }: FilterBarProps) {
  const isMobile = useIsMobile();
  const [mobileOpen, setMobileOpen] = useState(false);
  const chips = activeFilterChips(filters, values);
  const range: DateRangeValue = { from: values.from ?? '', to: values.to ?? '', quickRange: values.quickRange ?? '' };

  const controls = (
    <div className="flex flex-wrap items-center gap-2">
      {filters.map((f) => (
        <FilterSelect
          key={f.key}
          label={f.label}
          value={values[f.key] ?? ''}
          options={f.options}
          onChange={(v) => onChange({ ...values, [f.key]: v })}
        />
      ))}
      <DateRangeFilter value={range} onChange={(r) => onChange({ ...values, ...r })} />
    </div>
  );

  const clearKeys = (keys: string[]) => {
    const next = { ...values };
    for (const k of keys) next[k] = '';
    onChange(next);
  };

  return (
    <div className="flex flex-col gap-2" data-testid="filter-bar">
      {isMobile ? (
        <>
          <Button variant="outline" size="sm" className="h-9 self-start" onClick={() => setMobileOpen((o) => !o)}>
            <SlidersHorizontal className="h-4 w-4" />
            Filters{chips.length > 0 ? ` (${chips.length})` : ''}
          </Button>
          {mobileOpen && controls}
        </>
      ) : (
        controls
      )}
      {chips.length > 0 && (
        <div className="flex flex-wrap items-center gap-1.5">
          {chips.map((chip) => (
            <button
              key={chip.id}
              type="button"
              data-chip={chip.id}
              onClick={() => clearKeys(chip.clears)}
              className="inline-flex cursor-pointer items-center gap-1 rounded-full border bg-secondary px-2.5 py-0.5 text-xs text-secondary-foreground hover:bg-accent"
            >
              <span className="text-muted-foreground">{chip.label}</span>
              {chip.value}
              <X className="h-3 w-3" />
            </button>
          ))}
          <Button
            variant="ghost"
            size="sm"
            className="h-6 px-2 text-xs"
            onClick={() => {
              clearKeys(Object.keys(values));
              setMobileOpen(false);
            }}
          >
            Clear all
          </Button>
        </div>
      )}
    </div>
  );
}
