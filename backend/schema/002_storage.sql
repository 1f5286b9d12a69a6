-- Screenshot storage: one private bucket whose objects live under
-- "<user id>/<player id>/<file>", and row policies that let a signed-in user
-- add, read and remove only objects in their own folder. Applies unchanged
-- to a hosted project.

set client_min_messages = warning;

insert into storage.buckets (id, name, public, file_size_limit, allowed_mime_types)
values ('player-hand-images', 'player-hand-images', false, 10485760,
        array['image/png', 'image/jpeg', 'image/webp', 'image/gif'])
on conflict (id) do update
  set public = excluded.public,
      file_size_limit = excluded.file_size_limit,
      allowed_mime_types = excluded.allowed_mime_types;

drop policy if exists "player hand images: insert own" on storage.objects;
drop policy if exists "player hand images: select own" on storage.objects;
drop policy if exists "player hand images: delete own" on storage.objects;

create policy "player hand images: insert own" on storage.objects
  for insert to authenticated
  with check (bucket_id = 'player-hand-images'
              and (storage.foldername(name))[1] = (select auth.uid())::text);

create policy "player hand images: select own" on storage.objects
  for select to authenticated
  using (bucket_id = 'player-hand-images'
         and (storage.foldername(name))[1] = (select auth.uid())::text);

create policy "player hand images: delete own" on storage.objects
  for delete to authenticated
  using (bucket_id = 'player-hand-images'
         and (storage.foldername(name))[1] = (select auth.uid())::text);
