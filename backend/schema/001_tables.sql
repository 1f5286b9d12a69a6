-- The application's tables, row times, row policies and grants. Plain SQL that
-- applies unchanged to a hosted project: it relies only on auth.users,
-- auth.uid() and the roles anon, authenticated and service_role.
--
-- Every table has id, user_id, created_at and updated_at. The server stamps
-- updated_at on every insert and update (upserts included) from its own clock,
-- so an incremental pull ordered by (updated_at, id) sees every change.

-- Row times ------------------------------------------------------------------
create or replace function public.stamp_row_times() returns trigger
language plpgsql as $$
begin
  if tg_op = 'INSERT' then
    -- A client-sent created_at is kept (lists order rows by it).
    new.created_at := coalesce(new.created_at, now());
  end if;
  -- clock_timestamp(), not now(): rows written by one statement still get
  -- distinct, rising times.
  new.updated_at := clock_timestamp();
  return new;
end $$;
revoke all on function public.stamp_row_times() from public, anon, authenticated;

-- Lookup tables ----------------------------------------------------------------
create table public.bankroll_categories (
  id uuid primary key default gen_random_uuid(),
  user_id uuid not null references auth.users (id) on delete cascade,
  name text not null,
  color text default '#6366f1',
  description text,
  sort_order integer default 0,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);

create table public.transaction_types (
  id uuid primary key default gen_random_uuid(),
  user_id uuid not null references auth.users (id) on delete cascade,
  name text not null,
  sort_order integer default 0,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);

create table public.stakes_config (
  id uuid primary key default gen_random_uuid(),
  user_id uuid not null references auth.users (id) on delete cascade,
  small_blind numeric not null,
  big_blind numeric not null,
  straddle numeric not null default 0,
  ante numeric not null default 0,
  game text default null,
  sort_order integer default 0,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);

create table public.tournament_buy_ins (
  id uuid primary key default gen_random_uuid(),
  user_id uuid not null references auth.users (id) on delete cascade,
  amount numeric not null,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  unique (user_id, amount)
);

-- Sites and funds ----------------------------------------------------------------
create table public.poker_sites (
  id uuid primary key default gen_random_uuid(),
  user_id uuid not null references auth.users (id) on delete cascade,
  name text not null,
  slug text not null,
  color text not null default '#6366f1',
  starting_balance numeric not null default 0,
  currency_unit text not null default 'USD',
  exchange_rate numeric not null default 1,
  bankroll_category_id uuid references public.bankroll_categories (id) on delete set null,
  bankroll_allocation_pct numeric default 100,
  is_active boolean not null default true,
  is_non_play boolean not null default false,
  parent_site_id uuid references public.poker_sites (id) on delete cascade,
  custom_fields_schema jsonb not null default '[]',
  sort_order integer not null default 0,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  unique (user_id, slug)
);
create index poker_sites_parent_site_id_idx on public.poker_sites (parent_site_id);

create table public.offsite_funds (
  id uuid primary key default gen_random_uuid(),
  user_id uuid not null references auth.users (id) on delete cascade,
  name text not null,
  fund_type text not null,
  current_balance numeric not null default 0,
  bankroll_category_id uuid references public.bankroll_categories (id) on delete set null,
  bankroll_allocation_pct numeric default 100,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);

-- Sessions and time ------------------------------------------------------------
create table public.sessions (
  id uuid primary key default gen_random_uuid(),
  user_id uuid not null references auth.users (id) on delete cascade,
  site_id uuid not null references public.poker_sites (id) on delete cascade,
  session_date date not null,
  starting_balance numeric not null default 0,
  ending_balance numeric not null default 0,
  hands_played integer,
  starting_hand_count integer,
  ending_hand_count integer,
  duration_minutes integer,
  stake_id uuid references public.stakes_config (id) on delete set null,
  game_type text,
  notes text,
  custom_fields jsonb not null default '{}',
  category_id uuid references public.bankroll_categories (id) on delete set null,
  session_group_id uuid,
  session_profit numeric generated always as (ending_balance - starting_balance) stored,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);
create index sessions_site_id_idx on public.sessions (site_id);
create index sessions_user_id_session_date_idx on public.sessions (user_id, session_date);

-- session_id has no foreign key: deleting a session leaves its time entries,
-- and an entry may reach the server before its session.
create table public.time_entries (
  id uuid primary key default gen_random_uuid(),
  user_id uuid not null references auth.users (id) on delete cascade,
  entry_date date not null,
  session_number integer not null default 1,
  start_time timestamptz,
  end_time timestamptz,
  duration_minutes integer not null default 0,
  site_id uuid references public.poker_sites (id) on delete set null,
  session_id uuid,
  session_type text,
  category_id uuid references public.bankroll_categories (id) on delete set null,
  notes text,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);
create index time_entries_session_id_idx on public.time_entries (session_id);

create table public.daily_snapshots (
  id uuid primary key default gen_random_uuid(),
  user_id uuid not null references auth.users (id) on delete cascade,
  snapshot_date date not null,
  site_balances jsonb not null default '{}',
  bank_balance numeric default 0,
  crypto_balance numeric default 0,
  total_bankroll numeric not null default 0,
  notes text,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  unique (user_id, snapshot_date)
);

-- Money movements ------------------------------------------------------------------
create table public.transfers (
  id uuid primary key default gen_random_uuid(),
  user_id uuid not null references auth.users (id) on delete cascade,
  transfer_date date not null,
  source_site_id uuid references public.poker_sites (id) on delete set null,
  destination_site_id uuid references public.poker_sites (id) on delete set null,
  source_fund_id uuid references public.offsite_funds (id) on delete set null,
  destination_fund_id uuid references public.offsite_funds (id) on delete set null,
  amount numeric not null,
  notes text,
  category_id uuid references public.bankroll_categories (id) on delete set null,
  type_id uuid references public.transaction_types (id) on delete set null,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);

