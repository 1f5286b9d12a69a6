-- Money movements: every change that moves a fund balance, or keeps a transfer
-- and its mirror transaction in step, is one function here and runs in one
-- transaction, so it happens exactly once or not at all.
--
-- The functions run with the caller's rights (row policies apply) and take the
-- owner from the token, never from an argument. Balances move by
-- `current_balance = current_balance + delta` on a locked row, never by a value
-- read earlier, and funds are locked in id order so two movements over the
-- same funds cannot deadlock. Errors are raised with the text the app shows.
--
-- Internal helpers live in the schema `money`, which the table API does not
-- expose; only the functions in `public` can be called by clients.

create schema if not exists money;
revoke all on schema money from public;
grant usage on schema money to authenticated, service_role;

-- The signed-in user, or an error for a caller without one.
create or replace function money.caller() returns uuid
language plpgsql stable security invoker set search_path = '' as $$
declare
  uid uuid := auth.uid();
begin
  if uid is null then
    raise exception 'Not signed in' using errcode = '42501';
  end if;
  return uid;
end $$;

-- Locks the caller's funds among `ids` in id order; rows of others are never
-- visible here (row policies), so they are neither locked nor moved.
create or replace function money.lock_funds(ids uuid[]) returns void
language sql security invoker set search_path = '' as $$
  select null from public.offsite_funds f
   where f.id = any (ids) and f.user_id = auth.uid()
   order by f.id
   for update
$$;

-- Adds delta to one of the caller's funds. No such fund: nothing moves.
create or replace function money.adjust(fund uuid, delta numeric) returns numeric
language plpgsql security invoker set search_path = '' as $$
declare
  balance numeric;
begin
  if fund is null or delta is null or delta = 0 then
    return null;
  end if;
  update public.offsite_funds f
     set current_balance = f.current_balance + delta
   where f.id = fund and f.user_id = auth.uid()
  returning f.current_balance into balance;
  return balance;
end $$;

-- The name of one endpoint (a site or a fund of the caller). A named endpoint
-- that is not the caller's is refused; no endpoint gives null.
create or replace function money.endpoint_name(site uuid, fund uuid) returns text
language plpgsql stable security invoker set search_path = '' as $$
declare
  found_name text;
begin
  if site is not null and fund is not null then
    raise exception 'An end of a money movement is one site or one fund';
  end if;
  if site is not null then
    select s.name into found_name from public.poker_sites s where s.id = site and s.user_id = auth.uid();
    if not found then
      raise exception 'Site not found';
    end if;
  elsif fund is not null then
    select f.name into found_name from public.offsite_funds f where f.id = fund and f.user_id = auth.uid();
    if not found then
      raise exception 'Fund not found';
    end if;
  end if;
  return found_name;
end $$;

-- Checks a transfer's endpoints and amount in the order the transfer form
-- reports them.
create or replace function money.check_transfer(
  source_site uuid, source_fund uuid, destination_site uuid, destination_fund uuid, amount numeric
) returns void
language plpgsql immutable security invoker set search_path = '' as $$
begin
  if num_nonnulls(source_site, source_fund) = 0 or num_nonnulls(destination_site, destination_fund) = 0 then
    raise exception 'Select both endpoints';
  end if;
  if num_nonnulls(source_site, source_fund) > 1 or num_nonnulls(destination_site, destination_fund) > 1 then
    raise exception 'An end of a money movement is one site or one fund';
  end if;
  if source_site is not distinct from destination_site and source_fund is not distinct from destination_fund then
    raise exception 'Source and destination must differ';
  end if;
  if amount is null or amount <= 0 then
    raise exception 'Amount must be positive';
  end if;
end $$;

-- Applies per-fund changes given as parallel lists, once per fund (changes of
-- one fund are summed), after locking every fund named.
create or replace function money.apply_fund_changes(funds uuid[], deltas numeric[]) returns void
language plpgsql security invoker set search_path = '' as $$
declare
  change record;
begin
  perform money.lock_funds(funds);
  for change in
    select c.fund, sum(c.delta) as delta
      from unnest(funds, deltas) as c(fund, delta)
     where c.fund is not null
     group by c.fund
     order by c.fund
  loop
    perform money.adjust(change.fund, change.delta);
  end loop;
end $$;

revoke all on all functions in schema money from public;
grant execute on all functions in schema money to authenticated, service_role;

-- Fund balance ---------------------------------------------------------------------

-- Adds a signed delta to one of the caller's funds in one statement. Returns
-- the new balance, or null when the caller has no such fund (nothing moves).
create or replace function public.adjust_fund_balance(p_fund_id uuid, p_delta numeric) returns numeric
language plpgsql security invoker set search_path = '' as $$
begin
  perform money.caller();
  if p_delta is null then
    raise exception 'Amount must be a number';
  end if;
  perform money.lock_funds(array[p_fund_id]);
  return money.adjust(p_fund_id, p_delta);
