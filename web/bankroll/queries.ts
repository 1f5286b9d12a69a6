// Reads and writes of the bankroll area, over the data layer. Query keys
// start with the data's name, so the change notifier's invalidation by root
// reaches them; the user id follows so two accounts never share a cache.
import { useEffect } from 'react';
import { useQuery, useQueryClient, type QueryClient } from '@tanstack/react-query';
import type { SupabaseClient } from '@supabase/supabase-js';
import { cloudClient } from '@/data/cloudClient';
import { localDb, type QuillarbentDb } from '@/data/localDb';
import { selectAll } from '@/data/selectAll';
import { cacheResults } from '@/data/sync';
import { notifyDataChanged } from '@/data/crossWindow';
import { throwIfError } from '@/data/network';
import { useAuthStore } from '@/data/authStore';
import { computeSiteBalance, namesSite, toAmount } from './balance';
import type { DailySnapshot } from './snapshots';
import type {
  OffsiteFund,
  BalanceSession,
  BalanceTransaction,
  BankrollCategory,
  PokerSite,
  SiteBalance,
  StakesConfig,
  TournamentBuyIn,
  TransactionType,
} from './types';

export const bankrollKeys = {
  sites: (userId: string | null) => ['poker-sites', userId] as const,
  categories: (userId: string | null) => ['bankroll-categories', userId] as const,
  stakes: (userId: string | null) => ['stakes-config', userId] as const,
  buyIns: (userId: string | null) => ['tournament-buy-ins', userId] as const,
  transactionTypes: (userId: string | null) => ['transaction-types', userId] as const,
  /** The session columns the balance rules need, newest first; shared with the Dashboard. */
  dashboardSessions: (userId: string | null) => ['all-sessions-dashboard', userId] as const,
  /** Every transaction of the user, newest date first (the Sites page). */
  siteTransactions: (userId: string | null) => ['asset-transactions', 'sites', userId] as const,
  siteBalance: (siteId: string) => ['site-current-balance', siteId] as const,
};

/** The columns of ["all-sessions-dashboard"]. */
export const DASHBOARD_SESSION_COLUMNS =
  'id, site_id, session_date, session_profit, starting_balance, ending_balance, created_at, duration_minutes, game_type, session_group_id';

export type DashboardSession = BalanceSession & { id: string; site_id: string };

export type AssetTransactionRow = BalanceTransaction & {
  id: string;
  user_id: string;
  transaction_date: string;
  category: string | null;
  description: string | null;
  transfer_id: string | null;
};

const UUID_RE = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;

/** Whether a text is a UUID, the only thing allowed into a filter expression built from an id. */
export function isUuid(value: unknown): value is string {
  return typeof value === 'string' && UUID_RE.test(value);
}

type Row = Record<string, unknown>;

async function cached<T>(table: string, rows: T[]): Promise<T[]> {
  void cacheResults(table, rows as unknown as Row[]);
  return rows;
}

// ---------------------------------------------------------------------------
// list reads (all columns, passed to the mirror)

export async function fetchPokerSites(userId: string): Promise<PokerSite[]> {
  const rows = await selectAll<PokerSite>(() =>
    cloudClient
      .from('poker_sites')
      .select('*')
      .eq('user_id', userId)
      .order('sort_order', { ascending: true })
      .order('id'),
  );
  return cached('poker_sites', rows);
}

export async function fetchCategories(userId: string): Promise<BankrollCategory[]> {
  const rows = await selectAll<BankrollCategory>(() =>
    cloudClient
      .from('bankroll_categories')
      .select('*')
      .eq('user_id', userId)
      .order('sort_order', { ascending: true })
      .order('id'),
  );
  return cached('bankroll_categories', rows);
}

export async function fetchStakes(userId: string): Promise<StakesConfig[]> {
  const rows = await selectAll<StakesConfig>(() =>
    cloudClient
      .from('stakes_config')
      .select('*')
      .eq('user_id', userId)
      .order('sort_order', { ascending: true })
      .order('id'),
  );
  return cached('stakes_config', rows);
}

export async function fetchBuyIns(userId: string): Promise<TournamentBuyIn[]> {
  const rows = await selectAll<TournamentBuyIn>(() =>
    cloudClient
      .from('tournament_buy_ins')
      .select('*')
      .eq('user_id', userId)
      .order('amount', { ascending: true })
      .order('id'),
  );
  return cached('tournament_buy_ins', rows);
}

