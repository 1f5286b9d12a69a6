// Money movements: the rows of asset transactions and transfers, the forms'
// checks and the values they save, the figures of the Assets and Transfers
// pages. React-free; the writes themselves are in moneyQueries.ts.
import { isTransfer, roundMoney, sumMoney, toAmount, allocationPct } from './balance';
import { parseEndpointKey, type Endpoint, type EndpointColumns } from './endpoints';
import type { Numeric, OffsiteFund, PokerSite, TransactionType, FundType } from './types';

export interface AssetTransaction extends EndpointColumns {
  id: string;
  user_id: string;
  transaction_date: string;
  category: string;
  description: string | null;
  amount: Numeric;
  source: string | null;
  destination: string | null;
  site_id: string | null;
  is_recurring: boolean | null;
  notes: string | null;
  category_id: string | null;
  type_id: string | null;
  transfer_id: string | null;
  created_at: string;
  updated_at: string;
}

export interface Transfer extends EndpointColumns {
  id: string;
  user_id: string;
  transfer_date: string;
  amount: Numeric;
  notes: string | null;
  category_id: string | null;
  type_id: string | null;
  created_at: string;
  updated_at: string;
}

/** A transfer as the Transfers page reads it, with its sites and type joined. */
export interface TransferListRow extends Transfer {
  source_site: { name: string; color: string } | null;
  destination_site: { name: string; color: string } | null;
  transaction_types: { name: string } | null;
}

/** The type names offered while the player has no types of their own. */
export const TRANSACTION_CATEGORIES = [
  'deposit',
  'withdrawal',
  'subscription',
  'expense',
  'transfer',
  'income',
  'rakeback',
  'bonus',
] as const;

export const RAKEBACK_CATEGORIES = ['rakeback', 'bonus'] as const;

export function isRakebackCategory(category: string | null | undefined): boolean {
  return category === 'rakeback' || category === 'bonus';
}

export type CategoryTone = 'success' | 'destructive' | 'warning' | 'muted' | null;

const TONES: Record<string, CategoryTone> = {
  deposit: 'success',
  income: 'success',
  rakeback: 'success',
  bonus: 'success',
  withdrawal: 'destructive',
  expense: 'destructive',
  subscription: 'warning',
  transfer: 'muted',
};

/** The colour of a category in the Transactions table; other names have none. */
export function categoryTone(category: string | null | undefined): CategoryTone {
  return (category && TONES[category]) || null;
}

/** A mirror row of a transfer: it changes only with its transfer. */
export function isMirrorRow(row: Pick<AssetTransaction, 'transfer_id'>): boolean {
  return Boolean(row.transfer_id);
}

/** Whether a row or endpoint pair names a fund at either end. */
export function touchesFund(row: EndpointColumns | null | undefined): boolean {
  return Boolean(row && (row.source_fund_id || row.destination_fund_id));
}

// ---------------------------------------------------------------------------
// the transaction form

export interface TransactionFormValues {
  date: string;
  category: string;
  typeId: string;
  description: string;
  amount: string;
  from: string;
  to: string;
  recurring: boolean;
  notes: string;
  categoryId: string;
}

/** The rakeback/bonus form applies when the default category or the row's is rakeback or bonus. */
export function isRakebackVariant(
  row: Pick<AssetTransaction, 'category'> | null | undefined,
  defaultCategory?: string,
): boolean {
  return isRakebackCategory(defaultCategory) || isRakebackCategory(row?.category);
}

/** The form's first values: from the row, else the default category, else a deposit today. */
export function initialTransactionValues(
  row: AssetTransaction | null | undefined,
  todayKey: string,
  defaultCategory?: string,
): TransactionFormValues {
  const amount = row?.amount;
  return {
    date: row?.transaction_date ?? todayKey,
    category: row?.category ?? defaultCategory ?? 'deposit',
    typeId: row?.type_id ?? '',
    description: row?.description ?? '',
    amount: amount === null || amount === undefined ? '' : String(amount),
    from: row ? sideKey(row.source_site_id, row.source_fund_id) : '',
    to: row ? sideKey(row.destination_site_id, row.destination_fund_id) : '',
    recurring: Boolean(row?.is_recurring),
    notes: row?.notes ?? '',
    categoryId: row?.category_id ?? '',
  };
}

