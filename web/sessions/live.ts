// Rules of the live session: its tournaments, the clock, the Start form's
// record, and the rows and time entry that ending it writes.
import type { EndSaveState, LiveExtraSite, LiveSession, LiveSessionFields, LiveTournament } from '@/data/liveSession';
import { formatCurrency, toDateKey } from '@/ui/format';
import { numberOrNull, numberOrZero } from './rules';
import { draftToTournament, tournamentNetForSite } from './tournaments';
import type { SiteRow, TournamentDraft } from './types';

/** The session's tournaments; a tournament session without a list stands for one entry on its site. */
export function liveTournaments(rec: LiveSession, newId: () => string = () => crypto.randomUUID()): LiveTournament[] {
  if (rec.tournaments && rec.tournaments.length > 0) return rec.tournaments;
  if (rec.gameType === 'tournament' && !rec.nonPlay) {
    return [
      {
        id: newId(),
        siteId: rec.siteId,
        siteName: rec.siteName,
        siteColor: rec.siteColor,
        buyIn: rec.startingBalance,
        cashOut: null,
      },
    ];
  }
  return [];
}

/** Whole seconds since the start; never negative (a clock set back shows 0). */
export function elapsedSeconds(startTime: string, now: number): number {
  const start = Date.parse(startTime);
  if (!Number.isFinite(start)) return 0;
  return Math.max(0, Math.floor((now - start) / 1000));
}

export interface StartExtraEntry {
  id: string;
  siteId: string;
  balance: string;
  handCount: string;
}

export interface StartFormState {
  siteId: string;
  gameType: 'cash' | 'tournament';
  amount: string;
  handCount: string;
  categoryId: string;
  extras: StartExtraEntry[];
  drafts: TournamentDraft[];
}

const siteInfo = (sites: readonly SiteRow[], id: string) => {
  const s = sites.find((x) => x.id === id);
  return { siteName: s?.name ?? '', siteColor: s?.color || '#888888' };
};

/** The live record the Start form submits. */
export function buildLiveSessionFields(
  form: StartFormState,
  sites: readonly SiteRow[],
  nonPlay: boolean,
  newId: () => string = () => crypto.randomUUID(),
): LiveSessionFields {
  const tournament = !nonPlay && form.gameType === 'tournament';
  const fields: LiveSessionFields = {
    siteId: form.siteId,
    ...siteInfo(sites, form.siteId),
    startingBalance: nonPlay ? 0 : numberOrZero(form.amount),
    startingHandCount: tournament || nonPlay ? null : numberOrNull(form.handCount),
    categoryId: form.categoryId || null,
    gameType: nonPlay ? 'cash' : form.gameType,
  };
  if (!nonPlay && !tournament) {
    const extraSites: LiveExtraSite[] = form.extras
      .filter((e) => e.siteId)
      .map((e) => ({
        siteId: e.siteId,
        ...siteInfo(sites, e.siteId),
        startingBalance: numberOrZero(e.balance),
        startingHandCount: numberOrNull(e.handCount),
      }));
    if (extraSites.length > 0) fields.extraSites = extraSites;
  }
  if (tournament) {
    fields.tournaments = [
      {
        id: newId(),
        siteId: form.siteId,
        ...siteInfo(sites, form.siteId),
        buyIn: numberOrZero(form.amount),
        cashOut: null,
      },
      ...form.drafts.filter((d) => d.siteId).map((d) => draftToTournament(d, sites)),
    ];
  }
  if (nonPlay) fields.nonPlay = true;
  return fields;
}

/** Σ (cash-out, 0 while running) − buy-in. */
export function liveTournamentNet(ts: readonly LiveTournament[]): number {
  return ts.reduce((t, x) => t + (x.cashOut ?? 0) - x.buyIn, 0);
}

export function tournamentCountText(count: number, reported: number): string {
  return `${count} ${count === 1 ? 'tournament' : 'tournaments'} · ${reported} reported`;
}

/** Minutes from the start to now, rounded, at least 1. */
export function endDurationMinutes(startTime: string, now: number): number {
  const start = Date.parse(startTime);
  if (!Number.isFinite(start)) return 1;
  return Math.max(1, Math.round((now - start) / 60000));
}

