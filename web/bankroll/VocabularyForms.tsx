// The small dialogs of the Categories page. Each writes straight to the
// backend, stays open with what was typed when the write fails, and shows
// the failure under its fields.
import { useState, type FormEvent, type ReactNode } from 'react';
import { useQueryClient } from '@tanstack/react-query';
import { Check, Plus, X } from 'lucide-react';
import { Button } from '@/ui/button';
import { Input, Label, Textarea } from '@/ui/input';
import { DialogFooter, FormDialog } from '@/ui/dialog';
import { cn } from '@/ui/cn';
import { useAuthStore } from '@/data/authStore';
import { errorMessage } from '@/data/network';
import { saveRow, type BankrollTable } from './queries';
import {
  buyInErrorMessage,
  DEFAULT_CATEGORY_COLOR,
  numberOr,
  stakePreview,
  stakeValues,
  type StakeDraft,
} from './vocabulary';
import type { BankrollCategory, StakeGame, StakesConfig, TournamentBuyIn, TransactionType } from './types';

interface FormShellProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  title: string;
  dirty: boolean;
  error: string | null;
  saving: boolean;
  submitLabel: string;
  submitDisabled?: boolean;
  onSubmit: () => void;
  children: ReactNode;
  testId: string;
}

function FormShell({
  open,
  onOpenChange,
  title,
  dirty,
  error,
  saving,
  submitLabel,
  submitDisabled,
  onSubmit,
  children,
  testId,
}: FormShellProps) {
  const submit = (e: FormEvent) => {
    e.preventDefault();
    if (!saving) onSubmit();
  };
  return (
    <FormDialog
      open={open}
      title={title}
      titleId={`${testId}-title`}
      testId={testId}
      unsaved={dirty}
      onClose={() => onOpenChange(false)}
      onSubmit={submit}
    >
      {children}
      {error && (
        <p role="alert" className="text-sm text-destructive">
          {error}
        </p>
      )}
      <DialogFooter>
        <Button variant="outline" onClick={() => onOpenChange(false)}>
          Cancel
        </Button>
        <Button type="submit" disabled={saving || submitDisabled}>
          {saving ? 'Saving...' : submitLabel}
        </Button>
      </DialogFooter>
    </FormDialog>
  );
}

/** Runs a save; keeps the form open with the failure text when it throws. */
function useSave(onSaved: () => void) {
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const run = async (
    write: () => Promise<void>,
    describe: (err: unknown) => string = (err) => `Error: ${errorMessage(err, 'Unknown error')}`,
  ) => {
    setSaving(true);
    setError(null);
    try {
      await write();
      onSaved();
    } catch (err) {
      setError(describe(err));
    } finally {
      setSaving(false);
    }
  };
  return { saving, error, run };
}

function useUserId(): string | null {
  return useAuthStore((s) => s.user?.id ?? null);
}

interface RowFormProps<T> {
  open: boolean;
  row: T | null;
  onDone: () => void;
}

function useWriter(table: BankrollTable, row: { id: string } | null) {
  const cache = useQueryClient();
  const userId = useUserId();
  return (values: Record<string, unknown>) => {
    if (!userId) return Promise.reject(new Error('Not signed in'));
    return saveRow(cache, table, userId, values, row?.id);
  };
}

const field = 'space-y-1.5';

