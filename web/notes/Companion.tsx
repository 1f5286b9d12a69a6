// The companion: a small window that stays on top of the poker tables, to
// read and write notes without leaving the game.

import { useEffect, useMemo, useState, type KeyboardEvent, type ReactNode } from 'react';
import { ArrowLeft, ExternalLink, Loader2, Pin, PinOff, Search, UserPlus, X } from 'lucide-react';
import { useQueryClient } from '@tanstack/react-query';
import { cn } from '@/ui/cn';
import { useCrossWindowSync } from '@/data/crossWindow';
import { UI_STORE_BASE_KEY, useUiStore } from '@/data/uiStore';
import { openPlayerInMainWindow, setWindowAlwaysOnTop } from '@/host/windows';
import { installNotesAccountGuard } from './account';
import { NoteComposer } from './NoteComposer';
import { LoadError } from './QuickNote';
import { recentRows, rowsByIds, searchPlayers, type NotesRow } from './notesData';
import { useNotesData } from './queries';
import { addToRoster, clearRoster, removeFromRoster, useRoster } from './roster';
import { PlayerLookEditor, TableContextBar } from './rows';
import { useTableContext } from './tableContext';
import { colorHex, noteDisplayText, relativeDay, type PlayerNoteRecord } from './vocab';
import { ColorDot, PlayerTypeBadge, SpotChip, TagChip } from './widgets';

export const COMPANION_NOTE_PREVIEW = 5;
const COMPANION_RESULTS = 30;
const COMPANION_RECENT = 8;

type View = { kind: 'home' } | { kind: 'player'; id: string } | { kind: 'new'; name: string };

export function CompanionWindow() {
  useCrossWindowSync({ followLiveSession: true });
  useEffect(() => installNotesAccountGuard(), []);
  useEffect(() => {
    const onStorage = (e: StorageEvent) => {
      if (e.key && e.key.startsWith(UI_STORE_BASE_KEY)) void useUiStore.persist.rehydrate();
    };
    window.addEventListener('storage', onStorage);
    return () => window.removeEventListener('storage', onStorage);
  }, []);
  const data = useNotesData();
  const ctx = useTableContext(data.sites, data.stakes);
  const rosterIds = useRoster();
  const cache = useQueryClient();
  const [view, setView] = useState<View>({ kind: 'home' });
  const [query, setQuery] = useState('');
  const [pinned, setPinned] = useState(true);

  // A player noted in another window may not be loaded here yet.
  const missing = useMemo(() => {
    if (data.isLoading) return '';
    const known = new Set(data.players.map((p) => p.id));
    return rosterIds.filter((id) => !known.has(id)).join(',');
  }, [rosterIds, data.players, data.isLoading]);
  useEffect(() => {
    if (missing)
      void cache
        .invalidateQueries({ queryKey: ['players'] })
        .then(() => cache.invalidateQueries({ queryKey: ['player-notes'] }));
  }, [missing, cache]);

  const openPlayer = (id: string) => {
    addToRoster(id);
    setView({ kind: 'player', id });
    setQuery('');
  };

  const togglePin = () => {
    const next = !pinned;
    setPinned(next);
    void setWindowAlwaysOnTop(next);
  };

  const row = view.kind === 'player' ? data.rows.find((r) => r.player.id === view.id) : undefined;

  return (
    <div className="flex h-dvh flex-col bg-background text-foreground" data-testid="companion">
      <header className="flex h-11 shrink-0 items-center gap-2 border-b px-2">
        {view.kind === 'home' ? (
          <h1 className="px-1 text-sm font-semibold">Player Notes</h1>
        ) : (
          <button
            type="button"
            onClick={() => setView({ kind: 'home' })}
            className="inline-flex cursor-pointer items-center gap-1 rounded px-1.5 py-1 text-sm hover:bg-accent"
          >
            <ArrowLeft className="h-4 w-4" />
            Players
          </button>
        )}
        <button
          type="button"
          onClick={togglePin}
          aria-pressed={pinned}
          title={
            pinned ? 'Staying on top of other windows — click to release' : 'Keep this window on top of the tables'
          }
          className={cn(
            'ml-auto inline-flex cursor-pointer items-center gap-1 rounded-md border px-2 py-1 text-xs',
            pinned ? 'border-primary text-primary' : 'text-muted-foreground',
          )}
        >
          {pinned ? <Pin className="h-3.5 w-3.5" /> : <PinOff className="h-3.5 w-3.5" />}
          {pinned ? 'On top' : 'Not on top'}
        </button>
      </header>
      <main className="min-h-0 flex-1 overflow-y-auto p-3">
        {data.error ? (
          <LoadError message={data.error.message} onRetry={data.refetch} />
        ) : data.isLoading ? (
          <div className="flex justify-center py-10" aria-label="Loading players">
            <Loader2 className="h-5 w-5 animate-spin text-muted-foreground" />
          </div>
        ) : view.kind === 'home' ? (
          <div className="space-y-3">
            <TableContextBar sites={data.sites} stakes={data.stakes} />
            <CompanionHome
              rows={data.rows}
              siteId={ctx.siteId}
              query={query}
              setQuery={setQuery}
              onOpen={openPlayer}
              onNew={(name) => setView({ kind: 'new', name })}
            >
              {query.trim() === '' && <RosterOrRecent rows={data.rows} rosterIds={rosterIds} onOpen={openPlayer} />}
            </CompanionHome>
          </div>
        ) : view.kind === 'player' ? (
          row ? (
            <CompanionPlayer row={row}>
              <NoteComposer
                key={row.player.id}
                target={{ kind: 'existing', player: row.player }}
                sites={data.sites}
                stakes={data.stakes}
                quickTags={data.quickTags}
                context={{ siteId: ctx.siteId, stakeId: ctx.stakeId }}
                variant="plain"
                collapsible
                draftKey={row.player.id}
              />
            </CompanionPlayer>
          ) : (
            <p className="py-6 text-center text-sm text-muted-foreground">This player is no longer in your notes.</p>
          )
        ) : (
          <div className="space-y-3">
            <h2 className="text-sm font-semibold">New player</h2>
            <NoteComposer
              key={`new:${view.name}`}
              target={{ kind: 'new', name: view.name }}
              sites={data.sites}
              stakes={data.stakes}
              quickTags={data.quickTags}
              context={{ siteId: ctx.siteId, stakeId: ctx.stakeId }}
              variant="plain"
              autoFocus
              draftKey={`new:${view.name}`}
              onSaved={({ player }) => openPlayer(player.id)}
            />
          </div>
        )}
      </main>
    </div>
  );
}

