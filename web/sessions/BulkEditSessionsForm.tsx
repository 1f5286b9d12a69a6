import { useState, type FormEvent } from 'react';
import { DialogDescription, DialogHeader, DialogTitle, formatStakes, Input, Select } from '@/ui';
import { bulkSessionChanges } from './sessionList';
import type { SiteRow, StakeRow } from './types';
import { Field, SubmitRow } from './widgets';

export interface BulkEditSessionsFormProps {
  count: number;
  sites: readonly SiteRow[];
  stakesConfigs: readonly StakeRow[];
  isPending: boolean;
  error: string | null;
  onSave: (changes: Record<string, string>) => void;
}

const KEEP = '— keep existing —';

export function BulkEditSessionsForm({
  count,
  sites,
  stakesConfigs,
  isPending,
  error,
  onSave,
}: BulkEditSessionsFormProps) {
  const [input, setInput] = useState({ site_id: '', stake_id: '', game_type: '', notes: '' });
  const dirty = Object.values(input).some((v) => v !== '');
  const submit = (e: FormEvent) => {
    e.preventDefault();
    const changes = bulkSessionChanges(input);
    if (changes) onSave(changes);
  };
  return (
    <form
      onSubmit={submit}
      className="flex flex-col gap-4"
      data-unsaved={dirty ? 'true' : undefined}
      data-testid="bulk-sessions-form"
    >
      <DialogHeader>
        <DialogTitle>
          Edit {count} {count === 1 ? 'Session' : 'Sessions'}
        </DialogTitle>
        <DialogDescription>Only filled fields will be updated. Leave blank to keep existing values.</DialogDescription>
      </DialogHeader>
      <Field label="Site" htmlFor="bulk-site">
        <Select id="bulk-site" value={input.site_id} onChange={(e) => setInput({ ...input, site_id: e.target.value })}>
          <option value="">{KEEP}</option>
          {sites
            .filter((s) => s.is_active !== false)
            .map((s) => (
              <option key={s.id} value={s.id}>
                {s.name}
              </option>
            ))}
        </Select>
      </Field>
      <Field label="Stakes" htmlFor="bulk-stakes">
        <Select
          id="bulk-stakes"
          value={input.stake_id}
          onChange={(e) => setInput({ ...input, stake_id: e.target.value })}
        >
          <option value="">{KEEP}</option>
          {stakesConfigs.map((s) => (
            <option key={s.id} value={s.id}>
              {formatStakes(s)}
            </option>
          ))}
        </Select>
      </Field>
      <Field label="Game Type" htmlFor="bulk-game">
        <Select
          id="bulk-game"
          value={input.game_type}
          onChange={(e) => setInput({ ...input, game_type: e.target.value })}
        >
          <option value="">{KEEP}</option>
          <option value="cash">Cash</option>
          <option value="tournament">Tournament</option>
          <option value="sit_n_go">Sit &amp; Go</option>
        </Select>
      </Field>
      <Field label="Notes" htmlFor="bulk-notes">
        <Input
          id="bulk-notes"
          placeholder="Overwrite notes..."
          value={input.notes}
          onChange={(e) => setInput({ ...input, notes: e.target.value })}
        />
      </Field>
      <SubmitRow disabled={isPending} error={error}>
        {isPending ? 'Saving...' : 'Apply Changes'}
      </SubmitRow>
    </form>
  );
}
