// Small display and input pieces of the notes screens. Entries of lists act
// on click without taking the focus from the field being used.

import { useRef, useState, type KeyboardEvent, type MouseEvent, type ReactNode } from 'react';
import { Plus, X } from 'lucide-react';
import { cn } from '@/ui/cn';
import {
  COLOR_LABELS,
  COLOR_LABEL_BY_KEY,
  LINE_ACTIONS,
  LINE_STREETS,
  MAX_LINE_STEPS,
  NEUTRAL_COLOR,
  PLAYER_TYPES,
  PLAYER_TYPE_BY_KEY,
  POT_TYPES,
  POT_TYPE_BY_KEY,
  tintedTextColor,
} from './vocab';
import { tagToAdd } from './composerRules';

/** Keeps the focus where it is when a list entry is pressed. */
export const keepFocus = (e: MouseEvent) => e.preventDefault();

function tint(color: string, alpha: string) {
  return { backgroundColor: `${color}${alpha}`, color: tintedTextColor(color) };
}

export function PlayerTypeBadge({ type, className }: { type: string | null | undefined; className?: string }) {
  if (!type) return null;
  const entry = PLAYER_TYPE_BY_KEY.get(type);
  const color = entry?.color ?? NEUTRAL_COLOR;
  return (
    <span
      title={entry?.hint}
      className={cn(
        'inline-flex shrink-0 items-center rounded-full px-1.5 py-px text-[11px] font-medium leading-4',
        className,
      )}
      style={tint(color, '26')}
      data-testid="player-type-badge"
    >
      {entry?.label ?? type}
    </span>
  );
}

export function ColorDot({ color, className }: { color: string | null | undefined; className?: string }) {
  const entry = color ? COLOR_LABEL_BY_KEY.get(color) : undefined;
  if (!entry) return null;
  return (
    <span
      title={`${entry.label} label`}
      aria-label={`${entry.label} label`}
      role="img"
      className={cn('inline-block h-3 w-3 shrink-0 rounded-full ring-2 ring-background', className)}
      style={{ backgroundColor: entry.hex }}
    />
  );
}

export function ColorPicker({
  value,
  onChange,
  size = 'md',
}: {
  value: string | null;
  onChange: (v: string | null) => void;
  size?: 'sm' | 'md';
}) {
  const px = size === 'sm' ? 24 : 28;
  return (
    <div role="radiogroup" aria-label="Colour label" className="flex flex-wrap items-center gap-1.5">
      {COLOR_LABELS.map((c) => {
        const chosen = value === c.key;
        return (
          <button
            key={c.key}
            type="button"
            role="radio"
            aria-checked={chosen}
            aria-label={c.label}
            title={c.label}
            onClick={() => onChange(chosen ? null : c.key)}
            className={cn(
              'cursor-pointer rounded-full transition-shadow',
              chosen && 'ring-2 ring-foreground ring-offset-2 ring-offset-background',
            )}
            style={{ width: px, height: px, backgroundColor: c.hex }}
          />
        );
      })}
      {value !== null && (
        <button
          type="button"
          aria-label="No colour"
          title="No colour"
          onClick={() => onChange(null)}
          className="flex cursor-pointer items-center justify-center rounded-full border border-dashed text-muted-foreground hover:text-foreground"
          style={{ width: px, height: px }}
        >
          <X className="h-3.5 w-3.5" />
        </button>
      )}
    </div>
  );
}

export function PlayerTypePicker({ value, onChange }: { value: string; onChange: (v: string) => void }) {
  return (
    <div role="radiogroup" aria-label="Player type" className="flex flex-wrap gap-1.5">
      {PLAYER_TYPES.map((t) => {
        const chosen = value === t.key;
        return (
          <button
            key={t.key}
            type="button"
            role="radio"
            aria-checked={chosen}
            title={t.hint}
            onClick={() => onChange(chosen ? '' : t.key)}
            className={cn(
              'cursor-pointer rounded-full border px-2.5 py-0.5 text-xs font-medium transition-colors',
              !chosen && 'border-border text-muted-foreground hover:text-foreground',
            )}
            style={chosen ? { ...tint(t.color, '33'), borderColor: t.color } : undefined}
          >
            {t.label}
          </button>
        );
      })}
    </div>
  );
}

export interface SpotChipProps {
  potType: string | null | undefined;
  line: string | null | undefined;
  active?: boolean;
  onClick?: () => void;
  count?: number;
  className?: string;
}

