// Rules of the Log/Edit Session form: parsing of typed numbers, the hands
// rule, initial values, the row that a save writes, and the button label.
import type { CustomFieldDef, SessionRow, SiteRow, StakeRow, StoredGameType } from './types';

export type FormGameType = 'cash' | 'tournament';

/** A typed number: trimmed; empty or not a number gives null (never NaN, never a silent 0). */
export function numberOrNull(text: string | number | null | undefined): number | null {
  if (text === null || text === undefined) return null;
  if (typeof text === 'number') return Number.isFinite(text) ? text : null;
  const t = text.trim();
  if (t === '') return null;
  const n = Number(t);
  return Number.isFinite(n) ? n : null;
}

export function numberOrZero(text: string | number | null | undefined): number {
  return numberOrNull(text) ?? 0;
}

/** A whole count typed in a field, or null. */
function countOrNull(text: string | number | null | undefined): number | null {
  const n = numberOrNull(text);
  return n === null ? null : Math.trunc(n);
}

/** The form's own row: both counts known → max(0, end − start), the direct value ignored; else the direct value. */
export function handsPlayed(start: number | null, end: number | null, direct: number | null): number | null {
  if (start !== null && end !== null) return Math.max(0, end - start);
  return direct ?? null;
}

/** A further cash row: both count texts given → max(0, end − start), else null. */
export function extraRowHands(startText: string, endText: string): number | null {
  const s = countOrNull(startText);
  const e = countOrNull(endText);
  return s !== null && e !== null ? Math.max(0, e - s) : null;
}

/** The toggle's value when the form opens: a stored "sit_n_go" (or none) edits as cash. */
export function openGameType(row: Pick<SessionRow, 'game_type'> | undefined, last: FormGameType): FormGameType {
  if (!row) return last;
  return row.game_type === 'tournament' ? 'tournament' : 'cash';
}

export interface SessionFormValues {
  site_id: string;
  session_date: string;
  starting_balance: string;
  ending_balance: string;
  hands_played: string;
  starting_hand_count: string;
  ending_hand_count: string;
  duration_minutes: string;
  stake_id: string;
  notes: string;
  category_id: string;
}

const text = (v: number | null | undefined) => (v === null || v === undefined ? '' : String(v));

/**
 * Initial values. A remembered site or stake is offered only while it still
 * exists (the site also active); a row's own site is kept whatever its state.
 */
export function initialFormValues(
  row: SessionRow | undefined,
  defaultSiteId: string | undefined,
  prefs: { lastSiteId: string; lastStakeId: string },
  sites: readonly Pick<SiteRow, 'id' | 'is_active'>[],
  stakes: readonly Pick<StakeRow, 'id'>[],
  today: string,
): SessionFormValues {
  const activeSite = (id: string) => sites.some((s) => s.id === id && s.is_active !== false);
  let site = row?.site_id || defaultSiteId || '';
  if (!site && !row && prefs.lastSiteId && activeSite(prefs.lastSiteId)) site = prefs.lastSiteId;
  let stake = row?.stake_id ?? '';
  if (!stake && !row && prefs.lastStakeId && stakes.some((s) => s.id === prefs.lastStakeId)) stake = prefs.lastStakeId;
  return {
    site_id: site,
    session_date: row?.session_date ?? today,
    starting_balance: row ? text(row.starting_balance ?? 0) : '0',
    ending_balance: row ? text(row.ending_balance ?? 0) : '0',
    hands_played: text(row?.hands_played),
    starting_hand_count: text(row?.starting_hand_count),
    ending_hand_count: text(row?.ending_hand_count),
    duration_minutes: text(row?.duration_minutes),
    stake_id: stake,
    notes: row?.notes ?? '',
    category_id: row?.category_id ?? '',
  };
}

export type FormErrors = Partial<Record<'site_id' | 'session_date' | 'starting_balance' | 'ending_balance', string>>;

export const AMOUNT_MESSAGE = 'Enter an amount';

/** The messages that block a save, by field; empty when the form may be saved. */
export function validateSessionForm(values: SessionFormValues, opts: { nonPlay: boolean }): FormErrors {
  const errors: FormErrors = {};
  if (values.site_id.trim() === '') errors.site_id = 'Select a site';
  if (values.session_date.trim() === '') errors.session_date = 'Date is required';
  if (!opts.nonPlay) {
    if (numberOrNull(values.starting_balance) === null) errors.starting_balance = AMOUNT_MESSAGE;
    if (numberOrNull(values.ending_balance) === null) errors.ending_balance = AMOUNT_MESSAGE;
  }
  return errors;
}

/**
 * Values of the site's custom fields as stored: a number for a number field
 * (0 when the text is not a number; left out when empty), else the text.
 */
export function customFieldValues(
  defs: readonly CustomFieldDef[] | null | undefined,
  texts: Record<string, string>,
): Record<string, unknown> {
  const out: Record<string, unknown> = {};
  for (const def of defs ?? []) {
    const raw = texts[def.key] ?? '';
    if (def.type === 'number') {
      if (raw.trim() === '') continue;
      out[def.key] = numberOrZero(raw);
    } else {
      out[def.key] = raw;
    }
  }
  return out;
}

