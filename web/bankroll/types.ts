// Rows of the bankroll tables, as the backend returns them. Numbers may come
// back as text from some paths (numeric columns), so readers convert with
// Number() and treat null as 0 where a rule says so.

export type Numeric = number | string | null;

export type CurrencyUnit = 'USD' | 'EUR' | 'GBP' | 'USDT' | 'USDC' | 'BTC' | 'chips';
export const CURRENCY_UNITS: readonly CurrencyUnit[] = ['USD', 'EUR', 'GBP', 'USDT', 'USDC', 'BTC', 'chips'];

export type CustomFieldType = 'text' | 'number' | 'select' | 'boolean';

/** One custom session field of a site; `options` only for `select`. */
export interface CustomFieldDef {
  key: string;
  label: string;
  type: CustomFieldType;
  options?: string[];
}

export interface PokerSite {
  id: string;
  user_id: string;
  name: string;
  slug: string;
  color: string;
  starting_balance: Numeric;
  currency_unit: CurrencyUnit | string;
  exchange_rate: Numeric;
  bankroll_category_id: string | null;
  bankroll_allocation_pct: Numeric;
  is_active: boolean;
  is_non_play: boolean;
  parent_site_id: string | null;
  custom_fields_schema: CustomFieldDef[] | null;
  sort_order: number | null;
  created_at: string;
  updated_at: string;
}

export type FundType = 'bank' | 'crypto' | 'other';

export interface OffsiteFund {
  id: string;
  user_id: string;
  name: string;
  fund_type: FundType;
  current_balance: Numeric;
  bankroll_category_id: string | null;
  bankroll_allocation_pct: Numeric;
  created_at: string;
  updated_at: string;
}

export interface BankrollCategory {
  id: string;
  user_id: string;
  name: string;
  color: string;
  description: string | null;
  sort_order: number | null;
  created_at: string;
  updated_at: string;
}

export type StakeGame = 'NL' | 'PLO';

export interface StakesConfig {
  id: string;
  user_id: string;
  small_blind: Numeric;
  big_blind: Numeric;
  straddle: Numeric;
  ante: Numeric;
  game: StakeGame | null;
  sort_order: number | null;
  created_at: string;
  updated_at: string;
}

export interface TournamentBuyIn {
  id: string;
  user_id: string;
  amount: Numeric;
  created_at: string;
  updated_at: string;
}

export interface TransactionType {
  id: string;
  user_id: string;
  name: string;
  sort_order: number | null;
  created_at: string;
  updated_at: string;
}

// ---- the fields the balance rule reads ----

/** The site fields the balance rules read. */
export interface BalanceSite {
  id: string;
  starting_balance?: Numeric;
  bankroll_allocation_pct?: Numeric;
  is_non_play?: boolean | null;
  parent_site_id?: string | null;
}

export type SessionGameType = 'cash' | 'tournament' | 'sit_n_go';

/** The session fields the balance rules read (any session row fits). */
export interface BalanceSession {
  site_id?: string | null;
  session_date?: string | null;
  created_at?: string | null;
  game_type?: SessionGameType | string | null;
  session_profit?: Numeric;
  starting_balance?: Numeric;
  ending_balance?: Numeric;
  ending_hand_count?: Numeric;
  duration_minutes?: Numeric;
  session_group_id?: string | null;
}

/** The transaction fields the balance rules read (any `asset_transactions` row fits). */
export interface BalanceTransaction {
  amount?: Numeric;
  created_at?: string | null;
  transaction_date?: string | null;
  site_id?: string | null;
  source_site_id?: string | null;
  destination_site_id?: string | null;
  source_fund_id?: string | null;
  destination_fund_id?: string | null;
  source?: string | null;
  destination?: string | null;
}

/** A site's current balance and the hand counter of its anchoring session. */
export interface SiteBalance {
  currentBalance: number;
  lastEndingHandCount: number | null;
}