function sideKey(site: string | null | undefined, fund: string | null | undefined): string {
  if (site) return `site:${site}`;
  if (fund) return `fund:${fund}`;
  return '';
}

/** The variant's checks, in order; the general form saves any amount (empty is 0). */
export function transactionFormError(values: TransactionFormValues, variant: boolean): string | null {
  if (!variant) return null;
  const amount = values.amount.trim() === '' ? 0 : Number(values.amount);
  if (!Number.isFinite(amount) || amount <= 0) return 'Amount must be a positive number';
  if (!parseEndpointKey(values.to)) return 'Select a site';
  return null;
}

export interface NamedLists {
  sites: readonly Pick<PokerSite, 'id' | 'name'>[];
  funds: readonly Pick<OffsiteFund, 'id' | 'name'>[];
}

function endpointName(end: Endpoint | null, lists: NamedLists): string | null {
  if (!end) return null;
  const list = end.type === 'site' ? lists.sites : lists.funds;
  return list.find((x) => x.id === end.id)?.name ?? null;
}

/** The columns a saved transaction gets from the form (the owner is the signed-in user). */
export type TransactionValues = Omit<AssetTransaction, 'id' | 'user_id' | 'transfer_id' | 'created_at' | 'updated_at'>;

export function buildTransactionRow(
  values: TransactionFormValues,
  variant: boolean,
  lists: NamedLists,
): TransactionValues {
  const text = values.amount.trim();
  const amount = text === '' ? 0 : Number(text);
  const source = variant ? null : parseEndpointKey(values.from);
  const destination = parseEndpointKey(values.to);
  const siteId = destination?.type === 'site' ? destination.id : source?.type === 'site' ? source.id : null;
  return {
    transaction_date: values.date,
    category: values.category,
    description: values.description,
    amount,
    source: endpointName(source, lists),
    destination: endpointName(destination, lists),
    site_id: siteId,
    source_site_id: source?.type === 'site' ? source.id : null,
    destination_site_id: destination?.type === 'site' ? destination.id : null,
    source_fund_id: source?.type === 'fund' ? source.id : null,
    destination_fund_id: destination?.type === 'fund' ? destination.id : null,
    is_recurring: variant ? false : values.recurring,
    notes: values.notes === '' ? null : values.notes,
    category_id: variant || values.categoryId === '' ? null : values.categoryId,
    type_id: values.typeId === '' ? null : values.typeId,
  };
}

/** The type names the forms offer: the player's own, else the eight defaults. */
export function typeChoices(
  types: readonly Pick<TransactionType, 'id' | 'name'>[] | undefined,
): { name: string; id: string }[] {
  if (types && types.length > 0) return types.map((t) => ({ name: t.name, id: t.id }));
  return TRANSACTION_CATEGORIES.map((name) => ({ name, id: '' }));
}

/** The type chosen for a category: the type of that name, case aside. */
export function typeIdForCategory(
  types: readonly Pick<TransactionType, 'id' | 'name'>[] | undefined,
  category: string,
): string {
  const lower = category.toLowerCase();
  return types?.find((t) => t.name.toLowerCase() === lower)?.id ?? '';
}

// ---------------------------------------------------------------------------
// lists and figures of the Assets page

export interface TransactionFilters {
  type?: string;
  site?: string;
  from?: string;
  to?: string;
}

export function filterTransactions<T extends Pick<AssetTransaction, 'type_id' | 'site_id' | 'transaction_date'>>(
  rows: readonly T[],
  f: TransactionFilters,
): T[] {
  return rows.filter(
    (r) =>
      (!f.type || r.type_id === f.type) &&
      (!f.site || r.site_id === f.site) &&
      (!f.from || r.transaction_date >= f.from) &&
      (!f.to || r.transaction_date <= f.to),
  );
}