export async function fetchTransactionTypes(userId: string): Promise<TransactionType[]> {
  const rows = await selectAll<TransactionType>(() =>
    cloudClient
      .from('transaction_types')
      .select('*')
      .eq('user_id', userId)
      .order('sort_order', { ascending: true })
      .order('id'),
  );
  return cached('transaction_types', rows);
}

/** Column subset: never handed to the mirror. */
export async function fetchDashboardSessions(userId: string): Promise<DashboardSession[]> {
  return selectAll<DashboardSession>(() =>
    cloudClient
      .from('sessions')
      .select(DASHBOARD_SESSION_COLUMNS)
      .eq('user_id', userId)
      .order('session_date', { ascending: false })
      .order('created_at', { ascending: false })
      .order('id'),
  );
}

export async function fetchSiteTransactions(userId: string): Promise<AssetTransactionRow[]> {
  const rows = await selectAll<AssetTransactionRow>(() =>
    cloudClient
      .from('asset_transactions')
      .select('*')
      .eq('user_id', userId)
      .order('transaction_date', { ascending: false })
      .order('id'),
  );
  return cached('asset_transactions', rows);
}

function useUserId(): string | null {
  return useAuthStore((s) => s.user?.id ?? null);
}

export function usePokerSites() {
  const userId = useUserId();
  return useQuery({
    queryKey: bankrollKeys.sites(userId),
    enabled: Boolean(userId),
    queryFn: () => fetchPokerSites(userId!),
  });
}

export function useBankrollCategories() {
  const userId = useUserId();
  return useQuery({
    queryKey: bankrollKeys.categories(userId),
    enabled: Boolean(userId),
    queryFn: () => fetchCategories(userId!),
  });
}

export function useStakes() {
  const userId = useUserId();
  return useQuery({
    queryKey: bankrollKeys.stakes(userId),
    enabled: Boolean(userId),
    queryFn: () => fetchStakes(userId!),
  });
}

export function useBuyIns() {
  const userId = useUserId();
  return useQuery({
    queryKey: bankrollKeys.buyIns(userId),
    enabled: Boolean(userId),
    queryFn: () => fetchBuyIns(userId!),
  });
}

export function useTransactionTypes() {
  const userId = useUserId();
  return useQuery({
    queryKey: bankrollKeys.transactionTypes(userId),
    enabled: Boolean(userId),
    queryFn: () => fetchTransactionTypes(userId!),
  });
}

export function useDashboardSessions() {
  const userId = useUserId();
  return useQuery({
    queryKey: bankrollKeys.dashboardSessions(userId),
    enabled: Boolean(userId),
    staleTime: 0,
    queryFn: () => fetchDashboardSessions(userId!),
  });
}

export function useSiteTransactions() {
  const userId = useUserId();
  return useQuery({
    queryKey: bankrollKeys.siteTransactions(userId),
    enabled: Boolean(userId),
    staleTime: 0,
    refetchOnMount: 'always',
    queryFn: () => fetchSiteTransactions(userId!),
  });
}

// ---------------------------------------------------------------------------
// one site's balance, for the session forms

export const SITE_BALANCE_SESSION_COLUMNS =
  'ending_balance, ending_hand_count, session_profit, session_date, created_at, game_type';
export const SITE_BALANCE_TRANSACTION_COLUMNS = 'amount, created_at, site_id, source_site_id, destination_site_id';

export interface SiteBalanceDeps {
  client: SupabaseClient;
  db: QuillarbentDb;
  pageSize?: number;
}

/**
 * A site's current balance by the anchor rule, read from the backend (paged
 * past its row cap). When the backend cannot be read, the same rule runs over
 * the local mirror, queued offline rows included; only when that fails too is
 * the result the site's starting balance.
 */
