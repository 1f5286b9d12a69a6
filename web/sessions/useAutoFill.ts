import { useEffect, useRef, useState } from 'react';

/**
 * Fills a field from a loaded value: when the key (the chosen site) changes
 * and its value arrives, and on a later change of the value only while the
 * field still holds what was filled last. Typed input is never overwritten.
 */
export function useAutoFill(
  key: string,
  value: string | null | undefined,
  current: string,
  fill: (text: string) => void,
): void {
  const last = useRef<{ key: string; text: string } | null>(null);
  const currentRef = useRef(current);
  const fillRef = useRef(fill);
  // Runs before the effect below in the same commit, so that it reads this render's values.
  useEffect(() => {
    currentRef.current = current;
    fillRef.current = fill;
  });
  useEffect(() => {
    if (!key || value === null || value === undefined) return;
    const prev = last.current;
    if (prev && prev.key === key && (prev.text === value || currentRef.current !== prev.text)) return;
    last.current = { key, text: value };
    fillRef.current(value);
  }, [key, value]);
}

/** The time now, redrawn every `everyMs` while `active`. */
export function useNow(active = true, everyMs = 1000): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    if (!active) return;
    const id = setInterval(() => setNow(Date.now()), everyMs);
    return () => clearInterval(id);
  }, [active, everyMs]);
  return now;
}
