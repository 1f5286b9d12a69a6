// Capturing today's snapshot, shared by Capture Now, the schedule and the
// tray: one capture at a time per window, so one moment writes one row.
import { format } from 'date-fns';
import type { SupabaseClient } from '@supabase/supabase-js';
import { cloudClient } from '@/data/cloudClient';
import { localDb, type QuillarbentDb } from '@/data/localDb';
import { selectAll } from '@/data/selectAll';
import { throwIfError } from '@/data/network';
import { cacheResults, insertLocalFirst, updateLocalFirst } from '@/data/sync';
import { buildSnapshotRow, type DailySnapshot, type SnapshotFund } from './snapshots';
import type { BalanceSession, BalanceSite, BalanceTransaction } from './types';

type Row = Record<string, unknown>;

export interface CaptureDeps {
  client: SupabaseClient;
  db: QuillarbentDb;
  insertLocalFirst: (table: string, row: Row) => Promise<Row>;
  updateLocalFirst: (table: string, id: string, changes: Row) => Promise<unknown>;
  cacheResults: (table: string, rows: Row[]) => Promise<void>;
  isOnline: () => boolean;
  now: () => Date;
}

/** Reads, computes and writes today's snapshot; resolves to its date key. */
async function captureOnce(userId: string, deps: CaptureDeps): Promise<string> {
  const { client } = deps;
  const [sessions, transactions, sites] = await Promise.all([
    selectAll<BalanceSession>(() =>
      client
        .from('sessions')
        .select('site_id, ending_balance, session_profit, session_date, created_at, game_type')
        .eq('user_id', userId)
        .order('session_date', { ascending: false })
        .order('created_at', { ascending: false })
        .order('id'),
    ),
    selectAll<BalanceTransaction>(() =>
      client
        .from('asset_transactions')
        .select('amount, created_at, site_id, source_site_id, destination_site_id')
        .eq('user_id', userId)
        .order('id'),
    ),
    selectAll<BalanceSite>(() =>
      client
        .from('poker_sites')
        .select('id, starting_balance, bankroll_allocation_pct, is_non_play, parent_site_id')
        .eq('user_id', userId)
        .order('sort_order', { ascending: true })
        .order('id'),
    ),
  ]);
  const funds = await selectAll<SnapshotFund & Row>(() =>
    client.from('offsite_funds').select('*').eq('user_id', userId).order('created_at', { ascending: true }).order('id'),
  );
  void deps.cacheResults('offsite_funds', funds);

  const today = format(deps.now(), 'yyyy-MM-dd');
  const row = buildSnapshotRow(userId, today, sites, sessions, transactions, funds);
  if (deps.isOnline()) {
    const result = await client.from('daily_snapshots').upsert(row, { onConflict: 'user_id,snapshot_date' }).select();
    throwIfError(result);
    const stored = (result.data ?? []) as Row[];
    if (stored.length > 0) await deps.cacheResults('daily_snapshots', stored);
  } else {
    const existing = (await deps.db.daily_snapshots.where('user_id').equals(userId).toArray()).find(
      (r) => (r as unknown as DailySnapshot).snapshot_date === today,
    );
    if (existing) await deps.updateLocalFirst('daily_snapshots', existing.id, { ...row });
    else await deps.insertLocalFirst('daily_snapshots', { ...row });
  }
  return today;
}

/**
 * A capture function whose calls share one running capture: a call made while
 * one runs gets that capture's result instead of starting another.
 */
export function createCapture(deps: CaptureDeps): (userId: string) => Promise<string> {
  let running: Promise<string> | null = null;
  return (userId) => {
    if (running) return running;
    running = captureOnce(userId, deps).finally(() => {
      running = null;
    });
    return running;
  };
}

/** This window's capture, shared by Capture Now, the schedule and the tray. */
export const captureSnapshot = createCapture({
  client: cloudClient,
  db: localDb,
  insertLocalFirst: (table, row) => insertLocalFirst(table, row),
  updateLocalFirst: (table, id, changes) => updateLocalFirst(table, id, changes),
  cacheResults,
  isOnline: () => typeof navigator === 'undefined' || navigator.onLine,
  now: () => new Date(),
});