/** "2h 5m (125 min)"; under an hour "45m". */
export function formatEndDuration(minutes: number): string {
  const h = Math.floor(minutes / 60);
  const m = minutes % 60;
  return h > 0 ? `${h}h ${m}m (${minutes} min)` : `${m}m`;
}

/** "+" for 0 and more. */
export function signedCurrency(value: number): string {
  return (value >= 0 ? '+' : '') + formatCurrency(value);
}

export function nettingNoteText(raw: number, net: number): string | null {
  if (net === 0) return null;
  return `Site change ${signedCurrency(raw)} · tournaments ${signedCurrency(net)} netted out → cash-game P&L ${signedCurrency(raw - net)}`;
}

export function unreportedWarning(count: number): string | null {
  if (count <= 0) return null;
  return count === 1
    ? '1 tournament has no cash-out — saving now records it as $0.'
    : `${count} tournaments have no cash-out — saving now records them as $0.`;
}

export interface EndKind {
  nonPlay: boolean;
  tournament: boolean;
  cash: boolean;
}

export function endKind(rec: LiveSession, primarySiteNonPlay: boolean): EndKind {
  const nonPlay = !!rec.nonPlay || primarySiteNonPlay;
  const tournament = rec.gameType === 'tournament' && !nonPlay;
  return { nonPlay, tournament, cash: !nonPlay && !tournament };
}

export function endTitle(
  rec: LiveSession,
  kind: EndKind,
  drafts: readonly TournamentDraft[],
  furtherSites: number,
): string {
  let title = `End Session — ${rec.siteName}`;
  if (kind.tournament && drafts.length > 1) title += ` + ${drafts.length - 1} more`;
  if (kind.cash && furtherSites > 0) title += ` + ${furtherSites} more`;
  if (kind.cash && drafts.length > 0)
    title += ` · ${drafts.length} ${drafts.length === 1 ? 'tournament' : 'tournaments'}`;
  return title;
}

export function endButtonLabel(s: {
  saving: boolean;
  kind: EndKind;
  entriesWithSite: number;
  rowCount: number;
}): string {
  if (s.saving) return 'Saving...';
  if (s.kind.tournament) return s.entriesWithSite > 1 ? `Save ${s.entriesWithSite} Tournaments` : 'Save Tournament';
  return s.rowCount > 1 ? `Save ${s.rowCount} Sessions` : 'Save Session';
}

/** Both counts known → max(0, end − start); else the direct number, or null. */
export function primaryHands(start: number | null, endText: string, directText: string): number | null {
  const end = numberOrNull(endText);
  if (start !== null && end !== null) return Math.max(0, Math.trunc(end) - start);
  const direct = numberOrNull(directText);
  return direct === null ? null : Math.trunc(direct);
}

export interface EndExtraEntry {
  siteId: string;
  startingBalance: number;
  endingBalance: string;
  startingHandCount: number | null;
  endingHandCount: string;
}

export interface EndFormValues {
  ending: string;
  endHandCount: string;
  directHands: string;
  stakeId: string;
  notes: string;
  categoryId: string;
  custom: Record<string, unknown>;
  extras: EndExtraEntry[];
  drafts: TournamentDraft[];
}

/** The end state kept with the live session; further-site row ids are kept by site, before any write. */
export type EndSave = EndSaveState & { extraIds?: Record<string, string> };

export type EndRow = Record<string, unknown> & { id: string; site_id: string; created_at: string };