export async function fetchSiteBalance(
  userId: string,
  site: Pick<PokerSite, 'id' | 'starting_balance'>,
  deps: SiteBalanceDeps = { client: cloudClient, db: localDb },
): Promise<SiteBalance> {
  const start = toAmount(site.starting_balance);
  const { client, db, pageSize } = deps;
  // the id goes into a filter expression: nothing but a UUID may
  if (isUuid(site.id)) {
    try {
      const [sessions, txs] = await Promise.all([
        selectAll<BalanceSession>(
          () =>
            client
              .from('sessions')
              .select(SITE_BALANCE_SESSION_COLUMNS)
              .eq('user_id', userId)
              .eq('site_id', site.id)
              .order('session_date', { ascending: false })
              .order('created_at', { ascending: false })
              .order('id'),
          { pageSize },
        ),
        selectAll<BalanceTransaction>(
          () =>
            client
              .from('asset_transactions')
              .select(SITE_BALANCE_TRANSACTION_COLUMNS)
              .eq('user_id', userId)
              .or(`site_id.eq.${site.id},source_site_id.eq.${site.id},destination_site_id.eq.${site.id}`)
              .order('id'),
          { pageSize },
        ),
      ]);
      return computeSiteBalance(site.id, start, sessions, txs);
    } catch {
      // fall through to the mirror
    }
  }
  try {
    const sessions = (await db.sessions.where('site_id').equals(site.id).toArray())
      .filter((r) => r.user_id === userId)
      .map(withProfit);
    const txs = (await db.asset_transactions.where('user_id').equals(userId).toArray()).filter((t) =>
      namesSite(t as BalanceTransaction, site.id),
    );
    return computeSiteBalance(site.id, start, sessions, txs as BalanceTransaction[]);
  } catch {
    return { currentBalance: start, lastEndingHandCount: null };
  }
}

/** A row queued offline has no backend-computed profit yet: ending - starting, as the backend computes it. */
function withProfit(row: Row): BalanceSession {
  const s = row as BalanceSession;
  if (s.session_profit !== null && s.session_profit !== undefined) return s;
  if (s.ending_balance === null || s.ending_balance === undefined) return s;
  return { ...s, session_profit: toAmount(s.ending_balance) - toAmount(s.starting_balance) };
}

export function useSiteBalance(site: Pick<PokerSite, 'id' | 'starting_balance'> | null | undefined) {
  const userId = useUserId();
  return useQuery({
    queryKey: bankrollKeys.siteBalance(site?.id ?? ''),
    enabled: Boolean(userId && site),
    queryFn: () => fetchSiteBalance(userId!, site!),
  });
}

// ---------------------------------------------------------------------------
// default transaction types

/** The types a new player starts with; the position is the sort order. */
export const DEFAULT_TRANSACTION_TYPES = [
  'deposit',
  'withdrawal',
  'subscription',
  'expense',
  'transfer',
  'income',
  'rakeback',
  'bonus',
] as const;

export interface SeedLock {
  /** Runs `task` while no other window of this origin runs one under the same name. */
  run<T>(name: string, task: () => Promise<T>): Promise<T>;
}

/** Web Locks serialise across the windows of one origin; without them, calls run as they come. */
export const webSeedLock: SeedLock = {
  run(name, task) {
    const locks = typeof navigator !== 'undefined' ? navigator.locks : undefined;
    return locks ? (locks.request(name, task) as Promise<Awaited<ReturnType<typeof task>>>) : task();
  },
};

export interface SeedDeps {
  client: SupabaseClient;
  lock: SeedLock;
}

/**
 * A seeder of the default transaction types for one window. A player without
 * types gets the eight defaults once: one run per user in the window at a
 * time, serialised with the other windows by the lock, and writing only
 * after a fresh read of the backend succeeded and found no type. The seeder
 * resolves to what it did ('present': another window was first); failures are swallowed (the transaction
 * forms fall back to the same eight names).
 */
export type SeedOutcome = 'wrote' | 'present' | 'failed';

export function createDefaultTypesSeeder(deps: SeedDeps): (userId: string) => Promise<SeedOutcome> {
  const inFlight = new Map<string, Promise<SeedOutcome>>();
  return (userId) => {
    const running = inFlight.get(userId);
    if (running) return running;
    const run = deps.lock
      .run(`quillarbent-seed-transaction-types-${userId}`, async () => {
        const fresh = await deps.client.from('transaction_types').select('id').eq('user_id', userId).limit(1);
        throwIfError(fresh);
        if ((fresh.data ?? []).length > 0) return 'present' as const;
        const rows = DEFAULT_TRANSACTION_TYPES.map((name, sort_order) => ({ user_id: userId, name, sort_order }));
        throwIfError(await deps.client.from('transaction_types').insert(rows));
        return 'wrote' as const;
      })
      .catch((err: unknown) => {
        console.warn('[Quillarbent] Adding the default transaction types failed:', err);
        return 'failed' as const;
      })
      .finally(() => inFlight.delete(userId));
    inFlight.set(userId, run);
    return run;
  };
}

/** This window's seeder. */
export const seedDefaultTransactionTypes = createDefaultTypesSeeder({ client: cloudClient, lock: webSeedLock });