function RosterOrRecent({
  rows,
  rosterIds,
  onOpen,
}: {
  rows: readonly NotesRow[];
  rosterIds: readonly string[];
  onOpen: (id: string) => void;
}) {
  const roster = rowsByIds(rows, rosterIds);
  if (roster.length > 0) {
    return (
      <section className="space-y-1.5">
        <div className="flex items-center justify-between">
          <h2 className="text-xs font-medium text-muted-foreground">This session</h2>
          <button
            type="button"
            onClick={clearRoster}
            className="cursor-pointer text-xs text-muted-foreground hover:text-foreground"
          >
            Clear
          </button>
        </div>
        {roster.map((r) => (
          <CompanionPlayerRow
            key={r.player.id}
            row={r}
            onOpen={() => onOpen(r.player.id)}
            onRemove={() => removeFromRoster(r.player.id)}
          />
        ))}
      </section>
    );
  }
  const recent = recentRows(rows, COMPANION_RECENT);
  return (
    <section className="space-y-1.5">
      <p className="text-xs text-muted-foreground">
        Players you open or note this session collect here, one click away.
      </p>
      {recent.length > 0 && (
        <>
          <h2 className="pt-1 text-xs font-medium text-muted-foreground">Recent</h2>
          {recent.map((r) => (
            <CompanionPlayerRow key={r.player.id} row={r} onOpen={() => onOpen(r.player.id)} />
          ))}
        </>
      )}
    </section>
  );
}

export interface CompanionHomeProps {
  rows: readonly NotesRow[];
  siteId: string;
  query: string;
  setQuery: (q: string) => void;
  onOpen: (id: string) => void;
  onNew: (name: string) => void;
  children?: ReactNode;
}

export function CompanionHome({ rows, siteId, query, setQuery, onOpen, onNew, children }: CompanionHomeProps) {
  const trimmed = query.trim();
  const search = useMemo(() => searchPlayers(rows, query, siteId), [rows, query, siteId]);
  const onKeyDown = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === 'Escape') {
      e.preventDefault();
      setQuery('');
    } else if (e.key === 'Enter' && trimmed !== '') {
      e.preventDefault();
      const first = search.results[0];
      if (first) onOpen(first.player.id);
      else onNew(trimmed);
    }
  };
  return (
    <div className="space-y-3">
      <div className="relative">
        <Search className="pointer-events-none absolute left-2.5 top-1/2 h-4 w-4 -translate-y-1/2 text-muted-foreground" />
        <input
          autoFocus
          value={query}
          onChange={(e) => setQuery(e.target.value)}
          onKeyDown={onKeyDown}
          placeholder="Find or add a player"
          aria-label="Find or add a player"
          className="h-10 w-full rounded-md border border-input bg-background pl-8 pr-8 text-sm placeholder:text-muted-foreground focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring"
        />
        {query !== '' && (
          <button
            type="button"
            aria-label="Clear search"
            title="Clear search"
            onClick={() => setQuery('')}
            className="absolute right-2 top-1/2 -translate-y-1/2 cursor-pointer rounded p-0.5 text-muted-foreground hover:text-foreground"
          >
            <X className="h-4 w-4" />
          </button>
        )}
      </div>
      {trimmed !== '' && (
        <div className="space-y-1.5">
          {search.results.slice(0, COMPANION_RESULTS).map((r) => (
            <CompanionPlayerRow key={r.player.id} row={r} onOpen={() => onOpen(r.player.id)} />
          ))}
          {!search.exact && (
            <button
              type="button"
              onClick={() => onNew(trimmed)}
              className="flex w-full cursor-pointer items-center gap-2 rounded-md border border-dashed px-3 py-2 text-left text-sm hover:bg-accent/60"
            >
              <UserPlus className="h-4 w-4 text-primary" />
              <span>
                New player “<strong>{trimmed}</strong>”
              </span>
            </button>
          )}
        </div>
      )}
      {children}
    </div>
  );
}

