// Reads and writes of the session screens over the data layer.
import { useQuery, useQueryClient } from '@tanstack/react-query';
import { cloudClient } from '@/data/cloudClient';
import { localDb } from '@/data/localDb';
import { BackendError, isNetworkError, throwIfError } from '@/data/network';
import { selectAll } from '@/data/selectAll';
import { useAuthStore } from '@/data/authStore';
import { notifyDataChanged } from '@/data/crossWindow';
import {
  bulkDeleteLocalFirst,
  bulkUpdateLocalFirst,
  cacheResults,
  deleteLocalFirst,
  insertLocalFirst,
  updateLocalFirst,
  upsertManyLocalFirst,
} from '@/data/sync';
import { fetchSiteBalance as fetchBankrollSiteBalance } from '@/bankroll/queries';
import type { SessionWriteDeps } from './save';
import type { BuyInRow, CategoryRow, SessionRow, SiteBalance, SiteRow, StakeRow, TimeEntryRow } from './types';

/** Query keys: the data's name first (invalidation goes by it), then the signed-in user. */
export const sessionsKeys = {
  sessions: (userId: string | null) => ['sessions', userId] as const,
  timeEntries: (userId: string | null) => ['time-entries', userId] as const,
  sites: (userId: string | null) => ['poker-sites', userId] as const,
  categories: (userId: string | null) => ['bankroll-categories', userId] as const,
  stakes: (userId: string | null) => ['stakes-config', userId] as const,
  buyIns: (userId: string | null) => ['tournament-buy-ins', userId] as const,
  siteBalance: (siteId: string) => ['site-current-balance', siteId] as const,
};

const online = () => typeof navigator === 'undefined' || navigator.onLine !== false;

type Row = Record<string, unknown>;

/** Objects embedded by joined reads are not columns: the mirror gets the row without them. */
function ownColumns(rows: Row[]): Row[] {
  return rows.map((r) => {
    const out: Row = {};
    for (const [k, v] of Object.entries(r))
      if (!(
        v !== null &&
        typeof v === 'object' &&
        !Array.isArray(v) &&
        k !== 'custom_fields' &&
        k !== 'custom_fields_schema'
      ))
        out[k] = v;
    return out;
  });
}

/**
 * A list read from the backend, or from the local mirror while offline or
 * when the backend cannot be reached.
 */
async function readList<T>(
  table: string,
  remote: () => Promise<T[]>,
  local: () => Promise<T[]>,
  cache: boolean,
): Promise<T[]> {
  if (online()) {
    try {
      const rows = await remote();
      if (cache) await cacheResults(table, ownColumns(rows as Row[]));
      return rows;
    } catch (err) {
      if (!isNetworkError(err)) throw err;
    }
  }
  return local();
}

const bySortOrder = (a: Row, b: Row) => (Number(a.sort_order) || 0) - (Number(b.sort_order) || 0);

function mirrorRows<T>(table: string, userId: string): Promise<T[]> {
  return localDb.mirror(table).where('user_id').equals(userId).toArray() as Promise<T[]>;
}

async function withJoins(rows: SessionRow[] | TimeEntryRow[], userId: string, categories: boolean) {
  const sites = new Map((await mirrorRows<SiteRow>('poker_sites', userId)).map((s) => [s.id, s]));
  const cats = categories
    ? new Map((await mirrorRows<CategoryRow>('bankroll_categories', userId)).map((c) => [c.id, c]))
    : null;
  for (const r of rows as unknown as Row[]) {
    const site = sites.get(r.site_id as string);
    r.poker_sites = site ? { name: site.name, color: site.color } : null;
    if (cats) {
      const c = r.category_id ? cats.get(r.category_id as string) : undefined;
      r.bankroll_categories = c ? { name: c.name, color: c.color } : null;
    }
  }
}

export async function fetchSessions(userId: string): Promise<SessionRow[]> {
  return readList<SessionRow>(
    'sessions',
    () =>
      selectAll<SessionRow>(() =>
        cloudClient
          .from('sessions')
          .select('*, poker_sites(name, color), bankroll_categories(name, color)')
          .eq('user_id', userId)
          .order('session_date', { ascending: false })
          .order('created_at', { ascending: false })
          .order('id'),
      ),
    async () => {
      const rows = await mirrorRows<SessionRow>('sessions', userId);
      rows.sort((a, b) =>
        a.session_date !== b.session_date
          ? a.session_date < b.session_date
            ? 1
            : -1
          : a.created_at < b.created_at
            ? 1
            : a.created_at > b.created_at
              ? -1
              : 0,
      );
      await withJoins(rows, userId, true);
      return rows;
    },
    true,
  );
}

export async function fetchTimeEntries(userId: string): Promise<TimeEntryRow[]> {
  return readList<TimeEntryRow>(
    'time_entries',
    () =>
      selectAll<TimeEntryRow>(() =>
        cloudClient
          .from('time_entries')
          .select('*, poker_sites(name, color)')
          .eq('user_id', userId)
          .order('entry_date', { ascending: false })
          .order('session_number', { ascending: false })
          .order('id'),
      ),
    async () => {
      const rows = await mirrorRows<TimeEntryRow>('time_entries', userId);
      rows.sort((a, b) =>
        a.entry_date !== b.entry_date
          ? a.entry_date < b.entry_date
            ? 1
            : -1
          : (Number(b.session_number) || 0) - (Number(a.session_number) || 0),
      );
      await withJoins(rows, userId, false);
      return rows;
    },
    true,
  );
}

