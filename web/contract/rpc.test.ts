// The table API's function call (client.rpc): named arguments, scalar, set and
// void results under the caller's role, and refusals that run nothing.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { randomBytes } from 'node:crypto';
import { anonClient, makeUser, must, rawRest, sql, type TestUser } from './helpers';

// Test functions: each records its call in contract_rpc.calls under a tag,
// so a test can tell whether anything ran. contract_rpc.hidden lives outside
// the app's schema.
const FIXTURE = `
create schema if not exists contract_rpc;
create table if not exists contract_rpc.calls (id bigserial primary key, tag text not null, caller uuid);
grant usage on schema contract_rpc to authenticated;
grant insert, select on contract_rpc.calls to authenticated;
grant usage on sequence contract_rpc.calls_id_seq to authenticated;

create or replace function public.contract_rpc_add(a numeric, b numeric default 1, tag text default null)
returns numeric language plpgsql as $$
begin
  insert into contract_rpc.calls (tag, caller) values (coalesce(tag, 'add'), auth.uid());
  return a + b;
end $$;
create or replace function public.contract_rpc_sites(name_like text default '%')
returns setof public.poker_sites language sql stable as $$
  select * from public.poker_sites where name like name_like order by name
$$;
create or replace function public.contract_rpc_note(tag text) returns void language sql as $$
  insert into contract_rpc.calls (tag, caller) values (tag, auth.uid())
$$;
create or replace function public.contract_rpc_fail(tag text) returns numeric language plpgsql as $$
begin
  insert into contract_rpc.calls (tag, caller) values (tag, auth.uid());
  raise exception 'Nothing to move';
end $$;
create or replace function public.contract_rpc_pick(x integer) returns text language sql as $$ select 'x:' || x $$;
create or replace function public.contract_rpc_pick(y text) returns text language sql as $$ select 'y:' || y $$;
create or replace function public.contract_rpc_locked(tag text) returns void language sql as $$
  insert into contract_rpc.calls (tag, caller) values (tag, auth.uid())
$$;
create or replace function contract_rpc.hidden(tag text) returns void language sql as $$
  insert into contract_rpc.calls (tag, caller) values (tag, auth.uid())
$$;

revoke execute on function public.contract_rpc_add(numeric, numeric, text), public.contract_rpc_sites(text),
  public.contract_rpc_note(text), public.contract_rpc_fail(text), public.contract_rpc_pick(integer),
  public.contract_rpc_pick(text), public.contract_rpc_locked(text), contract_rpc.hidden(text) from public, anon;
grant execute on function public.contract_rpc_add(numeric, numeric, text), public.contract_rpc_sites(text),
  public.contract_rpc_note(text), public.contract_rpc_fail(text), public.contract_rpc_pick(integer),
  public.contract_rpc_pick(text), contract_rpc.hidden(text) to authenticated;
revoke execute on function public.contract_rpc_locked(text) from authenticated;
`;

let alice: TestUser;
let bob: TestUser;

const newTag = () => `t-${randomBytes(6).toString('hex')}`;
const callsOf = (tag: string) => Number(sql(`select count(*) from contract_rpc.calls where tag = :'tag'`, { tag }));

beforeAll(async () => {
  sql(FIXTURE);
  alice = makeUser('rpc-a');
  bob = makeUser('rpc-b');
  for (const [u, name] of [
    [alice, 'Alpha'],
    [alice, 'Beta'],
    [bob, 'Gamma'],
  ] as const)
    must(await u.client.from('poker_sites').insert({ user_id: u.id, name, slug: name.toLowerCase() }));
});