export function SpotChip({ potType, line, active, onClick, count, className }: SpotChipProps) {
  if (!potType && !line) return null;
  const pot = potType ? POT_TYPE_BY_KEY.get(potType) : undefined;
  const color = potType ? (pot?.color ?? NEUTRAL_COLOR) : NEUTRAL_COLOR;
  const tip = [pot?.hint ?? (potType || null), line ? `line ${line}` : null].filter(Boolean).join(', ');
  const body = (
    <>
      {potType && (
        <span className="rounded-l-full px-1.5" style={tint(color, '26')}>
          {pot?.label ?? potType}
        </span>
      )}
      {line && <span className="px-1.5 font-mono">{line}</span>}
      {count !== undefined && <span className="border-l px-1.5 text-muted-foreground">{count}</span>}
    </>
  );
  const classes = cn(
    'inline-flex shrink-0 items-center overflow-hidden rounded-full border text-[11px] font-medium leading-5',
    active && 'ring-2 ring-primary',
    className,
  );
  const style = { borderColor: `${color}66` };
  return onClick ? (
    <button type="button" title={tip} onClick={onClick} className={cn(classes, 'cursor-pointer')} style={style}>
      {body}
    </button>
  ) : (
    <span title={tip} className={classes} style={style} data-testid="spot-chip">
      {body}
    </span>
  );
}

export interface SpotPickerProps {
  potType: string;
  line: string[];
  onPotType: (v: string) => void;
  onLine: (steps: string[]) => void;
}

export function SpotPicker({ potType, line, onPotType, onLine }: SpotPickerProps) {
  const slots = Math.max(MAX_LINE_STEPS, line.length);
  const streetName = (i: number) => LINE_STREETS[i] ?? 'Street';
  const full = line.length >= MAX_LINE_STEPS;
  return (
    <div className="space-y-2">
      <div role="radiogroup" aria-label="Pot type" className="flex flex-wrap gap-1.5">
        {POT_TYPES.map((p) => {
          const chosen = potType === p.key;
          return (
            <button
              key={p.key}
              type="button"
              role="radio"
              aria-checked={chosen}
              title={p.hint}
              onClick={() => onPotType(chosen ? '' : p.key)}
              className={cn(
                'cursor-pointer rounded-md border px-2 py-0.5 text-xs font-semibold',
                !chosen && 'border-border text-muted-foreground hover:text-foreground',
              )}
              style={chosen ? { ...tint(p.color, '33'), borderColor: p.color } : undefined}
            >
              {p.label}
            </button>
          );
        })}
      </div>
      <div role="group" aria-label="Their line" className="flex flex-wrap items-center gap-1.5">
        <span className="text-xs text-muted-foreground">Line</span>
        {Array.from({ length: slots }, (_, i) => {
          const step = line[i];
          const firstEmpty = i === line.length;
          return (
            <span key={i} className="flex items-center gap-1.5">
              {i > 0 && <span className="text-muted-foreground">-</span>}
              {step !== undefined ? (
                <button
                  type="button"
                  title={`${streetName(i)}: tap to redo from here`}
                  onClick={() => onLine(line.slice(0, i))}
                  className="min-w-8 cursor-pointer rounded-md border border-primary bg-primary/10 px-1.5 py-0.5 font-mono text-xs font-semibold"
                >
                  {step}
                </button>
              ) : (
                <button
                  type="button"
                  disabled
                  title={streetName(i)}
                  className={cn(
                    'min-w-8 rounded-md border px-1.5 py-0.5 font-mono text-xs',
                    firstEmpty ? 'border-dashed border-primary text-primary' : 'border-border text-muted-foreground/50',
                  )}
                >
                  {(LINE_STREETS[i] ?? '?').charAt(0)}
                </button>
              )}
            </span>
          );
        })}
        {line.length > 0 && (
          <button
            type="button"
            aria-label="Clear line"
            title="Clear line"
            onClick={() => onLine([])}
            className="cursor-pointer rounded p-0.5 text-muted-foreground hover:text-foreground"
          >
            <X className="h-3.5 w-3.5" />
          </button>
        )}
      </div>
      <div className="flex flex-wrap gap-1">
        {LINE_ACTIONS.map((a) => (
          <button
            key={a.key}
            type="button"
            title={a.hint}
            disabled={full}
            onClick={() => onLine([...line, a.key])}
            className="min-w-8 cursor-pointer rounded-md border border-border px-1.5 py-0.5 font-mono text-xs hover:bg-accent disabled:cursor-not-allowed disabled:opacity-40"
          >
            {a.key}
          </button>
        ))}
      </div>
    </div>
  );
}

export interface TagChipProps {
  tag: string;
  active?: boolean;
  onClick?: () => void;
  onRemove?: () => void;
  className?: string;
}