export function CompanionPlayerRow({
  row,
  onOpen,
  onRemove,
}: {
  row: NotesRow;
  onOpen: () => void;
  onRemove?: () => void;
}) {
  const p = row.player;
  const newest = row.notes[0];
  const summary = p.summary?.trim();
  const line = summary || (newest ? noteDisplayText(newest) : '');
  return (
    <div
      className="flex items-stretch overflow-hidden rounded-md border border-l-4 bg-card"
      style={{ borderLeftColor: colorHex(p.color) ?? undefined }}
      data-testid="companion-row"
    >
      <button
        type="button"
        onClick={onOpen}
        className="min-w-0 flex-1 cursor-pointer px-2.5 py-1.5 text-left hover:bg-accent/60"
      >
        <span className="flex items-center gap-1.5">
          <span className="truncate text-sm font-medium">{p.name}</span>
          <PlayerTypeBadge type={p.player_type} />
        </span>
        <span
          className={cn('block truncate text-xs', line ? 'text-muted-foreground' : 'italic text-muted-foreground/70')}
        >
          {line || 'No notes yet'}
        </span>
      </button>
      {onRemove && (
        <button
          type="button"
          title="Remove from this session"
          aria-label={`Remove ${p.name} from this session`}
          onClick={onRemove}
          className="w-7 shrink-0 cursor-pointer text-muted-foreground hover:bg-accent hover:text-foreground"
        >
          <X className="mx-auto h-3.5 w-3.5" />
        </button>
      )}
    </div>
  );
}

export function CompanionPlayer({ row, children }: { row: NotesRow; children?: ReactNode }) {
  const p = row.player;
  const [all, setAll] = useState(false);
  const pinnedNotes = row.notes.filter((n) => n.is_pinned);
  const others = row.notes.filter((n) => !n.is_pinned);
  const shown = all ? others : others.slice(0, COMPANION_NOTE_PREVIEW);
  return (
    <div className="space-y-3">
      <div className="flex items-center gap-2">
        <ColorDot color={p.color} />
        <h2 className="min-w-0 flex-1 truncate text-base font-semibold">{p.name}</h2>
        <button
          type="button"
          title="Open their full page (hands and history) in Quillarbent"
          onClick={() => void openPlayerInMainWindow(p.id)}
          className="inline-flex cursor-pointer items-center gap-1 rounded-md border px-2 py-1 text-xs hover:bg-accent"
        >
          <ExternalLink className="h-3.5 w-3.5" />
          Full page
        </button>
      </div>
      <PlayerLookEditor player={p} />
      {p.summary?.trim() && (
        <p className="whitespace-pre-wrap border-l-2 border-primary pl-2 text-sm">{p.summary.trim()}</p>
      )}
      {children}
      {row.notes.length === 0 ? (
        <p className="text-sm text-muted-foreground">No notes on {p.name} yet.</p>
      ) : (
        <div className="space-y-3">
          {pinnedNotes.length > 0 && (
            <section className="space-y-1.5">
              <h3 className="text-xs font-medium text-muted-foreground">Pinned</h3>
              {pinnedNotes.map((n) => (
                <CompanionNoteCard key={n.id} note={n} />
              ))}
            </section>
          )}
          {others.length > 0 && (
            <section className="space-y-1.5">
              {pinnedNotes.length > 0 && <h3 className="text-xs font-medium text-muted-foreground">Recent</h3>}
              {shown.map((n) => (
                <CompanionNoteCard key={n.id} note={n} />
              ))}
              {others.length > COMPANION_NOTE_PREVIEW && (
                <button
                  type="button"
                  onClick={() => setAll((v) => !v)}
                  className="cursor-pointer text-xs font-medium text-primary hover:underline"
                >
                  {all ? 'Show fewer' : `Show ${others.length - COMPANION_NOTE_PREVIEW} more`}
                </button>
              )}
            </section>
          )}
        </div>
      )}
    </div>
  );
}

export function CompanionNoteCard({ note }: { note: PlayerNoteRecord }) {
  return (
    <article className="space-y-1 rounded-md border bg-card px-2.5 py-2 text-sm" data-testid="companion-note">
      <div className="flex flex-wrap items-center gap-1.5 text-xs text-muted-foreground">
        {note.is_pinned && <span aria-label="Pinned">📌</span>}
        <span>{relativeDay(note.note_date)}</span>
        <SpotChip potType={note.pot_type} line={note.line} />
      </div>
      {note.body && note.body.trim() !== '' && <p className="whitespace-pre-wrap break-words">{note.body}</p>}
      {note.tags.length > 0 && (
        <div className="flex flex-wrap gap-1">
          {note.tags.map((t) => (
            <TagChip key={t} tag={t} />
          ))}
        </div>
      )}
    </article>
  );
}
