// One player's page: what is known about them at a glance, a composer for
// the next note, and their notes as a dated timeline with pins and filters.

import { useEffect, useMemo, useState } from 'react';
import {
  CalendarDays,
  Check,
  FileText,
  Image as ImageIcon,
  Paperclip,
  Pencil,
  Pin,
  PinOff,
  Star,
  Trash2,
  X,
} from 'lucide-react';
import { useQueryClient } from '@tanstack/react-query';
import { Button } from '@/ui/button';
import { cn } from '@/ui/cn';
import { formatShortDate, formatStakes } from '@/ui/format';
import { useConfirmDialog } from '@/ui/useConfirmDialog';
import { useAuthStore } from '@/data/authStore';
import { errorMessage } from '@/data/network';
import { AttachHandsDialog } from './AttachHandsDialog';
import { InlineCards } from './cards';
import { EditNoteDialog } from './EditNoteDialog';
import { HandViewerDialog, type HandViewerState } from './HandViewerDialog';
import { NoteComposer } from './NoteComposer';
import { PlayerFormDialog } from './PlayerFormDialog';
import type { NotesRow } from './notesData';
import {
  NOTE_SORT_LABELS,
  buildKnownPlayers,
  deleteNoteText,
  deletePlayerText,
  filterNotes,
  groupByDate,
  handAmountFormatter,
  handNet,
  handsNetSum,
  noteSpotChips,
  noteTagChips,
  playerMetaCounts,
  removeHandQuestion,
  sortNotes,
  type NoteSort,
} from './playerDetail';
import {
  deleteNotes,
  deletePlayer,
  linkHandNote,
  removeHand,
  setHandImage,
  setNotePinned,
  setPlayerStarred,
  useUpdatePlayerLook,
} from './queries';
import { PlayerLookEditor, type PlayerLook } from './rows';
import {
  noteDisplayText,
  parseDateKey,
  relativeDay,
  type PlayerHandRecord,
  type PlayerNoteRecord,
  type PlayerRecord,
  type SiteRecord,
  type StakeRecord,
} from './vocab';
import { ColorDot, SignedAmount, SiteLabel, SpotChip, TagChip } from './widgets';

export const UNDO_TOAST_MS = 6000;

export interface PlayerDetailProps {
  row: NotesRow;
  players: readonly PlayerRecord[];
  /** Every note of every player, for what the replayer says about the other seats. */
  allNotes: readonly PlayerNoteRecord[];
  sites: readonly SiteRecord[];
  stakes: readonly StakeRecord[];
  noteTagSuggestions: readonly string[];
  playerTagSuggestions: readonly string[];
  quickTags: readonly string[];
  context: { siteId: string; stakeId: string };
  onDeleted: () => void;
}