function ownRowsBy<T>(table: string, userId: string, order: string, cache: boolean, ascending = true) {
  return readList<T>(
    table,
    () =>
      selectAll<T>(() =>
        cloudClient.from(table).select('*').eq('user_id', userId).order(order, { ascending }).order('id'),
      ),
    async () => {
      const rows = await mirrorRows<Row>(table, userId);
      rows.sort(order === 'sort_order' ? bySortOrder : (a, b) => (Number(a[order]) || 0) - (Number(b[order]) || 0));
      return rows as T[];
    },
    cache,
  );
}

export const fetchSites = (userId: string) => ownRowsBy<SiteRow>('poker_sites', userId, 'sort_order', true);
export const fetchCategories = (userId: string) =>
  ownRowsBy<CategoryRow>('bankroll_categories', userId, 'sort_order', true);
export const fetchStakes = (userId: string) => ownRowsBy<StakeRow>('stakes_config', userId, 'sort_order', false);
export const fetchBuyIns = (userId: string) => ownRowsBy<BuyInRow>('tournament_buy_ins', userId, 'amount', true);

/** The balance a session form offers for a site. */
export const fetchSiteBalance = (
  userId: string,
  site: Pick<SiteRow, 'id' | 'starting_balance'>,
): Promise<SiteBalance> =>
  fetchBankrollSiteBalance(userId, { id: site.id, starting_balance: site.starting_balance ?? 0 });

/** The user's time entries on a date other than the one left out: the backend's count, or the mirror's offline. */
export async function countOtherTimeEntries(userId: string, date: string, excludeId?: string): Promise<number> {
  if (online()) {
    try {
      let q = cloudClient.from('time_entries').select('id').eq('user_id', userId).eq('entry_date', date);
      if (excludeId) q = q.neq('id', excludeId);
      const res = await q;
      if (!res.error) return (res.data ?? []).length;
      if (!isNetworkError(res)) throw new BackendError(res.error.message, res.error.code || undefined, res.status);
    } catch (err) {
      if (!isNetworkError(err)) throw err;
    }
  }
  return localDb.time_entries
    .where('entry_date')
    .equals(date)
    .filter((e) => e.user_id === userId && e.id !== excludeId)
    .count();
}

/** The id of the time entry linked to a session row, or null. */
export async function findLinkedTimeEntry(userId: string, sessionId: string): Promise<string | null> {
  if (online()) {
    try {
      const res = await cloudClient
        .from('time_entries')
        .select('id')
        .eq('user_id', userId)
        .eq('session_id', sessionId)
        .limit(1);
      if (!res.error) return ((res.data ?? [])[0] as { id?: string } | undefined)?.id ?? null;
      if (!isNetworkError(res)) throw new BackendError(res.error.message, res.error.code || undefined, res.status);
    } catch (err) {
      if (!isNetworkError(err)) throw err;
    }
  }
  const hit = await localDb.time_entries.filter((e) => e.user_id === userId && e.session_id === sessionId).first();
  return hit?.id ?? null;
}

export const sessionWrites: SessionWriteDeps = {
  insert: (table, row) => insertLocalFirst(table, row),
  update: (table, id, changes) => updateLocalFirst(table, id, changes),
  remove: (table, id) => deleteLocalFirst(table, id),
  countOtherTimeEntries,
  findLinkedTimeEntry,
};

export {
  bulkDeleteLocalFirst,
  bulkUpdateLocalFirst,
  deleteLocalFirst,
  insertLocalFirst,
  updateLocalFirst,
  upsertManyLocalFirst,
  throwIfError,
};

export function useUserId(): string | null {
  return useAuthStore((s) => s.user?.id ?? null);
}

export function useSites() {
  const userId = useUserId();
  return useQuery({ queryKey: sessionsKeys.sites(userId), enabled: !!userId, queryFn: () => fetchSites(userId!) });
}
export function useCategories() {
  const userId = useUserId();
  return useQuery({
    queryKey: sessionsKeys.categories(userId),
    enabled: !!userId,
    queryFn: () => fetchCategories(userId!),
  });
}
export function useStakes() {
  const userId = useUserId();
  return useQuery({ queryKey: sessionsKeys.stakes(userId), enabled: !!userId, queryFn: () => fetchStakes(userId!) });
}
export function useTournamentBuyIns() {
  const userId = useUserId();
  return useQuery({ queryKey: sessionsKeys.buyIns(userId), enabled: !!userId, queryFn: () => fetchBuyIns(userId!) });
}
export function useSessions() {
  const userId = useUserId();
  return useQuery({
    queryKey: sessionsKeys.sessions(userId),
    enabled: !!userId,
    queryFn: () => fetchSessions(userId!),
  });
}
export function useTimeEntries() {
  const userId = useUserId();
  return useQuery({
    queryKey: sessionsKeys.timeEntries(userId),
    enabled: !!userId,
    queryFn: () => fetchTimeEntries(userId!),
  });
}

/** The site's current balance; off while no site (or a site not in the list) is given. */
export function useSiteCurrentBalance(site: SiteRow | undefined, enabled = true) {
  const userId = useUserId();
  return useQuery({
    queryKey: sessionsKeys.siteBalance(site?.id ?? ''),
    enabled: !!userId && !!site && enabled,
    queryFn: () => fetchSiteBalance(userId!, site!),
  });
}

/** Tells this window and the others that the session tables changed. */
export function useNotify() {
  const cache = useQueryClient();
  return (tables: string | string[]) => notifyDataChanged(cache, tables);
}
