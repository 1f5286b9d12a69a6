// Rules of the four vocabularies: stakes, buy-ins, categories and
// transaction types.
import { formatCurrency, formatStakes } from '@/ui/format';
import type { StakeGame, StakesConfig } from './types';

export const DEFAULT_CATEGORY_COLOR = '#6366f1';

/** Stakes by big blind, then small blind; equal pairs keep their read order. */
export function sortStakes<T extends Pick<StakesConfig, 'small_blind' | 'big_blind'>>(stakes: readonly T[]): T[] {
  const num = (v: unknown) => {
    const n = Number(v);
    return Number.isFinite(n) ? n : 0;
  };
  return stakes.slice().sort((a, b) => num(a.big_blind) - num(b.big_blind) || num(a.small_blind) - num(b.small_blind));
}

/** A typed number field: empty or unreadable gives the fallback. */
export function numberOr(text: string | number | null | undefined, fallback: number): number {
  if (text === null || text === undefined) return fallback;
  const t = String(text).trim();
  if (t === '') return fallback;
  const n = Number(t);
  return Number.isFinite(n) ? n : fallback;
}

export interface StakeDraft {
  game: StakeGame | null;
  small_blind: string;
  big_blind: string;
  straddle: string;
  ante: string;
}

/** The label the typed stake will get, or "—" until both blinds are filled in. */
export function stakePreview(d: StakeDraft): string {
  if (d.small_blind.trim() === '' || d.big_blind.trim() === '') return '—';
  return formatStakes({
    game: d.game,
    small_blind: numberOr(d.small_blind, 0),
    big_blind: numberOr(d.big_blind, 0),
    straddle: numberOr(d.straddle, 0),
    ante: numberOr(d.ante, 0),
  });
}

/** The columns a stake form writes. */
export function stakeValues(d: StakeDraft) {
  return {
    small_blind: numberOr(d.small_blind, 0),
    big_blind: numberOr(d.big_blind, 0),
    straddle: numberOr(d.straddle, 0),
    ante: numberOr(d.ante, 0),
    game: d.game,
  };
}

/** The message of a failed buy-in write: a repeat amount has its own. */
export function buyInErrorMessage(amount: number, error: { message?: string; code?: string }): string {
  if (error.code === '23505') return `Error: ${formatCurrency(amount)} is already in your buy-ins.`;
  return `Error: ${error.message || 'Unknown error'}`;
}

/** A name with its first letter in capitals ("rakeback" → "Rakeback"). */
export function capitalize(text: string): string {
  return text ? text.charAt(0).toUpperCase() + text.slice(1) : text;
}