export function PlayerDetail(props: PlayerDetailProps) {
  const {
    row,
    players,
    allNotes,
    sites,
    stakes,
    noteTagSuggestions,
    playerTagSuggestions,
    quickTags,
    context,
    onDeleted,
  } = props;
  const p = row.player;
  const cache = useQueryClient();
  const userId = useAuthStore((s) => s.user?.id ?? null);
  const { confirm, ConfirmDialog } = useConfirmDialog();
  const [editingPlayer, setEditingPlayer] = useState(false);
  const [editingNote, setEditingNote] = useState<PlayerNoteRecord | null>(null);
  const [tagFilter, setTagFilter] = useState<string | null>(null);
  const [spotFilter, setSpotFilter] = useState<string | null>(null);
  const [sort, setSort] = useState<NoteSort>('newest');
  const [undo, setUndo] = useState<{ previous: PlayerLook; at: number } | null>(null);
  const [actionError, setActionError] = useState<string | null>(null);
  const [tab, setTab] = useState<'notes' | 'hands'>('notes');
  const [attaching, setAttaching] = useState<'history' | 'image' | null>(null);
  // the note an attach was started from; null for the player alone
  const [attachNote, setAttachNote] = useState<string | null>(null);
  const [viewer, setViewer] = useState<HandViewerState | null>(null);
  const [imageBusy, setImageBusy] = useState(false);
  const [imageError, setImageError] = useState<string | null>(null);
  const [viewerError, setViewerError] = useState<string | null>(null);
  const knownPlayers = useMemo(() => buildKnownPlayers(players, allNotes), [players, allNotes]);
  const look = useUpdatePlayerLook();

  useEffect(() => {
    if (!undo) return;
    const id = setTimeout(() => setUndo(null), UNDO_TOAST_MS);
    return () => clearTimeout(id);
  }, [undo]);

  // Writes that fail say so here; nothing claims success.
  const run = async (what: string, action: () => Promise<void>) => {
    setActionError(null);
    try {
      await action();
    } catch (err) {
      console.error(`[notes] ${what} failed:`, err);
      setActionError(`Couldn't ${what}: ${errorMessage(err, 'something went wrong')}`);
    }
  };

  const openHand = (hand: PlayerHandRecord, list: readonly PlayerHandRecord[]) => {
    setImageError(null);
    setViewerError(null);
    setViewer({ hand, list });
  };
  // the list stays as opened; the hand itself is taken fresh when the page has it
  const navigateTo = (hand: PlayerHandRecord) => {
    setImageError(null);
    setViewerError(null);
    setViewer((v) => v && { list: v.list, hand: row.hands.find((h) => h.id === hand.id) ?? hand });
  };
  const updateOpenHand = (id: string, change: Partial<PlayerHandRecord>) =>
    setViewer((v) => (v && v.hand.id === id ? { list: v.list, hand: { ...v.hand, ...change } } : v));

  // Writes from the viewer report their failures inside it.
  const viewerWrite = async (what: string, action: () => Promise<void>) => {
    setViewerError(null);
    try {
      await action();
    } catch (err) {
      console.error(`[notes] ${what} failed:`, err);
      setViewerError(`Couldn't ${what}: ${errorMessage(err, 'something went wrong')}`);
    }
  };

  const confirmRemove = async (h: PlayerHandRecord, fromViewer: boolean) => {
    const ok = await confirm({
      ...removeHandQuestion(h.format),
      confirmLabel: 'Remove',
      variant: 'destructive',
    });
    if (!ok || !userId) return;
    const action = async () => {
      await removeHand(cache, userId, h);
      setViewer((v) => (v && v.hand.id === h.id ? null : v));
    };
    await (fromViewer ? viewerWrite('remove the hand', action) : run('remove the hand', action));
  };

  // The open hand shows the chosen note at once; a failed write puts the old link back.
  const onLinkNote = (handId: string, noteId: string | null) => {
    if (!userId || !viewer) return;
    const previous = viewer.hand.note_id;
    updateOpenHand(handId, { note_id: noteId });
    void viewerWrite('link the hand', async () => {
      try {
        await linkHandNote(cache, userId, handId, noteId);
      } catch (err) {
        updateOpenHand(handId, { note_id: previous });
        throw err;
      }
    });
  };

  const onSetImage = async (hand: PlayerHandRecord, file: File) => {
    if (!userId) return;
    setImageError(null);
    setImageBusy(true);
    try {
      const path = await setHandImage(cache, userId, hand, file);
      updateOpenHand(hand.id, { image_path: path });
    } catch (err) {
      console.error('[notes] set the screenshot failed:', err);
      setImageError(errorMessage(err, "Couldn't save the screenshot"));
    } finally {
      setImageBusy(false);
    }
  };

  const linkedHands = (noteId: string) => row.hands.filter((h) => h.note_id === noteId).length;
  const earliest = row.notes.reduce<string | null>(
    (min, n) => (min === null || n.note_date < min ? n.note_date : min),
    null,
  );

  const onDeletePlayer = async () => {
    const ok = await confirm({
      title: `Delete ${p.name}?`,
      description: deletePlayerText(row.notes.length, row.hands.length),
      confirmLabel: 'Delete',
      variant: 'destructive',
    });
    if (!ok || !userId) return;
    await run('delete the player', async () => {
      await deletePlayer(
        cache,
        userId,
        p.id,
        row.hands.map((h) => h.image_path),
      );
      onDeleted();
    });
  };

  const onDeleteNote = async (n: PlayerNoteRecord) => {
    const ok = await confirm({
      title: 'Delete this note?',
      description: deleteNoteText(linkedHands(n.id)),
      confirmLabel: 'Delete',
      variant: 'destructive',
    });
    if (!ok || !userId) return;
    await run('delete the note', () => deleteNotes(cache, userId, [n.id]));
  };

  const tagChips = useMemo(() => noteTagChips(row.notes), [row.notes]);
  const spotChips = useMemo(() => noteSpotChips(row.notes), [row.notes]);
  const shown = useMemo(
    () => sortNotes(filterNotes(row.notes, tagFilter, spotFilter), sort, stakes),
    [row.notes, tagFilter, spotFilter, sort, stakes],
  );
  const pinned = shown.filter((n) => n.is_pinned);
  const others = shown.filter((n) => !n.is_pinned);
  const noteHands = (noteId: string) => row.hands.filter((h) => h.note_id === noteId);
  const stakeOf = (id: string | null) => (id ? stakes.find((s) => s.id === id) : undefined);

  const card = (n: PlayerNoteRecord, showDate: boolean) => (
    <NoteCard
      key={n.id}
      note={n}
      stake={stakeOf(n.stake_id)}
      showDate={showDate}
      onEdit={() => setEditingNote(n)}
      onDelete={() => void onDeleteNote(n)}
      onTogglePin={() =>
        userId &&
        void run(n.is_pinned ? 'unpin the note' : 'pin the note', () =>
          setNotePinned(cache, userId, n.id, !n.is_pinned),
        )
      }
      onTag={(t) => setTagFilter((cur) => (cur === t ? null : t))}
      onSpot={() => setSpotFilter(`spot:${n.pot_type ?? ''}|${n.line ?? ''}`)}
      hands={noteHands(n.id)}
      onAttach={() => {
        setAttachNote(n.id);
        setAttaching('history');
      }}
      onOpenHand={(h) => openHand(h, noteHands(n.id))}
    />
  );

  return (
    <div className="grid gap-6 2xl:grid-cols-[22rem_1fr]" data-testid="player-detail">
      <aside className="space-y-3">
        <div className="flex items-center gap-2">
          <ColorDot color={p.color} />
          <h2 className="min-w-0 truncate text-xl font-semibold">{p.name}</h2>
          <button
            type="button"
            aria-label={p.is_starred ? 'Unstar' : 'Star'}
            title={p.is_starred ? 'Unstar' : 'Star — starred players stay at the top'}
            onClick={() =>
              userId &&
              void run(p.is_starred ? 'unstar the player' : 'star the player', () =>
                setPlayerStarred(cache, userId, p.id, !p.is_starred),
              )
            }
            className="cursor-pointer rounded p-1 hover:bg-accent"
          >
            <Star className={cn('h-5 w-5', p.is_starred ? 'fill-amber-400 text-amber-400' : 'text-muted-foreground')} />
          </button>
          <div className="ml-auto flex gap-1">
            <Button
              variant="ghost"
              size="icon"
              aria-label="Edit player"
              title="Edit player (name, aliases, site, tags, read)"
              onClick={() => setEditingPlayer(true)}
            >
              <Pencil className="h-4 w-4" />
            </Button>
            <Button
              variant="ghost"
              size="icon"
              aria-label="Delete player"
              title="Delete player"
              onClick={() => void onDeletePlayer()}
            >
              <Trash2 className="h-4 w-4" />
            </Button>
          </div>
        </div>
        <p
          className="flex flex-wrap items-center gap-x-2 gap-y-1 text-sm text-muted-foreground"
          data-testid="player-meta"
        >
          <SiteLabel color={row.site?.color} name={row.site?.name} />
          {row.stake && (
            <span>
              Usual <strong className="text-foreground">{formatStakes(row.stake)}</strong>
            </span>
          )}
          {p.aliases.length > 0 && <span>aka {p.aliases.join(', ')}</span>}
          <span>
            {playerMetaCounts(row.notes.length, row.hands.length, earliest ? formatShortDate(earliest) : null)}
          </span>
        </p>
        <PlayerLookEditor player={p} onChanged={(previous) => setUndo({ previous, at: Date.now() })} />
        {p.tags.length > 0 && (
          <div className="flex flex-wrap gap-1">
            {p.tags.map((t) => (
              <TagChip key={t} tag={t} />
            ))}
          </div>
        )}
        {p.summary ? (
          <button
            type="button"
            title="Edit the read"
            onClick={() => setEditingPlayer(true)}
            className="block w-full cursor-pointer rounded-md border-l-4 border-primary bg-muted/40 p-3 text-left"
          >
            <span className="block text-xs font-semibold uppercase text-muted-foreground">Read / how to beat them</span>
            <span className="mt-1 block whitespace-pre-wrap text-sm">{p.summary}</span>
          </button>
        ) : (
          <button
            type="button"
            onClick={() => setEditingPlayer(true)}
            className="cursor-pointer text-sm text-primary hover:underline"
          >
            + Sum up your read on them
          </button>
        )}
        {actionError && (
          <p role="alert" className="text-sm text-destructive">
            {actionError}
          </p>
        )}
      </aside>

      <section className="min-w-0 space-y-4">
        <NoteComposer
          key={p.id}
          target={{ kind: 'existing', player: p }}
          sites={sites}
          stakes={stakes}
          quickTags={quickTags}
          context={context}
          collapsible
          draftKey={p.id}
        />
        <div className="flex flex-wrap items-center gap-1 border-b" role="tablist">
          {(['notes', 'hands'] as const).map((t) => (
            <button
              key={t}
              type="button"
              role="tab"
              aria-selected={tab === t}
              onClick={() => setTab(t)}
              className={cn(
                '-mb-px cursor-pointer border-b-2 px-3 py-2 text-sm font-medium',
                tab === t
                  ? 'border-primary text-foreground'
                  : 'border-transparent text-muted-foreground hover:text-foreground',
              )}
            >
              {t === 'notes' ? `Notes ${row.notes.length}` : `Hands ${row.hands.length}`}
            </button>
          ))}
          <Button
            variant="outline"
            size="sm"
            className="mb-1 ml-auto"
            title="Attach hands from a hand history file"
            onClick={() => {
              setAttachNote(null);
              setAttaching('history');
            }}
          >
            Hand history
          </Button>
          <Button
            variant="outline"
            size="sm"
            className="mb-1"
            title="Attach a screenshot"
            onClick={() => {
              setAttachNote(null);
              setAttaching('image');
            }}
          >
            Screenshot
          </Button>
        </div>
        {tab === 'hands' ? (
          <HandsTab
            hands={row.hands}
            notes={row.notes}
            onAttach={(mode) => {
              setAttachNote(null);
              setAttaching(mode);
            }}
            onOpen={openHand}
            onRemove={(h) => void confirmRemove(h, false)}
          />
        ) : row.notes.length === 0 ? (
          <p className="text-sm text-muted-foreground">No notes yet — add the first one above.</p>
        ) : (
          <div className="space-y-3">
            <div className="flex flex-wrap items-center gap-1.5">
              <select
                aria-label="Sort notes"
                value={sort}
                onChange={(e) => setSort(e.target.value as NoteSort)}
                className="h-8 rounded-md border border-input bg-background px-2 text-xs"
              >
                {NOTE_SORT_LABELS.map((s) => (
                  <option key={s.key} value={s.key}>
                    {s.label}
                  </option>
                ))}
              </select>
              {tagChips.map((c) => (
                <TagChip
                  key={c.tag}
                  tag={`${c.tag} ${c.count}`}
                  active={tagFilter === c.tag}
                  onClick={() => setTagFilter((cur) => (cur === c.tag ? null : c.tag))}
                />
              ))}
              {spotChips.map((c) => (
                <SpotChip
                  key={c.id}
                  potType={c.potType}
                  line={c.line}
                  count={c.count}
                  active={spotFilter === c.id}
                  onClick={() => setSpotFilter((cur) => (cur === c.id ? null : c.id))}
                />
              ))}
              {(tagFilter !== null || spotFilter !== null) && (
                <button
                  type="button"
                  onClick={() => {
                    setTagFilter(null);
                    setSpotFilter(null);
                  }}
                  className="cursor-pointer text-xs text-primary hover:underline"
                >
                  Show all
                </button>
              )}
            </div>
            {pinned.length > 0 && (
              <div className="space-y-2">
                <h4 className="text-xs font-semibold uppercase text-muted-foreground">Pinned</h4>
                {pinned.map((n) => card(n, true))}
              </div>
            )}
            {sort === 'stakes' ? (
              <div className="space-y-2">{others.map((n) => card(n, true))}</div>
            ) : (
              groupByDate(others).map((g) => (
                <div key={g.date} className="relative space-y-2 border-l pl-4">
                  <span className="absolute -left-[5px] top-1.5 h-2.5 w-2.5 rounded-full bg-primary" />
                  <h4 className="text-xs font-medium text-muted-foreground">
                    {parseDateKey(g.date).toLocaleDateString(undefined, {
                      weekday: 'short',
                      month: 'short',
                      day: 'numeric',
                      year: 'numeric',
                    })}{' '}
                    · {relativeDay(g.date)}
                  </h4>
                  {g.notes.map((n) => card(n, false))}
                </div>
              ))
            )}
          </div>
        )}
      </section>

      <PlayerFormDialog
        open={editingPlayer}
        onOpenChange={setEditingPlayer}
        player={p}
        sites={sites}
        stakes={stakes}
        tagSuggestions={playerTagSuggestions}
      />
      <EditNoteDialog
        open={editingNote !== null}
        onOpenChange={(open) => !open && setEditingNote(null)}
        note={editingNote}
        player={p}
        players={players}
        stakes={stakes}
        tagSuggestions={noteTagSuggestions}
      />
      <AttachHandsDialog
        open={attaching !== null}
        onOpenChange={(open) => !open && setAttaching(null)}
        initialMode={attaching ?? 'history'}
        noteId={attachNote}
        stakes={stakes}
        player={p}
        players={players}
        notes={row.notes}
        sites={sites}
        onImported={() => setTab(attachNote ? 'notes' : 'hands')}
      />
      <HandViewerDialog
        viewer={viewer}
        notes={row.notes}
        knownPlayers={knownPlayers}
        onNavigate={navigateTo}
        onClose={() => setViewer(null)}
        onDelete={(h) => void confirmRemove(h, true)}
        onLinkNote={onLinkNote}
        onSetImage={(h, file) => void onSetImage(h, file)}
        imageBusy={imageBusy}
        imageError={imageError}
        actionError={viewerError}
      />
      <ConfirmDialog />
      {undo && (
        <div
          role="status"
          className="fixed bottom-20 left-1/2 z-50 flex -translate-x-1/2 items-center gap-3 rounded-lg border bg-card px-4 py-2.5 text-sm shadow-lg md:bottom-6"
        >
          <Check className="h-4 w-4 text-success" />
          <span>
            Updated <strong>{p.name}</strong>
          </span>
          <Button
            size="sm"
            variant="outline"
            onClick={() => {
              const previous = undo.previous;
              setUndo(null);
              look.mutate({ id: p.id, look: { player_type: previous.player_type, color: previous.color } });
            }}
          >
            Undo
          </Button>
          <button
            type="button"
            aria-label="Dismiss"
            onClick={() => setUndo(null)}
            className="cursor-pointer rounded p-1 text-muted-foreground hover:text-foreground"
          >
            <X className="h-4 w-4" />
          </button>
        </div>
      )}
    </div>
  );
}

