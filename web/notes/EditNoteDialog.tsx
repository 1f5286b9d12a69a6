// A dialog around the composer for editing one note.

import { Dialog, DialogContent, DialogHeader, DialogTitle } from '@/ui/dialog';
import { NoteComposer } from './NoteComposer';
import type { PlayerNoteRecord, PlayerRecord, StakeRecord } from './vocab';

export interface EditNoteDialogProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  note: PlayerNoteRecord | null;
  player?: PlayerRecord | null;
  players: readonly PlayerRecord[];
  stakes: readonly StakeRecord[];
  tagSuggestions: readonly string[];
  onSaved?: (note: PlayerNoteRecord) => void;
}

const NO_SITES: never[] = [];
const NO_CONTEXT = { siteId: '', stakeId: '' };

export function EditNoteDialog({
  open,
  onOpenChange,
  note,
  player,
  players,
  stakes,
  tagSuggestions,
  onSaved,
}: EditNoteDialogProps) {
  if (!open || !note) return null;
  const owner = player && player.id === note.player_id ? player : players.find((p) => p.id === note.player_id);
  if (!owner) return null;
  const close = () => onOpenChange(false);
  return (
    <Dialog open onOpenChange={onOpenChange}>
      <DialogContent onClose={close} className="md:max-w-xl" aria-label={`Edit note on ${owner.name}`}>
        <DialogHeader>
          <DialogTitle className="truncate">Edit note on {owner.name}</DialogTitle>
        </DialogHeader>
        <NoteComposer
          key={note.id}
          target={{ kind: 'existing', player: owner }}
          note={note}
          sites={NO_SITES}
          stakes={stakes}
          quickTags={tagSuggestions.slice(0, 12)}
          context={NO_CONTEXT}
          variant="plain"
          autoFocus
          onCancel={close}
          onSaved={({ note: saved }) => {
            onSaved?.(saved);
            close();
          }}
        />
      </DialogContent>
    </Dialog>
  );
}
