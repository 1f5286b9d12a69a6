// The Players page's list view: find or add a player, this session's
// players, and every player with sorts, filters and paging.

import { useMemo, useState, type ReactNode } from 'react';
import { useNavigate, useParams, useSearchParams } from 'react-router-dom';
import { Filter, NotebookPen, Rows3, Upload, UserPlus } from 'lucide-react';
import { Button } from '@/ui/button';
import { cn } from '@/ui/cn';
import { PageHeader } from '@/ui/PageHeader';
import { isTouchDevice } from '@/host/windows';
import { AllNotes } from './AllNotes';
import { AttachHandsDialog } from './AttachHandsDialog';
import { PlayerDetail } from './PlayerDetail';
import { PlayerFilterPanel } from './PlayerFilterPanel';
import { PlayerFormDialog } from './PlayerFormDialog';
import { PlayerSearch } from './PlayerSearch';
import { LoadError } from './QuickNote';
import { rowsByIds, type NotesRow } from './notesData';
import {
  EMPTY_PLAYER_FILTERS,
  PLAYER_LIST_PAGE,
  PLAYER_SORT_LABELS,
  activeFilterCount,
  matchesPlayerFilters,
  sortPlayers,
  stakesGroupLabel,
  usedLines,
  usedTags,
  type PlayerFilters,
  type PlayerSort,
} from './playerList';
import { useNotesData } from './queries';
import { openQuickNote } from './quickNoteStore';
import { addToRoster, useRoster } from './roster';
import { PlayerRow, SessionRosterChips, TableContextBar } from './rows';
import { useTableContext } from './tableContext';
import type { PlayerRecord, SiteRecord, StakeRecord } from './vocab';

export function PlayersPage() {
  const { playerId } = useParams();
  const [params] = useSearchParams();
  if (playerId) return <PlayerPage playerId={playerId} />;
  return params.get('view') === 'notes' ? <AllNotesPage /> : <PlayerListPage />;
}

/** "Import hands" of the page header and the empty state: attach hands or a screenshot to the shown player, or to anyone. */
function ImportHands({ player, children }: { player: PlayerRecord | null; children: (open: () => void) => ReactNode }) {
  const navigate = useNavigate();
  const data = useNotesData();
  const [open, setOpen] = useState(false);
  return (
    <>
      {children(() => setOpen(true))}
      <AttachHandsDialog
        open={open}
        onOpenChange={setOpen}
        player={player}
        noteId={null}
        players={data.players}
        notes={data.notes}
        sites={data.sites}
        stakes={data.stakes}
        onImported={(id) => {
          addToRoster(id);
          navigate(`/players/${encodeURIComponent(id)}`);
        }}
      />
    </>
  );
}

function HeaderActions({ player, allNotes = true }: { player: PlayerRecord | null; allNotes?: boolean }) {
  return (
    <div className="flex items-center gap-2">
      {allNotes && <AllNotesButton />}
      <ImportHands player={player}>
        {(open) => (
          <Button
            variant="outline"
            size="sm"
            title="Upload a hand history or screenshot and attach it to a player"
            onClick={open}
          >
            <Upload className="h-4 w-4" />
            Import hands
          </Button>
        )}
      </ImportHands>
    </div>
  );
}

function AllNotesButton() {
  const navigate = useNavigate();
  return (
    <Button
      variant="outline"
      size="sm"
      title="Every note in one table — filter, edit, export"
      onClick={() => navigate('/players?view=notes')}
    >
      <Rows3 className="h-4 w-4" />
      All notes
    </Button>
  );
}

function AllNotesPage() {
  const navigate = useNavigate();
  const data = useNotesData();
  const tags = useMemo(() => usedTags(data.rows), [data.rows]);
  const lines = useMemo(() => usedLines(data.rows), [data.rows]);
  return (
    <>
      <PageHeader
        title="All notes"
        backTo="/players"
        backLabel="Players"
        headerExtra={<HeaderActions player={null} allNotes={false} />}
      />
      <div className="space-y-4 p-4 md:p-6">
        {data.error ? (
          <LoadError message={data.error.message} onRetry={data.refetch} />
        ) : (
          <AllNotes
            notes={data.notes}
            players={data.players}
            hands={data.hands}
            sites={data.sites}
            stakes={data.stakes}
            usedTags={tags}
            usedLines={lines}
            tagSuggestions={data.noteTagSuggestions}
            onOpenPlayer={(id) => {
              addToRoster(id);
              navigate(`/players/${encodeURIComponent(id)}`);
            }}
          />
        )}
      </div>
    </>
  );
}

