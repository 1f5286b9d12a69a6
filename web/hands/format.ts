// Money, stakes and label texts of hands.

import type { HandFormat, ParsedHand } from './types';

export const FORMAT_LABELS: Readonly<Record<HandFormat, string>> = Object.freeze({
  pokerstars: 'PokerStars-format text',
  'drivehud-xml': 'DriveHUD XML',
  'drivehud-session': 'DriveHUD session XML',
});

export const CURRENCY_SYMBOLS: Readonly<Record<string, string>> = Object.freeze({
  USD: '$',
  EUR: '€',
  GBP: '£',
});

const formatters = new Map<number, Intl.NumberFormat>();

/** en-US grouping, up to maxDecimals fraction digits without trailing zeros, halves away from zero. */
export function formatNumber(value: number, maxDecimals = 2): string {
  const digits = Math.max(0, Math.min(20, Math.floor(Number.isFinite(maxDecimals) ? maxDecimals : 2)));
  let f = formatters.get(digits);
  if (!f) {
    f = new Intl.NumberFormat('en-US', { minimumFractionDigits: 0, maximumFractionDigits: digits });
    formatters.set(digits, f);
  }
  const text = f.format(Number.isFinite(value) ? value : 0);
  // A tiny negative rounds to zero: show "0", never "-0".
  return /^-0(?:\.0*)?$/.test(text) ? '0' : text;
}

export interface HandAmountOptions {
  currency: string;
  bigBlind: number;
  inBigBlinds?: boolean;
}

export function formatHandAmount(amount: number, options: HandAmountOptions): string {
  const value = Number.isFinite(amount) ? amount : 0;
  if (options.inBigBlinds && options.bigBlind > 0) return formatNumber(value / options.bigBlind, 1) + ' BB';
  const digits = formatNumber(Math.abs(value));
  const sign = value < 0 && digits !== '0' ? '-' : '';
  const currency = options.currency ?? '';
  const upper = currency.toUpperCase();
  if (Object.prototype.hasOwnProperty.call(CURRENCY_SYMBOLS, upper)) return sign + CURRENCY_SYMBOLS[upper] + digits;
  if (currency === 'chips') return sign + digits;
  return sign + digits + ' ' + currency;
}

/** "$0.5/$1 (ante $0.1)", "100/200 (ante 25) · Level V". */
export function formatHandStakes(hand: ParsedHand): string {
  const f = (x: number) =>
    formatHandAmount(x, { currency: hand.currency, bigBlind: hand.bigBlind, inBigBlinds: false });
  let text = f(hand.smallBlind) + '/' + f(hand.bigBlind);
  if (hand.ante > 0) text += ' (ante ' + f(hand.ante) + ')';
  if (hand.tournament && hand.tournament.level) text += ' · Level ' + hand.tournament.level;
  return text;
}
