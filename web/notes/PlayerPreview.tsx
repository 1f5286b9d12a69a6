// A short look at a player before writing a note on them.

import { formatStakes } from '@/ui/format';
import type { NotesRow } from './notesData';
import { relativeDay } from './vocab';
import { ColorDot, PlayerTypeBadge, SiteLabel, SpotChip } from './widgets';

export function PlayerPreview({ row }: { row: NotesRow }) {
  const p = row.player;
  const shown = [...row.notes.filter((n) => n.is_pinned), ...row.notes.filter((n) => !n.is_pinned)].slice(0, 3);
  const count = row.notes.length;
  return (
    <div className="space-y-2 rounded-md bg-muted/50 p-3 text-sm" data-testid="player-preview">
      <div className="flex flex-wrap items-center gap-2 text-xs text-muted-foreground">
        <ColorDot color={p.color} />
        <PlayerTypeBadge type={p.player_type} />
        <SiteLabel color={row.site?.color} name={row.site?.name} />
        {row.stake && <span>{formatStakes(row.stake)}</span>}
        <span>
          {count} {count === 1 ? 'note' : 'notes'}
        </span>
      </div>
      {p.summary && <p className="whitespace-pre-wrap border-l-2 border-primary pl-2 text-sm">{p.summary}</p>}
      {shown.length > 0 && (
        <ul className="space-y-1">
          {shown.map((n) => (
            <li key={n.id} className="line-clamp-2 text-xs">
              {n.is_pinned && '📌 '}
              <span className="text-muted-foreground">{relativeDay(n.note_date)} · </span>
              <SpotChip potType={n.pot_type} line={n.line} className="mr-1 align-middle" />
              {n.body && n.body.trim() !== '' ? n.body : (n.tags ?? []).map((t) => `#${t}`).join(' ')}
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