/** One player's page, with a search to open another. */
function PlayerPage({ playerId }: { playerId: string }) {
  const navigate = useNavigate();
  const data = useNotesData();
  const ctx = useTableContext(data.sites, data.stakes);
  const row = data.rows.find((r) => r.player.id === playerId);
  const openPlayer = (id: string) => {
    addToRoster(id);
    navigate(`/players/${encodeURIComponent(id)}`);
  };
  let body;
  if (data.error) body = <LoadError message={data.error.message} onRetry={data.refetch} />;
  else if (row)
    body = (
      <PlayerDetail
        key={row.player.id}
        row={row}
        players={data.players}
        allNotes={data.notes}
        sites={data.sites}
        stakes={data.stakes}
        noteTagSuggestions={data.noteTagSuggestions}
        playerTagSuggestions={data.playerTagSuggestions}
        quickTags={data.quickTags}
        context={{ siteId: ctx.siteId, stakeId: ctx.stakeId }}
        onDeleted={() => navigate('/players')}
      />
    );
  else if (data.isLoading) body = <p className="py-6 text-sm text-muted-foreground">Loading players…</p>;
  else
    body = <p className="py-6 text-sm text-muted-foreground">This player wasn't found — they may have been deleted.</p>;
  return (
    <>
      <PageHeader
        title={row ? row.player.name : 'Player Notes'}
        backTo="/players"
        backLabel="Players"
        headerExtra={<HeaderActions player={row?.player ?? null} />}
      />
      <div className="mx-auto max-w-6xl space-y-4 p-4 md:p-6">
        <PlayerSearch
          rows={data.rows}
          siteId={ctx.siteId}
          variant="dropdown"
          slashToFocus
          onOpen={(r) => openPlayer(r.player.id)}
          onNew={(name) => openQuickNote({ newName: name, openAfterSave: true })}
        />
        {body}
      </div>
    </>
  );
}

function PlayerListPage() {
  const navigate = useNavigate();
  const data = useNotesData();
  const ctx = useTableContext(data.sites, data.stakes);
  const rosterIds = useRoster();
  const [adding, setAdding] = useState(false);
  const tags = useMemo(() => usedTags(data.rows), [data.rows]);
  const lines = useMemo(() => usedLines(data.rows), [data.rows]);

  const openPlayer = (id: string) => {
    addToRoster(id);
    navigate(`/players/${encodeURIComponent(id)}`);
  };

  let below;
  if (data.error) below = <LoadError message={data.error.message} onRetry={data.refetch} />;
  else if (data.isLoading) below = <p className="py-6 text-sm text-muted-foreground">Loading players…</p>;
  else if (data.rows.length === 0) below = <PlayersEmptyState onAdd={() => setAdding(true)} />;
  else
    below = (
      <div className="space-y-4">
        <SessionRosterChips rows={rowsByIds(data.rows, rosterIds)} onOpen={(r) => openPlayer(r.player.id)} />
        <PlayerList
          rows={data.rows}
          sites={data.sites}
          stakes={data.stakes}
          usedTags={tags}
          usedLines={lines}
          onOpen={openPlayer}
          onAdd={() => setAdding(true)}
        />
      </div>
    );

  return (
    <>
      <PageHeader title="Player Notes" headerExtra={<HeaderActions player={null} />} />
      <div className="mx-auto max-w-4xl space-y-4 p-4 md:p-6">
        <TableContextBar sites={data.sites} stakes={data.stakes} />
        <PlayerSearch
          rows={data.rows}
          siteId={ctx.siteId}
          variant="page"
          slashToFocus
          autoFocus={!isTouchDevice()}
          onOpen={(r) => openPlayer(r.player.id)}
          onNew={(name) => openQuickNote({ newName: name, openAfterSave: true })}
          action={
            <Button
              className="h-11"
              title="Write a note — search or add the player in the dialog (Alt+N from any page)"
              onClick={() => openQuickNote({ openAfterSave: true })}
            >
              <NotebookPen className="h-4 w-4" />
              New note
            </Button>
          }
        >
          <div className="mt-4">{below}</div>
        </PlayerSearch>
      </div>
      <PlayerFormDialog
        open={adding}
        onOpenChange={setAdding}
        sites={data.sites}
        stakes={data.stakes}
        tagSuggestions={data.playerTagSuggestions}
        onSaved={(p) => openPlayer(p.id)}
      />
    </>
  );
}

