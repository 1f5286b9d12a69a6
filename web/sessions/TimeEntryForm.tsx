import { useRef, useState, type FormEvent } from 'react';
import { DialogHeader, DialogTitle, Input, Select, toDateKey } from '@/ui';
import { errorMessage } from '@/data/network';
import { insertLocalFirst, updateLocalFirst, useCategories, useUserId } from './queries';
import { insertOnce } from './save';
import {
  KEEP,
  CLEAR,
  SESSION_TYPES,
  bulkTimeEntryChanges,
  manualDuration,
  nextSessionNumber,
  splitDuration,
} from './timeEntries';
import type { SiteRow, TimeEntryRow } from './types';
import { CategorySelect, Field, siteOptions, SubmitRow } from './widgets';

export interface TimeEntryFormProps {
  entry?: TimeEntryRow;
  sites: readonly SiteRow[];
  existingEntriesForDate: readonly TimeEntryRow[];
  onSuccess: () => void;
}

export function TimeEntryForm({ entry, sites, existingEntriesForDate, onSuccess }: TimeEntryFormProps) {
  const userId = useUserId();
  const categories = useCategories().data ?? [];
  const [h0, m0] = splitDuration(entry?.duration_minutes);
  const [date, setDate] = useState(entry?.entry_date ?? toDateKey());
  const [siteId, setSiteId] = useState(entry?.site_id ?? '');
  const [type, setType] = useState(entry?.session_type ?? '');
  const [hours, setHours] = useState(h0);
  const [minutes, setMinutes] = useState(m0);
  const [categoryId, setCategoryId] = useState(entry?.category_id ?? '');
  const [notes, setNotes] = useState(entry?.notes ?? '');
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [dirty, setDirty] = useState(false);
  const newId = useRef(crypto.randomUUID());
  const active = sites.filter((s) => s.is_active !== false);
  const change =
    <T,>(setter: (v: T) => void) =>
    (v: T) => {
      setter(v);
      setDirty(true);
    };

  async function submit(e: FormEvent) {
    e.preventDefault();
    if (saving || !userId) return;
    setSaving(true);
    setError(null);
    try {
      const fields = {
        user_id: userId,
        entry_date: date,
        session_number: entry ? entry.session_number : nextSessionNumber(existingEntriesForDate, date, newId.current),
        duration_minutes: manualDuration(hours, minutes),
        site_id: siteId || null,
        notes: notes.trim() === '' ? null : notes,
        category_id: categoryId || null,
        session_type: type || null,
      };
      if (entry) await updateLocalFirst('time_entries', entry.id, fields);
      else
        await insertOnce({ insert: insertLocalFirst, update: updateLocalFirst }, 'time_entries', {
          id: newId.current,
          ...fields,
        });
      onSuccess();
    } catch (err) {
      setError(errorMessage(err, 'Save failed'));
    } finally {
      setSaving(false);
    }
  }

  return (
    <form
      onSubmit={submit}
      className="flex flex-col gap-4"
      data-unsaved={dirty ? 'true' : undefined}
      data-testid="time-entry-form"
    >
      <DialogHeader>
        <DialogTitle>{entry ? 'Edit Time Entry' : 'Add Time Entry'}</DialogTitle>
      </DialogHeader>
      <div className="grid grid-cols-1 gap-3 sm:grid-cols-2">
        <Field label="Date" htmlFor="entry-date">
          <Input id="entry-date" type="date" required value={date} onChange={(e) => change(setDate)(e.target.value)} />
        </Field>
        <Field label="Site" htmlFor="entry-site">
          <Select id="entry-site" value={siteId} onChange={(e) => change(setSiteId)(e.target.value)}>
            <option value="">All Sites</option>
            {siteOptions(active, sites, siteId).map((s) => (
              <option key={s.id} value={s.id}>
                {s.name}
              </option>
            ))}
          </Select>
        </Field>
      </div>
      <Field label="Session Type" note="(optional)" htmlFor="entry-type">
        <Select id="entry-type" value={type} onChange={(e) => change(setType)(e.target.value)}>
          <option value="">None</option>
          {SESSION_TYPES.map((t) => (
            <option key={t.value} value={t.value}>
              {t.label}
            </option>
          ))}
        </Select>
      </Field>
      <div className="grid grid-cols-2 gap-3">
        <Field label="Hours" htmlFor="entry-hours">
          <Input
            id="entry-hours"
            type="number"
            min={0}
            max={23}
            placeholder="0"
            value={hours}
            onChange={(e) => change(setHours)(e.target.value)}
          />
        </Field>
        <Field label="Minutes" htmlFor="entry-minutes">
          <Input
            id="entry-minutes"
            type="number"
            min={0}
            max={59}
            placeholder="0"
            value={minutes}
            onChange={(e) => change(setMinutes)(e.target.value)}
          />
        </Field>
      </div>
      {categories.length > 0 && (
        <Field label="Category" note="(optional)" htmlFor="entry-category">
          <CategorySelect
            id="entry-category"
            categories={categories}
            value={categoryId}
            onChange={change(setCategoryId)}
          />
        </Field>
      )}
      <Field label="Notes" htmlFor="entry-notes">
        <Input
          id="entry-notes"
          placeholder="Optional notes..."
          value={notes}
          onChange={(e) => change(setNotes)(e.target.value)}
        />
      </Field>
      <SubmitRow disabled={saving} error={error}>
        {saving ? 'Saving...' : entry ? 'Update' : 'Save Entry'}
      </SubmitRow>
    </form>
  );
}

