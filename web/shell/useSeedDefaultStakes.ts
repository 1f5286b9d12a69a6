import { useEffect, useRef } from 'react';
import { useQuery, useQueryClient } from '@tanstack/react-query';
import { cloudClient } from '@/data/cloudClient';
import { throwIfError } from '@/data/network';
import { useAuthStore } from '@/data/authStore';

/** Stakes a new account starts with; the position is the row's sort order. */
export const DEFAULT_STAKES: ReadonlyArray<{ small_blind: number; big_blind: number }> = [
  { small_blind: 0.01, big_blind: 0.02 },
  { small_blind: 0.05, big_blind: 0.1 },
  { small_blind: 0.1, big_blind: 0.25 },
  { small_blind: 0.25, big_blind: 0.5 },
  { small_blind: 0.5, big_blind: 1 },
  { small_blind: 1, big_blind: 2 },
  { small_blind: 1, big_blind: 3 },
  { small_blind: 2, big_blind: 5 },
  { small_blind: 5, big_blind: 10 },
  { small_blind: 10, big_blind: 20 },
  { small_blind: 25, big_blind: 50 },
];

export function defaultStakesRows(userId: string) {
  return DEFAULT_STAKES.map((s, i) => ({ user_id: userId, small_blind: s.small_blind, big_blind: s.big_blind, ante: 0, sort_order: i }));
}

/** Gives a new account the default stakes, once; an account with any stakes row gets none. */
export function useSeedDefaultStakes(): void {
  const userId = useAuthStore((s) => s.user?.id ?? null);
  const cache = useQueryClient();
  const inFlight = useRef(false);

  const seeded = useQuery({
    queryKey: ['stakes-config-seeded', userId],
    enabled: Boolean(userId),
    staleTime: Infinity,
    queryFn: async () => {
      const result = await cloudClient.from('stakes_config').select('id').eq('user_id', userId!).limit(1);
      throwIfError(result);
      return (result.data ?? []).length > 0;
    },
  });

  useEffect(() => {
    if (!userId || !seeded.isSuccess || seeded.data !== false || inFlight.current) return;
    inFlight.current = true;
    void (async () => {
      try {
        const result = await cloudClient.from('stakes_config').insert(defaultStakesRows(userId));
        throwIfError(result);
      } catch (err) {
        console.error('[seedDefaultStakes] Failed to add the default stakes:', err);
      } finally {
        await Promise.all([
          cache.invalidateQueries({ queryKey: ['stakes-config'] }),
          cache.invalidateQueries({ queryKey: ['stakes-config-seeded'] }),
        ]);
        inFlight.current = false;
      }
    })();
  }, [userId, seeded.isSuccess, seeded.data, cache]);
}
