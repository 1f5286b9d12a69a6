import { format as formatDate, isValid } from 'date-fns';

// Shared formatters. None of them throws: a value they cannot read gives a
// placeholder (or the input as text) instead of breaking the screen.

const DATE_KEY_RE = /^\d{4}-\d{2}-\d{2}$/;
const currencyFormatters = new Map<string, Intl.NumberFormat>();

function currencyFormatter(currency: string): Intl.NumberFormat {
  let f = currencyFormatters.get(currency);
  if (!f) {
    try {
      f = new Intl.NumberFormat('en-US', {
        style: 'currency',
        currency,
        minimumFractionDigits: 2,
        maximumFractionDigits: 2,
      });
    } catch {
      // an unknown currency code falls back to US dollars
      f = currencyFormatter('USD');
    }
    currencyFormatters.set(currency, f);
  }
  return f;
}

/** Placeholder shown for an amount that is not a number. */
export const MISSING_VALUE = '—';

function toFiniteNumber(value: unknown): number | null {
  if (value === null || value === undefined || value === '') return null;
  if (typeof value === 'boolean') return null;
  const n = typeof value === 'number' ? value : Number(value);
  return Number.isFinite(n) ? n : null;
}

/** en-US currency with exactly two decimals: 1234.5 → $1,234.50, -1234.5 → -$1,234.50. */
export function formatCurrency(value: number, currency = 'USD'): string {
  const n = toFiniteNumber(value);
  if (n === null) return MISSING_VALUE;
  return currencyFormatter(currency || 'USD').format(n);
}

/** Reads a Date or a date text; a bare date key is local midnight of that day. */
export function parseDateInput(value: Date | string | null | undefined): Date | null {
  if (value instanceof Date) return isValid(value) ? value : null;
  if (typeof value !== 'string' || value.trim() === '') return null;
  const text = value.trim();
  const d = DATE_KEY_RE.test(text) ? new Date(`${text}T00:00:00`) : new Date(text);
  return isValid(d) ? d : null;
}

/** "M/d/yy": 7 March 2025 → 3/7/25. A text that is not a date is returned as it is. */
export function formatShortDate(value: Date | string): string {
  const d = parseDateInput(value);
  if (!d) return typeof value === 'string' ? value : '';
  return formatDate(d, 'M/d/yy');
}

/** The local calendar date "yyyy-MM-dd" (now by default); the empty text for an invalid date. */
export function toDateKey(date: Date = new Date()): string {
  if (!(date instanceof Date) || !isValid(date)) return '';
  return formatDate(date, 'yyyy-MM-dd');
}

export interface StakesLike {
  small_blind: number | string | null | undefined;
  big_blind: number | string | null | undefined;
  straddle?: number | string | null;
  ante?: number | string | null;
  game?: string | null;
}

function plainNumber(value: unknown): string {
  const n = toFiniteNumber(value);
  if (n !== null) return String(n);
  return value === null || value === undefined ? '0' : String(value);
}

/** "PLO 1/2/4(0.5)": blinds, a positive straddle, a positive ante in parentheses, the game first. */
export function formatStakes(stakes: StakesLike): string {
  if (!stakes) return '';
  let text = `${plainNumber(stakes.small_blind)}/${plainNumber(stakes.big_blind)}`;
  const straddle = toFiniteNumber(stakes.straddle);
  if (straddle !== null && straddle > 0) text += `/${String(straddle)}`;
  const ante = toFiniteNumber(stakes.ante);
  if (ante !== null && ante > 0) text += `(${String(ante)})`;
  const game = (stakes.game ?? '').trim();
  return game ? `${game} ${text}` : text;
}

/** Lower case, runs of anything outside a-z and 0-9 become one "-", one leading and trailing "-" removed. */
export function makeSlug(text: string): string {
  return String(text ?? '')
    .toLowerCase()
    .replace(/[^a-z0-9]+/g, '-')
    .replace(/^-/, '')
    .replace(/-$/, '');
}

/**
 * Decimal hours as "2h 30m" (or "3h" on the hour). Minutes that round up to 60
 * carry into the hours; a negative amount keeps its sign in front.
 * A value that is not a number is returned as text.
 */
export function formatHours(value: number | string | null | undefined): string {
  const n = toFiniteNumber(value);
  if (n === null) return value === null || value === undefined ? '' : String(value);
  const sign = n < 0 ? '-' : '';
  const abs = Math.abs(n);
  let h = Math.floor(abs);
  let m = Math.round((abs - h) * 60);
  if (m >= 60) {
    h += 1;
    m -= 60;
  }
  return m > 0 ? `${sign}${h}h ${m}m` : `${sign}${h}h`;
}

/** Elapsed whole seconds as "hh:mm:ss", each part at least two digits (hours may grow beyond). */
export function formatClock(totalSeconds: number): string {
  const s = Math.max(0, Math.floor(toFiniteNumber(totalSeconds) ?? 0));
  const h = Math.floor(s / 3600);
  const m = Math.floor((s % 3600) / 60);
  const sec = s % 60;
  const pad = (v: number) => String(v).padStart(2, '0');
  return `${pad(h)}:${pad(m)}:${pad(sec)}`;
}