/** Every row that ending the session writes, `created_at` 1 ms apart in the order listed. */
export function buildEndRows(
  rec: LiveSession,
  form: EndFormValues,
  ctx: { endSave: EndSave; kind: EndKind; base: number; endTime: string; userId: string; duration: number },
): EndRow[] {
  const { kind, endSave } = ctx;
  const date = toDateKey(new Date(rec.startTime));
  const saved = kind.nonPlay ? [] : form.drafts.filter((d) => d.siteId);
  const first = saved[0];
  const ending = numberOrZero(form.ending);
  let k = 0;
  const stamp = () => new Date(ctx.base + k++).toISOString();
  const common = {
    user_id: ctx.userId,
    session_date: date,
    updated_at: ctx.endTime,
    notes: form.notes.trim() === '' ? null : form.notes,
    category_id: form.categoryId || null,
  };
  const primarySite = kind.tournament && first ? first.siteId : rec.siteId;
  const rows: EndRow[] = [];
  rows.push({
    ...common,
    id: endSave.primaryId,
    site_id: primarySite,
    starting_balance: kind.nonPlay ? 0 : kind.tournament ? numberOrZero(first?.buyIn) : rec.startingBalance,
    ending_balance: kind.nonPlay
      ? 0
      : kind.tournament
        ? numberOrZero(first?.cashOut)
        : ending - tournamentNetForSite(saved, rec.siteId),
    hands_played: kind.cash ? primaryHands(rec.startingHandCount, form.endHandCount, form.directHands) : null,
    starting_hand_count: kind.cash ? rec.startingHandCount : null,
    ending_hand_count: kind.cash ? numberOrNull(form.endHandCount) : null,
    duration_minutes: ctx.duration,
    stake_id: kind.cash && form.stakeId ? form.stakeId : null,
    game_type: kind.nonPlay ? null : rec.gameType || null,
    custom_fields: form.custom,
    session_group_id: kind.tournament ? endSave.primaryId : null,
    created_at: stamp(),
  });
  if (kind.cash) {
    for (const e of form.extras.filter((x) => x.siteId)) {
      const s = e.startingHandCount;
      const end = numberOrNull(e.endingHandCount);
      rows.push({
        ...common,
        id: endSave.extraIds?.[e.siteId] ?? '',
        site_id: e.siteId,
        starting_balance: e.startingBalance,
        ending_balance: numberOrZero(e.endingBalance) - tournamentNetForSite(saved, e.siteId),
        hands_played: s !== null && end !== null ? Math.max(0, Math.trunc(end) - s) : null,
        starting_hand_count: s,
        ending_hand_count: end,
        duration_minutes: null,
        stake_id: form.stakeId || null,
        game_type: rec.gameType || null,
        custom_fields: {},
        session_group_id: null,
        created_at: stamp(),
      });
    }
  }
  const tournamentRows = kind.tournament ? saved.slice(1) : kind.cash ? saved : [];
  for (const d of tournamentRows) {
    rows.push({
      ...common,
      id: d.id,
      site_id: d.siteId,
      starting_balance: numberOrZero(d.buyIn),
      ending_balance: numberOrZero(d.cashOut),
      hands_played: null,
      starting_hand_count: null,
      ending_hand_count: null,
      duration_minutes: null,
      stake_id: null,
      game_type: 'tournament',
      custom_fields: {},
      session_group_id: endSave.primaryId,
      created_at: stamp(),
    });
  }
  return rows;
}

/** Ids for the further-site rows, made once per site and kept in the end state. */
export function withExtraIds(endSave: EndSave, siteIds: readonly string[], newId: () => string): EndSave {
  const extraIds = { ...(endSave.extraIds ?? {}) };
  let changed = false;
  for (const id of siteIds) {
    if (!extraIds[id]) {
      extraIds[id] = newId();
      changed = true;
    }
  }
  return changed ? { ...endSave, extraIds } : endSave;
}

export function buildEndTimeEntry(
  rec: LiveSession,
  ctx: {
    endSave: EndSave;
    userId: string;
    number: number;
    endTime: string;
    duration: number;
    siteId: string;
    categoryId: string;
  },
): Record<string, unknown> & { id: string } {
  return {
    id: ctx.endSave.timeEntryId,
    user_id: ctx.userId,
    entry_date: toDateKey(new Date(rec.startTime)),
    session_number: ctx.number,
    start_time: rec.startTime,
    end_time: ctx.endTime,
    duration_minutes: ctx.duration,
    site_id: ctx.siteId,
    session_id: ctx.endSave.primaryId,
    category_id: ctx.categoryId || null,
    updated_at: ctx.endTime,
  };
}

/** Entries with an empty cash-out, over all entries (also those without a site). */
export function unreportedCount(drafts: readonly TournamentDraft[]): number {
  return drafts.filter((d) => d.cashOut.trim() === '').length;
}
