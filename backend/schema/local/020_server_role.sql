-- What the backend server's own role (qb_server, created by the run and test
-- commands) may touch: the auth tables, and reads of the storage metadata.
-- It is no superuser and owns nothing; callers' requests run as
-- authenticator under their own role instead.

grant usage on schema auth, storage to qb_server;
grant select, insert, update, delete on auth.users, auth.identities, auth.sessions, auth.refresh_tokens,
  auth.flow_state, auth.one_time_tokens to qb_server;
grant usage, select on sequence auth.refresh_tokens_id_seq to qb_server;

-- Bucket limits, and objects fetched through a signed link (the link's
-- signature is the permission, checked by the server).
grant select on storage.buckets, storage.objects to qb_server;
drop policy if exists "server reads objects" on storage.objects;
create policy "server reads objects" on storage.objects for select to qb_server using (true);
