// The quick note: Alt+N anywhere in the main window opens a dialog that finds
// or creates a player and takes a note, then confirms with a short toast.

import { useEffect } from 'react';
import { useNavigate } from 'react-router-dom';
import { ArrowLeft, Check, X } from 'lucide-react';
import { Dialog, DialogContent, DialogHeader, DialogTitle } from '@/ui/dialog';
import { Button } from '@/ui/button';
import { installNotesAccountGuard } from './account';
import { recentRows, rowsByIds, type NotesRow } from './notesData';
import { NoteComposer } from './NoteComposer';
import { PlayerPreview } from './PlayerPreview';
import { PlayerSearch } from './PlayerSearch';
import { useNotesData } from './queries';
import { isQuickNoteKey, useQuickNoteStore } from './quickNoteStore';
import { addToRoster, useRoster } from './roster';
import { PlayerRow, SessionRosterChips, TableContextBar } from './rows';
import { useTableContext } from './tableContext';

export const SAVED_TOAST_MS = 5000;

type Target = { kind: 'existing'; id: string } | { kind: 'new'; name: string } | null;

export function QuickNoteDialog() {
  const navigate = useNavigate();
  const store = useQuickNoteStore();
  const data = useNotesData();
  const ctx = useTableContext(data.sites, data.stakes);
  const rosterIds = useRoster();
  // The target lives in the store, so that the dialog shows the same player
  // if it is drawn afresh.
  const target: Target =
    store.newName !== null
      ? { kind: 'new', name: store.newName }
      : store.playerId !== null
        ? { kind: 'existing', id: store.playerId }
        : null;
  const setTarget = (next: Target) =>
    useQuickNoteStore.setState({
      newName: next?.kind === 'new' ? next.name : null,
      playerId: next?.kind === 'existing' ? next.id : null,
    });
  const row = target?.kind === 'existing' ? data.rows.find((r) => r.player.id === target.id) : undefined;
  // A player id that names no loaded player leaves the dialog on the search.
  const effective = target?.kind === 'existing' && !row ? (data.isLoading ? target : null) : target;

  const openRow = (r: NotesRow) => {
    addToRoster(r.player.id);
    setTarget({ kind: 'existing', id: r.player.id });
  };

  const close = () => store.close();

  let title = 'Quick note';
  if (effective?.kind === 'new') title = `New player: ${effective.name}`;
  else if (row) title = `Note on ${row.player.name}`;

  const recent = recentRows(data.rows, 6);

  return (
    <Dialog open onOpenChange={(open) => !open && close()}>
      <DialogContent onClose={close} className="md:max-w-xl" aria-label={title} data-testid="quick-note">
        <DialogHeader>
          <div className="flex items-center gap-2 pr-6">
            {effective && (
              <button
                type="button"
                aria-label="Choose a different player"
                title="Choose a different player"
                onClick={() => setTarget(null)}
                className="cursor-pointer rounded p-1 text-muted-foreground hover:text-foreground"
              >
                <ArrowLeft className="h-4 w-4" />
              </button>
            )}
            <DialogTitle className="truncate">{title}</DialogTitle>
          </div>
        </DialogHeader>
        {!effective && (
          <div className="space-y-3">
            <TableContextBar sites={data.sites} stakes={data.stakes} />
            {data.error ? (
              <LoadError message={data.error.message} onRetry={data.refetch} />
            ) : (
              <PlayerSearch
                rows={data.rows}
                siteId={ctx.siteId}
                variant="page"
                autoFocus
                onOpen={openRow}
                onNew={(name) => setTarget({ kind: 'new', name })}
              >
                <div className="mt-3 space-y-3">
                  <SessionRosterChips rows={rowsByIds(data.rows, rosterIds)} onOpen={openRow} />
                  {recent.length > 0 && (
                    <div className="rounded-md border p-2">
                      <div className="mb-1 px-1 text-xs font-medium text-muted-foreground">Recent</div>
                      {recent.map((r) => (
                        <PlayerRow key={r.player.id} row={r} compact onClick={() => openRow(r)} />
                      ))}
                    </div>
                  )}
                </div>
              </PlayerSearch>
            )}
          </div>
        )}
        {effective && (effective.kind === 'new' || row) && (
          <div className="space-y-3">
            {row && <PlayerPreview row={row} />}
            <NoteComposer
              key={effective.kind === 'new' ? `new:${effective.name}` : effective.id}
              target={
                row
                  ? { kind: 'existing', player: row.player }
                  : { kind: 'new', name: effective.kind === 'new' ? effective.name : '' }
              }
              sites={data.sites}
              stakes={data.stakes}
              quickTags={data.quickTags}
              context={{ siteId: ctx.siteId, stakeId: ctx.stakeId }}
              variant="plain"
              showType
              autoFocus
              draftKey={row ? row.player.id : `new:${effective.kind === 'new' ? effective.name : ''}`}
              onSaved={({ player }) => {
                const after = store.openAfterSave;
                close();
                if (after) navigate(`/players/${encodeURIComponent(player.id)}`);
                else useQuickNoteStore.getState().setSaved({ playerId: player.id, name: player.name, at: Date.now() });
              }}
            />
          </div>
        )}
      </DialogContent>
    </Dialog>
  );
}

export function LoadError({ message, onRetry }: { message: string; onRetry: () => void }) {
  return (
    <div
      role="alert"
      className="flex flex-wrap items-center gap-2 rounded-md border border-destructive/40 bg-destructive/10 px-3 py-2 text-sm"
    >
      <span className="flex-1">Couldn't load your players: {message}</span>
      <Button size="sm" variant="outline" onClick={onRetry}>
        Retry
      </Button>
    </div>
  );
}

function SavedToast() {
  const navigate = useNavigate();
  const saved = useQuickNoteStore((s) => s.saved);
  const setSaved = useQuickNoteStore((s) => s.setSaved);
  useEffect(() => {
    if (!saved) return;
    const id = setTimeout(() => setSaved(null), SAVED_TOAST_MS);
    return () => clearTimeout(id);
  }, [saved, setSaved]);
  if (!saved) return null;
  return (
    <div
      role="status"
      className="fixed bottom-20 left-1/2 z-50 flex -translate-x-1/2 items-center gap-3 rounded-lg border bg-card px-4 py-2.5 text-sm shadow-lg md:bottom-6"
    >
      <Check className="h-4 w-4 text-success" />
      <span>
        Note saved on <strong>{saved.name}</strong>
      </span>
      <Button
        size="sm"
        variant="outline"
        onClick={() => {
          setSaved(null);
          navigate(`/players/${encodeURIComponent(saved.playerId)}`);
        }}
      >
        Open
      </Button>
      <button
        type="button"
        aria-label="Dismiss"
        onClick={() => setSaved(null)}
        className="cursor-pointer rounded p-1 text-muted-foreground hover:text-foreground"
      >
        <X className="h-4 w-4" />
      </button>
    </div>
  );
}

/** Mounted once by the main window's layout. */
export function QuickNoteHost() {
  const open = useQuickNoteStore((s) => s.open);
  useEffect(() => installNotesAccountGuard(), []);
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (!isQuickNoteKey(e)) return;
      e.preventDefault();
      useQuickNoteStore.getState().openQuickNote();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);
  return (
    <>
      {open && <QuickNoteDialog />}
      <SavedToast />
    </>
  );
}