export function CategoryForm({ open, row, onDone }: RowFormProps<BankrollCategory>) {
  const [name, setName] = useState(row?.name ?? '');
  const [color, setColor] = useState(row?.color || DEFAULT_CATEGORY_COLOR);
  const [description, setDescription] = useState(row?.description ?? '');
  const write = useWriter('bankroll_categories', row);
  const { saving, error, run } = useSave(onDone);
  const dirty =
    name !== (row?.name ?? '') ||
    color !== (row?.color || DEFAULT_CATEGORY_COLOR) ||
    description !== (row?.description ?? '');
  return (
    <FormShell
      open={open}
      onOpenChange={(o) => !o && onDone()}
      title={row ? 'Edit Category' : 'New Category'}
      dirty={dirty}
      error={error}
      saving={saving}
      submitLabel={row ? 'Update' : 'Create Category'}
      onSubmit={() =>
        void run(() => write({ name: name.trim(), color, description: description.trim() === '' ? null : description }))
      }
      testId="category-form"
    >
      <div className={field}>
        <Label htmlFor="category-name">Name</Label>
        <Input
          id="category-name"
          required
          value={name}
          placeholder="e.g. Active Bankroll"
          onChange={(e) => setName(e.target.value)}
          autoFocus
        />
      </div>
      <div className={field}>
        <Label htmlFor="category-color">Color</Label>
        <Input
          id="category-color"
          type="color"
          className="h-10 w-20 p-1"
          value={color}
          onChange={(e) => setColor(e.target.value)}
        />
      </div>
      <div className={field}>
        <Label htmlFor="category-description">Description (optional)</Label>
        <Textarea
          id="category-description"
          value={description}
          placeholder="What funds belong in this category?"
          onChange={(e) => setDescription(e.target.value)}
        />
      </div>
    </FormShell>
  );
}

const GAMES: Array<[string, StakeGame | null]> = [
  ['None', null],
  ['NL', 'NL'],
  ['PLO', 'PLO'],
];

const asText = (v: unknown, empty: string) => (v === null || v === undefined ? empty : String(v));

export function StakeForm({ open, row, onDone }: RowFormProps<StakesConfig>) {
  const initial: StakeDraft = {
    game: row?.game ?? null,
    small_blind: asText(row?.small_blind, ''),
    big_blind: asText(row?.big_blind, ''),
    straddle: asText(row?.straddle, '0'),
    ante: asText(row?.ante, '0'),
  };
  const [draft, setDraft] = useState<StakeDraft>(initial);
  const write = useWriter('stakes_config', row);
  const { saving, error, run } = useSave(onDone);
  const set = (k: keyof StakeDraft) => (e: { target: { value: string } }) =>
    setDraft((d) => ({ ...d, [k]: e.target.value }));
  const dirty = JSON.stringify(draft) !== JSON.stringify(initial);
  const number = (id: keyof StakeDraft, label: string, placeholder: string, required = false) => (
    <div className={field}>
      <Label htmlFor={`stake-${id}`}>{label}</Label>
      <Input
        id={`stake-${id}`}
        type="number"
        step="0.01"
        min="0"
        required={required}
        placeholder={placeholder}
        value={draft[id] ?? ''}
        onChange={set(id)}
      />
    </div>
  );
  return (
    <FormShell
      open={open}
      onOpenChange={(o) => !o && onDone()}
      title={row ? 'Edit Stake' : 'New Stake'}
      dirty={dirty}
      error={error}
      saving={saving}
      submitLabel={row ? 'Update' : 'Create Stake'}
      onSubmit={() => void run(() => write(stakeValues(draft)))}
      testId="stake-form"
    >
      <div className={field}>
        <span className="text-sm font-medium">
          Game <span className="font-normal text-muted-foreground">(optional)</span>
        </span>
        <div role="radiogroup" aria-label="Game" className="flex gap-2">
          {GAMES.map(([label, value]) => (
            <Button
              key={label}
              role="radio"
              aria-checked={draft.game === value}
              size="sm"
              variant={draft.game === value ? 'default' : 'outline'}
              onClick={() => setDraft((d) => ({ ...d, game: value }))}
            >
              {label}
            </Button>
          ))}
        </div>
      </div>
      <div className="grid grid-cols-2 gap-3">
        {number('small_blind', 'Small Blind', '1', true)}
        {number('big_blind', 'Big Blind', '2', true)}
        {number('straddle', 'Straddle', '0')}
        {number('ante', 'Ante', '0')}
      </div>
      <p className="text-sm text-muted-foreground" data-testid="stake-preview">
        Preview: <span className="font-medium text-foreground">{stakePreview(draft)}</span>
      </p>
    </FormShell>
  );
}

