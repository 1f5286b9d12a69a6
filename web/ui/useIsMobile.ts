import { useSyncExternalStore } from 'react';

export const MOBILE_BREAKPOINT = 768;
const NARROW_QUERY = `(max-width: ${MOBILE_BREAKPOINT - 1}px)`;

function subscribe(onChange: () => void): () => void {
  if (typeof window === 'undefined' || typeof window.matchMedia !== 'function') return () => {};
  const mql = window.matchMedia(NARROW_QUERY);
  mql.addEventListener('change', onChange);
  return () => mql.removeEventListener('change', onChange);
}

const isNarrow = () => typeof window !== 'undefined' && window.innerWidth < MOBILE_BREAKPOINT;

/** True while the window is narrower than 768 px. */
export function useIsMobile(): boolean {
  return useSyncExternalStore(subscribe, isNarrow, () => false);
}
