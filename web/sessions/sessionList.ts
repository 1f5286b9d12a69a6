// The Sessions page's rules: filtering, merged rows of a logical session,
// totals, custom field columns, the export sheet and bulk changes.
import { formatStakes } from '@/ui/format';
import type { ExportColumn, ExportSheet } from '@/ui/export';
import { allocationMap, applyAllocation, countSessions, nonPlaySiteIds, sessionGroupKey } from './balanceRules';
import { groupRepresentative } from './tournaments';
import type { CategoryRow, SessionRow, SiteRow, StakeRow } from './types';

export interface SessionFilters {
  site?: string;
  category?: string;
  gameType?: string;
  from?: string;
  to?: string;
}

/** "tournament" for tournaments, "cash" for everything else (cash, sit-n-go, none). */
export function gameClass(gameType: string | null | undefined): 'tournament' | 'cash' {
  return gameType === 'tournament' ? 'tournament' : 'cash';
}

export function filterSessionRows<T extends Pick<SessionRow, 'site_id' | 'session_date' | 'category_id' | 'game_type'>>(
  rows: readonly T[],
  f: SessionFilters,
): T[] {
  return rows.filter((r) => {
    if (f.site && r.site_id !== f.site) return false;
    if (f.from && r.session_date < f.from) return false;
    if (f.to && r.session_date > f.to) return false;
    if (f.category && r.category_id !== f.category) return false;
    if (f.gameType && gameClass(r.game_type) !== f.gameType) return false;
    return true;
  });
}

export type DisplayRow = SessionRow & { members?: SessionRow[] };

const num = (v: unknown): number => {
  if (typeof v === 'number') return Number.isFinite(v) ? v : 0;
  if (v === null || v === undefined) return 0;
  return Number(v) || 0;
};

/** One display row for the visible rows of one logical session. */
export function mergeSessionGroup(rows: readonly SessionRow[]): DisplayRow {
  if (rows.length === 1) return rows[0];
  const rep = groupRepresentative(rows);
  let start = 0;
  let end = 0;
  let profit = 0;
  let duration = 0;
  let hands = 0;
  let anyHands = false;
  for (const r of rows) {
    start += num(r.starting_balance);
    end += num(r.ending_balance);
    profit += num(r.session_profit);
    duration += num(r.duration_minutes);
    if (r.hands_played !== null && r.hands_played !== undefined) {
      anyHands = true;
      hands += num(r.hands_played);
    }
  }
  const merged: DisplayRow = Object.assign({}, rep);
  merged.id = `group:${rep.session_group_id}:${rep.site_id}`;
  merged.starting_balance = start;
  merged.ending_balance = end;
  merged.session_profit = profit;
  merged.duration_minutes = duration === 0 ? null : duration;
  merged.hands_played = anyHands ? hands : null;
  merged.members = rows as SessionRow[];
  return merged;
}

/**
 * Walks the rows once: a row without a group stands alone; rows of one group id
 * on one site gather at the place of their first row. `single` receives lone
 * rows, `group` returns the slot that collects a group's rows.
 */
function walkGroups(
  rows: readonly SessionRow[],
  onSingle: (r: SessionRow) => void,
  onGroupStart: (members: SessionRow[]) => void,
): void {
  const byGroup = new Map<string, Map<string, SessionRow[]>>();
  for (const r of rows) {
    const g = r.session_group_id;
    if (!g) {
      onSingle(r);
      continue;
    }
    let bySite = byGroup.get(g);
    if (!bySite) {
      bySite = new Map();
      byGroup.set(g, bySite);
    }
    const list = bySite.get(r.site_id);
    if (list) list.push(r);
    else {
      const fresh = [r];
      bySite.set(r.site_id, fresh);
      onGroupStart(fresh);
    }
  }
}