end $$;

-- Transfers ------------------------------------------------------------------------

-- The mirror transaction's columns for a transfer, written into `row`.
create or replace function money.mirror_values(t public.transfers)
returns table (source text, destination text, description text)
language plpgsql stable security invoker set search_path = '' as $$
declare
  src text := coalesce(money.endpoint_name(t.source_site_id, t.source_fund_id),
                       coalesce(t.source_site_id, t.source_fund_id)::text);
  dst text := coalesce(money.endpoint_name(t.destination_site_id, t.destination_fund_id),
                       coalesce(t.destination_site_id, t.destination_fund_id)::text);
begin
  return query select src, dst, src || ' → ' || dst;
end $$;
revoke all on function money.mirror_values(public.transfers) from public;
grant execute on function money.mirror_values(public.transfers) to authenticated, service_role;

-- Creates a transfer, moves its funds (source -amount, destination +amount)
-- and writes its mirror transaction. Returns the transfer.
create or replace function public.create_transfer(
  p_transfer_date date,
  p_amount numeric,
  p_source_site_id uuid default null,
  p_source_fund_id uuid default null,
  p_destination_site_id uuid default null,
  p_destination_fund_id uuid default null,
  p_notes text default null,
  p_category_id uuid default null,
  p_type_id uuid default null
) returns public.transfers
language plpgsql security invoker set search_path = '' as $$
declare
  uid uuid := money.caller();
  t public.transfers;
  m record;
begin
  perform money.check_transfer(p_source_site_id, p_source_fund_id, p_destination_site_id, p_destination_fund_id, p_amount);
  if p_transfer_date is null then
    raise exception 'Date is required';
  end if;
  -- Refuses endpoints that are not the caller's before anything is written.
  perform money.endpoint_name(p_source_site_id, p_source_fund_id);
  perform money.endpoint_name(p_destination_site_id, p_destination_fund_id);

  insert into public.transfers (user_id, transfer_date, source_site_id, source_fund_id,
                                destination_site_id, destination_fund_id, amount, notes, category_id, type_id)
  values (uid, p_transfer_date, p_source_site_id, p_source_fund_id, p_destination_site_id, p_destination_fund_id,
          p_amount, nullif(p_notes, ''), p_category_id, p_type_id)
  returning * into t;

  perform money.apply_fund_changes(array[t.source_fund_id, t.destination_fund_id], array[-t.amount, t.amount]);

  select * into m from money.mirror_values(t);
  insert into public.asset_transactions (user_id, transaction_date, category, description, amount, source, destination,
                                         site_id, source_site_id, destination_site_id, source_fund_id,
                                         destination_fund_id, transfer_id)
  values (uid, t.transfer_date, 'transfer', m.description, t.amount, m.source, m.destination,
          t.destination_site_id, t.source_site_id, t.destination_site_id, t.source_fund_id, t.destination_fund_id, t.id);
  return t;
end $$;

-- Changes a transfer, working from the stored row: each fund moves once by its
-- net change (old source +old amount, old destination -old amount, new source
-- -new amount, new destination +new amount), then the row and its mirror are
-- rewritten. A transfer whose mirror predates linking adopts one unlinked
-- mirror that matches its old values. Returns the transfer.
create or replace function public.update_transfer(
  p_id uuid,
  p_transfer_date date,
  p_amount numeric,
  p_source_site_id uuid default null,
  p_source_fund_id uuid default null,
  p_destination_site_id uuid default null,
  p_destination_fund_id uuid default null,
  p_notes text default null,
  p_category_id uuid default null,
  p_type_id uuid default null
) returns public.transfers
language plpgsql security invoker set search_path = '' as $$
declare
  uid uuid := money.caller();
  old public.transfers;
  t public.transfers;
  m record;
  legacy uuid;