export type SessionRowFields = Omit<
  SessionRow,
  'id' | 'created_at' | 'updated_at' | 'session_group_id' | 'session_profit' | 'poker_sites' | 'bankroll_categories'
>;

/** The row a save writes for the form's own site. */
export function buildSessionRow(
  values: SessionFormValues,
  ctx: { userId: string; nonPlay: boolean; gameType: FormGameType; custom: Record<string, unknown> },
): SessionRowFields {
  const tournament = !ctx.nonPlay && ctx.gameType === 'tournament';
  const noHands = ctx.nonPlay || tournament;
  const start = countOrNull(values.starting_hand_count);
  const end = countOrNull(values.ending_hand_count);
  return {
    user_id: ctx.userId,
    site_id: values.site_id,
    session_date: values.session_date,
    starting_balance: ctx.nonPlay ? 0 : numberOrZero(values.starting_balance),
    ending_balance: ctx.nonPlay ? 0 : numberOrZero(values.ending_balance),
    hands_played: noHands ? null : handsPlayed(start, end, countOrNull(values.hands_played)),
    starting_hand_count: noHands ? null : start,
    ending_hand_count: noHands ? null : end,
    duration_minutes: countOrNull(values.duration_minutes),
    stake_id: noHands || !values.stake_id ? null : values.stake_id,
    game_type: ctx.nonPlay ? null : (ctx.gameType as StoredGameType),
    notes: values.notes.trim() === '' ? null : values.notes,
    custom_fields: ctx.custom,
    category_id: values.category_id || null,
  };
}

/** A further site or tournament of a new multi-row session, as edited. */
export interface ExtraEntry {
  id: string;
  siteId: string;
  /** Numbers, or the text as typed. */
  startingBalance: number | string;
  endingBalance: number | string;
  startingHandCount: string;
  endingHandCount: string;
}

export function newExtraEntry(newId: () => string, siteId = ''): ExtraEntry {
  return { id: newId(), siteId, startingBalance: 0, endingBalance: 0, startingHandCount: '', endingHandCount: '' };
}

export function extrasWithSite(extras: readonly ExtraEntry[]): ExtraEntry[] {
  return extras.filter((e) => e.siteId !== '');
}

/** One row per further entry that has a site. */
export function buildExtraRows(
  extras: readonly ExtraEntry[],
  primary: SessionRowFields,
  ctx: { gameType: FormGameType; groupId: string | null },
): (SessionRowFields & { session_group_id: string | null })[] {
  const tournament = ctx.gameType === 'tournament';
  return extrasWithSite(extras).map((e) => ({
    user_id: primary.user_id,
    site_id: e.siteId,
    session_date: primary.session_date,
    starting_balance: numberOrZero(e.startingBalance),
    ending_balance: numberOrZero(e.endingBalance),
    hands_played: tournament ? null : extraRowHands(e.startingHandCount, e.endingHandCount),
    starting_hand_count: tournament ? null : countOrNull(e.startingHandCount),
    ending_hand_count: tournament ? null : countOrNull(e.endingHandCount),
    duration_minutes: null,
    stake_id: tournament ? null : primary.stake_id,
    game_type: ctx.gameType,
    notes: primary.notes,
    custom_fields: {},
    category_id: primary.category_id,
    session_group_id: ctx.groupId,
  }));
}

/** A fresh group id only for a new tournament logged together with further tournaments. */
export function groupIdFor(
  isNew: boolean,
  gameType: FormGameType,
  extrasWithSiteCount: number,
  newId: () => string,
): string | null {
  return isNew && gameType === 'tournament' && extrasWithSiteCount >= 1 ? newId() : null;
}

export type LinkedEntryAction = 'update' | 'insert' | 'delete' | 'none';

/** What an edit does to the row's linked time entry. */
export function linkedEntryAction(duration: number | null, linkedId: string | null): LinkedEntryAction {
  if (duration !== null && duration > 0) return linkedId ? 'update' : 'insert';
  return linkedId ? 'delete' : 'none';
}

export function logButtonLabel(s: {
  saving: boolean;
  edit: boolean;
  gameType: FormGameType;
  nonPlay: boolean;
  extrasWithSite: number;
}): string {
  if (s.saving) return 'Saving...';
  if (s.edit) return 'Update Session';
  const tournament = !s.nonPlay && s.gameType === 'tournament';
  if (!s.nonPlay && s.extrasWithSite >= 1)
    return `Log ${1 + s.extrasWithSite} ${tournament ? 'Tournaments' : 'Sessions'}`;
  return tournament ? 'Log Tournament' : 'Log Session';
}

/** (end or 0) − (start or 0). */
export function amountPnl(start: string | number, end: string | number): number {
  return numberOrZero(end) - numberOrZero(start);
}

/** "+" before values of 0 and more. */
export function signedCurrencyText(value: number, format: (n: number) => string): string {
  return (value >= 0 ? '+' : '') + format(value);
}
