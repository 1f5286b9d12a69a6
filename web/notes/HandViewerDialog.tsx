// One attached hand in a wide dialog: a text hand in the replayer, a
// screenshot as its image. From here the hand is linked to a note, given a
// screenshot, or removed.

import { useRef } from 'react';
import { ChevronLeft, ChevronRight, ImagePlus, Loader2, Trash2 } from 'lucide-react';
import { Button } from '@/ui/button';
import { Dialog, DialogContent, DialogHeader, DialogTitle } from '@/ui/dialog';
import { HandReplayLoader, type KnownPlayer } from '@/hands/HandReplayLoader';
import { errorMessage } from '@/data/network';
import { HAND_IMAGE_TYPES } from './attach';
import { InlineCards } from './cards';
import { HandScreenshot } from './HandScreenshot';
import { handAmountFormatter, handNet, handViewerTitle, noteLinkLabel, viewerPlace } from './playerDetail';
import { usePlayerHandRaw } from './queries';
import type { PlayerHandRecord, PlayerNoteRecord } from './vocab';
import { SignedAmount } from './widgets';

export interface HandViewerState {
  hand: PlayerHandRecord;
  /** The hands the viewer was opened from; navigation stays within them. */
  list: readonly PlayerHandRecord[];
}

export interface HandViewerDialogProps {
  viewer: HandViewerState | null;
  notes: readonly PlayerNoteRecord[];
  knownPlayers: ReadonlyMap<string, KnownPlayer>;
  onNavigate: (hand: PlayerHandRecord) => void;
  onClose: () => void;
  onDelete: (hand: PlayerHandRecord) => void;
  onLinkNote: (handId: string, noteId: string | null) => void;
  onSetImage: (hand: PlayerHandRecord, file: File) => void;
  imageBusy: boolean;
  imageError: string | null;
  /** The last failed link or remove of this hand. */
  actionError?: string | null;
}

const playedText = (iso: string) =>
  new Date(iso).toLocaleString(undefined, { dateStyle: 'medium', timeStyle: 'short' });

export function HandSummaryLine({ hand }: { hand: PlayerHandRecord }) {
  const net = handNet(hand);
  const parts = [
    hand.played_at && <span key="played">{playedText(hand.played_at)}</span>,
    hand.site && <span key="site">{hand.site}</span>,
    hand.stakes_label && <span key="stakes">{hand.stakes_label}</span>,
    hand.player_cards && (
      <span key="cards" className="inline-flex items-center gap-1">
        Their cards <InlineCards cards={hand.player_cards} />
      </span>
    ),
    net !== null && (
      <span key="net">
        Their net <SignedAmount value={net} format={handAmountFormatter(hand)} />
      </span>
    ),
  ].filter(Boolean);
  if (parts.length === 0) return null;
  return (
    <p className="flex flex-wrap items-center gap-x-3 gap-y-1 text-sm text-muted-foreground" data-testid="hand-summary">
      {parts}
    </p>
  );
}

function TextHand({
  hand,
  knownPlayers,
  nav,
}: {
  hand: PlayerHandRecord;
  knownPlayers: ReadonlyMap<string, KnownPlayer>;
  nav: Parameters<typeof HandReplayLoader>[0]['nav'];
}) {
  const raw = usePlayerHandRaw(hand.id);
  return (
    <HandReplayLoader
      rawText={raw.data ?? null}
      loading={raw.isLoading}
      error={raw.isError ? errorMessage(raw.error, "Couldn't read the hand") : null}
      focusName={hand.seat_name}
      knownPlayers={knownPlayers}
      nav={nav}
    />
  );
}

