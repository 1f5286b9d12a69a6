// Row shapes of the two tables this area owns, and of the rows it reads from
// the bankroll area's tables.

export type StoredGameType = 'cash' | 'tournament' | 'sit_n_go';

export interface SessionRow {
  id: string;
  user_id: string;
  site_id: string;
  session_date: string;
  starting_balance: number | null;
  ending_balance: number | null;
  hands_played: number | null;
  starting_hand_count: number | null;
  ending_hand_count: number | null;
  duration_minutes: number | null;
  stake_id: string | null;
  game_type: StoredGameType | null;
  notes: string | null;
  custom_fields: Record<string, unknown> | null;
  category_id: string | null;
  session_group_id: string | null;
  /** Computed by the backend; absent on a row written offline until the next pull. */
  session_profit?: number | null;
  created_at: string;
  updated_at?: string;
  poker_sites?: { name: string; color: string | null } | null;
  bankroll_categories?: { name: string; color: string | null } | null;
}

export type SessionType = 'morning' | 'afternoon' | 'night' | 'study';

export interface TimeEntryRow {
  id: string;
  user_id: string;
  entry_date: string;
  session_number: number | null;
  start_time?: string | null;
  end_time?: string | null;
  duration_minutes: number | null;
  site_id: string | null;
  session_id: string | null;
  session_type: SessionType | string | null;
  category_id: string | null;
  notes: string | null;
  created_at?: string;
  updated_at?: string;
  poker_sites?: { name: string; color: string | null } | null;
}

export type CustomFieldType = 'text' | 'number' | 'select' | 'boolean';

export interface CustomFieldDef {
  key: string;
  label: string;
  type: CustomFieldType | string;
  options?: string[];
}

export interface SiteRow {
  id: string;
  name: string;
  slug: string | null;
  color: string | null;
  is_active: boolean | null;
  is_non_play: boolean | null;
  parent_site_id: string | null;
  starting_balance?: number | null;
  bankroll_allocation_pct?: number | null;
  custom_fields_schema?: CustomFieldDef[] | null;
  sort_order?: number | null;
}

export interface CategoryRow {
  id: string;
  name: string;
  color: string | null;
  sort_order?: number | null;
}

export interface StakeRow {
  id: string;
  small_blind: number;
  big_blind: number;
  straddle?: number | null;
  ante?: number | null;
  game?: string | null;
  sort_order?: number | null;
}

export interface BuyInRow {
  id: string;
  amount: number;
}

/** A tournament entry while it is being edited; texts as typed, "" cash-out = still running. */
export interface TournamentDraft {
  id: string;
  siteId: string;
  buyIn: string;
  cashOut: string;
}

/** The site balance a session form offers. */
export interface SiteBalance {
  currentBalance: number;
  lastEndingHandCount: number | null;
}
