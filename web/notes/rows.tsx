// Composite pieces shared by the notes pages: the player row of every list,
// the "At the table" bar, the type-and-colour editor and the roster chips.

import { useState } from 'react';
import { Star } from 'lucide-react';
import { cn } from '@/ui/cn';
import { formatStakes } from '@/ui/format';
import { errorMessage } from '@/data/network';
import { useTableContext } from './tableContext';
import type { NotesRow } from './notesData';
import { useUpdatePlayerLook } from './queries';
import { colorHex, noteDisplayText, relativeDay, type PlayerRecord, type SiteRecord, type StakeRecord } from './vocab';
import { ColorDot, ColorPicker, PlayerTypeBadge, PlayerTypePicker, SiteLabel, TagChip, keepFocus } from './widgets';

export interface PlayerRowProps {
  row: NotesRow;
  active?: boolean;
  compact?: boolean;
  onClick?: () => void;
  onHover?: () => void;
}

export function PlayerRow({ row, active, compact, onClick, onHover }: PlayerRowProps) {
  const p = row.player;
  const newest = row.notes[0];
  let second: { text: string; className: string };
  if (row.matchSnippet) second = { text: `“${row.matchSnippet}”`, className: 'italic truncate' };
  else if (p.summary) second = { text: p.summary, className: compact ? 'truncate' : 'line-clamp-2' };
  else if (newest)
    second = { text: `${relativeDay(newest.note_date)} · ${noteDisplayText(newest)}`, className: 'truncate' };
  else second = { text: 'No notes yet', className: 'truncate italic' };
  return (
    <button
      type="button"
      onMouseDown={keepFocus}
      onClick={onClick}
      onMouseEnter={onHover}
      data-active={active ? 'true' : undefined}
      data-testid="player-row"
      className={cn(
        'flex w-full cursor-pointer flex-col gap-0.5 rounded-md border-l-4 text-left transition-colors hover:bg-accent/60',
        compact ? 'px-2 py-1.5' : 'px-3 py-2',
        active && 'bg-accent',
      )}
      style={{ borderLeftColor: colorHex(p.color) ?? 'transparent' }}
    >
      <span className="flex w-full min-w-0 items-center gap-1.5">
        {p.is_starred && <Star className="h-3.5 w-3.5 shrink-0 fill-amber-400 text-amber-400" aria-label="Starred" />}
        <ColorDot color={p.color} />
        <span className="truncate text-sm font-medium">{p.name}</span>
        <PlayerTypeBadge type={p.player_type} />
        <span className="ml-auto flex shrink-0 items-center gap-2 text-xs text-muted-foreground">
          {!compact && <SiteLabel color={row.site?.color} name={row.site?.name} />}
          {row.stake && <span>{formatStakes(row.stake)}</span>}
          <span title="Notes">{row.notes.length}</span>
          {!compact && row.hands.length > 0 && <span title="Hands">{row.hands.length} ▤</span>}
        </span>
      </span>
      <span className={cn('block w-full text-xs text-muted-foreground', second.className)}>{second.text}</span>
      {!compact && p.tags.length > 0 && (
        <span className="flex flex-wrap gap-1 pt-0.5">
          {p.tags.slice(0, 4).map((t) => (
            <TagChip key={t} tag={t} className="text-[11px]" />
          ))}
        </span>
      )}
    </button>
  );
}

export function TableContextBar({ sites, stakes }: { sites: readonly SiteRecord[]; stakes: readonly StakeRecord[] }) {
  const ctx = useTableContext(sites, stakes);
  const sortedSites = [...sites].sort((a, b) => a.name.localeCompare(b.name));
  const select = 'h-8 min-w-0 flex-1 rounded-md border border-input bg-background px-2 text-xs';
  return (
    <div className="flex flex-wrap items-center gap-2 rounded-md bg-muted/40 px-2.5 py-1.5" data-testid="table-context">
      <span className="text-xs font-medium text-muted-foreground">At the table</span>
      <select
        aria-label="Site you're playing"
        className={select}
        value={ctx.siteId}
        onChange={(e) => ctx.set({ siteId: e.target.value })}
      >
        <option value="">Any site</option>
        {sortedSites.map((s) => (
          <option key={s.id} value={s.id}>
            {s.name}
          </option>
        ))}
      </select>
      <select
        aria-label="Stakes you're playing"
        className={select}
        value={ctx.stakeId}
        onChange={(e) => ctx.set({ stakeId: e.target.value })}
      >
        <option value="">Any stakes</option>
        {stakes.map((s) => (
          <option key={s.id} value={s.id}>
            {formatStakes(s)}
          </option>
        ))}
      </select>
      {ctx.fromLive && (
        <span className="inline-flex items-center gap-1 text-xs text-destructive" title="Taken from your live session">
          <span className="h-2 w-2 animate-pulse rounded-full bg-red-500" />
          Live session
        </span>
      )}
    </div>
  );
}

export interface PlayerLook {
  player_type: string | null;
  color: string | null;
}

export function PlayerLookEditor({
  player,
  onChanged,
  className,
}: {
  player: PlayerRecord;
  onChanged?: (previous: PlayerLook) => void;
  className?: string;
}) {
  const [open, setOpen] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const mutation = useUpdatePlayerLook();
  const save = (look: Partial<PlayerLook>) => {
    const previous = { player_type: player.player_type, color: player.color };
    setOpen(false);
    setError(null);
    mutation.mutate(
      { id: player.id, look },
      {
        onSuccess: () => onChanged?.(previous),
        onError: (err) => setError(errorMessage(err, 'Something went wrong')),
      },
    );
  };
  const neither = !player.player_type && !player.color;
  return (
    <div className={className}>
      <button
        type="button"
        title="Set their player type and colour label"
        onClick={() => setOpen((v) => !v)}
        className="inline-flex cursor-pointer items-center gap-1.5 rounded-md border border-dashed px-2 py-1 text-xs text-muted-foreground hover:text-foreground"
      >
        {neither ? (
          'Set type & colour'
        ) : (
          <>
            <PlayerTypeBadge type={player.player_type} />
            <ColorDot color={player.color} />
            {!player.player_type && <span>No type</span>}
          </>
        )}
      </button>
      {open && (
        <div className="mt-2 space-y-2 rounded-md border p-2">
          <PlayerTypePicker value={player.player_type ?? ''} onChange={(v) => save({ player_type: v || null })} />
          <ColorPicker size="sm" value={player.color} onChange={(v) => save({ color: v })} />
        </div>
      )}
      {error && <p className="mt-1 text-xs text-destructive">{error}</p>}
    </div>
  );
}

export function SessionRosterChips({ rows, onOpen }: { rows: readonly NotesRow[]; onOpen: (row: NotesRow) => void }) {
  if (rows.length === 0) return null;
  return (
    <div data-testid="session-roster">
      <div className="mb-1 text-xs font-medium text-muted-foreground">This session</div>
      <div className="flex flex-wrap gap-1.5">
        {rows.map((r) => (
          <button
            key={r.player.id}
            type="button"
            onMouseDown={keepFocus}
            onClick={() => onOpen(r)}
            className="inline-flex cursor-pointer items-center gap-1.5 rounded-md border border-l-4 bg-background px-2 py-1 text-xs hover:bg-accent"
            style={{ borderLeftColor: colorHex(r.player.color) ?? undefined }}
          >
            <span className="font-medium">{r.player.name}</span>
            <PlayerTypeBadge type={r.player.player_type} />
          </button>
        ))}
      </div>
    </div>
  );
}