/** Every unfiltered row of each logical session, by its key. */
export function fullMembership(rows: readonly SessionRow[]): Map<string, SessionRow[]> {
  const groups: SessionRow[][] = [];
  walkGroups(
    rows,
    () => {},
    (members) => groups.push(members),
  );
  return new Map(groups.map((g) => [sessionGroupKey(g[0])!, g]));
}

/** One display row per logical session of the filtered rows, in the order of their first rows. */
export function buildDisplayRows(filtered: readonly SessionRow[]): DisplayRow[] {
  const out: (DisplayRow | SessionRow[])[] = [];
  const groupAt: number[] = [];
  walkGroups(
    filtered,
    (r) => out.push(r),
    (members) => {
      groupAt.push(out.length);
      out.push(members);
    },
  );
  for (const i of groupAt) out[i] = mergeSessionGroup(out[i] as SessionRow[]);
  return out as DisplayRow[];
}

/** The stored rows a display row stands for: a merged row's whole membership, else the row. */
export function membersOf(row: DisplayRow, membership: Map<string, SessionRow[]>): SessionRow[] {
  if (!row.members) return [row];
  const key = sessionGroupKey(row);
  return (key && membership.get(key)) || row.members;
}

/** Selected display ids as stored ids: "group:<group>:<site>" stands for its whole membership. */
export function expandSelectedIds(ids: readonly string[], membership: Map<string, SessionRow[]>): string[] {
  const out: string[] = [];
  const seen = new Set<string>();
  const add = (id: string) => {
    if (!seen.has(id)) {
      seen.add(id);
      out.push(id);
    }
  };
  for (const id of ids) {
    if (id.startsWith('group:')) for (const r of membership.get(id.slice(6)) ?? []) add(r.id);
    else add(id);
  }
  return out;
}

export type ProfitOf = (row: SessionRow) => number;

/** The profit shown: scaled by the site's allocation when Adjusted is on. */
export function profitFunction(sites: readonly SiteRow[], adjusted: boolean): ProfitOf {
  if (!adjusted) return (r) => num(r.session_profit);
  const map = allocationMap(sites);
  return (r) => applyAllocation(r.session_profit ?? 0, r.site_id, map);
}

export interface SessionTotals {
  totalPnl: number;
  sessions: number;
  studySessions: number;
  hoursText: string;
  studyHours: number;
}

export function sessionTotals(rows: readonly SessionRow[], nonPlay: Set<string>, profitOf: ProfitOf): SessionTotals {
  const play = rows.filter((r) => !nonPlay.has(r.site_id));
  const study = rows.filter((r) => nonPlay.has(r.site_id));
  const minutes = (list: SessionRow[]) => list.reduce((t, r) => t + num(r.duration_minutes), 0);
  const playMinutes = minutes(play);
  return {
    totalPnl: rows.reduce((t, r) => t + profitOf(r), 0),
    sessions: countSessions(play),
    studySessions: countSessions(study),
    hoursText: playMinutes === 0 ? '—' : `${(playMinutes / 60).toFixed(1)}h`,
    studyHours: minutes(study) / 60,
  };
}

/** One column per custom field key over all sites in order; the first definition of a key names it. */
export function customFieldColumns(sites: readonly SiteRow[]): { key: string; label: string }[] {
  const out: { key: string; label: string }[] = [];
  const seen = new Set<string>();
  for (const s of sites) {
    for (const def of s.custom_fields_schema ?? []) {
      if (!def?.key || seen.has(def.key)) continue;
      seen.add(def.key);
      out.push({ key: def.key, label: def.label || def.key });
    }
  }
  return out;
}

/** A stored custom value as text; "" for none. */
export function customValueText(row: SessionRow, key: string): string {
  const v = row.custom_fields?.[key];
  return v === null || v === undefined ? '' : String(v);
}

export function siteIdForSlug(sites: readonly Pick<SiteRow, 'id' | 'slug'>[], slug: string | undefined): string {
  if (!slug) return '';
  return sites.find((s) => s.slug === slug)?.id ?? '';
}