/** Seeds the default types when the page's read succeeded with no rows; refreshes the list after a write. */
export function useSeedDefaultTransactionTypes(types: {
  isSuccess: boolean;
  data?: unknown[];
  isFetching: boolean;
}): void {
  const userId = useUserId();
  const cache = useQueryClient();
  const empty = types.isSuccess && !types.isFetching && (types.data?.length ?? 0) === 0;
  useEffect(() => {
    if (!userId || !empty) return;
    void seedDefaultTransactionTypes(userId).then((outcome) => {
      if (outcome === 'wrote') notifyDataChanged(cache, 'transaction_types');
      // another window wrote them: this window's empty list is stale
      else if (outcome === 'present') void cache.invalidateQueries({ queryKey: bankrollKeys.transactionTypes(userId) });
    });
  }, [userId, empty, cache]);
}

// ---------------------------------------------------------------------------
// writes (straight to the backend)

export type BankrollTable =
  'poker_sites' | 'bankroll_categories' | 'stakes_config' | 'tournament_buy_ins' | 'transaction_types';

/**
 * Inserts a row, or updates the row with `id` (scoped to the user), straight
 * on the backend; throws the backend's error (with its code). Notifies the
 * table's readers on success.
 */
export async function saveRow(
  cache: QueryClient,
  table: BankrollTable,
  userId: string,
  values: Row,
  id?: string | null,
): Promise<void> {
  const result = id
    ? await cloudClient.from(table).update(values).eq('id', id).eq('user_id', userId)
    : await cloudClient.from(table).insert({ ...values, user_id: userId });
  throwIfError(result);
  notifyDataChanged(cache, table);
}

/** Deletes a row by id (scoped to the user) straight on the backend, then notifies its readers. */
export async function deleteRow(cache: QueryClient, table: BankrollTable, userId: string, id: string): Promise<void> {
  const result = await cloudClient.from(table).delete().eq('id', id).eq('user_id', userId);
  throwIfError(result);
  notifyDataChanged(cache, table);
}

// ---------------------------------------------------------------------------
// Dashboard and Balance Log reads

export type DashboardTransactionRow = BalanceTransaction & { id: string; category: string | null };

export const DASHBOARD_TRANSACTION_COLUMNS =
  'id, site_id, amount, category, transaction_date, source_site_id, destination_site_id, created_at';

export interface RecentSession extends DashboardSession {
  duration_minutes: number | null;
  poker_sites: { name: string; color: string } | null;
}

export function useRecentSessions() {
  const userId = useUserId();
  return useQuery({
    queryKey: ['recent-sessions', userId],
    enabled: Boolean(userId),
    queryFn: async () => {
      const result = await cloudClient
        .from('sessions')
        .select('*, poker_sites(name, color)')
        .eq('user_id', userId!)
        .order('session_date', { ascending: false })
        .order('created_at', { ascending: false })
        .limit(8);
      throwIfError(result);
      return (result.data ?? []) as RecentSession[];
    },
  });
}

export function useOffsiteFunds() {
  const userId = useUserId();
  return useQuery({
    queryKey: ['offsite-funds', userId],
    enabled: Boolean(userId),
    staleTime: 0,
    queryFn: async () => {
      const rows = await selectAll<OffsiteFund>(() =>
        cloudClient
          .from('offsite_funds')
          .select('*')
          .eq('user_id', userId!)
          .order('created_at', { ascending: true })
          .order('id'),
      );
      return cached('offsite_funds', rows);
    },
  });
}

/** Column subset: never handed to the mirror. */
export function useDashboardTransactions() {
  const userId = useUserId();
  return useQuery({
    queryKey: ['asset-transactions', 'dashboard', userId],
    enabled: Boolean(userId),
    staleTime: 0,
    queryFn: () =>
      selectAll<DashboardTransactionRow>(() =>
        cloudClient.from('asset_transactions').select(DASHBOARD_TRANSACTION_COLUMNS).eq('user_id', userId!).order('id'),
      ),
  });
}

export function useDailySnapshots() {
  const userId = useUserId();
  return useQuery({
    queryKey: ['daily-snapshots', userId],
    enabled: Boolean(userId),
    queryFn: async () => {
      const rows = await selectAll<DailySnapshot>(() =>
        cloudClient
          .from('daily_snapshots')
          .select('*')
          .eq('user_id', userId!)
          .order('snapshot_date', { ascending: false })
          .order('id'),
      );
      return cached('daily_snapshots', rows);
    },
  });
}
