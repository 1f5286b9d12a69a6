// The filters of the player list and the All-notes view.

import { Star } from 'lucide-react';
import { Button } from '@/ui/button';
import { formatStakes } from '@/ui/format';
import { EMPTY_PLAYER_FILTERS, NO_SITE, activeFilterCount, type PlayerFilters } from './playerList';
import { COLOR_LABELS, PLAYER_TYPES, POT_TYPES, type SiteRecord, type StakeRecord } from './vocab';

export interface PlayerFilterPanelProps {
  filters: PlayerFilters;
  setFilters: (f: PlayerFilters) => void;
  sites: readonly SiteRecord[];
  stakes: readonly StakeRecord[];
  usedTags: readonly string[];
  usedLines: readonly string[];
  withType?: boolean;
}

export function PlayerFilterPanel({
  filters,
  setFilters,
  sites,
  stakes,
  usedTags: tags,
  usedLines: lines,
  withType,
}: PlayerFilterPanelProps) {
  const set = (fields: Partial<PlayerFilters>) => setFilters({ ...filters, ...fields });
  const select = 'h-9 w-full rounded-md border border-input bg-background px-2 text-sm';
  const sortedSites = [...sites].sort((a, b) => a.name.localeCompare(b.name));
  return (
    <div
      className="grid grid-cols-1 gap-2 rounded-md border p-3 sm:grid-cols-2 md:grid-cols-3"
      data-testid="player-filters"
    >
      <select
        aria-label="Site"
        className={select}
        value={filters.siteId}
        onChange={(e) => set({ siteId: e.target.value })}
      >
        <option value="">All sites</option>
        <option value={NO_SITE}>No site</option>
        {sortedSites.map((s) => (
          <option key={s.id} value={s.id}>
            {s.name}
          </option>
        ))}
      </select>
      <select
        aria-label="Stakes"
        className={select}
        value={filters.stakeId}
        onChange={(e) => set({ stakeId: e.target.value })}
      >
        <option value="">All stakes</option>
        {stakes.map((s) => (
          <option key={s.id} value={s.id}>
            {formatStakes(s)}
          </option>
        ))}
      </select>
      {withType && (
        <select
          aria-label="Player type"
          className={select}
          value={filters.type}
          onChange={(e) => set({ type: e.target.value })}
        >
          <option value="">All player types</option>
          {PLAYER_TYPES.map((t) => (
            <option key={t.key} value={t.key}>
              {t.label}
            </option>
          ))}
        </select>
      )}
      <select
        aria-label="Colour label"
        className={select}
        value={filters.color}
        onChange={(e) => set({ color: e.target.value })}
      >
        <option value="">Any colour</option>
        {COLOR_LABELS.map((c) => (
          <option key={c.key} value={c.key}>
            ● {c.label}
          </option>
        ))}
      </select>
      <select
        aria-label="Pot type"
        className={select}
        value={filters.potType}
        onChange={(e) => set({ potType: e.target.value })}
      >
        <option value="">Any pot type</option>
        {POT_TYPES.map((p) => (
          <option key={p.key} value={p.key}>
            {p.label} — {p.hint.toLowerCase()}
          </option>
        ))}
      </select>
      <select aria-label="Line" className={select} value={filters.line} onChange={(e) => set({ line: e.target.value })}>
        <option value="">Any line</option>
        {lines.map((l) => (
          <option key={l} value={l}>
            {l}
          </option>
        ))}
      </select>
      <select aria-label="Tag" className={select} value={filters.tag} onChange={(e) => set({ tag: e.target.value })}>
        <option value="">All tags</option>
        {tags.map((t) => (
          <option key={t} value={t}>
            #{t}
          </option>
        ))}
      </select>
      <label className="flex cursor-pointer items-center gap-2 text-sm">
        <input type="checkbox" checked={filters.starred} onChange={(e) => set({ starred: e.target.checked })} />
        <Star className="h-4 w-4 text-amber-400" />
        Starred
      </label>
      {activeFilterCount(filters, Boolean(withType)) > 0 && (
        <Button
          variant="ghost"
          size="sm"
          className="justify-self-start"
          onClick={() => setFilters({ ...EMPTY_PLAYER_FILTERS, q: filters.q })}
        >
          Clear
        </Button>
      )}
    </div>
  );
}