export function TagChip({ tag, active, onClick, onRemove, className }: TagChipProps) {
  const classes = cn(
    'inline-flex max-w-full items-center gap-0.5 rounded-full border px-2 py-px text-xs leading-5',
    active ? 'border-primary bg-primary text-primary-foreground' : 'border-border bg-muted/40 text-foreground',
    onClick && 'cursor-pointer',
    className,
  );
  const remove = onRemove && (
    <span
      role="button"
      tabIndex={0}
      aria-label={`Remove ${tag}`}
      onMouseDown={keepFocus}
      onClick={(e) => {
        e.stopPropagation();
        onRemove();
      }}
      onKeyDown={(e) => {
        if (e.key === 'Enter') {
          e.preventDefault();
          e.stopPropagation();
          onRemove();
        }
      }}
      className="-mr-1 cursor-pointer rounded-full p-0.5 opacity-70 hover:opacity-100"
    >
      <X className="h-3 w-3" />
    </span>
  );
  const text = <span className="truncate">#{tag}</span>;
  return onClick ? (
    <button type="button" onMouseDown={keepFocus} onClick={onClick} className={classes} aria-pressed={active}>
      {text}
      {remove}
    </button>
  ) : (
    <span className={classes}>
      {text}
      {remove}
    </span>
  );
}

export interface TagInputProps {
  value: string[];
  onChange: (tags: string[]) => void;
  suggestions?: readonly string[];
  placeholder?: string;
  id?: string;
}

export function TagInput({ value, onChange, suggestions = [], placeholder = 'Add tag…', id }: TagInputProps) {
  const [text, setText] = useState('');
  const [focused, setFocused] = useState(false);
  const inputRef = useRef<HTMLInputElement>(null);
  const add = (raw: string) => {
    const tag = tagToAdd(raw, value, true);
    if (tag !== null) onChange([...value, tag]);
    setText('');
  };
  const onKeyDown = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === 'Enter') {
      e.preventDefault();
      add(text);
    } else if (e.key === 'Backspace' && text === '' && value.length > 0) {
      onChange(value.slice(0, -1));
    }
  };
  const q = text.trim().toLowerCase();
  const taken = new Set(value.map((t) => t.toLowerCase()));
  const shown = suggestions.filter((s) => !taken.has(s.toLowerCase()) && s.toLowerCase().includes(q)).slice(0, 12);
  return (
    <div>
      <div
        className="flex min-h-10 w-full cursor-text flex-wrap items-center gap-1 rounded-md border border-input bg-background px-2 py-1.5"
        onClick={() => inputRef.current?.focus()}
      >
        {value.map((t) => (
          <TagChip key={t} tag={t} onRemove={() => onChange(value.filter((x) => x !== t))} />
        ))}
        <input
          ref={inputRef}
          id={id}
          value={text}
          placeholder={value.length === 0 ? placeholder : undefined}
          onChange={(e) => {
            const v = e.target.value;
            if (v.endsWith(',')) add(v);
            else setText(v);
          }}
          onKeyDown={onKeyDown}
          onFocus={() => setFocused(true)}
          onBlur={() => {
            setFocused(false);
            if (text.trim() !== '') add(text);
          }}
          className="min-w-20 flex-1 bg-transparent text-sm outline-none placeholder:text-muted-foreground"
        />
      </div>
      {(focused || text !== '') && shown.length > 0 && (
        <div className="mt-1.5 flex flex-wrap gap-1" data-testid="tag-suggestions">
          {shown.map((s) => (
            <button
              key={s}
              type="button"
              onMouseDown={keepFocus}
              onClick={() => add(s)}
              className="inline-flex cursor-pointer items-center gap-0.5 rounded-full border border-dashed px-2 py-px text-xs text-muted-foreground hover:text-foreground"
            >
              <Plus className="h-3 w-3" />
              {s}
            </button>
          ))}
        </div>
      )}
    </div>
  );
}

export function SiteLabel({ color, name }: { color?: string | null; name?: string | null }) {
  if (!name) return null;
  return (
    <span className="inline-flex min-w-0 items-center gap-1 text-xs text-muted-foreground">
      <span
        className="inline-block h-2 w-2 shrink-0 rounded-full"
        style={{ backgroundColor: color || NEUTRAL_COLOR }}
      />
      <span className="truncate">{name}</span>
    </span>
  );
}

export function SignedAmount({ value, format }: { value: number | null | undefined; format: (n: number) => string }) {
  if (value === null || value === undefined) return <span className="text-muted-foreground">—</span>;
  const cls = value > 0 ? 'text-success' : value < 0 ? 'text-destructive' : 'text-muted-foreground';
  return (
    <span className={cls}>
      {value > 0 ? '+' : ''}
      {format(value)}
    </span>
  );
}

/** A caption over a group of fields. */
export function FieldCaption({ children }: { children: ReactNode }) {
  return <div className="mb-1 text-xs font-medium text-muted-foreground">{children}</div>;
}
