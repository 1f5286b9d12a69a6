// Reads and writes of money movements. Everything that moves a fund balance,
// or keeps a transfer and its mirror row in step, is one database function
// called through the client's rpc: it happens once or not at all. Transactions
// that touch no fund stay local-first and queue while offline.
import { useQuery, type QueryClient } from '@tanstack/react-query';
import { cloudClient } from '@/data/cloudClient';
import { selectAll } from '@/data/selectAll';
import { bulkDeleteLocalFirst, cacheResults, deleteLocalFirst, insertLocalFirst, updateLocalFirst } from '@/data/sync';
import { notifyDataChanged } from '@/data/crossWindow';
import { tableKey } from '@/data/queryKeys';
import { BackendError, throwIfError } from '@/data/network';
import { useAuthStore } from '@/data/authStore';
import type { AdjustFundBalance } from './balance';
import { touchesFund, type AssetTransaction, type TransactionValues, type TransferListRow } from './money';

/** What the client reports when a request finds no network; money writes are refused with it while offline. */
export const NETWORK_MESSAGE = 'TypeError: Failed to fetch';

export const moneyKeys = {
  transfers: (userId: string | null) => tableKey('transfers', userId),
};

export const TRANSFER_COLUMNS =
  '*, source_site:source_site_id(name, color), destination_site:destination_site_id(name, color), transaction_types(name)';

const isOnline = () => typeof navigator === 'undefined' || navigator.onLine !== false;

function requireOnline(): void {
  if (!isOnline()) throw new BackendError(NETWORK_MESSAGE, undefined, 0);
}

async function call<T>(name: string, args: Record<string, unknown>): Promise<T> {
  requireOnline();
  const result = await cloudClient.rpc(name, args);
  throwIfError(result);
  return result.data as T;
}

function useUserId(): string | null {
  return useAuthStore((s) => s.user?.id ?? null);
}

export async function fetchTransfers(userId: string): Promise<TransferListRow[]> {
  const rows = await selectAll<TransferListRow>(() =>
    cloudClient
      .from('transfers')
      .select(TRANSFER_COLUMNS)
      .eq('user_id', userId)
      .order('transfer_date', { ascending: false })
      .order('id'),
  );
  void cacheResults('transfers', rows as unknown as Record<string, unknown>[]);
  return rows;
}

export function useTransfers() {
  const userId = useUserId();
  return useQuery({
    queryKey: moneyKeys.transfers(userId),
    enabled: Boolean(userId),
    queryFn: () => fetchTransfers(userId!),
  });
}

// ---------------------------------------------------------------------------
// funds

/** Adds a signed delta to a fund's stored balance in one statement; the write's error, or null. */
export const adjustFundBalance: AdjustFundBalance = async (fundId, delta) => {
  try {
    await call('adjust_fund_balance', { p_fund_id: fundId, p_delta: delta });
    return null;
  } catch (err) {
    const e = err as BackendError;
    return { message: e.message, code: e.code };
  }
};

/** Inserts a fund, or updates the fund `id`, straight on the backend. */
export async function saveFund(
  cache: QueryClient,
  userId: string,
  values: Record<string, unknown>,
  id?: string | null,
) {
  requireOnline();
  const result = id
    ? await cloudClient.from('offsite_funds').update(values).eq('id', id).eq('user_id', userId)
    : await cloudClient.from('offsite_funds').insert({ ...values, user_id: userId });
  throwIfError(result);
  notifyDataChanged(cache, 'offsite_funds');
}

export async function deleteFund(cache: QueryClient, userId: string, id: string) {
  requireOnline();
  throwIfError(await cloudClient.from('offsite_funds').delete().eq('id', id).eq('user_id', userId));
  notifyDataChanged(cache, 'offsite_funds');
}

// ---------------------------------------------------------------------------
// asset transactions

/**
 * Saves a transaction from the form. One that names a fund at either end (as
 * saved, or as it was) moves the fund in the same database transaction, from
 * the stored row; offline it is refused before anything is written. One
 * without a fund is written local-first and queues while offline.
 */
export async function saveTransaction(
  userId: string,
  values: TransactionValues,
  existing: AssetTransaction | null,
): Promise<void> {
  const fund = touchesFund(values) || touchesFund(existing);
  if (!fund && (!isOnline() || !existing)) {
    if (existing) await updateLocalFirst('asset_transactions', existing.id, values as Record<string, unknown>);
    else await insertLocalFirst('asset_transactions', { ...values, user_id: userId });
    return;
  }
  try {
    const saved = await call<AssetTransaction>('save_asset_transaction', { p_row: values, p_id: existing?.id ?? null });
    await cacheResults('asset_transactions', [saved as unknown as Record<string, unknown>]);
  } catch (err) {
    // A row made offline that has not reached the backend yet is edited in the queue.
    if (!fund && existing && (err as Error).message === 'Transaction not found') {
      await updateLocalFirst('asset_transactions', existing.id, values as Record<string, unknown>);
      return;
    }
    throw err;
  }
}

export async function deleteTransaction(id: string): Promise<void> {
  await deleteLocalFirst('asset_transactions', id);
}

export async function deleteTransactions(ids: string[]): Promise<void> {
  await bulkDeleteLocalFirst('asset_transactions', ids);
}

export async function bulkEditTransactions(args: Record<string, unknown>): Promise<number> {
  return call<number>('bulk_edit_transactions', args);
}

// ---------------------------------------------------------------------------
// transfers

export async function createTransfer(args: Record<string, unknown>): Promise<void> {
  await call('create_transfer', args);
}

export async function updateTransfer(args: Record<string, unknown>): Promise<void> {
  await call('update_transfer', args);
}

/** Deletes a transfer and reverses its fund movements; a transfer already gone fails with "Transfer not found". */
export async function deleteTransfer(id: string): Promise<void> {
  await call('delete_transfer', { p_id: id });
}

export async function setTransferNotes(userId: string, ids: string[], notes: string): Promise<void> {
  requireOnline();
  throwIfError(await cloudClient.from('transfers').update({ notes }).in('id', ids).eq('user_id', userId));
}
