// Tournament entries being edited (drafts), their stored live form, sums,
// and the rows that Edit Tournaments writes for a saved group.
import type { LiveTournament } from '@/data/uiStore';
import { numberOrNull, numberOrZero } from './rules';
import type { SessionRow, SiteRow, TournamentDraft } from './types';

export const UNKNOWN_SITE_COLOR = '#888888';

export function newTournamentDraft(
  siteId = '',
  buyIn = '',
  newId: () => string = () => crypto.randomUUID(),
): TournamentDraft {
  return { id: newId(), siteId, buyIn, cashOut: '' };
}

export function tournamentToDraft(t: LiveTournament): TournamentDraft {
  return { id: t.id, siteId: t.siteId, buyIn: String(t.buyIn), cashOut: t.cashOut === null ? '' : String(t.cashOut) };
}

export function draftToTournament(
  d: TournamentDraft,
  sites: readonly Pick<SiteRow, 'id' | 'name' | 'color'>[],
): LiveTournament {
  const site = sites.find((s) => s.id === d.siteId);
  return {
    id: d.id,
    siteId: d.siteId,
    siteName: site?.name ?? '',
    siteColor: site ? site.color || UNKNOWN_SITE_COLOR : UNKNOWN_SITE_COLOR,
    buyIn: numberOrZero(d.buyIn),
    cashOut: d.cashOut.trim() === '' ? null : numberOrZero(d.cashOut),
  };
}

export const isReported = (d: TournamentDraft) => d.cashOut.trim() !== '';

/** Σ (cash-out − buy-in) over drafts that have a site (that site when given); a running entry counts as its buy-in lost. */
export function tournamentNetForSite(drafts: readonly TournamentDraft[], siteId?: string): number {
  let net = 0;
  for (const d of drafts) {
    if (!d.siteId) continue;
    if (siteId !== undefined && d.siteId !== siteId) continue;
    net += numberOrZero(d.cashOut) - numberOrZero(d.buyIn);
  }
  return net;
}

export interface DraftSummary {
  buyIn: number;
  cashOut: number;
  profit: number;
  reportedCount: number;
  pendingCount: number;
}

export function summarizeDrafts(drafts: readonly TournamentDraft[]): DraftSummary {
  const s: DraftSummary = { buyIn: 0, cashOut: 0, profit: 0, reportedCount: 0, pendingCount: 0 };
  for (const d of drafts) {
    const buyIn = numberOrZero(d.buyIn);
    s.buyIn += buyIn;
    if (isReported(d)) {
      const cashOut = numberOrZero(d.cashOut);
      s.cashOut += cashOut;
      s.profit += cashOut - buyIn;
      s.reportedCount += 1;
    } else {
      s.pendingCount += 1;
    }
  }
  return s;
}

/** Colour classes of a profit figure. */
export function profitToneClass(value: number): string {
  if (value > 0) return 'text-success border-success/40 bg-success/10';
  if (value < 0) return 'text-destructive border-destructive/40 bg-destructive/10';
  return 'text-muted-foreground';
}

/** Text colour only, for table cells and figures. */
export function profitTextClass(value: number): string {
  if (value > 0) return 'text-success';
  if (value < 0) return 'text-destructive';
  return 'text-muted-foreground';
}

/**
 * Orders two `created_at` texts as instants: the backend writes "+00:00" and a
 * varying number of decimals, the client "Z" and three.
 */
export function compareCreatedAt(a: string, b: string): number {
  const x = Date.parse(a);
  const y = Date.parse(b);
  if (Number.isFinite(x) && Number.isFinite(y)) return x - y;
  return a < b ? -1 : a > b ? 1 : 0;
}

const byCreatedAt = <T extends Pick<SessionRow, 'created_at'>>(rows: readonly T[]): T[] =>
  [...rows].sort((a, b) => compareCreatedAt(a.created_at, b.created_at));