begin
  perform money.check_transfer(p_source_site_id, p_source_fund_id, p_destination_site_id, p_destination_fund_id, p_amount);
  if p_transfer_date is null then
    raise exception 'Date is required';
  end if;
  perform money.endpoint_name(p_source_site_id, p_source_fund_id);
  perform money.endpoint_name(p_destination_site_id, p_destination_fund_id);

  select * into old from public.transfers x where x.id = p_id and x.user_id = uid for update;
  if not found then
    raise exception 'Transfer not found';
  end if;

  perform money.apply_fund_changes(
    array[old.source_fund_id, old.destination_fund_id, p_source_fund_id, p_destination_fund_id],
    array[old.amount, -old.amount, -p_amount, p_amount]);

  update public.transfers x
     set transfer_date = p_transfer_date, source_site_id = p_source_site_id, source_fund_id = p_source_fund_id,
         destination_site_id = p_destination_site_id, destination_fund_id = p_destination_fund_id,
         amount = p_amount, notes = nullif(p_notes, ''), category_id = p_category_id, type_id = p_type_id
   where x.id = p_id
  returning * into t;

  select * into m from money.mirror_values(t);
  if not exists (select 1 from public.asset_transactions a where a.transfer_id = t.id) then
    select a.id into legacy
      from public.asset_transactions a
     where a.user_id = uid and a.category = 'transfer' and a.transfer_id is null
       and a.transaction_date = old.transfer_date and a.amount = old.amount
       and a.source_site_id is not distinct from old.source_site_id
       and a.destination_site_id is not distinct from old.destination_site_id
       and a.source_fund_id is not distinct from old.source_fund_id
       and a.destination_fund_id is not distinct from old.destination_fund_id
     order by a.created_at, a.id
     limit 1
       for update;
    if legacy is not null then
      update public.asset_transactions a set transfer_id = t.id where a.id = legacy;
    end if;
  end if;
  update public.asset_transactions a
     set transaction_date = t.transfer_date, description = m.description, amount = t.amount,
         source = m.source, destination = m.destination, site_id = t.destination_site_id,
         source_site_id = t.source_site_id, destination_site_id = t.destination_site_id,
         source_fund_id = t.source_fund_id, destination_fund_id = t.destination_fund_id
   where a.transfer_id = t.id;
  return t;
end $$;

-- Deletes a transfer and reverses its fund movements, once: the stored row is
-- locked first, so a second delete of the same transfer (another window, a
-- stale list) finds nothing and fails with "Transfer not found". The linked
-- mirror goes with the row; a transfer without one takes at most one matching
-- unlinked mirror with it. Returns the deleted transfer.
create or replace function public.delete_transfer(p_id uuid) returns public.transfers
language plpgsql security invoker set search_path = '' as $$
declare
  uid uuid := money.caller();
  t public.transfers;
  legacy uuid;
begin
  select * into t from public.transfers x where x.id = p_id and x.user_id = uid for update;
  if not found then
    raise exception 'Transfer not found';
  end if;

  perform money.apply_fund_changes(array[t.source_fund_id, t.destination_fund_id], array[t.amount, -t.amount]);

  if not exists (select 1 from public.asset_transactions a where a.transfer_id = t.id) then
    select a.id into legacy
      from public.asset_transactions a
     where a.user_id = uid and a.category = 'transfer' and a.transfer_id is null
       and a.transaction_date = t.transfer_date and a.amount = t.amount
       and a.source_site_id is not distinct from t.source_site_id
       and a.destination_site_id is not distinct from t.destination_site_id
       and a.source_fund_id is not distinct from t.source_fund_id
       and a.destination_fund_id is not distinct from t.destination_fund_id
     order by a.created_at, a.id
     limit 1
       for update;
    if legacy is not null then
      delete from public.asset_transactions a where a.id = legacy;
    end if;
  end if;

  delete from public.transfers x where x.id = t.id;
  return t;
end $$;

-- Asset transactions ---------------------------------------------------------------

-- Saves an asset transaction that moves a fund (or any transaction, online):
-- a new one when p_id is null, else the stored row p_id. A fund endpoint loses
-- |amount| as a source and gains it as a destination; an edit first takes back
-- the stored row's effects, so each fund moves once by the difference. The
-- row's names and site_id come from its endpoints. Mirror rows of transfers
-- change only with their transfer. Returns the saved row.
create or replace function public.save_asset_transaction(p_row jsonb, p_id uuid default null)
returns public.asset_transactions
language plpgsql security invoker set search_path = '' as $$
declare
  uid uuid := money.caller();
  r public.asset_transactions;
  old public.asset_transactions;
  saved public.asset_transactions;
  src text;
  dst text;