interface NoteCardProps {
  note: PlayerNoteRecord;
  hands: readonly PlayerHandRecord[];
  onAttach: () => void;
  onOpenHand: (hand: PlayerHandRecord) => void;
  stake: StakeRecord | undefined;
  showDate: boolean;
  onEdit: () => void;
  onDelete: () => void;
  onTogglePin: () => void;
  onTag: (tag: string) => void;
  onSpot: () => void;
}

export function NoteCard({
  note,
  hands,
  onAttach,
  onOpenHand,
  stake,
  showDate,
  onEdit,
  onDelete,
  onTogglePin,
  onTag,
  onSpot,
}: NoteCardProps) {
  const action = 'cursor-pointer rounded p-1 text-muted-foreground hover:bg-accent hover:text-foreground';
  return (
    <article
      className={cn('flex gap-2 rounded-md border bg-card p-3', note.is_pinned && 'border-primary/60')}
      data-testid="note-card"
    >
      <div className="min-w-0 flex-1 space-y-1.5">
        {note.body.trim() !== '' && <p className="whitespace-pre-wrap break-words text-sm">{note.body}</p>}
        <div className="flex flex-wrap items-center gap-1.5 text-xs text-muted-foreground">
          {showDate && (
            <span className="inline-flex items-center gap-1">
              <CalendarDays className="h-3.5 w-3.5" />
              {formatShortDate(note.note_date)}
            </span>
          )}
          <SpotChip potType={note.pot_type} line={note.line} onClick={onSpot} />
          {stake && <span>{formatStakes(stake)}</span>}
          {note.tags.map((t) => (
            <TagChip key={t} tag={t} onClick={() => onTag(t)} />
          ))}
        </div>
        {hands.length > 0 && (
          <div className="flex flex-wrap gap-1 pt-1">
            {hands.map((h) => {
              const label = h.title || h.stakes_label || (h.format === 'image' ? 'Screenshot' : 'Hand');
              const body = (
                <>
                  {h.format === 'image' ? <ImageIcon className="h-3.5 w-3.5" /> : <FileText className="h-3.5 w-3.5" />}
                  <span className="max-w-40 truncate">{label}</span>
                  {h.player_cards && <InlineCards cards={h.player_cards} />}
                </>
              );
              return (
                <button
                  key={h.id}
                  type="button"
                  data-testid="linked-hand"
                  className="inline-flex cursor-pointer items-center gap-1 rounded-md border px-1.5 py-0.5 text-xs hover:bg-accent"
                  onClick={() => onOpenHand(h)}
                >
                  {body}
                </button>
              );
            })}
          </div>
        )}
      </div>
      <div className="flex shrink-0 items-start gap-0.5">
        <button
          type="button"
          className={action}
          title={note.is_pinned ? 'Unpin' : 'Pin to top'}
          aria-label={note.is_pinned ? 'Unpin' : 'Pin to top'}
          onClick={onTogglePin}
        >
          {note.is_pinned ? <PinOff className="h-4 w-4" /> : <Pin className="h-4 w-4" />}
        </button>
        <button
          type="button"
          className={action}
          title="Attach hand to this note"
          aria-label="Attach hand to this note"
          onClick={onAttach}
        >
          <Paperclip className="h-4 w-4" />
        </button>
        <button type="button" className={action} title="Edit note" aria-label="Edit note" onClick={onEdit}>
          <Pencil className="h-4 w-4" />
        </button>
        <button
          type="button"
          className={cn(action, 'hover:text-destructive')}
          title="Delete note"
          aria-label="Delete note"
          onClick={onDelete}
        >
          <Trash2 className="h-4 w-4" />
        </button>
      </div>
    </article>
  );
}

