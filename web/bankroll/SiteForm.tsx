import { useState, type FormEvent, type ReactNode } from 'react';
import { useQueryClient } from '@tanstack/react-query';
import { Plus, Trash2 } from 'lucide-react';
import { Button } from '@/ui/button';
import { Input, Label, Select } from '@/ui/input';
import { Checkbox } from '@/ui/checkbox';
import { DialogFooter, FormDialog } from '@/ui/dialog';
import { useAuthStore } from '@/data/authStore';
import { errorMessage } from '@/data/network';
import { saveRow } from './queries';
import {
  parentChoices,
  parseOptionList,
  relabelField,
  retypeField,
  siteDraft,
  siteValues,
  type SiteDraft,
} from './siteForm';
import {
  CURRENCY_UNITS,
  type BankrollCategory,
  type CustomFieldDef,
  type CustomFieldType,
  type PokerSite,
} from './types';

const FIELD_TYPES: Array<[CustomFieldType, string]> = [
  ['text', 'Text'],
  ['number', 'Number'],
  ['select', 'Select'],
  ['boolean', 'Yes/No'],
];

/** A comma-separated list typed as text; the typed text stays while it still means the same options. */
export function OptionListInput({
  options,
  onChange,
  id,
}: {
  options: string[];
  onChange: (options: string[]) => void;
  id?: string;
}) {
  const [text, setText] = useState(options.join(', '));
  // Only a change from outside replaces the typed text.
  const [seen, setSeen] = useState(options);
  if (seen !== options) {
    setSeen(options);
    if (JSON.stringify(parseOptionList(text)) !== JSON.stringify(options)) setText(options.join(', '));
  }
  return (
    <Input
      id={id}
      placeholder="Opt1, Opt2"
      value={text}
      onChange={(e) => {
        setText(e.target.value);
        onChange(parseOptionList(e.target.value));
      }}
    />
  );
}

export interface SiteFormProps {
  open: boolean;
  site: PokerSite | null;
  sites: PokerSite[];
  categories: BankrollCategory[];
  preselectedParentId?: string | null;
  onDone: () => void;
}