function PlayersEmptyState({ onAdd }: { onAdd: () => void }) {
  return (
    <div className="rounded-lg border border-dashed p-8 text-center" data-testid="players-empty">
      <h2 className="text-base font-semibold">Keep reads on the players you face</h2>
      <p className="mx-auto mt-2 max-w-lg text-sm text-muted-foreground">
        Type a screen name in the box above and press Enter to write your first note — the player is added for you.
        Mid-session, press <kbd className="rounded border px-1 text-xs">Alt</kbd> +{' '}
        <kbd className="rounded border px-1 text-xs">N</kbd> on any page to write a note without leaving where you are.
      </p>
      <div className="mt-4 flex flex-wrap justify-center gap-2">
        <Button variant="outline" onClick={onAdd}>
          <UserPlus className="h-4 w-4" />
          Add a player with details
        </Button>
        <ImportHands player={null}>
          {(open) => (
            <Button variant="outline" onClick={open}>
              <Upload className="h-4 w-4" />
              Import hands
            </Button>
          )}
        </ImportHands>
      </div>
    </div>
  );
}

export interface PlayerListProps {
  rows: readonly NotesRow[];
  sites: readonly SiteRecord[];
  stakes: readonly StakeRecord[];
  usedTags: readonly string[];
  usedLines: readonly string[];
  onOpen: (id: string) => void;
  onAdd: () => void;
}

export function PlayerList({ rows, sites, stakes, usedTags: tags, usedLines: lines, onOpen, onAdd }: PlayerListProps) {
  const [sort, setSort] = useState<PlayerSort>('recent');
  const [filters, setFilters] = useState<PlayerFilters>(EMPTY_PLAYER_FILTERS);
  const [showFilters, setShowFilters] = useState(false);
  const [pageSize, setPageSize] = useState(PLAYER_LIST_PAGE);
  const active = activeFilterCount(filters);
  const shown = useMemo(
    () =>
      sortPlayers(
        rows.filter((r) => matchesPlayerFilters(r, filters)),
        sort,
      ),
    [rows, filters, sort],
  );
  const grouped = sort === 'stakes-desc' || sort === 'stakes-asc';
  const visible = shown.slice(0, pageSize);
  const heading = sort === 'recent' && active === 0 ? 'Recent players' : 'Players';
  const count = shown.length === rows.length ? `${rows.length}` : `${shown.length} of ${rows.length}`;

  return (
    <section className="space-y-3" data-testid="player-list">
      <div className="flex flex-wrap items-center gap-2">
        <h2 className="text-sm font-semibold">
          {heading} <span className="font-normal text-muted-foreground">{count}</span>
        </h2>
        <div className="ml-auto flex flex-wrap items-center gap-2">
          <select
            aria-label="Sort players"
            value={sort}
            onChange={(e) => {
              setSort(e.target.value as PlayerSort);
              setPageSize(PLAYER_LIST_PAGE);
            }}
            className="h-9 rounded-md border border-input bg-background px-2 text-sm"
          >
            {PLAYER_SORT_LABELS.map((s) => (
              <option key={s.key} value={s.key}>
                {s.label}
              </option>
            ))}
          </select>
          <Button
            variant="outline"
            size="sm"
            aria-expanded={showFilters}
            className={cn(active > 0 && 'border-primary text-primary')}
            onClick={() => setShowFilters((v) => !v)}
          >
            <Filter className="h-4 w-4" />
            Filter{active > 0 ? ` (${active})` : ''}
          </Button>
          <Button variant="outline" size="sm" title="Add a player with full details (no note)" onClick={onAdd}>
            <UserPlus className="h-4 w-4" />
            Add player
          </Button>
        </div>
      </div>
      {showFilters && (
        <PlayerFilterPanel
          filters={filters}
          setFilters={setFilters}
          sites={sites}
          stakes={stakes}
          usedTags={tags}
          usedLines={lines}
          withType
        />
      )}
      {shown.length === 0 ? (
        <p className="py-6 text-center text-sm text-muted-foreground">No players match these filters.</p>
      ) : (
        <div className="space-y-1">
          {visible.map((r, i) => {
            const label = grouped ? stakesGroupLabel(r) : null;
            const newGroup = grouped && (i === 0 || stakesGroupLabel(visible[i - 1]) !== label);
            return (
              <div key={r.player.id}>
                {newGroup && (
                  <h3 className="px-1 pb-1 pt-3 text-xs font-semibold uppercase text-muted-foreground">{label}</h3>
                )}
                <PlayerRow row={r} onClick={() => onOpen(r.player.id)} />
              </div>
            );
          })}
        </div>
      )}
      {shown.length > visible.length && (
        <Button variant="outline" className="w-full" onClick={() => setPageSize((n) => n + PLAYER_LIST_PAGE)}>
          Show more ({shown.length - visible.length})
        </Button>
      )}
    </section>
  );
}
