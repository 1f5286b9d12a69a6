// Small shared helpers of the hand-history code.

import type { NameMap } from './types';

/** An empty name-keyed map without a prototype ("__proto__" or "constructor" are plain keys). */
export function dict<T>(): NameMap<T> {
  return Object.create(null) as NameMap<T>;
}

/** Shallow copy of a name-keyed map, again without a prototype. */
export function copyDict<T>(source: NameMap<T>): NameMap<T> {
  return Object.assign(dict<T>(), source);
}

export function has(map: NameMap<unknown>, key: string): boolean {
  return Object.prototype.hasOwnProperty.call(map, key);
}

/** A finite number, with NaN, infinities and negative zero turned into 0. */
export function finite(x: number): number {
  return Number.isFinite(x) && x !== 0 ? x : 0;
}

/** Money rounded to cents, halves up. Never NaN, never negative zero. */
export function round2(x: number): number {
  return finite(Math.round(x * 100) / 100);
}

/** Reads a decimal number from the start of a text ("12.5abc" is 12.5); NaN when there is none. */
export function leadingDecimal(text: string): number {
  // Most texts start with a digit: read the digits, a point and more digits directly.
  let end = 0;
  while (end < text.length && isDigit(text.charCodeAt(end))) end++;
  if (end > 0) {
    if (text.charCodeAt(end) === 46) {
      end++;
      while (end < text.length && isDigit(text.charCodeAt(end))) end++;
    }
    return Number(end === text.length ? text : text.slice(0, end));
  }
  const m = /^\s*([+-]?(?:\d+\.?\d*|\.\d+))/.exec(text);
  return m ? Number(m[1]) : NaN;
}

function isDigit(code: number): boolean {
  return code >= 48 && code <= 57;
}
