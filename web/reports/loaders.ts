// Reading each report source from the backend. Every read pages past the
// backend's per-request row cap, in a total order (date, then id).
import type { SupabaseClient } from '@supabase/supabase-js';
import { selectAll } from '@/data/selectAll';
import type { DataSourceKey, ReportConfig, ReportFilters, ReportRow } from './config';
import { runReportWith, type ReportLoader, type ReportLoaders } from './engine';
import { REPORT_DATA_SOURCES, type ReportLookups, type SourceRow } from './sources';

/** The list filters each source applies, as [filter field, column]. */
const SOURCE_FILTERS: Record<DataSourceKey, [keyof ReportFilters, string][]> = {
  sessions: [
    ['siteIds', 'site_id'],
    ['categoryIds', 'category_id'],
    ['stakeIds', 'stake_id'],
    ['gameTypes', 'game_type'],
  ],
  daily_snapshots: [],
  asset_transactions: [
    ['siteIds', 'site_id'],
    ['assetCategories', 'category'],
  ],
  time_entries: [['siteIds', 'site_id']],
  transfers: [],
};

/**
 * Marks the first row of every logical session with `session_mark` 1, the
 * others 0. Rows sharing `session_group_id` and `site_id` are one session; a
 * row without a group is its own.
 */
export function markSessionLeaders(rows: SourceRow[]): SourceRow[] {
  const seen = new Set<string>();
  return rows.map((row) => {
    let mark = 1;
    if (row.session_group_id) {
      const key = `${String(row.session_group_id)}\u0000${String(row.site_id ?? '')}`;
      if (seen.has(key)) mark = 0;
      else seen.add(key);
    }
    return { ...row, session_mark: mark };
  });
}

// The query builder's chain, reduced to what the loaders call.
interface FilterChain {
  eq(column: string, value: unknown): FilterChain;
  gte(column: string, value: unknown): FilterChain;
  lte(column: string, value: unknown): FilterChain;
  in(column: string, values: readonly unknown[]): FilterChain;
  order(column: string, options?: { ascending?: boolean }): FilterChain;
  range(
    from: number,
    to: number,
  ): PromiseLike<{ data: SourceRow[] | null; error: { message: string; code?: string } | null }>;
}

function loaderFor(client: SupabaseClient, key: DataSourceKey): ReportLoader {
  const def = REPORT_DATA_SOURCES[key];
  return async (userId, filters) => {
    const rows = await selectAll<SourceRow>(() => {
      let q = client
        .from(def.table)
        .select(def.columns.join(','))
        .eq('user_id', userId)
        .gte(def.dateField, filters.dateFrom)
        .lte(def.dateField, filters.dateTo) as unknown as FilterChain;
      for (const [field, column] of SOURCE_FILTERS[key]) {
        const list = filters[field];
        if (Array.isArray(list) && list.length > 0) q = q.in(column, list);
      }
      return q.order(def.dateField, { ascending: true }).order('id', { ascending: true });
    });
    return key === 'sessions' ? markSessionLeaders(rows) : rows;
  };
}

export function createReportLoaders(client: SupabaseClient): ReportLoaders {
  const out: Record<string, ReportLoader> = {};
  for (const key of Object.keys(REPORT_DATA_SOURCES) as DataSourceKey[]) out[key] = loaderFor(client, key);
  return out;
}

let appLoaders: ReportLoaders | null = null;

async function defaultLoaders(): Promise<ReportLoaders> {
  if (!appLoaders) {
    const { cloudClient } = await import('@/data/cloudClient');
    appLoaders = createReportLoaders(cloudClient);
  }
  return appLoaders;
}

/** Runs a report against this window's backend client. */
export async function runReport(config: ReportConfig, userId: string, lookups: ReportLookups): Promise<ReportRow[]> {
  return runReportWith(await defaultLoaders(), config, userId, lookups);
}
