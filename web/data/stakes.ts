// The stakes a new account starts with.
import { hasOwnRows } from './rows';
import { upsertManyLocalFirst } from './sync';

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
  return DEFAULT_STAKES.map((s, i) => ({
    user_id: userId,
    small_blind: s.small_blind,
    big_blind: s.big_blind,
    ante: 0,
    sort_order: i,
  }));
}

/** True when the account has stakes rows already (a new account has none). */
export function hasStakes(userId: string): Promise<boolean> {
  return hasOwnRows('stakes_config', userId);
}

/** Writes the default stakes for `userId` (the caller checks `hasStakes` first and notifies). */
export async function seedDefaultStakes(userId: string): Promise<void> {
  const rows = defaultStakesRows(userId).map((row) => ({ id: crypto.randomUUID(), ...row }));
  await upsertManyLocalFirst('stakes_config', rows);
}