begin
  if p_row is null or jsonb_typeof(p_row) <> 'object' then
    raise exception 'A transaction is an object of columns';
  end if;
  r := jsonb_populate_record(null::public.asset_transactions, p_row);
  src := money.endpoint_name(r.source_site_id, r.source_fund_id);
  dst := money.endpoint_name(r.destination_site_id, r.destination_fund_id);
  if r.transaction_date is null then
    raise exception 'Date is required';
  end if;

  if p_id is not null then
    select * into old from public.asset_transactions a where a.id = p_id and a.user_id = uid for update;
    if not found then
      raise exception 'Transaction not found';
    end if;
    if old.transfer_id is not null then
      raise exception 'This entry belongs to a transfer; change it on the Transfers page';
    end if;
  end if;

  perform money.apply_fund_changes(
    array[old.source_fund_id, old.destination_fund_id, r.source_fund_id, r.destination_fund_id],
    array[abs(old.amount), -abs(old.amount), -abs(coalesce(r.amount, 0)), abs(coalesce(r.amount, 0))]);

  if p_id is null then
    insert into public.asset_transactions (id, user_id, transaction_date, category, description, amount, source,
                                           destination, site_id, source_site_id, destination_site_id,
                                           source_fund_id, destination_fund_id, is_recurring, notes, category_id,
                                           type_id)
    values (coalesce(r.id, gen_random_uuid()), uid, r.transaction_date, coalesce(r.category, 'deposit'),
            coalesce(r.description, ''), coalesce(r.amount, 0), src, dst,
            coalesce(r.destination_site_id, r.source_site_id), r.source_site_id, r.destination_site_id,
            r.source_fund_id, r.destination_fund_id, coalesce(r.is_recurring, false), nullif(r.notes, ''),
            r.category_id, r.type_id)
    returning * into saved;
  else
    update public.asset_transactions a
       set transaction_date = r.transaction_date, category = coalesce(r.category, a.category),
           description = coalesce(r.description, ''), amount = coalesce(r.amount, 0), source = src,
           destination = dst, site_id = coalesce(r.destination_site_id, r.source_site_id),
           source_site_id = r.source_site_id, destination_site_id = r.destination_site_id,
           source_fund_id = r.source_fund_id, destination_fund_id = r.destination_fund_id,
           is_recurring = coalesce(r.is_recurring, false), notes = nullif(r.notes, ''),
           category_id = r.category_id, type_id = r.type_id
     where a.id = p_id
    returning * into saved;
  end if;
  return saved;
end $$;

-- Bulk edit of transactions: a chosen type name sets `category` (and
-- `type_id` when given); a chosen site moves the endpoint the row's site came
-- from (its destination site, else its source site) together with its name, so
-- a deposit is never counted at two sites; clearing the site clears that
-- endpoint. Mirror rows of transfers, and rows whose other end is the chosen
-- site, are left alone. Funds never move. Returns the number of rows changed.
create or replace function public.bulk_edit_transactions(
  p_ids uuid[],
  p_category text default null,
  p_type_id uuid default null,
  p_site_id uuid default null,
  p_clear_site boolean default false
) returns integer
language plpgsql security invoker set search_path = '' as $$
declare
  uid uuid := money.caller();
  set_site boolean := p_site_id is not null or coalesce(p_clear_site, false);
  site_name text;
  changed integer;
begin
  if p_category is null and not set_site then
    return 0;
  end if;
  if p_site_id is not null then
    site_name := money.endpoint_name(p_site_id, null);
  end if;
  update public.asset_transactions a
     set category = coalesce(p_category, a.category),
         type_id = case when p_category is not null and p_type_id is not null then p_type_id else a.type_id end,
         site_id = case when set_site then p_site_id else a.site_id end,
         destination_site_id = case when set_site and a.destination_site_id is not null then p_site_id
                                    else a.destination_site_id end,
         destination = case when set_site and a.destination_site_id is not null then site_name
                             else a.destination end,
         source_site_id = case when set_site and a.destination_site_id is null and a.source_site_id is not null
                               then p_site_id else a.source_site_id end,
         source = case when set_site and a.destination_site_id is null and a.source_site_id is not null
                       then site_name else a.source end
   where a.id = any (p_ids) and a.user_id = uid and a.transfer_id is null
     -- moving the destination onto the source's site would make a row from a site to itself
     and not (p_site_id is not null and a.destination_site_id is not null
              and a.source_site_id is not distinct from p_site_id);
  get diagnostics changed = row_count;
  return changed;
end $$;

revoke all on function public.adjust_fund_balance(uuid, numeric),
  public.create_transfer(date, numeric, uuid, uuid, uuid, uuid, text, uuid, uuid),
  public.update_transfer(uuid, date, numeric, uuid, uuid, uuid, uuid, text, uuid, uuid),
  public.delete_transfer(uuid),
  public.save_asset_transaction(jsonb, uuid),
  public.bulk_edit_transactions(uuid[], text, uuid, uuid, boolean)
  from public, anon;
grant execute on function public.adjust_fund_balance(uuid, numeric),
  public.create_transfer(date, numeric, uuid, uuid, uuid, uuid, text, uuid, uuid),
  public.update_transfer(uuid, date, numeric, uuid, uuid, uuid, uuid, text, uuid, uuid),
  public.delete_transfer(uuid),
  public.save_asset_transaction(jsonb, uuid),
  public.bulk_edit_transactions(uuid[], text, uuid, uuid, boolean)
  to authenticated, service_role;