export function SiteForm({ open, site, sites, categories, preselectedParentId, onDone }: SiteFormProps) {
  const cache = useQueryClient();
  const userId = useAuthStore((s) => s.user?.id ?? null);
  const [initial] = useState(() => siteDraft(site, preselectedParentId));
  const [draft, setDraft] = useState<SiteDraft>(initial);
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const set = <K extends keyof SiteDraft>(key: K, value: SiteDraft[K]) => setDraft((d) => ({ ...d, [key]: value }));

  const parents = parentChoices(sites, site?.id);
  const parent = sites.find((s) => s.id === draft.parent_site_id) ?? null;
  const inheritsNonPlay = Boolean(parent?.is_non_play);
  const hasParent = draft.parent_site_id !== '';
  const dirty = JSON.stringify(draft) !== JSON.stringify(initial);

  const title = site
    ? `Edit ${site.parent_site_id ? 'Sub-site' : 'Site'}`
    : hasParent
      ? 'Add Sub-site'
      : 'Add Poker Site';
  const submitLabel = site ? 'Update Site' : hasParent ? 'Add Sub-site' : 'Add Site';

  const setField = (i: number, next: CustomFieldDef) =>
    set(
      'custom_fields_schema',
      draft.custom_fields_schema.map((f, j) => (j === i ? next : f)),
    );

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (saving || !userId) return;
    setSaving(true);
    setError(null);
    try {
      await saveRow(cache, 'poker_sites', userId, siteValues(draft), site?.id);
      onDone();
    } catch (err) {
      setError(`Error: ${errorMessage(err, 'Unknown error')}`);
    } finally {
      setSaving(false);
    }
  };

  return (
    <FormDialog
      open={open}
      title={title}
      titleId="site-form-title"
      testId="site-form"
      unsaved={dirty}
      onClose={onDone}
      onSubmit={submit}
      className="md:max-w-xl"
    >
      {parents.length > 0 && (
        <div className="space-y-1.5">
          <Label htmlFor="site-parent">Parent Site (optional)</Label>
          <Select id="site-parent" value={draft.parent_site_id} onChange={(e) => set('parent_site_id', e.target.value)}>
            <option value="">None — top-level site</option>
            {parents.map((p) => (
              <option key={p.id} value={p.id}>
                {p.name}
              </option>
            ))}
          </Select>
          {hasParent && (
            <p className="text-xs text-muted-foreground">This site will be grouped under the selected parent.</p>
          )}
        </div>
      )}

      <div className="grid grid-cols-[1fr_auto] gap-3">
        <div className="space-y-1.5">
          <Label htmlFor="site-name">{hasParent ? 'Sub-site Name' : 'Site Name'}</Label>
          <Input
            id="site-name"
            required
            placeholder="e.g. Club Alpha"
            value={draft.name}
            onChange={(e) => set('name', e.target.value)}
          />
        </div>
        <div className="space-y-1.5">
          <Label htmlFor="site-color">Color</Label>
          <Input
            id="site-color"
            type="color"
            className="w-16 p-1"
            value={draft.color}
            onChange={(e) => set('color', e.target.value)}
          />
        </div>
      </div>

      <div className="space-y-1.5">
        <Label htmlFor="site-start">Starting Balance ({draft.currency_unit})</Label>
        <Input
          id="site-start"
          type="number"
          step="0.01"
          placeholder="0.00"
          value={draft.starting_balance}
          onChange={(e) => set('starting_balance', e.target.value)}
        />
        <p className="text-xs text-muted-foreground">
          Your current balance at this site. Future session profits will be added on top of this.
        </p>
      </div>

      <div className="grid grid-cols-2 gap-3">
        <div className="space-y-1.5">
          <Label htmlFor="site-currency">Currency / Unit</Label>
          <Select id="site-currency" value={draft.currency_unit} onChange={(e) => set('currency_unit', e.target.value)}>
            {CURRENCY_UNITS.map((c) => (
              <option key={c} value={c}>
                {c === 'chips' ? 'Chips' : c}
              </option>
            ))}
          </Select>
        </div>
        <div className="space-y-1.5">
          <Label htmlFor="site-rate">Exchange Rate (to USD)</Label>
          <Input
            id="site-rate"
            type="number"
            step="0.000001"
            value={draft.exchange_rate}
            onChange={(e) => set('exchange_rate', e.target.value)}
          />
        </div>
        <BankrollCategorySelect
          id="site-category"
          categories={categories}
          value={draft.bankroll_category_id}
          onChange={(v) => set('bankroll_category_id', v)}
        />
        <div className="space-y-1.5">
          <Label htmlFor="site-allocation">Allocation %</Label>
          <Input
            id="site-allocation"
            type="number"
            min="0"
            max="100"
            step="1"
            value={draft.bankroll_allocation_pct}
            onChange={(e) => set('bankroll_allocation_pct', e.target.value)}
          />
        </div>
      </div>

      <label className="flex items-center gap-2 text-sm">
        <Checkbox aria-label="Active" checked={draft.is_active} onChange={(e) => set('is_active', e.target.checked)} />
        Active
      </label>

      <div className="space-y-1">
        <label className="flex items-center gap-2 text-sm">
          <Checkbox
            aria-label="Non-play activity (study, coaching…)"
            checked={inheritsNonPlay || draft.is_non_play}
            disabled={inheritsNonPlay}
            onChange={(e) => set('is_non_play', e.target.checked)}
          />
          Non-play activity (study, coaching…)
        </label>
        <p className="text-xs text-muted-foreground" data-testid="non-play-note">
          {inheritsNonPlay
            ? 'Inherited from the parent site.'
            : 'Sessions here track time only — excluded from hours played, hourly, and bankroll totals. Study hours are shown separately; custom reports can still include them.'}
        </p>
      </div>

      <div className="space-y-2">
        <div className="flex items-center justify-between">
          <span className="text-sm font-medium">Custom Session Fields</span>
          <Button
            size="sm"
            variant="outline"
            onClick={() =>
              set('custom_fields_schema', [...draft.custom_fields_schema, { key: '', label: '', type: 'text' }])
            }
          >
            <Plus className="h-4 w-4" /> Add Field
          </Button>
        </div>
        {draft.custom_fields_schema.map((f, i) => (
          <div
            key={i}
            className="grid grid-cols-[1fr_8rem_auto] items-end gap-2 rounded-md border p-2"
            data-testid="custom-field"
          >
            <div className="space-y-1">
              <Label htmlFor={`field-label-${i}`}>Label</Label>
              <Input
                id={`field-label-${i}`}
                placeholder="Field name"
                value={f.label}
                onChange={(e) => setField(i, relabelField(f, e.target.value))}
              />
            </div>
            <div className="space-y-1">
              <Label htmlFor={`field-type-${i}`}>Type</Label>
              <Select
                id={`field-type-${i}`}
                value={f.type}
                onChange={(e) => setField(i, retypeField(f, e.target.value as CustomFieldType))}
              >
                {FIELD_TYPES.map(([value, label]) => (
                  <option key={value} value={value}>
                    {label}
                  </option>
                ))}
              </Select>
            </div>
            <Button
              variant="ghost"
              size="icon"
              aria-label="Remove field"
              onClick={() =>
                set(
                  'custom_fields_schema',
                  draft.custom_fields_schema.filter((_, j) => j !== i),
                )
              }
            >
              <Trash2 className="h-4 w-4" />
            </Button>
            {f.type === 'select' && (
              <div className="col-span-3 space-y-1">
                <Label htmlFor={`field-options-${i}`}>Options (comma sep.)</Label>
                <OptionListInput
                  id={`field-options-${i}`}
                  options={f.options ?? []}
                  onChange={(options) => setField(i, { ...f, options })}
                />
              </div>
            )}
          </div>
        ))}
      </div>

      {error && (
        <p role="alert" className="text-sm text-destructive">
          {error}
        </p>
      )}
      <DialogFooter>
        <Button variant="outline" onClick={onDone}>
          Cancel
        </Button>
        <Button type="submit" disabled={saving}>
          {saving ? 'Saving...' : submitLabel}
        </Button>
      </DialogFooter>
    </FormDialog>
  );
}

/** The choice of a bankroll category, or none. */
export function BankrollCategorySelect({
  id,
  label = 'Bankroll Category',
  categories,
  value,
  onChange,
}: {
  id: string;
  label?: ReactNode;
  categories: readonly { id: string; name: string }[];
  value: string;
  onChange: (categoryId: string) => void;
}) {
  return (
    <div className="space-y-1.5">
      <Label htmlFor={id}>{label}</Label>
      <Select id={id} value={value} onChange={(e) => onChange(e.target.value)}>
        <option value="">None</option>
        {categories.map((c) => (
          <option key={c.id} value={c.id}>
            {c.name}
          </option>
        ))}
      </Select>
    </div>
  );
}