export function HandViewerDialog({
  viewer,
  notes,
  knownPlayers,
  onNavigate,
  onClose,
  onDelete,
  onLinkNote,
  onSetImage,
  imageBusy,
  imageError,
  actionError,
}: HandViewerDialogProps) {
  const picker = useRef<HTMLInputElement>(null);
  if (!viewer) return null;
  const { hand, list } = viewer;
  const title = handViewerTitle(hand);
  const place = viewerPlace(list, hand.id);
  const go = (step: number) => {
    if (!place) return;
    const next = list[place.index + step];
    if (next) onNavigate(next);
  };
  const nav = place ? { ...place, onPrev: () => go(-1), onNext: () => go(1) } : null;
  const isImage = hand.format === 'image';

  return (
    <Dialog open onOpenChange={(open) => !open && onClose()}>
      <DialogContent onClose={onClose} className="md:max-w-5xl" aria-label={title} data-testid="hand-viewer">
        <DialogHeader>
          <DialogTitle className="pr-8">{title}</DialogTitle>
        </DialogHeader>
        <div className="mb-3 flex flex-wrap items-center gap-2">
          {isImage && place && (
            <div className="flex items-center gap-1">
              <Button
                variant="outline"
                size="icon"
                aria-label="Previous hand"
                title="Previous hand"
                disabled={place.index === 0}
                onClick={() => go(-1)}
              >
                <ChevronLeft className="h-4 w-4" />
              </Button>
              <span className="min-w-12 text-center text-sm tabular-nums text-muted-foreground">
                {place.index + 1} / {place.count}
              </span>
              <Button
                variant="outline"
                size="icon"
                aria-label="Next hand"
                title="Next hand"
                disabled={place.index === place.count - 1}
                onClick={() => go(1)}
              >
                <ChevronRight className="h-4 w-4" />
              </Button>
            </div>
          )}
          {notes.length > 0 && (
            <select
              aria-label="Linked note"
              value={hand.note_id ?? ''}
              onChange={(e) => onLinkNote(hand.id, e.target.value || null)}
              className="h-9 w-full min-w-0 rounded-md border border-input bg-background px-2 text-sm sm:w-auto sm:max-w-sm"
            >
              <option value="">Not linked to a note</option>
              {notes.map((n) => (
                <option key={n.id} value={n.id}>
                  {noteLinkLabel(n)}
                </option>
              ))}
            </select>
          )}
          <div className="ml-auto flex gap-2">
            <input
              ref={picker}
              type="file"
              className="hidden"
              aria-label="Screenshot for this hand"
              accept={HAND_IMAGE_TYPES.map((t) => t.mime).join(',')}
              onChange={(e) => {
                const file = e.target.files?.[0];
                // cleared so that the same file can be chosen again
                e.target.value = '';
                if (file) onSetImage(hand, file);
              }}
            />
            <Button variant="outline" size="sm" disabled={imageBusy} onClick={() => picker.current?.click()}>
              {imageBusy ? <Loader2 className="h-4 w-4 animate-spin" /> : <ImagePlus className="h-4 w-4" />}
              {hand.image_path ? 'Replace screenshot' : 'Add screenshot'}
            </Button>
            <Button
              variant="outline"
              size="sm"
              className="text-destructive hover:text-destructive"
              onClick={() => onDelete(hand)}
            >
              <Trash2 className="h-4 w-4" />
              Remove
            </Button>
          </div>
        </div>
        {imageError && (
          <p role="alert" className="mb-3 text-sm text-destructive">
            {imageError}
          </p>
        )}
        {actionError && (
          <p role="alert" className="mb-3 text-sm text-destructive">
            {actionError}
          </p>
        )}
        {isImage ? (
          <div className="space-y-3">
            <HandSummaryLine hand={hand} />
            <HandScreenshot key={hand.image_path ?? ''} path={hand.image_path} />
          </div>
        ) : (
          <div className="space-y-4">
            <TextHand key={hand.id} hand={hand} knownPlayers={knownPlayers} nav={nav} />
            {hand.image_path && (
              <div className="space-y-2">
                <h3 className="text-sm font-semibold">Screenshot</h3>
                <HandScreenshot key={hand.image_path} path={hand.image_path} />
              </div>
            )}
          </div>
        )}
      </DialogContent>
    </Dialog>
  );
}