/** Total In and Total Out over the rows that are not transfer-like (both ends set). */
export function inOutTotals(rows: readonly AssetTransaction[]): { totalIn: number; totalOut: number } {
  const counted = rows.filter((r) => !isTransfer(r)).map((r) => toAmount(r.amount));
  return {
    totalIn: sumMoney(counted.filter((a) => a > 0)),
    totalOut: sumMoney(counted.filter((a) => a < 0).map((a) => -a)),
  };
}

export function rakebackRows<T extends Pick<AssetTransaction, 'category'>>(rows: readonly T[]): T[] {
  return rows.filter((r) => isRakebackCategory(r.category));
}

export function rakebackTotals(rows: readonly AssetTransaction[]): {
  rakeback: number;
  bonus: number;
  combined: number;
} {
  const rakeback = sumMoney(rows.filter((r) => r.category === 'rakeback').map((r) => toAmount(r.amount)));
  const bonus = sumMoney(rows.filter((r) => r.category === 'bonus').map((r) => toAmount(r.amount)));
  return { rakeback, bonus, combined: roundMoney(rakeback + bonus) };
}

export const entriesLabel = (n: number) => `${n} ${n === 1 ? 'entry' : 'entries'}`;

// ---------------------------------------------------------------------------
// bulk edit of transactions

export const KEEP = '';
export const CLEAR_SITE = '__none__';

/** The arguments of the bulk edit for the chosen category and site; null when neither is chosen. */
export function bulkEditArgs(
  ids: readonly string[],
  category: string,
  site: string,
  types: readonly Pick<TransactionType, 'id' | 'name'>[] | undefined,
): {
  p_ids: string[];
  p_category: string | null;
  p_type_id: string | null;
  p_site_id: string | null;
  p_clear_site: boolean;
} | null {
  if (category === KEEP && site === KEEP) return null;
  const typeId = category === KEEP ? '' : (types?.find((t) => t.name === category)?.id ?? '');
  return {
    p_ids: [...ids],
    p_category: category === KEEP ? null : category,
    p_type_id: typeId === '' ? null : typeId,
    p_site_id: site === KEEP || site === CLEAR_SITE ? null : site,
    p_clear_site: site === CLEAR_SITE,
  };
}

// ---------------------------------------------------------------------------
// transfers

export interface TransferFormValues {
  date: string;
  from: string;
  to: string;
  amount: string;
  typeId: string;
  notes: string;
  categoryId: string;
}

export function initialTransferValues(t: Transfer | null | undefined, todayKey: string): TransferFormValues {
  return {
    date: t?.transfer_date ?? todayKey,
    from: t ? sideKey(t.source_site_id, t.source_fund_id) : '',
    to: t ? sideKey(t.destination_site_id, t.destination_fund_id) : '',
    amount: t ? String(t.amount ?? '') : '',
    typeId: t?.type_id ?? '',
    notes: t?.notes ?? '',
    categoryId: t?.category_id ?? '',
  };
}

/** The transfer form's checks, in the order it reports them. */
export function transferFormError(values: Pick<TransferFormValues, 'from' | 'to' | 'amount'>): string | null {
  const from = parseEndpointKey(values.from);
  const to = parseEndpointKey(values.to);
  if (!from || !to) return 'Select both endpoints';
  if (values.from === values.to) return 'Source and destination must differ';
  const amount = values.amount.trim() === '' ? NaN : Number(values.amount);
  if (!Number.isFinite(amount) || amount <= 0) return 'Amount must be positive';
  return null;
}

/** The named arguments of a transfer save (create, or edit with `p_id`). */
export function transferArgs(values: TransferFormValues, id?: string | null): Record<string, string | number | null> {
  const from = parseEndpointKey(values.from);
  const to = parseEndpointKey(values.to);
  const args: Record<string, string | number | null> = {
    p_transfer_date: values.date,
    p_amount: Number(values.amount),
    p_source_site_id: from?.type === 'site' ? from.id : null,
    p_source_fund_id: from?.type === 'fund' ? from.id : null,
    p_destination_site_id: to?.type === 'site' ? to.id : null,
    p_destination_fund_id: to?.type === 'fund' ? to.id : null,
    p_notes: values.notes === '' ? null : values.notes,
    p_category_id: values.categoryId === '' ? null : values.categoryId,
    p_type_id: values.typeId === '' ? null : values.typeId,
  };
  if (id) args.p_id = id;
  return args;
}

