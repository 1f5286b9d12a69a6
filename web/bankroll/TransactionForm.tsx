import { useState, type FormEvent, type ReactNode } from 'react';
import { ArrowRight } from 'lucide-react';
import { Checkbox } from '@/ui/checkbox';
import { FormDialog, FormFooter } from '@/ui/dialog';
import { toDateKey } from '@/ui/format';
import { Input, Label, Select, Textarea } from '@/ui/input';
import { errorMessage } from '@/data/network';
import { useAuthStore } from '@/data/authStore';
import {
  buildTransactionRow,
  CLEAR_SITE,
  initialTransactionValues,
  isRakebackVariant,
  KEEP,
  transactionFormError,
  typeChoices,
  typeIdForCategory,
  type AssetTransaction,
  type TransactionFormValues,
} from './money';
import { saveTransaction } from './moneyQueries';
import { useBankrollCategories, useTransactionTypes } from './queries';
import { BankrollCategorySelect } from './SiteForm';
import { capitalize } from './vocabulary';
import type { BankrollCategory, OffsiteFund, PokerSite } from './types';

/** The From and To choices: "None" or the placeholder, active sites, then every fund; `exclude` is left out. */
export function EndpointOptions({
  sites,
  funds,
  exclude,
  empty,
}: {
  sites: PokerSite[];
  funds: OffsiteFund[];
  exclude?: string;
  empty: string;
}) {
  const active = sites.filter((s) => s.is_active !== false);
  return (
    <>
      <option value="">{empty}</option>
      {active.length > 0 && (
        <optgroup label="Poker Sites">
          {active
            .filter((s) => `site:${s.id}` !== exclude)
            .map((s) => (
              <option key={s.id} value={`site:${s.id}`}>
                {s.name}
              </option>
            ))}
        </optgroup>
      )}
      {funds.length > 0 && (
        <optgroup label="Offsite Funds">
          {funds
            .filter((f) => `fund:${f.id}` !== exclude)
            .map((f) => (
              <option key={f.id} value={`fund:${f.id}`}>
                {f.name}
              </option>
            ))}
        </optgroup>
      )}
    </>
  );
}

/** A choice of bankroll category, shown only when the player has categories. */
export function CategoryChoice({
  id,
  categories,
  value,
  onChange,
}: {
  id: string;
  categories: BankrollCategory[] | undefined;
  value: string;
  onChange: (v: string) => void;
}) {
  if (!categories || categories.length === 0) return null;
  return (
    <BankrollCategorySelect
      id={id}
      label={
        <>
          Category <span className="text-muted-foreground">(optional)</span>
        </>
      }
      categories={categories}
      value={value}
      onChange={onChange}
    />
  );
}

function Field({ id, label, children }: { id: string; label: ReactNode; children: ReactNode }) {
  return (
    <div className="space-y-1.5">
      <Label htmlFor={id}>{label}</Label>
      {children}
    </div>
  );
}

const optional = <span className="text-muted-foreground">(optional)</span>;

export interface TransactionFormProps {
  row: AssetTransaction | null;
  sites: PokerSite[];
  funds: OffsiteFund[];
  defaultCategory?: string;
  onSaved: () => void;
  onCancel: () => void;
}