export interface BulkEditTimeEntriesFormProps {
  count: number;
  sites: readonly SiteRow[];
  isPending: boolean;
  error: string | null;
  onSave: (changes: Record<string, string | null>) => void;
}

export function BulkEditTimeEntriesForm({ count, sites, isPending, error, onSave }: BulkEditTimeEntriesFormProps) {
  const [site, setSite] = useState(KEEP);
  const [type, setType] = useState(KEEP);
  const [notes, setNotes] = useState('');
  const submit = (e: FormEvent) => {
    e.preventDefault();
    const changes = bulkTimeEntryChanges({ site, type, notes });
    if (changes) onSave(changes);
  };
  const dirty = site !== KEEP || type !== KEEP || notes !== '';
  return (
    <form
      onSubmit={submit}
      className="flex flex-col gap-4"
      data-unsaved={dirty ? 'true' : undefined}
      data-testid="bulk-time-form"
    >
      <DialogHeader>
        <DialogTitle>
          Edit {count} Time {count === 1 ? 'Entry' : 'Entries'}
        </DialogTitle>
        <p className="text-sm text-muted-foreground">Only filled fields will be updated.</p>
      </DialogHeader>
      <Field label="Site" htmlFor="bulk-entry-site">
        <Select id="bulk-entry-site" value={site} onChange={(e) => setSite(e.target.value)}>
          <option value={KEEP}>— keep existing —</option>
          <option value={CLEAR}>None (clear site)</option>
          {sites
            .filter((s) => s.is_active !== false)
            .map((s) => (
              <option key={s.id} value={s.id}>
                {s.name}
              </option>
            ))}
        </Select>
      </Field>
      <Field label="Session Type" htmlFor="bulk-entry-type">
        <Select id="bulk-entry-type" value={type} onChange={(e) => setType(e.target.value)}>
          <option value={KEEP}>— keep existing —</option>
          <option value={CLEAR}>None (clear type)</option>
          {SESSION_TYPES.map((t) => (
            <option key={t.value} value={t.value}>
              {t.label}
            </option>
          ))}
        </Select>
      </Field>
      <Field label="Notes" htmlFor="bulk-entry-notes">
        <Input
          id="bulk-entry-notes"
          placeholder="Overwrite notes..."
          value={notes}
          onChange={(e) => setNotes(e.target.value)}
        />
      </Field>
      <SubmitRow disabled={isPending} error={error}>
        {isPending ? 'Saving...' : 'Apply Changes'}
      </SubmitRow>
    </form>
  );
}
