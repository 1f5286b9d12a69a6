// Reads of the built-in reports; every list pages past the backend's row cap.
import { useQuery } from '@tanstack/react-query';
import { cloudClient } from '@/data/cloudClient';
import { selectAll } from '@/data/selectAll';
import type { PLSessionRow } from './plBreakdown';
import type { MonthlySession, MonthlyTransaction } from './monthlySummary';
import type { AnalyticsSession } from './sessionAnalytics';
import type { BalanceSession, BalanceTransaction } from '@/bankroll/types';
import type { HistoryFund, Snapshot } from './bankrollHistory';

export function useSessionsPL(userId: string | null, from: string, to: string) {
  return useQuery({
    queryKey: ['sessions-pl', from, to, userId],
    enabled: Boolean(userId && from && to),
    queryFn: () =>
      selectAll<PLSessionRow>(
        () =>
          cloudClient
            .from('sessions')
            .select(
              'id, site_id, session_date, session_profit, hands_played, duration_minutes, stake_id, game_type, category_id, session_group_id, bankroll_categories(name)',
            )
            .eq('user_id', userId!)
            .gte('session_date', from)
            .lte('session_date', to)
            .order('session_date', { ascending: true })
            .order('id') as never,
      ),
  });
}

export function useSessionsMonthly(userId: string | null, month: string, from: string, to: string) {
  return useQuery({
    queryKey: ['sessions-monthly', month, userId],
    enabled: Boolean(userId),
    queryFn: () =>
      selectAll<MonthlySession>(
        () =>
          cloudClient
            .from('sessions')
            .select('id, site_id, session_date, session_profit, duration_minutes, session_group_id')
            .eq('user_id', userId!)
            .gte('session_date', from)
            .lte('session_date', to)
            .order('session_date', { ascending: true })
            .order('id') as never,
      ),
  });
}

export function useMonthlyTransactions(userId: string | null, month: string, from: string, to: string) {
  return useQuery({
    queryKey: ['asset-transactions', 'monthly', month, userId],
    enabled: Boolean(userId),
    queryFn: () =>
      selectAll<MonthlyTransaction>(
        () =>
          cloudClient
            .from('asset_transactions')
            .select('id, transaction_date, category, amount')
            .eq('user_id', userId!)
            .gte('transaction_date', from)
            .lte('transaction_date', to)
            .order('transaction_date', { ascending: true })
            .order('id') as never,
      ),
  });
}

export function useSessionsAnalytics(userId: string | null, from: string, to: string) {
  return useQuery({
    queryKey: ['sessions-analytics', from, to, userId],
    enabled: Boolean(userId && from && to),
    queryFn: () =>
      selectAll<AnalyticsSession>(
        () =>
          cloudClient
            .from('sessions')
            .select('id, site_id, session_date, session_profit, hands_played, session_group_id')
            .eq('user_id', userId!)
            .gte('session_date', from)
            .lte('session_date', to)
            .order('session_date', { ascending: true })
            .order('id') as never,
      ),
  });
}

function useAllRows<T>(key: readonly unknown[], userId: string | null, table: string, orders: [string, boolean][]) {
  return useQuery({
    queryKey: key,
    enabled: Boolean(userId),
    queryFn: () =>
      selectAll<T>(() => {
        let q = cloudClient.from(table).select('*').eq('user_id', userId!);
        for (const [column, ascending] of orders) q = q.order(column, { ascending });
        return q.order('id') as never;
      }),
  });
}

/** Every daily snapshot of the user (ordered by the caller). */
export const useDailySnapshots = (userId: string | null) =>
  useAllRows<Snapshot>(['daily-snapshots', userId], userId, 'daily_snapshots', [['snapshot_date', false]]);

/** Every session of the user, newest first. */
export const useAllSessions = (userId: string | null) =>
  useAllRows<BalanceSession>(['all-sessions-dashboard', userId], userId, 'sessions', [
    ['session_date', false],
    ['created_at', false],
  ]);

export const useAllTransactions = (userId: string | null) =>
  useAllRows<BalanceTransaction>(['asset-transactions', 'dashboard', userId], userId, 'asset_transactions', [
    ['transaction_date', false],
  ]);

export const useOffsiteFunds = (userId: string | null) =>
  useAllRows<HistoryFund>(['offsite-funds', userId], userId, 'offsite_funds', [['created_at', true]]);
