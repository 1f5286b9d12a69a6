-- A player's name is unique per user among the players without a site, too.
--
-- The table's unique key treats null sites as distinct, so two site-less
-- players could share a name and the duplicate-name message never fired. A
-- unique index with NULLS NOT DISTINCT would also refuse deleting a site whose
-- players' names are already taken by site-less players (the delete sets their
-- site to null), so the rule is checked on the user's own inserts and updates
-- only; the site delete's cascade (a nested trigger) passes.
create or replace function public.players_siteless_name_unique() returns trigger
language plpgsql
set search_path = ''
as $$
begin
  if new.site_id is not null or pg_trigger_depth() > 1 then
    return new;
  end if;
  if tg_op = 'UPDATE' and old.site_id is null and old.name = new.name and old.user_id = new.user_id then
    return new;
  end if;
  -- one writer per user and name at a time, so two concurrent inserts cannot both pass
  perform pg_advisory_xact_lock(hashtextextended(new.user_id::text || '/' || new.name, 0));
  if exists (
    select 1 from public.players p
    where p.user_id = new.user_id and p.name = new.name and p.site_id is null and p.id <> new.id
  ) then
    raise exception using
      errcode = 'unique_violation',
      message = 'duplicate key value violates unique constraint "players_user_id_name_site_id_key"',
      detail = 'A player with this name and no site already exists.';
  end if;
  return new;
end
$$;

create trigger players_siteless_name_unique
  before insert or update of name, site_id, user_id on public.players
  for each row execute function public.players_siteless_name_unique();
