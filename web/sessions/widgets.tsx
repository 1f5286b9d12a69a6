// Small controls shared by the session forms.
import { useRef, useState, type ReactNode } from 'react';
import { ChevronDown, X } from 'lucide-react';
import { Button, cn, formatCurrency, Input, Label, Select, useClickOutside } from '@/ui';
import { useTournamentBuyIns } from './queries';
import { numberOrNull, signedCurrencyText } from './rules';
import { profitToneClass } from './tournaments';
import type { CategoryRow, CustomFieldDef, SiteRow } from './types';

export function CategorySelect({
  categories,
  value,
  onChange,
  className,
  placeholder = 'No category',
  id,
}: {
  categories: readonly CategoryRow[];
  value: string;
  onChange: (id: string) => void;
  className?: string;
  placeholder?: string;
  id?: string;
}) {
  const chosen = categories.find((c) => c.id === value);
  return (
    <div className={cn('flex items-center gap-2', className)}>
      <span
        aria-hidden="true"
        className={cn('h-3 w-3 shrink-0 rounded-full', !chosen && 'border border-dashed border-border')}
        style={{ backgroundColor: chosen?.color || 'transparent' }}
      />
      <Select id={id} value={value} onChange={(e) => onChange(e.target.value)}>
        <option value="">{placeholder}</option>
        {categories.map((c) => (
          <option key={c.id} value={c.id}>
            {c.name}
          </option>
        ))}
      </Select>
    </div>
  );
}

export function BuyInInput({
  id,
  value,
  onChange,
  className,
  placeholder = '0.00',
  invalid,
}: {
  id?: string;
  value: string;
  onChange: (text: string) => void;
  className?: string;
  placeholder?: string;
  invalid?: boolean;
}) {
  const presets = useTournamentBuyIns().data ?? [];
  const [open, setOpen] = useState(false);
  const box = useRef<HTMLDivElement>(null);
  useClickOutside(box, () => setOpen(false), open);
  const current = numberOrNull(value);
  return (
    <div ref={box} className={cn('relative', className)}>
      <Input
        id={id}
        type="number"
        step="0.01"
        value={value}
        placeholder={placeholder}
        aria-invalid={invalid || undefined}
        className={cn(presets.length > 0 && 'pr-9')}
        onChange={(e) => onChange(e.target.value)}
      />
      {presets.length > 0 && (
        <button
          type="button"
          title="Choose a preset buy-in"
          aria-label="Choose a preset buy-in"
          aria-expanded={open}
          onClick={() => setOpen((o) => !o)}
          className="absolute right-1 top-1/2 flex h-8 w-7 -translate-y-1/2 cursor-pointer items-center justify-center rounded text-muted-foreground hover:bg-accent"
        >
          <ChevronDown className={cn('h-4 w-4 transition-transform', open && 'rotate-180')} />
        </button>
      )}
      {open && presets.length > 0 && (
        <div
          role="listbox"
          className="absolute left-0 right-0 top-full z-50 mt-1 max-h-56 overflow-y-auto rounded-md border bg-popover p-1 text-popover-foreground shadow-md"
        >
          {presets.map((p) => {
            const selected = current !== null && Number(p.amount) === current;
            return (
              <button
                key={p.id}
                type="button"
                role="option"
                aria-selected={selected}
                onClick={() => {
                  onChange(String(p.amount));
                  setOpen(false);
                }}
                className={cn(
                  'flex w-full cursor-pointer rounded-sm px-2 py-1.5 text-left text-sm hover:bg-accent',
                  selected && 'bg-accent font-medium',
                )}
              >
                {formatCurrency(Number(p.amount))}
              </button>
            );
          })}
        </div>
      )}
    </div>
  );
}

/** A labelled field with an optional note beside the label and a message under it. */
export function Field({
  label,
  note,
  htmlFor,
  error,
  children,
  className,
}: {
  label: ReactNode;
  note?: ReactNode;
  htmlFor?: string;
  error?: string;
  children: ReactNode;
  className?: string;
}) {
  return (
    <div className={cn('flex min-w-0 flex-col gap-1.5', className)}>
      <Label htmlFor={htmlFor}>
        {label}
        {note && <span className="ml-1 text-xs font-normal text-muted-foreground">{note}</span>}
      </Label>
      {children}
      {error && (
        <p className="text-xs text-destructive" role="alert">
          {error}
        </p>
      )}
    </div>
  );
}

