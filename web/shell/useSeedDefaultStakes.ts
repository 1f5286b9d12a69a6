import { useEffect, useRef } from 'react';
import { useQuery, useQueryClient } from '@tanstack/react-query';
import { useAuthStore } from '@/data/authStore';
import { notifyDataChanged } from '@/data/crossWindow';
import { hasStakes, seedDefaultStakes } from '@/data/stakes';

/** Gives a new account the default stakes, once; an account with any stakes row gets none. */
export function useSeedDefaultStakes(): void {
  const userId = useAuthStore((s) => s.user?.id ?? null);
  const cache = useQueryClient();
  const inFlight = useRef(false);

  // Checked once per start and account: its key sits outside the stakes'
  // root, so deleting the last stake does not bring the defaults straight back.
  const seeded = useQuery({
    queryKey: ['stakes-seed-check', userId],
    enabled: Boolean(userId),
    staleTime: Infinity,
    queryFn: () => hasStakes(userId!),
  });

  useEffect(() => {
    if (!userId || !seeded.isSuccess || seeded.data !== false || inFlight.current) return;
    inFlight.current = true;
    void (async () => {
      try {
        await seedDefaultStakes(userId);
      } catch (err) {
        console.error('[seedDefaultStakes] Failed to add the default stakes:', err);
      } finally {
        notifyDataChanged(cache, 'stakes_config');
        inFlight.current = false;
      }
    })();
  }, [userId, seeded.isSuccess, seeded.data, cache]);
}
