// The site and stakes being played right now: chosen by hand, or taken from
// the live session when it started after the last choice. Shared between the
// windows through local storage.

import { useMemo } from 'react';
import { create } from 'zustand';
import { createJSONStorage, persist } from 'zustand/middleware';
import { useUiStore, type LiveSession } from '@/data/uiStore';
import { rehydrateOnStorage } from '@/host/windows';
import type { SiteRecord, StakeRecord } from './vocab';

export const TABLE_CONTEXT_KEY = 'quillarbent-table-context';

export interface TableContext {
  siteId: string;
  stakeId: string;
  /** ISO time of the last manual choice; "" = never. */
  setAt: string;
}

export interface TableContextState extends TableContext {
  setContext: (fields: Partial<Pick<TableContext, 'siteId' | 'stakeId'>>) => void;
}

export const EMPTY_TABLE_CONTEXT: TableContext = { siteId: '', stakeId: '', setAt: '' };

/** A stored value as a context; fields of the wrong type fall back to empty. */
export function sanitizeTableContext(value: unknown): TableContext {
  if (!value || typeof value !== 'object') return { ...EMPTY_TABLE_CONTEXT };
  const v = value as Record<string, unknown>;
  const text = (x: unknown) => (typeof x === 'string' ? x : '');
  return { siteId: text(v.siteId), stakeId: text(v.stakeId), setAt: text(v.setAt) };
}

export const useTableContextStore = create<TableContextState>()(
  persist(
    (set) => ({
      ...EMPTY_TABLE_CONTEXT,
      setContext: (fields) => set({ ...fields, setAt: new Date().toISOString() }),
    }),
    {
      name: TABLE_CONTEXT_KEY,
      version: 0,
      storage: createJSONStorage(() => localStorage),
      partialize: (s) => ({ siteId: s.siteId, stakeId: s.stakeId, setAt: s.setAt }),
      merge: (persisted, current) => ({ ...current, ...sanitizeTableContext(persisted) }),
    },
  ),
);

export interface ResolvedTableContext {
  siteId: string;
  stakeId: string;
  fromLive: boolean;
}

/** Whether a live session drives the context (a playing one that started after the last choice). */
export function liveWins(live: LiveSession | null | undefined, setAt: string): boolean {
  if (!live || live.nonPlay) return false;
  return setAt === '' || setAt < live.startTime;
}

export function resolveTableContext(
  stored: TableContext,
  live: LiveSession | null | undefined,
  sites: readonly Pick<SiteRecord, 'id'>[],
  stakes: readonly Pick<StakeRecord, 'id'>[],
): ResolvedTableContext {
  const fromLive = liveWins(live, stored.setAt);
  const siteId = fromLive ? (live?.siteId ?? '') : stored.siteId;
  const stakeId = fromLive ? '' : stored.stakeId;
  return {
    siteId: siteId && sites.some((s) => s.id === siteId) ? siteId : '',
    stakeId: stakeId && stakes.some((s) => s.id === stakeId) ? stakeId : '',
    fromLive,
  };
}

export interface TableContextHandle extends ResolvedTableContext {
  set: (fields: { siteId?: string; stakeId?: string }) => void;
}

/** The resolved context and its setter; a choice stores both fields as they now resolve. */
export function useTableContext(sites: readonly SiteRecord[], stakes: readonly StakeRecord[]): TableContextHandle {
  const live = useUiStore((s) => s.liveSession);
  const siteId = useTableContextStore((s) => s.siteId);
  const stakeId = useTableContextStore((s) => s.stakeId);
  const setAt = useTableContextStore((s) => s.setAt);
  const setContext = useTableContextStore((s) => s.setContext);
  return useMemo(() => {
    const resolved = resolveTableContext({ siteId, stakeId, setAt }, live, sites, stakes);
    return {
      ...resolved,
      set: (fields) =>
        setContext({
          siteId: fields.siteId ?? resolved.siteId,
          stakeId: fields.stakeId ?? resolved.stakeId,
        }),
    };
  }, [live, siteId, stakeId, setAt, sites, stakes, setContext]);
}

// Another window's choice shows here too.
rehydrateOnStorage(useTableContextStore, TABLE_CONTEXT_KEY);
