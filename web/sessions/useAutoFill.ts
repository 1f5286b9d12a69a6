import { useEffect, useRef } from 'react';

/**
 * Fills a field from a loaded value: when the key (the chosen site) changes
 * and its value arrives, and on a later change of the value only while the
 * field still holds what was filled last. Typed input is never overwritten.
 * Returns whether the field holds the filled value.
 */
export function useAutoFill(key: string, value: string | null | undefined, current: string, fill: (text: string) => void): boolean {
  const last = useRef<{ key: string; text: string } | null>(null);
  const currentRef = useRef(current);
  currentRef.current = current;
  const fillRef = useRef(fill);
  fillRef.current = fill;
  useEffect(() => {
    if (!key || value === null || value === undefined) return;
    const prev = last.current;
    if (prev && prev.key === key && (prev.text === value || currentRef.current !== prev.text)) return;
    last.current = { key, text: value };
    fillRef.current(value);
  }, [key, value]);
  return !!last.current && last.current.key === key && last.current.text === current;
}