export function BuyInForm({ open, row, onDone }: RowFormProps<TournamentBuyIn>) {
  const initial = asText(row?.amount, '');
  const [amount, setAmount] = useState(initial);
  const write = useWriter('tournament_buy_ins', row);
  const { saving, error, run } = useSave(onDone);
  const value = numberOr(amount, Number.NaN);
  const save = () =>
    void run(
      () => write({ amount: value }),
      (err) => buyInErrorMessage(value, err as { message?: string; code?: string }),
    );
  return (
    <FormShell
      open={open}
      onOpenChange={(o) => !o && onDone()}
      title={row ? 'Edit Buy-in' : 'New Buy-in'}
      dirty={amount !== initial}
      error={error}
      saving={saving}
      submitLabel={row ? 'Update' : 'Add Buy-in'}
      submitDisabled={amount.trim() === '' || Number.isNaN(value)}
      onSubmit={save}
      testId="buy-in-form"
    >
      <div className={field}>
        <Label htmlFor="buy-in-amount">Amount</Label>
        <Input
          id="buy-in-amount"
          type="number"
          step="0.01"
          min="0"
          required
          autoFocus
          placeholder="11.00"
          value={amount}
          onChange={(e) => setAmount(e.target.value)}
        />
      </div>
    </FormShell>
  );
}

export function TransactionTypeForm({ open, row, onDone }: RowFormProps<TransactionType>) {
  const [name, setName] = useState(row?.name ?? '');
  const write = useWriter('transaction_types', row);
  const { saving, error, run } = useSave(onDone);
  return (
    <FormShell
      open={open}
      onOpenChange={(o) => !o && onDone()}
      title={row ? 'Edit Type' : 'New Type'}
      dirty={name !== (row?.name ?? '')}
      error={error}
      saving={saving}
      submitLabel={row ? 'Update' : 'Create Type'}
      submitDisabled={name.trim() === ''}
      onSubmit={() => void run(() => write({ name: name.trim() }))}
      testId="type-form"
    >
      <div className={field}>
        <Label htmlFor="type-name">Name</Label>
        <Input
          id="type-name"
          required
          autoFocus
          placeholder="e.g. rakeback"
          value={name}
          onChange={(e) => setName(e.target.value)}
        />
      </div>
    </FormShell>
  );
}

/** A dashed "Add type" pill that opens into a one-line form. */
export function InlineAddType() {
  const [open, setOpen] = useState(false);
  const [text, setText] = useState('');
  const [saving, setSaving] = useState(false);
  const cache = useQueryClient();
  const userId = useUserId();
  const close = () => {
    setOpen(false);
    setText('');
  };
  const confirm = async (e: FormEvent) => {
    e.preventDefault();
    const name = text.trim();
    if (!name || saving || !userId) return;
    setSaving(true);
    try {
      await saveRow(cache, 'transaction_types', userId, { name });
      close();
    } catch {
      // the form stays open with the text
    } finally {
      setSaving(false);
    }
  };
  if (!open) {
    return (
      <button
        type="button"
        onClick={() => setOpen(true)}
        className="inline-flex h-8 items-center gap-1 rounded-full border border-dashed px-3 text-sm text-muted-foreground hover:text-foreground"
      >
        <Plus className="h-3.5 w-3.5" /> Add type
      </button>
    );
  }
  return (
    <form onSubmit={confirm} className="inline-flex items-center gap-1" data-unsaved={text ? 'true' : undefined}>
      <Input
        aria-label="New type name"
        autoFocus
        placeholder="type name"
        className="h-8 w-40"
        value={text}
        onChange={(e) => setText(e.target.value)}
      />
      <Button type="submit" size="sm" aria-label="Add" disabled={text.trim() === '' || saving} className={cn('h-8')}>
        <Check className="h-4 w-4" />
      </Button>
      <Button size="sm" variant="ghost" aria-label="Cancel" className="h-8" onClick={close}>
        <X className="h-4 w-4" />
      </Button>
    </form>
  );
}