create table public.asset_transactions (
  id uuid primary key default gen_random_uuid(),
  user_id uuid not null references auth.users (id) on delete cascade,
  transaction_date date not null,
  category text not null,
  description text not null default '',
  amount numeric not null default 0,
  source text,
  destination text,
  site_id uuid references public.poker_sites (id) on delete set null,
  source_site_id uuid references public.poker_sites (id) on delete set null,
  destination_site_id uuid references public.poker_sites (id) on delete set null,
  source_fund_id uuid references public.offsite_funds (id) on delete set null,
  destination_fund_id uuid references public.offsite_funds (id) on delete set null,
  is_recurring boolean not null default false,
  notes text,
  category_id uuid references public.bankroll_categories (id) on delete set null,
  type_id uuid references public.transaction_types (id) on delete set null,
  transfer_id uuid references public.transfers (id) on delete cascade,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);
create index asset_transactions_transfer_id_idx on public.asset_transactions (transfer_id);

-- Players, notes and hands --------------------------------------------------------
-- The unique key keeps the default NULLS DISTINCT: site-less players with one
-- name must not block deleting a site.
create table public.players (
  id uuid primary key default gen_random_uuid(),
  user_id uuid not null references auth.users (id) on delete cascade,
  name text not null,
  aliases text[] not null default '{}',
  site_id uuid references public.poker_sites (id) on delete set null,
  stake_id uuid references public.stakes_config (id) on delete set null,
  player_type text,
  color text,
  tags text[] not null default '{}',
  summary text,
  is_starred boolean not null default false,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  unique (user_id, name, site_id)
);

create table public.player_notes (
  id uuid primary key default gen_random_uuid(),
  user_id uuid not null references auth.users (id) on delete cascade,
  player_id uuid not null references public.players (id) on delete cascade,
  note_date date not null,
  stake_id uuid references public.stakes_config (id) on delete set null,
  tags text[] not null default '{}',
  body text not null default '',
  is_pinned boolean not null default false,
  pot_type text,
  line text,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);
create index player_notes_player_id_idx on public.player_notes (player_id);

create table public.player_hands (
  id uuid primary key default gen_random_uuid(),
  user_id uuid not null references auth.users (id) on delete cascade,
  player_id uuid not null references public.players (id) on delete cascade,
  note_id uuid references public.player_notes (id) on delete set null,
  format text not null,
  site text,
  hand_number text,
  played_at timestamptz,
  stakes_label text,
  big_blind numeric,
  currency text,
  hero_name text,
  seat_name text,
  player_net numeric,
  player_cards text,
  title text,
  file_name text,
  image_path text,
  raw_text text,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);
create index player_hands_player_id_idx on public.player_hands (player_id);
create index player_hands_note_id_idx on public.player_hands (note_id);

-- Reports, preferences, summaries ------------------------------------------------------
create table public.saved_reports (
  id uuid primary key default gen_random_uuid(),
  user_id uuid not null references auth.users (id) on delete cascade,
  name text not null,
  description text,
  report_type text not null,
  config jsonb not null,
  is_favorite boolean not null default false,
  sort_order integer default 0,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);

create table public.user_preferences (
  id uuid primary key default gen_random_uuid(),
  user_id uuid not null references auth.users (id) on delete cascade,
  theme text default 'dark',
  currency text default 'USD',
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  unique (user_id)
);

-- Written by the service only; clients read it.
create table public.monthly_summaries (
  id uuid primary key default gen_random_uuid(),
  user_id uuid not null references auth.users (id) on delete cascade,
  month_year text not null,
  total_profit numeric not null default 0,
  session_count integer not null default 0,
  total_minutes integer not null default 0,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  unique (user_id, month_year)
);

-- Shared per-table setup: row-time trigger, pull index, row policies, grants --------
do $$
declare
  t text;
  writable boolean;
begin
  foreach t in array array[
    'sessions', 'time_entries', 'offsite_funds', 'daily_snapshots', 'asset_transactions',
    'transfers', 'poker_sites', 'bankroll_categories', 'transaction_types', 'stakes_config',
    'tournament_buy_ins', 'players', 'player_notes', 'player_hands', 'saved_reports',
    'user_preferences', 'monthly_summaries']
  loop
    writable := t <> 'monthly_summaries';

    execute format('create trigger stamp_row_times before insert or update on public.%I
                    for each row execute function public.stamp_row_times()', t);
    execute format('create index %I on public.%I (user_id, updated_at)', t || '_user_id_updated_at_idx', t);

    execute format('alter table public.%I enable row level security', t);
    execute format('create policy own_rows_select on public.%I for select to authenticated
                    using (user_id = (select auth.uid()))', t);
    if writable then
      execute format('create policy own_rows_insert on public.%I for insert to authenticated
                      with check (user_id = (select auth.uid()))', t);
      execute format('create policy own_rows_update on public.%I for update to authenticated
                      using (user_id = (select auth.uid())) with check (user_id = (select auth.uid()))', t);
      execute format('create policy own_rows_delete on public.%I for delete to authenticated
                      using (user_id = (select auth.uid()))', t);
    end if;

    -- Hosted projects grant new tables to the API roles by default; start from
    -- nothing and grant exactly what the app needs.
    execute format('revoke all on public.%I from public, anon, authenticated', t);
    if writable then
      execute format('grant select, insert, update, delete on public.%I to authenticated', t);
    else
      execute format('grant select on public.%I to authenticated', t);
    end if;
    execute format('grant all on public.%I to service_role', t);
  end loop;
end $$;
