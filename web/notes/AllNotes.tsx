// Every note in one table: filter, edit, delete, export.

import { useMemo, useState } from 'react';
import { Filter, NotebookPen, Pencil, Search, Trash2, X } from 'lucide-react';
import { useQueryClient } from '@tanstack/react-query';
import { Button } from '@/ui/button';
import { cn } from '@/ui/cn';
import { ACTIONS_COLUMN_ID, DataTable, type AnyColumnDef } from '@/ui/DataTable';
import { ExportMenu } from '@/ui/ExportMenu';
import { exportFileName } from '@/ui/export';
import { formatShortDate, formatStakes } from '@/ui/format';
import { useConfirmDialog } from '@/ui/useConfirmDialog';
import { useAuthStore } from '@/data/authStore';
import { errorMessage } from '@/data/network';
import {
  joinNotes,
  matchesNoteFilters,
  notesCountText,
  notesExportSheet,
  spotSortKey,
  type NoteTableRow,
} from './allNotes';
import { EditNoteDialog } from './EditNoteDialog';
import { PlayerFilterPanel } from './PlayerFilterPanel';
import { EMPTY_PLAYER_FILTERS, activeFilterCount, type PlayerFilters } from './playerList';
import { deleteNotes } from './queries';
import { openQuickNote } from './quickNoteStore';
import type { PlayerHandRecord, PlayerNoteRecord, PlayerRecord, SiteRecord, StakeRecord } from './vocab';
import { PlayerTypeBadge, SiteLabel, SpotChip, TagChip } from './widgets';

export interface AllNotesProps {
  notes: readonly PlayerNoteRecord[];
  players: readonly PlayerRecord[];
  hands: readonly PlayerHandRecord[];
  sites: readonly SiteRecord[];
  stakes: readonly StakeRecord[];
  usedTags: readonly string[];
  usedLines: readonly string[];
  tagSuggestions: readonly string[];
  onOpenPlayer: (id: string) => void;
}