/** A read-only figure box: profit with "+" at 0 and more, coloured by sign. */
export function PnlBox({ label, value, text }: { label: string; value: number; text?: string }) {
  return (
    <div className="flex min-w-0 flex-col gap-1.5">
      <span className="text-sm font-medium leading-none">{label}</span>
      <div
        className={cn(
          'flex h-10 items-center rounded-md border px-3 text-sm font-medium',
          text === undefined ? profitToneClass(value) : 'text-muted-foreground',
        )}
        data-testid="pnl"
      >
        {text ?? signedCurrencyText(value, formatCurrency)}
      </div>
    </div>
  );
}

export function ReadOnlyBox({ label, children }: { label: string; children: ReactNode }) {
  return (
    <div className="flex min-w-0 flex-col gap-1.5">
      <span className="text-sm font-medium leading-none">{label}</span>
      <div className="flex h-10 items-center rounded-md border bg-muted/40 px-3 text-sm">{children}</div>
    </div>
  );
}

export function SiteDot({ color, className }: { color: string | null | undefined; className?: string }) {
  return (
    <span
      aria-hidden="true"
      className={cn('inline-block h-2.5 w-2.5 shrink-0 rounded-full', className)}
      style={{ backgroundColor: color || '#888888' }}
    />
  );
}

/**
 * Site options: the active sites, with the current choice listed first when it
 * is not among them (a site made inactive since), so that an edit keeps it.
 */
export function siteOptions(active: readonly SiteRow[], all: readonly SiteRow[], current: string): SiteRow[] {
  if (!current || active.some((s) => s.id === current)) return [...active];
  const own = all.find((s) => s.id === current);
  return own ? [own, ...active] : [...active];
}

/** One of a site's own fields: a choice from its options, a number or text. */
export function CustomFieldInput({
  def,
  id,
  value,
  onChange,
}: {
  def: CustomFieldDef;
  id: string;
  value: string;
  onChange: (text: string) => void;
}) {
  return (
    <Field label={def.label} htmlFor={id}>
      {def.type === 'select' ? (
        <Select id={id} value={value} onChange={(e) => onChange(e.target.value)}>
          <option value="">Select...</option>
          {(def.options ?? []).map((o) => (
            <option key={o} value={o}>
              {o}
            </option>
          ))}
        </Select>
      ) : (
        <Input
          id={id}
          type={def.type === 'number' ? 'number' : 'text'}
          step={def.type === 'number' ? '0.01' : undefined}
          value={value}
          onChange={(e) => onChange(e.target.value)}
        />
      )}
    </Field>
  );
}

/** The head of an extra site row: its site choice and the button that removes the row. */
export function ExtraSitePicker({
  label,
  removeLabel = 'Remove site',
  sites,
  value,
  onSite,
  onRemove,
}: {
  label: string;
  removeLabel?: string;
  sites: readonly { id: string; name: string }[];
  value: string;
  onSite: (siteId: string) => void;
  onRemove: () => void;
}) {
  return (
    <div className="flex items-center gap-2">
      <Select aria-label={label} className="min-w-0 flex-1" value={value} onChange={(e) => onSite(e.target.value)}>
        <option value="">Select site...</option>
        {sites.map((x) => (
          <option key={x.id} value={x.id}>
            {x.name}
          </option>
        ))}
      </Select>
      <Button variant="ghost" size="icon" className="h-8 w-8" aria-label={removeLabel} onClick={onRemove}>
        <X className="h-4 w-4" />
      </Button>
    </div>
  );
}

/** A form's submit button, with the save error under it. */
export function SubmitRow({
  children,
  disabled,
  error,
  destructive = false,
}: {
  children: ReactNode;
  disabled: boolean;
  error: ReactNode;
  destructive?: boolean;
}) {
  return (
    <div className="flex flex-col items-end gap-2">
      <Button type="submit" variant={destructive ? 'destructive' : undefined} disabled={disabled}>
        {children}
      </Button>
      {error && (
        <p className="text-sm text-destructive" role="alert">
          {error}
        </p>
      )}
    </div>
  );
}