export interface EndpointDisplay {
  name: string;
  color: string;
  fund: boolean;
}

export const MUTED_COLOR = '#888';

/** How one end of a transfer shows: its site's name and colour, a fund's name marked as a fund, or a dash. */
export function transferEnd(
  site: { name: string; color: string } | null | undefined,
  fundId: string | null | undefined,
  funds: readonly Pick<OffsiteFund, 'id' | 'name'>[],
): EndpointDisplay {
  if (site) return { name: site.name, color: site.color, fund: false };
  if (fundId) {
    const fund = funds.find((f) => f.id === fundId);
    if (fund) return { name: fund.name, color: MUTED_COLOR, fund: true };
  }
  return { name: '—', color: MUTED_COLOR, fund: false };
}

export function filterTransfers<T extends Pick<Transfer, 'transfer_date'>>(
  rows: readonly T[],
  from?: string,
  to?: string,
): T[] {
  return rows.filter((r) => (!from || r.transfer_date >= from) && (!to || r.transfer_date <= to));
}

export function transferTotal(rows: readonly Pick<Transfer, 'amount'>[]): number {
  return sumMoney(rows.map((r) => toAmount(r.amount)));
}

// ---------------------------------------------------------------------------
// offsite funds

export const FUND_TYPES: { value: FundType; label: string }[] = [
  { value: 'bank', label: 'Bank Account' },
  { value: 'crypto', label: 'Crypto Wallet' },
  { value: 'other', label: 'Other' },
];

export function fundTypeLabel(type: string): string {
  return FUND_TYPES.find((t) => t.value === type)?.label ?? type;
}

export interface FundFormValues {
  name: string;
  fund_type: FundType;
  current_balance: string;
  bankroll_category_id: string;
  bankroll_allocation_pct: string;
}

export const EMPTY_FUND_FORM: FundFormValues = {
  name: '',
  fund_type: 'bank',
  current_balance: '',
  bankroll_category_id: '',
  bankroll_allocation_pct: '100',
};

export function fundFormValues(fund: OffsiteFund | null | undefined): FundFormValues {
  if (!fund) return { ...EMPTY_FUND_FORM };
  return {
    name: fund.name,
    fund_type: fund.fund_type,
    current_balance: fund.current_balance === null ? '' : String(fund.current_balance),
    bankroll_category_id: fund.bankroll_category_id ?? '',
    bankroll_allocation_pct: fund.bankroll_allocation_pct === null ? '' : String(fund.bankroll_allocation_pct),
  };
}

/**
 * The fund columns a save writes. An edit sends `current_balance` only when the
 * user changed that field, so movements made meanwhile are not overwritten.
 */
export function fundPayload(values: FundFormValues, initial: FundFormValues | null): Record<string, unknown> {
  const balance = parseFloat(values.current_balance);
  const pct = parseFloat(values.bankroll_allocation_pct);
  const payload: Record<string, unknown> = {
    name: values.name.trim(),
    fund_type: values.fund_type,
    bankroll_category_id: values.bankroll_category_id === '' ? null : values.bankroll_category_id,
    bankroll_allocation_pct: Number.isFinite(pct) ? pct : 100,
  };
  if (!initial || values.current_balance !== initial.current_balance) {
    payload.current_balance = Number.isFinite(balance) ? balance : 0;
  }
  return payload;
}

export function effectiveFundBalance(fund: Pick<OffsiteFund, 'current_balance' | 'bankroll_allocation_pct'>): number {
  return roundMoney((toAmount(fund.current_balance) * allocationPct(fund.bankroll_allocation_pct)) / 100);
}

export function fundTotals(funds: readonly OffsiteFund[]): { total: number; effective: number; count: number } {
  return {
    total: sumMoney(funds.map((f) => toAmount(f.current_balance))),
    effective: sumMoney(funds.map(effectiveFundBalance)),
    count: funds.length,
  };
}