interface HandsTabProps {
  hands: readonly PlayerHandRecord[];
  notes: readonly PlayerNoteRecord[];
  onAttach: (mode: 'history' | 'image') => void;
  onOpen: (hand: PlayerHandRecord, list: readonly PlayerHandRecord[]) => void;
  onRemove: (hand: PlayerHandRecord) => void;
}

export function HandsTab({ hands, notes, onAttach, onOpen, onRemove }: HandsTabProps) {
  const [knownOnly, setKnownOnly] = useState(false);
  if (hands.length === 0) {
    return (
      <div className="space-y-3 rounded-md border border-dashed p-6 text-center text-sm text-muted-foreground">
        <p>
          No hands attached yet. Upload a hand history file (or paste hand text) and Quillarbent will find the hands
          this player was in — or attach a screenshot.
        </p>
        <div className="flex justify-center gap-2">
          <Button variant="outline" onClick={() => onAttach('history')}>
            Attach hands
          </Button>
          <Button variant="outline" onClick={() => onAttach('image')}>
            Attach screenshot
          </Button>
        </div>
      </div>
    );
  }
  const shown = knownOnly ? hands.filter((h) => h.player_cards) : hands;
  const sum = handsNetSum(shown);
  const noteById = new Map(notes.map((n) => [n.id, n]));
  return (
    <div className="space-y-3" data-testid="hands-tab">
      <div className="flex flex-wrap items-center gap-3 text-sm">
        <label className="flex items-center gap-1.5">
          <input type="checkbox" checked={knownOnly} onChange={(e) => setKnownOnly(e.target.checked)} />
          Only hands where their cards are known
        </label>
        {sum !== null && (
          <span className="ml-auto">
            Their net in these hands: <SignedAmount value={sum} format={handAmountFormatter(shown[0])} />
          </span>
        )}
      </div>
      <div className="overflow-x-auto rounded-md border">
        <table className="w-full text-sm">
          <thead className="text-left text-xs text-muted-foreground">
            <tr>
              <th className="p-2">Played</th>
              <th className="hidden p-2 sm:table-cell">Site</th>
              <th className="p-2">Stakes</th>
              <th className="p-2">Their cards</th>
              <th className="p-2">Their net</th>
              <th className="hidden p-2 md:table-cell">Title / note</th>
              <th className="p-2" />
            </tr>
          </thead>
          <tbody>
            {shown.map((h) => {
              const linked = h.note_id ? noteById.get(h.note_id) : undefined;
              const linkedText = linked ? noteDisplayText(linked) : '';
              return (
                <tr
                  key={h.id}
                  className="cursor-pointer border-t hover:bg-accent/40"
                  data-testid="hand-row"
                  tabIndex={0}
                  onClick={() => onOpen(h, shown)}
                  onKeyDown={(e) => {
                    if (e.key === 'Enter' && e.target === e.currentTarget) onOpen(h, shown);
                  }}
                >
                  <td className="whitespace-nowrap p-2">
                    {h.played_at
                      ? new Date(h.played_at).toLocaleString(undefined, { dateStyle: 'medium', timeStyle: 'short' })
                      : '—'}
                    {h.image_path && (
                      <ImageIcon
                        className="ml-1.5 inline h-3.5 w-3.5 text-muted-foreground"
                        aria-label={h.format === 'image' ? 'Screenshot' : 'Has a screenshot'}
                      />
                    )}
                  </td>
                  <td className="hidden p-2 sm:table-cell">{h.site || '—'}</td>
                  <td className="p-2">{h.stakes_label || '—'}</td>
                  <td className="p-2">{h.player_cards ? <InlineCards cards={h.player_cards} /> : '—'}</td>
                  <td className="p-2">
                    {handNet(h) === null ? '—' : <SignedAmount value={handNet(h)} format={handAmountFormatter(h)} />}
                  </td>
                  <td className="hidden max-w-xs truncate p-2 md:table-cell" title={linkedText || undefined}>
                    {h.title || (linked ? `📝 ${linkedText.slice(0, 50)}` : '')}
                  </td>
                  <td className="p-2 text-right">
                    <button
                      type="button"
                      aria-label="Remove hand"
                      title="Remove hand"
                      onClick={(e) => {
                        e.stopPropagation();
                        onRemove(h);
                      }}
                      className="cursor-pointer rounded p-1 text-muted-foreground hover:bg-accent hover:text-destructive"
                    >
                      <Trash2 className="h-4 w-4" />
                    </button>
                  </td>
                </tr>
              );
            })}
          </tbody>
        </table>
      </div>
    </div>
  );
}