describe('function call', () => {
  it('passes named arguments in any order, as their declared types, under the caller', async () => {
    const tag = newTag();
    const { data, error, status } = await alice.client.rpc('contract_rpc_add', { tag, b: 2, a: '1.5' });
    expect(error).toBeNull();
    expect(status).toBe(200);
    expect(data).toBe(3.5);
    expect(sql(`select caller from contract_rpc.calls where tag = :'tag'`, { tag })).toBe(alice.id);
  });

  it('leaves omitted arguments to their defaults', async () => {
    expect(must(await alice.client.rpc('contract_rpc_add', { a: 41 }))).toBe(42);
  });

  it('returns a set as an array, filtered by the row policies', async () => {
    const rows = must(await alice.client.rpc('contract_rpc_sites', {})) as { name: string; user_id: string }[];
    expect(rows.map((r) => r.name)).toEqual(['Alpha', 'Beta']);
    expect(rows.every((r) => r.user_id === alice.id)).toBe(true);
    const bobs = must(await bob.client.rpc('contract_rpc_sites')) as { name: string }[];
    expect(bobs.map((r) => r.name)).toEqual(['Gamma']);
  });

  it('counts a set when asked', async () => {
    const { count, data } = await alice.client.rpc('contract_rpc_sites', {}, { count: 'exact' });
    expect(count).toBe(2);
    expect(data).toHaveLength(2);
  });

  it('gives one row of a set as an object, and refuses more than one', async () => {
    const beta = must(await alice.client.rpc('contract_rpc_sites', { name_like: 'B%' }).single()) as { name: string };
    expect(beta.name).toBe('Beta');
    const { error } = await alice.client.rpc('contract_rpc_sites', {}).single();
    expect(error?.code).toBe('PGRST116');
  });

  it('answers a void function with no content and keeps what it wrote', async () => {
    const tag = newTag();
    const { data, error, status } = await alice.client.rpc('contract_rpc_note', { tag });
    expect(error).toBeNull();
    expect(status).toBe(204);
    expect(data).toBeNull();
    expect(callsOf(tag)).toBe(1);
  });

  it('chooses an overload by the names of the arguments', async () => {
    expect(must(await alice.client.rpc('contract_rpc_pick', { x: 7 }))).toBe('x:7');
    expect(must(await alice.client.rpc('contract_rpc_pick', { y: 'a' }))).toBe('y:a');
  });

  it('reaches a function created after the server read the schema', async () => {
    must(await alice.client.rpc('contract_rpc_add', { a: 1 }));
    const name = `contract_rpc_late_${randomBytes(4).toString('hex')}`;
    sql(`create function public.${name}(n integer) returns integer language sql as $$ select n * 2 $$;
         grant execute on function public.${name}(integer) to authenticated;`);
    try {
      expect(must(await alice.client.rpc(name, { n: 21 }))).toBe(42);
    } finally {
      sql(`drop function public.${name}(integer)`);
    }
  });

  it('calls a function replaced by one of another result type since its last call', async () => {
    const name = `contract_rpc_swap_${randomBytes(4).toString('hex')}`;
    const make = (returns: string, body: string) =>
      sql(`create function public.${name}(tag text) returns ${returns} language sql as $$
             insert into contract_rpc.calls (tag, caller) values (tag, auth.uid()); ${body}
           $$;
           grant execute on function public.${name}(text) to authenticated;`);
    const tag = newTag();
    make('void', '');
    try {
      // Several calls, so that the connections they ran on know the call.
      for (let i = 0; i < 3; i++) expect((await alice.client.rpc(name, { tag })).error).toBeNull();
      sql(`drop function public.${name}(text)`);
      make('integer', 'select 1;');
      for (let i = 0; i < 3; i++) expect((await alice.client.rpc(name, { tag })).error).toBeNull();
      expect(callsOf(tag)).toBe(6);
    } finally {
      sql(`drop function if exists public.${name}(text)`);
    }
  });

  it("rolls back what a failing function wrote and gives its message in the table API's shape", async () => {
    const tag = newTag();
    const { error, status } = await alice.client.rpc('contract_rpc_fail', { tag });
    expect(status).toBe(400);
    expect(error).toMatchObject({ code: 'P0001', message: 'Nothing to move' });
    expect(callsOf(tag)).toBe(0);
  });
});

describe('function calls that are refused run nothing', () => {
  const hostileKey = 'a" => 1); drop table public.sessions; --';
  // [what, call (given a fresh tag), expected status, expected code]
  const cases: [
    string,
    (tag: string) => PromiseLike<{ status: number; error: { code?: string } | null }>,
    number,
    string,
  ][] = [
    ['an unknown function', (tag) => alice.client.rpc('contract_rpc_nope', { tag }), 404, 'PGRST202'],
    ["another schema's function by name", (tag) => alice.client.rpc('contract_rpc.hidden', { tag }), 404, 'PGRST202'],
    [
      "another schema's function by profile",
      (tag) => alice.client.schema('contract_rpc').rpc('hidden', { tag }),
      406,
      'PGRST106',
    ],
    ['a function the user may not run', (tag) => alice.client.rpc('contract_rpc_locked', { tag }), 403, '42501'],
    ['an anonymous caller', (tag) => anonClient().rpc('contract_rpc_add', { a: 1, tag }), 401, '42501'],
    [
      'a hostile argument name',
      (tag) => alice.client.rpc('contract_rpc_add', { a: 1, tag, [hostileKey]: 1 }),
      404,
      'PGRST202',
    ],
    ['an unknown argument', (tag) => alice.client.rpc('contract_rpc_add', { a: 1, tag, c: 2 }), 404, 'PGRST202'],
    ['a missing argument', (tag) => alice.client.rpc('contract_rpc_add', { b: 1, tag }), 404, 'PGRST202'],
    [
      'arguments of two overloads at once',
      (tag) => alice.client.rpc('contract_rpc_pick', { x: 1, y: tag }),
      404,
      'PGRST202',
    ],
    [
      'a value that is not of the argument type',
      (tag) => alice.client.rpc('contract_rpc_add', { a: 'x; drop table public.sessions', tag }),
      400,
      '22P02',
    ],
    ['filters on the result', (tag) => alice.client.rpc('contract_rpc_add', { a: 1, tag }).eq('a', 1), 400, 'PGRST100'],
  ];
  it.each(cases)('%s', async (_what, call, status, code) => {
    const tag = newTag();
    const res = await call(tag);
    expect(res.status).toBe(status);
    expect(res.error?.code).toBe(code);
    expect(callsOf(tag)).toBe(0);
  });

  it.each([
    ['an array body', '[{"a":1}]'],
    ['a body that is not JSON', '{"a":'],
  ])('refuses %s with 400', async (_what, body) => {
    const res = await rawRest('POST', 'rpc/contract_rpc_add', { token: alice.token, body });
    expect(res.status).toBe(400);
    expect(JSON.parse(res.body).code).toBe('PGRST102');
  });

  afterAll(async () => {
    // The hostile name changed nothing.
    expect(sql(`select to_regclass('public.sessions') is not null`)).toBe('t');
  });
});
