// The dialog that overwrites the notes of the chosen rows.

import { useState } from 'react';
import { FormDialog, FormFooter } from '@/ui/dialog';
import { Label, Textarea } from '@/ui/input';

export function BulkNotesForm({
  title,
  idBase,
  busy,
  error,
  onSave,
  onCancel,
}: {
  title: string;
  idBase: string;
  busy: boolean;
  error: string | null;
  onSave: (notes: string) => void;
  onCancel: () => void;
}) {
  const [text, setText] = useState('');
  return (
    <FormDialog
      title={title}
      description="Overwrites the notes field on all selected rows."
      titleId={`${idBase}-title`}
      unsaved={text !== ''}
      onClose={onCancel}
      onSubmit={(e) => {
        e.preventDefault();
        if (text && !busy) onSave(text);
      }}
    >
      <div className="space-y-1.5">
        <Label htmlFor={`${idBase}-notes`}>Notes</Label>
        <Textarea
          id={`${idBase}-notes`}
          required
          placeholder="New notes value..."
          value={text}
          onChange={(e) => setText(e.target.value)}
        />
      </div>
      <FormFooter disabled={busy || text === ''} error={error}>
        {busy ? 'Saving...' : 'Apply Changes'}
      </FormFooter>
    </FormDialog>
  );
}