export function TransactionForm({ row, sites, funds, defaultCategory, onSaved, onCancel }: TransactionFormProps) {
  const userId = useAuthStore((s) => s.user?.id ?? null);
  const types = useTransactionTypes();
  const categories = useBankrollCategories();
  const variant = isRakebackVariant(row, defaultCategory);
  const [values, setValues] = useState<TransactionFormValues>(() =>
    initialTransactionValues(row, toDateKey(), defaultCategory),
  );
  const [dirty, setDirty] = useState(false);
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);
  // the variant picks the type named like its category once the types are known
  const typeId =
    variant && !values.typeId && !row?.type_id ? typeIdForCategory(types.data, values.category) : values.typeId;

  const set = <K extends keyof TransactionFormValues>(key: K, value: TransactionFormValues[K]) => {
    setDirty(true);
    setValues((v) => ({ ...v, [key]: value }));
  };
  const title = variant
    ? `${row ? 'Edit' : 'Add'} ${capitalize(values.category)}`
    : row
      ? 'Edit Transaction'
      : 'Add Transaction';
  const activeSites = sites.filter((s) => s.is_active !== false);

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (saving || !userId) return;
    const current = { ...values, typeId };
    const invalid = transactionFormError(current, variant);
    if (invalid) {
      setError(invalid);
      return;
    }
    setSaving(true);
    setError(null);
    try {
      await saveTransaction(userId, buildTransactionRow(current, variant, { sites, funds }), row);
      onSaved();
    } catch (err) {
      setError(errorMessage(err, 'Unknown error'));
      setSaving(false);
    }
  };

  return (
    <FormDialog
      title={title}
      titleId="transaction-form-title"
      testId="transaction-form"
      unsaved={dirty}
      onClose={onCancel}
      onSubmit={submit}
    >
      <Field id="tx-date" label="Date">
        <Input id="tx-date" type="date" required value={values.date} onChange={(e) => set('date', e.target.value)} />
      </Field>
      {variant ? (
        <Field id="tx-site" label="Site">
          <Select id="tx-site" value={values.to} onChange={(e) => set('to', e.target.value)}>
            <option value="">Select site...</option>
            {activeSites.map((s) => (
              <option key={s.id} value={`site:${s.id}`}>
                {s.name}
              </option>
            ))}
          </Select>
        </Field>
      ) : (
        <>
          <Field id="tx-type" label="Type">
            <Select
              id="tx-type"
              value={values.category}
              onChange={(e) => {
                const name = e.target.value;
                setDirty(true);
                setValues((v) => ({
                  ...v,
                  category: name,
                  typeId: types.data?.find((t) => t.name === name)?.id ?? '',
                }));
              }}
            >
              {typeChoices(types.data).map((t) => (
                <option key={t.name} value={t.name}>
                  {capitalize(t.name)}
                </option>
              ))}
              {!typeChoices(types.data).some((t) => t.name === values.category) && (
                <option value={values.category}>{capitalize(values.category)}</option>
              )}
            </Select>
          </Field>
          <CategoryChoice
            id="tx-category"
            categories={categories.data}
            value={values.categoryId}
            onChange={(v) => set('categoryId', v)}
          />
        </>
      )}
      <Field id="tx-description" label="Description">
        <Input
          id="tx-description"
          required
          placeholder="e.g. GTO Wiz subscription"
          value={values.description}
          onChange={(e) => set('description', e.target.value)}
        />
      </Field>
      <Field id="tx-amount" label={variant ? 'Amount' : 'Amount (use - for outgoing)'}>
        <Input
          id="tx-amount"
          type="number"
          step="0.01"
          placeholder="0.00"
          value={values.amount}
          onChange={(e) => set('amount', e.target.value)}
        />
      </Field>
      {!variant && (
        <>
          <div className="grid grid-cols-[1fr_auto_1fr] items-end gap-2">
            <Field id="tx-from" label={<>From {optional}</>}>
              <Select id="tx-from" value={values.from} onChange={(e) => set('from', e.target.value)}>
                <EndpointOptions sites={sites} funds={funds} empty="None" />
              </Select>
            </Field>
            <ArrowRight className="mb-2.5 h-4 w-4 text-muted-foreground" aria-hidden />
            <Field id="tx-to" label={<>To {optional}</>}>
              <Select id="tx-to" value={values.to} onChange={(e) => set('to', e.target.value)}>
                <EndpointOptions sites={sites} funds={funds} empty="None" exclude={values.from} />
              </Select>
            </Field>
          </div>
          <label className="flex items-center gap-2 text-sm">
            <Checkbox
              checked={values.recurring}
              onChange={(e) => set('recurring', e.target.checked)}
              aria-label="Recurring"
            />
            Recurring
          </label>
        </>
      )}
      <Field id="tx-notes" label="Notes">
        <Textarea
          id="tx-notes"
          placeholder="Optional notes..."
          value={values.notes}
          onChange={(e) => set('notes', e.target.value)}
        />
      </Field>
      <FormFooter disabled={saving} error={error}>
        {saving ? 'Saving...' : row ? 'Update' : variant ? title : 'Add Transaction'}
      </FormFooter>
    </FormDialog>
  );
}

export interface BulkEditProps {
  count: number;
  sites: PokerSite[];
  typeNames: string[];
  busy: boolean;
  error: string | null;
  onSave: (category: string, site: string) => void;
  onCancel: () => void;
}

export function BulkEditTransactionsForm({ count, sites, typeNames, busy, error, onSave, onCancel }: BulkEditProps) {
  const [category, setCategory] = useState(KEEP);
  const [site, setSite] = useState(KEEP);
  return (
    <FormDialog
      title={`Edit ${count} Transaction${count === 1 ? '' : 's'}`}
      description="Only filled fields will be updated."
      titleId="bulk-tx-title"
      unsaved={category !== KEEP || site !== KEEP}
      onClose={onCancel}
      onSubmit={(e) => {
        e.preventDefault();
        if (!busy) onSave(category, site);
      }}
    >
      <Field id="bulk-tx-category" label="Category">
        <Select id="bulk-tx-category" value={category} onChange={(e) => setCategory(e.target.value)}>
          <option value={KEEP}>— keep existing —</option>
          {typeNames.map((n) => (
            <option key={n} value={n}>
              {capitalize(n)}
            </option>
          ))}
        </Select>
      </Field>
      <Field id="bulk-tx-site" label="Site">
        <Select id="bulk-tx-site" value={site} onChange={(e) => setSite(e.target.value)}>
          <option value={KEEP}>— keep existing —</option>
          <option value={CLEAR_SITE}>None (clear site)</option>
          {sites.map((s) => (
            <option key={s.id} value={s.id}>
              {s.name}
            </option>
          ))}
        </Select>
      </Field>
      <FormFooter disabled={busy} error={error}>
        {busy ? 'Saving...' : 'Apply Changes'}
      </FormFooter>
    </FormDialog>
  );
}