/** "2h 5m", "45m", or "-" for none. */
export function formatDurationCell(minutes: number | null | undefined): string {
  const m = num(minutes);
  if (!m) return '-';
  const h = Math.floor(m / 60);
  const rest = m % 60;
  return h > 0 ? `${h}h ${rest}m` : `${rest}m`;
}

export function deleteConfirmTitle(memberCount: number): string {
  return memberCount > 1 ? `Delete these ${memberCount} tournaments?` : 'Delete this session?';
}

export interface BulkSessionInput {
  site_id: string;
  stake_id: string;
  game_type: string;
  notes: string;
}

/** Only the filled fields; null when nothing is to change. */
export function bulkSessionChanges(input: BulkSessionInput): Record<string, string> | null {
  const out: Record<string, string> = {};
  if (input.site_id) out.site_id = input.site_id;
  if (input.stake_id) out.stake_id = input.stake_id;
  if (input.game_type) out.game_type = input.game_type;
  if (input.notes.trim() !== '') out.notes = input.notes;
  return Object.keys(out).length ? out : null;
}

export interface ExportContext {
  sites: readonly SiteRow[];
  categories: readonly CategoryRow[];
  stakes: readonly StakeRow[];
  profitOf: ProfitOf;
}

/** The "Sessions" sheet: every filtered stored row (groups not merged), then the TOTAL line. */
export function buildSessionsExportSheet(rows: readonly SessionRow[], ctx: ExportContext): ExportSheet {
  const custom = customFieldColumns(ctx.sites);
  const columns: ExportColumn[] = [
    { key: 'date', header: 'Date', format: 'date' },
    { key: 'site', header: 'Site', format: 'text' },
    { key: 'category', header: 'Category', format: 'text' },
    { key: 'starting', header: 'Starting Balance', format: 'currency' },
    { key: 'ending', header: 'Ending Balance', format: 'currency' },
    { key: 'profit', header: 'Profit', format: 'currency' },
    { key: 'duration', header: 'Duration (min)', format: 'number' },
    { key: 'hands', header: 'Hands', format: 'number' },
    { key: 'stakes', header: 'Stakes', format: 'text' },
    { key: 'game', header: 'Game Type', format: 'text' },
    { key: 'notes', header: 'Notes', format: 'text' },
    ...custom.map((c) => ({ key: `custom_${c.key}`, header: c.label, format: 'text' as const })),
  ];
  const siteName = new Map(ctx.sites.map((s) => [s.id, s.name]));
  const catName = new Map(ctx.categories.map((c) => [c.id, c.name]));
  const stakeText = new Map(ctx.stakes.map((s) => [s.id, formatStakes(s)]));
  let total = 0;
  let duration = 0;
  let hands = 0;
  const out: Record<string, unknown>[] = rows.map((r) => {
    const profit = ctx.profitOf(r);
    total += profit;
    duration += num(r.duration_minutes);
    hands += num(r.hands_played);
    const line: Record<string, unknown> = {
      date: r.session_date,
      site: siteName.get(r.site_id) ?? r.poker_sites?.name ?? '',
      category: (r.category_id && (catName.get(r.category_id) ?? r.bankroll_categories?.name)) || '',
      starting: r.starting_balance,
      ending: r.ending_balance,
      profit,
      duration: r.duration_minutes ?? '',
      hands: r.hands_played ?? '',
      stakes: (r.stake_id && stakeText.get(r.stake_id)) || '',
      game: r.game_type ?? '',
      notes: r.notes ?? '',
    };
    for (const c of custom) line[`custom_${c.key}`] = customValueText(r, c.key);
    return line;
  });
  out.push({
    date: 'TOTAL',
    site: `${countSessions(rows)} sessions`,
    profit: total,
    duration: duration === 0 ? '' : duration,
    hands: hands === 0 ? '' : hands,
  });
  return { name: 'Sessions', columns, rows: out };
}

export { nonPlaySiteIds };
