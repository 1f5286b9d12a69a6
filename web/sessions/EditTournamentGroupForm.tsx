import { useRef, useState, type FormEvent } from 'react';
import { Plus } from 'lucide-react';
import { Button, DialogDescription, DialogHeader, DialogTitle, Input, Textarea } from '@/ui';
import { errorMessage } from '@/data/network';
import { bulkDeleteLocalFirst, sessionWrites, upsertManyLocalFirst, useNotify, useUserId } from './queries';
import { syncLinkedEntry } from './save';
import {
  buildGroupEditRows,
  groupDrafts,
  groupRepresentative,
  newTournamentDraft,
  timeEntryChangeNeeded,
} from './tournaments';
import { TournamentDraftRow, TournamentDraftSummary } from './TournamentDraftRow';
import type { CategoryRow, SessionRow, SiteRow, TournamentDraft } from './types';
import { CategorySelect, Field, SubmitRow } from './widgets';

export interface EditTournamentGroupFormProps {
  members: readonly SessionRow[];
  sites: readonly SiteRow[];
  categories: readonly CategoryRow[];
  onSuccess: () => void;
}

export function EditTournamentGroupForm({
  members: initialMembers,
  sites,
  categories,
  onSuccess,
}: EditTournamentGroupFormProps) {
  const userId = useUserId();
  const notify = useNotify();
  // The members are taken once, when the dialog opens; a retry then writes the same rows again.
  const [members] = useState(() => [...initialMembers]);
  const rep = groupRepresentative(members);
  const [drafts, setDrafts] = useState<TournamentDraft[]>(() => groupDrafts(members));
  const [date, setDate] = useState(rep.session_date);
  const [duration, setDuration] = useState(rep.duration_minutes ? String(rep.duration_minutes) : '');
  const [notes, setNotes] = useState(rep.notes ?? '');
  const [categoryId, setCategoryId] = useState(rep.category_id ?? '');
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [dirty, setDirty] = useState(false);
  const entryId = useRef(crypto.randomUUID());
  const savedAt = useRef<string | null>(null);

  const change = (fn: () => void) => {
    fn();
    setDirty(true);
  };
  const canSave = !saving && drafts.length > 0 && drafts.every((d) => d.siteId) && date !== '';

  async function submit(e: FormEvent) {
    e.preventDefault();
    if (!canSave || !userId) return;
    setSaving(true);
    setError(null);
    try {
      const now = (savedAt.current ??= new Date().toISOString());
      const {
        rows,
        removed,
        duration: newDuration,
      } = buildGroupEditRows({ members, drafts, date, durationText: duration, notes, categoryId, userId, now });
      if (removed.length > 0) await bulkDeleteLocalFirst('sessions', removed);
      await upsertManyLocalFirst('sessions', rows);
      if (timeEntryChangeNeeded(rep, newDuration, date)) {
        const repDraft = drafts.find((d) => d.id === rep.id);
        await syncLinkedEntry(
          sessionWrites,
          { entryId: entryId.current },
          {
            userId,
            sessionId: rep.id,
            duration: newDuration,
            siteId: repDraft?.siteId || rep.site_id,
            date,
            categoryId: categoryId || null,
          },
        );
      }
      notify(['sessions', 'time_entries']);
      onSuccess();
    } catch (err) {
      setError(errorMessage(err, 'Save failed'));
    } finally {
      setSaving(false);
    }
  }

  const last = drafts[drafts.length - 1];
  return (
    <form
      onSubmit={submit}
      className="flex flex-col gap-4"
      data-unsaved={dirty ? 'true' : undefined}
      data-testid="edit-tournaments-form"
    >
      <DialogHeader>
        <DialogTitle>Edit Tournaments</DialogTitle>
        <DialogDescription>
          Each tournament is kept separately for reports. Date, duration, notes and category apply to all of them.
        </DialogDescription>
      </DialogHeader>
      <div className="grid grid-cols-2 gap-3">
        <Field label="Date" htmlFor="group-date">
          <Input id="group-date" type="date" value={date} onChange={(e) => change(() => setDate(e.target.value))} />
        </Field>
        <Field label="Duration (min)" note="(optional)" htmlFor="group-duration">
          <Input
            id="group-duration"
            type="number"
            placeholder="0"
            value={duration}
            onChange={(e) => change(() => setDuration(e.target.value))}
          />
        </Field>
      </div>
      <div className="flex flex-col gap-2">
        <h3 className="text-sm font-semibold">
          {drafts.length} {drafts.length === 1 ? 'Tournament' : 'Tournaments'}
        </h3>
        {drafts.map((d, i) => (
          <TournamentDraftRow
            key={d.id}
            draft={d}
            index={i}
            sites={sites}
            showCashOut
            onChange={(next) => change(() => setDrafts((list) => list.map((x) => (x.id === next.id ? next : x))))}
            onRemove={
              d.id === rep.id ? undefined : () => change(() => setDrafts((list) => list.filter((x) => x.id !== d.id)))
            }
          />
        ))}
        <Button
          variant="outline"
          size="sm"
          className="self-start"
          onClick={() =>
            change(() =>
              setDrafts((list) => [
                ...list,
                newTournamentDraft(last ? last.siteId : rep.site_id, last ? last.buyIn : ''),
              ]),
            )
          }
        >
          <Plus className="h-4 w-4" /> Add another tournament
        </Button>
        <TournamentDraftSummary drafts={drafts} />
      </div>
      {categories.length > 0 && (
        <Field label="Category" note="(optional)" htmlFor="group-category">
          <CategorySelect
            id="group-category"
            categories={categories}
            value={categoryId}
            onChange={(id) => change(() => setCategoryId(id))}
          />
        </Field>
      )}
      <Field label="Notes" htmlFor="group-notes">
        <Textarea
          id="group-notes"
          placeholder="Session notes..."
          value={notes}
          onChange={(e) => change(() => setNotes(e.target.value))}
        />
      </Field>
      <SubmitRow disabled={!canSave} error={error}>
        {saving ? 'Saving...' : 'Save Changes'}
      </SubmitRow>
    </form>
  );
}