export function AllNotes({
  notes,
  players,
  hands,
  sites,
  stakes,
  usedTags,
  usedLines,
  tagSuggestions,
  onOpenPlayer,
}: AllNotesProps) {
  const cache = useQueryClient();
  const userId = useAuthStore((s) => s.user?.id ?? null);
  const { confirm, ConfirmDialog } = useConfirmDialog();
  const [filters, setFilters] = useState<PlayerFilters>(EMPTY_PLAYER_FILTERS);
  const [showFilters, setShowFilters] = useState(false);
  const [editing, setEditing] = useState<PlayerNoteRecord | null>(null);
  const [error, setError] = useState<string | null>(null);
  const joined = useMemo(() => joinNotes(notes, players, hands, sites, stakes), [notes, players, hands, sites, stakes]);
  const shown = useMemo(() => joined.filter((r) => matchesNoteFilters(r, filters)), [joined, filters]);
  const active = activeFilterCount(filters, false);

  const remove = async (ids: string[]) => {
    if (!userId || ids.length === 0) return;
    setError(null);
    try {
      await deleteNotes(cache, userId, ids);
    } catch (err) {
      console.error('[notes] delete failed:', err);
      setError(`Couldn't delete: ${errorMessage(err, 'something went wrong')}`);
    }
  };

  const columns = useMemo<AnyColumnDef<NoteTableRow>[]>(
    () => [
      {
        id: 'date',
        header: 'Date',
        accessorFn: (r) => r.note.note_date,
        cell: ({ row }) => (
          <span className="whitespace-nowrap">
            {row.original.note.is_pinned && '📌 '}
            {formatShortDate(row.original.note.note_date)}
          </span>
        ),
      },
      {
        id: 'player',
        header: 'Player',
        accessorFn: (r) => r.player?.name ?? '',
        cell: ({ row }) => {
          const p = row.original.player;
          if (!p) return '—';
          return (
            <button
              type="button"
              onClick={() => onOpenPlayer(p.id)}
              className="inline-flex cursor-pointer items-center gap-1.5 font-medium hover:underline"
            >
              {p.name}
              <PlayerTypeBadge type={p.player_type} />
            </button>
          );
        },
      },
      {
        id: 'site',
        header: 'Site',
        accessorFn: (r) => r.site?.name ?? '',
        cell: ({ row }) =>
          row.original.site ? <SiteLabel color={row.original.site.color} name={row.original.site.name} /> : '—',
      },
      {
        id: 'stakes',
        header: 'Stakes',
        accessorFn: (r) => r.stakeBb,
        cell: ({ row }) => (row.original.stake ? formatStakes(row.original.stake) : '—'),
      },
      {
        id: 'spot',
        header: 'Spot',
        accessorFn: (r) => spotSortKey(r.note),
        cell: ({ row }) =>
          row.original.note.pot_type || row.original.note.line ? (
            <SpotChip potType={row.original.note.pot_type} line={row.original.note.line} />
          ) : (
            '—'
          ),
      },
      {
        id: 'note',
        header: 'Note',
        enableSorting: false,
        cell: ({ row }) => {
          const n = row.original.note;
          return (
            <div className="max-w-xl space-y-1">
              {n.body.trim() !== '' && <p className="line-clamp-3 whitespace-pre-wrap break-words">{n.body}</p>}
              {(n.tags.length > 0 || row.original.hands > 0) && (
                <div className="flex flex-wrap items-center gap-1">
                  {n.tags.map((t) => (
                    <TagChip key={t} tag={t} />
                  ))}
                  {row.original.hands > 0 && (
                    <span className="text-xs text-muted-foreground">▤ {row.original.hands}</span>
                  )}
                </div>
              )}
            </div>
          );
        },
      },
      {
        id: ACTIONS_COLUMN_ID,
        header: '',
        enableSorting: false,
        cell: ({ row }) => (
          <div className="flex justify-end gap-0.5">
            <button
              type="button"
              aria-label="Edit note"
              title="Edit note"
              onClick={() => setEditing(row.original.note)}
              className="cursor-pointer rounded p-1 text-muted-foreground hover:bg-accent hover:text-foreground"
            >
              <Pencil className="h-4 w-4" />
            </button>
            <button
              type="button"
              aria-label="Delete note"
              title="Delete note"
              onClick={async () => {
                if (await confirm({ title: 'Delete this note?', confirmLabel: 'Delete', variant: 'destructive' }))
                  void remove([row.original.note.id]);
              }}
              className="cursor-pointer rounded p-1 text-muted-foreground hover:bg-accent hover:text-destructive"
            >
              <Trash2 className="h-4 w-4" />
            </button>
          </div>
        ),
      },
    ],
    // remove and confirm are stable for this component's life
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [onOpenPlayer],
  );

  return (
    <div className="space-y-3" data-testid="all-notes">
      <div className="flex flex-wrap items-center gap-2">
        <div className="relative min-w-48 flex-1">
          <Search className="pointer-events-none absolute left-2.5 top-1/2 h-4 w-4 -translate-y-1/2 text-muted-foreground" />
          <input
            value={filters.q}
            onChange={(e) => setFilters({ ...filters, q: e.target.value })}
            placeholder="Search notes…"
            aria-label="Search notes"
            className="h-9 w-full rounded-md border border-input bg-background pl-8 pr-8 text-sm placeholder:text-muted-foreground"
          />
          {filters.q !== '' && (
            <button
              type="button"
              aria-label="Clear search"
              onClick={() => setFilters({ ...filters, q: '' })}
              className="absolute right-2 top-1/2 -translate-y-1/2 cursor-pointer text-muted-foreground hover:text-foreground"
            >
              <X className="h-4 w-4" />
            </button>
          )}
        </div>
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
      </div>
      {showFilters && (
        <PlayerFilterPanel
          filters={filters}
          setFilters={setFilters}
          sites={sites}
          stakes={stakes}
          usedTags={usedTags}
          usedLines={usedLines}
        />
      )}
      <div className="flex flex-wrap items-center gap-2">
        <span className="text-sm text-muted-foreground" data-testid="notes-count">
          {notesCountText(shown.length, joined.length)}
        </span>
        <div className="ml-auto flex items-center gap-2">
          <ExportMenu
            sheets={[notesExportSheet(shown)]}
            filename={exportFileName('player-notes')}
            disabled={shown.length === 0}
          />
          <Button size="sm" onClick={() => openQuickNote()}>
            <NotebookPen className="h-4 w-4" />
            New note
          </Button>
        </div>
      </div>
      {error && (
        <p role="alert" className="text-sm text-destructive">
          {error}
        </p>
      )}
      <DataTable
        columns={columns}
        data={shown}
        pageSize={50}
        getRowId={(r) => r.note.id}
        onBulkDelete={(ids) => void remove(ids)}
        mobileColumns={['date', 'player', 'note']}
      />
      <EditNoteDialog
        open={editing !== null}
        onOpenChange={(open) => !open && setEditing(null)}
        note={editing}
        players={players}
        stakes={stakes}
        tagSuggestions={tagSuggestions}
      />
      <ConfirmDialog />
    </div>
  );
}
