// Queries and writes of the reports area over the data layer.
import { useMemo } from 'react';
import { useQuery } from '@tanstack/react-query';
import { cloudClient } from '@/data/cloudClient';
import { throwIfError } from '@/data/network';
import { selectAll } from '@/data/selectAll';
import { cacheResults } from '@/data/sync';
import { useAuthStore } from '@/data/authStore';
import type { ReportConfig } from './config';
import { buildReportLookups, type ReportLookups } from './sources';

export const reportKeys = {
  savedReports: (userId: string | null) => ['saved-reports', userId] as const,
  savedReport: (id: string) => ['saved-report', id] as const,
  pokerSites: (userId: string | null) => ['poker-sites', userId] as const,
  categories: (userId: string | null) => ['bankroll-categories', userId] as const,
  stakes: (userId: string | null) => ['stakes-config', userId] as const,
};

export interface SavedReportRow {
  id: string;
  user_id: string;
  name: string;
  description: string | null;
  report_type: string;
  config: unknown;
  is_favorite: boolean;
  sort_order: number | null;
  created_at: string;
  updated_at: string;
}

export type Row = Record<string, unknown> & { id: string; name?: string };

function useUserRows(table: string, key: readonly unknown[], userId: string | null) {
  return useQuery({
    queryKey: key,
    enabled: Boolean(userId),
    queryFn: async () => {
      const rows = await selectAll<Row>(
        () =>
          cloudClient
            .from(table)
            .select('*')
            .eq('user_id', userId!)
            .order('sort_order', { ascending: true })
            .order('id') as never,
      );
      void cacheResults(table, rows);
      return rows;
    },
  });
}

/** The user's poker sites, all columns, in sort order (the shared site list). */
export function usePokerSiteRows(userId: string | null) {
  return useUserRows('poker_sites', reportKeys.pokerSites(userId), userId);
}

export function useCategoryRows(userId: string | null) {
  return useUserRows('bankroll_categories', reportKeys.categories(userId), userId);
}

export function useStakeRows(userId: string | null) {
  return useUserRows('stakes_config', reportKeys.stakes(userId), userId);
}

export interface LookupLists {
  sites: { id: string; name: string }[];
  categories: { id: string; name: string }[];
  stakes: Row[];
  /** All three lists have been delivered. */
  ready: boolean;
  lookups: ReportLookups;
}

/** The user's sites, categories and stakes (the shared lists) and the report lookups built from them. */
export function useLookupLists(userId: string | null): LookupLists {
  const sites = usePokerSiteRows(userId);
  const categories = useCategoryRows(userId);
  const stakes = useStakeRows(userId);
  const ready = sites.data !== undefined && categories.data !== undefined && stakes.data !== undefined;
  return useMemo(() => {
    const s = (sites.data ?? []).map((r) => ({ id: r.id, name: String(r.name ?? '') }));
    const c = (categories.data ?? []).map((r) => ({ id: r.id, name: String(r.name ?? '') }));
    const k = stakes.data ?? [];
    return {
      sites: s,
      categories: c,
      stakes: k,
      ready,
      lookups: buildReportLookups(s, c, k as never),
    };
  }, [sites.data, categories.data, stakes.data, ready]);
}

export function useSignedInUserId(): string | null {
  return useAuthStore((s) => s.user?.id ?? null);
}

const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;

/** One saved report of the signed-in user; null when there is no such row (an id that is no UUID names none). */
export function useSavedReport(id: string | null) {
  const userId = useSignedInUserId();
  return useQuery({
    queryKey: reportKeys.savedReport(id ?? ''),
    enabled: Boolean(id && userId),
    queryFn: async () => {
      if (!UUID.test(id!)) return null;
      const result = await cloudClient
        .from('saved_reports')
        .select('*')
        .eq('id', id!)
        .eq('user_id', userId!)
        .maybeSingle();
      throwIfError(result);
      return (result.data as SavedReportRow | null) ?? null;
    },
  });
}

export const REPORT_NOT_FOUND = 'Report not found — it may have been deleted';

export interface SaveReportInput {
  userId: string;
  config: ReportConfig;
  /** The report to update; without it a new row is inserted. */
  editId?: string | null;
}

/**
 * Stores the builder's configuration. An update that finds no row of this
 * user (deleted meanwhile) fails with REPORT_NOT_FOUND instead of passing
 * for a save.
 */
export async function saveReport({ userId, config, editId }: SaveReportInput): Promise<void> {
  if (!config.name.trim()) throw new Error('Report name is required');
  const values = {
    user_id: userId,
    name: config.name,
    description: config.description ? config.description : null,
    report_type: 'custom_v2',
    config,
  };
  if (editId) {
    const result = await cloudClient
      .from('saved_reports')
      .update(values)
      .eq('id', editId)
      .eq('user_id', userId)
      .select('id');
    throwIfError(result);
    if (!result.data || result.data.length === 0) throw new Error(REPORT_NOT_FOUND);
  } else {
    const result = await cloudClient.from('saved_reports').insert(values);
    throwIfError(result);
  }
}

/** The user's saved reports, starred first, then by their sort order. */
export function useSavedReports(userId: string | null) {
  return useQuery({
    queryKey: reportKeys.savedReports(userId),
    enabled: Boolean(userId),
    queryFn: async () => {
      const rows = await selectAll<SavedReportRow>(
        () =>
          cloudClient
            .from('saved_reports')
            .select('*')
            .eq('user_id', userId!)
            .order('is_favorite', { ascending: false })
            .order('sort_order', { ascending: true })
            .order('id') as never,
      );
      void cacheResults('saved_reports', rows as unknown as Row[]);
      return rows;
    },
  });
}

export async function setReportFavorite(userId: string, id: string, favorite: boolean): Promise<void> {
  throwIfError(
    await cloudClient.from('saved_reports').update({ is_favorite: favorite }).eq('id', id).eq('user_id', userId),
  );
}

export async function deleteSavedReport(userId: string, id: string): Promise<void> {
  throwIfError(await cloudClient.from('saved_reports').delete().eq('id', id).eq('user_id', userId));
}