/** The row that stands for a logical session: the earliest with a duration, else the earliest. */
export function groupRepresentative<T extends Pick<SessionRow, 'created_at' | 'duration_minutes'>>(
  rows: readonly T[],
): T {
  // One pass: the earliest row with a duration, else the earliest row (the first of equals).
  let earliest = rows[0];
  let timed: T | undefined;
  for (const r of rows) {
    if (compareCreatedAt(r.created_at, earliest.created_at) < 0) earliest = r;
    if ((r.duration_minutes ?? 0) > 0 && (!timed || compareCreatedAt(r.created_at, timed.created_at) < 0)) timed = r;
  }
  return timed ?? earliest;
}

/** Appends a copy (same site and buy-in); a running entry is closed as busted first. */
export function rebuy(drafts: readonly TournamentDraft[], index: number, newId?: () => string): TournamentDraft[] {
  const d = drafts[index];
  if (!d) return [...drafts];
  const next = drafts.map((x, i) => (i === index && !isReported(x) ? { ...x, cashOut: '0' } : x));
  next.push(newTournamentDraft(d.siteId, d.buyIn, newId));
  return next;
}

/** The drafts Edit Tournaments opens with: the representative first, then the others by `created_at`. */
export function groupDrafts(members: readonly SessionRow[]): TournamentDraft[] {
  const rep = groupRepresentative(members);
  const rest = byCreatedAt(members.filter((m) => m !== rep));
  return [rep, ...rest].map((r) => ({
    id: r.id,
    siteId: r.site_id,
    buyIn: String(r.starting_balance ?? 0),
    cashOut: String(r.ending_balance ?? 0),
  }));
}

/** Empty, 0 or not a number → null. */
export function parseGroupDuration(text: string): number | null {
  const n = numberOrNull(text);
  return n === null || n === 0 ? null : Math.trunc(n);
}

export function timeEntryChangeNeeded(
  rep: Pick<SessionRow, 'duration_minutes' | 'session_date'>,
  duration: number | null,
  date: string,
): boolean {
  return (rep.duration_minutes ?? null) !== duration || rep.session_date !== date;
}

export interface GroupEditInput {
  members: readonly SessionRow[];
  drafts: readonly TournamentDraft[];
  date: string;
  durationText: string;
  notes: string;
  categoryId: string;
  userId: string;
  now: string;
}

export type GroupRow = Omit<SessionRow, 'session_profit' | 'poker_sites' | 'bankroll_categories'>;

/** The rows to upsert and the ids to delete when a saved tournament group is edited. */
export function buildGroupEditRows(input: GroupEditInput): {
  rows: GroupRow[];
  removed: string[];
  duration: number | null;
} {
  const { members, drafts } = input;
  const rep = groupRepresentative(members);
  const byId = new Map(members.map((m) => [m.id, m]));
  const draftIds = new Set(drafts.map((d) => d.id));
  const removed = members.filter((m) => !draftIds.has(m.id)).map((m) => m.id);
  const duration = parseGroupDuration(input.durationText);
  const base = Math.max(...members.map((m) => Date.parse(m.created_at)).filter((n) => Number.isFinite(n)));
  let k = 0;
  const rows = drafts.map((d): GroupRow => {
    const old = byId.get(d.id);
    let createdAt: string;
    if (old) createdAt = old.created_at;
    else {
      k += 1;
      createdAt = new Date(base + k).toISOString();
    }
    return {
      id: d.id,
      user_id: input.userId,
      site_id: d.siteId,
      session_date: input.date,
      starting_balance: numberOrZero(d.buyIn),
      ending_balance: numberOrZero(d.cashOut),
      hands_played: old?.hands_played ?? null,
      starting_hand_count: old?.starting_hand_count ?? null,
      ending_hand_count: old?.ending_hand_count ?? null,
      stake_id: old?.stake_id ?? null,
      custom_fields: old?.custom_fields ?? {},
      duration_minutes: d.id === rep.id ? duration : (old?.duration_minutes ?? null),
      game_type: old ? old.game_type : 'tournament',
      notes: input.notes.trim() === '' ? null : input.notes,
      category_id: input.categoryId || null,
      session_group_id: rep.session_group_id,
      created_at: createdAt,
      updated_at: input.now,
    };
  });
  return { rows, removed, duration };
}
