import { QueryClient } from '@tanstack/react-query';

/** True in the small windows (timer, companion), which skip the start-up tasks. */
export const IS_AUX_WINDOW: boolean =
  typeof window !== 'undefined' && (window.location.pathname === '/timer' || window.location.pathname === '/companion');

export const QUERY_STALE_MS = 120_000;

export function createQueryClient(): QueryClient {
  return new QueryClient({
    defaultOptions: { queries: { staleTime: QUERY_STALE_MS, retry: 1 } },
  });
}

/** The query cache of this window. */
export const queryClient: QueryClient = createQueryClient();
