// Money movements in the database: every create, edit and delete of a
// transfer or a fund-moving transaction, run as the signed-in user, with its
// effect on every fund and site, and with a fault injected at each write of
// the operation (every such run must leave all rows exactly as they were).
// Then the same functions from two connections at once.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { execFileSync, spawn } from 'node:child_process';
import { randomUUID } from 'node:crypto';
import { env, sql } from './helpers';

const PSQL_ARGS = ['-h', env('PGHOST'), '-p', env('PGPORT'), '-U', 'qb_admin', '-d', 'quillarbent', '-X', '-q', '-tA'];
const PSQL_ENV = { ...process.env, PGPASSWORD: env('QB_PG_ADMIN_PASSWORD') };

// The scripts add triggers to tables that other test files write to at the
// same time, so PostgreSQL may end one of them as a deadlock victim. A script
// runs in one transaction that is rolled back, so it can simply run again.
function psql(script: string): string {
  for (let attempt = 1; ; attempt++) {
    try {
      return execFileSync('psql', [...PSQL_ARGS, '-v', 'ON_ERROR_STOP=1', '-f', '-'], {
        input: script,
        env: PSQL_ENV,
        encoding: 'utf8',
        stdio: ['pipe', 'pipe', 'pipe'],
      });
    } catch (err) {
      const stderr = String((err as { stderr?: unknown }).stderr ?? '');
      if (attempt >= 3 || !stderr.includes('deadlock detected')) throw err;
    }
  }
}

// A quoted SQL literal of a text made by the test itself.
const lit = (s: string) => `'${s.replace(/'/g, "''")}'`;

// The rows and balances the cases look at. Site figures are the sum of the
// signed amounts the balance rule adds for the site.
const HELPERS = `
create schema qb_fault;
grant usage on schema qb_fault to authenticated;
create function qb_fault.count() returns trigger language plpgsql as $$
declare
  n integer := coalesce(nullif(current_setting('qb_fault.writes', true), ''), '0')::integer + 1;
begin
  perform set_config('qb_fault.writes', n::text, true);
  if n = coalesce(nullif(current_setting('qb_fault.fail_at', true), ''), '0')::integer then
    raise exception 'injected fault at write %', n;
  end if;
  return case when tg_op = 'DELETE' then old else new end;
end $$;
grant execute on function qb_fault.count() to authenticated;
create trigger qb_fault_write before insert or update or delete on public.offsite_funds
  for each row execute function qb_fault.count();
create trigger qb_fault_write before insert or update or delete on public.transfers
  for each row execute function qb_fault.count();
create trigger qb_fault_write before insert or update or delete on public.asset_transactions
  for each row execute function qb_fault.count();
create function qb_fault.try(q text) returns text language plpgsql as $$
begin
  execute q;
  return 'ok';
exception when others then
  return 'error:' || sqlerrm;
end $$;
grant execute on function qb_fault.try(text) to authenticated;
create function qb_fault.state(uid uuid, foreign_fund uuid) returns jsonb language sql as $$
  select jsonb_build_object(
    'theirs', (select f.current_balance from public.offsite_funds f where f.id = foreign_fund),
    'funds', (select coalesce(jsonb_object_agg(f.name, f.current_balance), '{}') from public.offsite_funds f where f.user_id = uid),
    'sites', (select coalesce(jsonb_object_agg(s.name, (
        select coalesce(sum(case
          when a.destination_site_id = s.id and a.source_site_id is distinct from s.id then abs(a.amount)
          when a.source_site_id = s.id and a.destination_site_id is distinct from s.id then -abs(a.amount)
          else a.amount end), 0)
        from public.asset_transactions a
        where a.user_id = uid and s.id in (a.site_id, a.source_site_id, a.destination_site_id))), '{}')
      from public.poker_sites s where s.user_id = uid),
    'transfers', (select count(*) from public.transfers t where t.user_id = uid),
    'mirrors', (select count(*) from public.asset_transactions a where a.user_id = uid and a.category = 'transfer'),
    'linked', (select count(*) from public.asset_transactions a where a.user_id = uid and a.transfer_id is not null),
    'rows', (select md5(coalesce(string_agg(x, '|' order by x), '')) from (
        select to_jsonb(t)::text as x from public.transfers t where t.user_id = uid
        union all select to_jsonb(a)::text from public.asset_transactions a where a.user_id = uid
        union all select to_jsonb(f)::text from public.offsite_funds f where f.user_id = uid) rows));
$$;
`;

interface Ids {
  user: string;
  other: string;
  F: string;
  G: string;
  S: string;
  T: string;
  foreignFund: string;
}

// Placeholders {F} {G} {S} {T} {OTHER_FUND} become the fixture's ids, {X} the
// id the setup stored (a transfer or a transaction).
function fill(text: string, ids: Ids): string {
  return text
    .replace(/\{F\}/g, lit(ids.F))
    .replace(/\{G\}/g, lit(ids.G))
    .replace(/\{S\}/g, lit(ids.S))
    .replace(/\{T\}/g, lit(ids.T))
    .replace(/\{OTHER_FUND\}/g, lit(ids.foreignFund))
    .replace(/\{X\}/g, "current_setting('qb.x')::uuid");
}

const asUser = (uid: string) =>
  `set local role authenticated;\nselect set_config('request.jwt.claims', ${lit(JSON.stringify({ sub: uid, role: 'authenticated' }))}, true);\n`;

function fixture(ids: Ids): string {
  return `
insert into auth.users (id, email) values (${lit(ids.user)}, ${lit(`money-${ids.user}@example.test`)}),
  (${lit(ids.other)}, ${lit(`money-${ids.other}@example.test`)});
insert into public.offsite_funds (id, user_id, name, fund_type, current_balance) values
  (${lit(ids.F)}, ${lit(ids.user)}, 'F', 'bank', 1000),
  (${lit(ids.G)}, ${lit(ids.user)}, 'G', 'crypto', 500),
  (${lit(ids.foreignFund)}, ${lit(ids.other)}, 'Theirs', 'bank', 70);
insert into public.poker_sites (id, user_id, name, slug) values
  (${lit(ids.S)}, ${lit(ids.user)}, 'S', 's'), (${lit(ids.T)}, ${lit(ids.user)}, 'T', 't');
`;
}

interface State {
  theirs: number;
  funds: Record<string, number>;
  sites: Record<string, number>;
  transfers: number;
  mirrors: number;
  linked: number;
  rows: string;
}

interface Run {
  before: State;
  clean: string;
  writes: number;
  after: State;
  faults: { result: string; state: State }[];
}

const MAX_WRITES = 8;

// Runs setup then the operation, first clean, then once per write with a
// fault injected at that write; everything in one transaction rolled back.
function runOperation(setup: string, op: string): Run {
  const ids: Ids = {
    user: randomUUID(),
    other: randomUUID(),
    F: randomUUID(),
    G: randomUUID(),
    S: randomUUID(),
    T: randomUUID(),
    foreignFund: randomUUID(),
  };
  const call = lit(fill(op, ids));
  const state = `select 'STATE ' || qb_fault.state(${lit(ids.user)}, ${lit(ids.foreignFund)})::text;\n`;
  let script = `begin;\n${HELPERS}${fixture(ids)}${asUser(ids.user)}${fill(setup, ids)}\nreset role;\n`;
  script += `select set_config('qb_fault.writes', '0', true);\n${state}`;
  script += `savepoint clean;\n${asUser(ids.user)}select 'RESULT ' || qb_fault.try(${call});\n`;
  script += `select 'WRITES ' || current_setting('qb_fault.writes');\nreset role;\n${state}rollback to savepoint clean;\n`;
  for (let k = 1; k <= MAX_WRITES; k++) {
    script += `savepoint fault;\nselect set_config('qb_fault.writes', '0', true), set_config('qb_fault.fail_at', '${k}', true);\n`;
    script += `${asUser(ids.user)}select 'RESULT ' || qb_fault.try(${call});\nreset role;\n${state}rollback to savepoint fault;\n`;
  }
  script += 'rollback;\n';
  const lines = psql(script)
    .split('\n')
    .filter((l) => /^(STATE|RESULT|WRITES) /.test(l));
  const take = (tag: string) => {
    const line = lines.shift();
    if (!line?.startsWith(tag + ' ')) throw new Error(`expected ${tag}, got ${line}`);
    return line.slice(tag.length + 1);
  };
  const before = JSON.parse(take('STATE')) as State;
  const clean = take('RESULT');
  const writes = Number(take('WRITES'));
  const after = JSON.parse(take('STATE')) as State;
  const faults = [];
  for (let k = 1; k <= MAX_WRITES; k++) {
    const result = take('RESULT');
    faults.push({ result, state: JSON.parse(take('STATE')) as State });
  }
  return { before, clean, writes, after, faults };
}

const num = (r: Record<string, number>) => Object.fromEntries(Object.entries(r).map(([k, v]) => [k, Number(v)]));

const TRANSFER_F_S_200 = `select set_config('qb.x', (public.create_transfer(p_transfer_date => '2026-01-05', p_amount => 200, p_source_fund_id => {F}, p_destination_site_id => {S})).id::text, true);`;
const TRANSFER_S_T_100 = `select set_config('qb.x', (public.create_transfer(p_transfer_date => '2026-01-05', p_amount => 100, p_source_site_id => {S}, p_destination_site_id => {T})).id::text, true);`;
const TRANSFER_F_G_100 = `select set_config('qb.x', (public.create_transfer(p_transfer_date => '2026-01-05', p_amount => 100, p_source_fund_id => {F}, p_destination_fund_id => {G})).id::text, true);`;
const TX_F_S_100 = `select set_config('qb.x', (public.save_asset_transaction(p_row => jsonb_build_object('transaction_date', '2026-01-06', 'category', 'deposit', 'description', 'd', 'amount', 100, 'source_fund_id', {F}, 'destination_site_id', {S}))).id::text, true);`;
const TX_S_ONLY_100 = `select set_config('qb.x', (public.save_asset_transaction(p_row => jsonb_build_object('transaction_date', '2026-01-06', 'category', 'deposit', 'description', 'd', 'amount', 100, 'destination_site_id', {S}))).id::text, true);`;
// A transfer written before mirrors were linked: the transfer row, its fund
// movement, and two identical unlinked mirrors (two such transfers).
const LEGACY_F_S_200 = `
reset role;
update public.offsite_funds set current_balance = 800 where id = {F};
insert into public.transfers (id, user_id, transfer_date, source_fund_id, destination_site_id, amount)
  select gen_random_uuid(), f.user_id, '2026-01-05', {F}, {S}, 200 from public.offsite_funds f where f.id = {F};
select set_config('qb.x', (select t.id::text from public.transfers t where t.source_fund_id = {F}), true);
insert into public.asset_transactions (user_id, transaction_date, category, description, amount, source, destination,
    site_id, source_fund_id, destination_site_id)
  select f.user_id, '2026-01-05', 'transfer', 'F → S', 200, 'F', 'S', {S}, {F}, {S}
    from public.offsite_funds f, generate_series(1, 2) where f.id = {F};
`;

const transferArgs = (amount: number, from: string, to: string) =>
  `p_transfer_date => '2026-01-07', p_amount => ${amount}, ${from}, ${to}`;

interface MoneyCase {
  name: string;
  setup: string;
  op: string;
  funds: Record<string, number>;
  sites: Record<string, number>;
  transfers?: number;
  mirrors?: number;
}

const CASES: MoneyCase[] = [
  {
    name: 'create fund → site',
    setup: '',
    op: `select public.create_transfer(${transferArgs(200, 'p_source_fund_id => {F}', 'p_destination_site_id => {S}')})`,
    funds: { F: 800, G: 500 },
    sites: { S: 200, T: 0 },
    transfers: 1,
    mirrors: 1,
  },
  {
    name: 'create site → fund',
    setup: '',
    op: `select public.create_transfer(${transferArgs(50, 'p_source_site_id => {S}', 'p_destination_fund_id => {F}')})`,
    funds: { F: 1050, G: 500 },
    sites: { S: -50, T: 0 },
    transfers: 1,
    mirrors: 1,
  },
  {
    name: 'create fund → fund',
    setup: '',
    op: `select public.create_transfer(${transferArgs(100, 'p_source_fund_id => {F}', 'p_destination_fund_id => {G}')})`,
    funds: { F: 900, G: 600 },
    sites: { S: 0, T: 0 },
    transfers: 1,
    mirrors: 1,
  },
  {
    name: 'create site → site',
    setup: '',
    op: `select public.create_transfer(${transferArgs(100, 'p_source_site_id => {S}', 'p_destination_site_id => {T}')})`,
    funds: { F: 1000, G: 500 },
    sites: { S: -100, T: 100 },
    transfers: 1,
    mirrors: 1,
  },
  {
    name: 'edit fund → site, amount 200 to 150',
    setup: TRANSFER_F_S_200,
    op: `select public.update_transfer(p_id => {X}, ${transferArgs(150, 'p_source_fund_id => {F}', 'p_destination_site_id => {S}')})`,
    funds: { F: 850, G: 500 },
    sites: { S: 150, T: 0 },
    transfers: 1,
    mirrors: 1,
  },
  {
    name: 'edit fund → site, source F to G',
    setup: TRANSFER_F_S_200,
    op: `select public.update_transfer(p_id => {X}, ${transferArgs(200, 'p_source_fund_id => {G}', 'p_destination_site_id => {S}')})`,
    funds: { F: 1000, G: 300 },
    sites: { S: 200, T: 0 },
  },
  {
    name: 'edit fund → site into site → site',
    setup: TRANSFER_F_S_200,
    op: `select public.update_transfer(p_id => {X}, ${transferArgs(200, 'p_source_site_id => {S}', 'p_destination_site_id => {T}')})`,
    funds: { F: 1000, G: 500 },
    sites: { S: -200, T: 200 },
  },
  {
    name: 'edit site → site, amount and ends reversed',
    setup: TRANSFER_S_T_100,
    op: `select public.update_transfer(p_id => {X}, ${transferArgs(40, 'p_source_site_id => {T}', 'p_destination_site_id => {S}')})`,
    funds: { F: 1000, G: 500 },
    sites: { S: 40, T: -40 },
  },
  {
    name: 'edit fund → fund reversed',
    setup: TRANSFER_F_G_100,
    op: `select public.update_transfer(p_id => {X}, ${transferArgs(100, 'p_source_fund_id => {G}', 'p_destination_fund_id => {F}')})`,
    funds: { F: 1100, G: 400 },
    sites: { S: 0, T: 0 },
  },
  {
    name: 'delete fund → site',
    setup: TRANSFER_F_S_200,
    op: 'select public.delete_transfer({X})',
    funds: { F: 1000, G: 500 },
    sites: { S: 0, T: 0 },
    transfers: 0,
    mirrors: 0,
  },
  {
    name: 'delete site → site',
    setup: TRANSFER_S_T_100,
    op: 'select public.delete_transfer({X})',
    funds: { F: 1000, G: 500 },
    sites: { S: 0, T: 0 },
    transfers: 0,
    mirrors: 0,
  },
  {
    name: 'delete fund → fund',
    setup: TRANSFER_F_G_100,
    op: 'select public.delete_transfer({X})',
    funds: { F: 1000, G: 500 },
    sites: { S: 0, T: 0 },
    transfers: 0,
    mirrors: 0,
  },
  {
    name: 'delete a transfer with two matching unlinked mirrors takes one',
    setup: LEGACY_F_S_200,
    op: 'select public.delete_transfer({X})',
    funds: { F: 1000, G: 500 },
    sites: { S: 200, T: 0 },
    transfers: 0,
    mirrors: 1,
  },
  {
    name: 'edit a transfer with unlinked mirrors links one',
    setup: LEGACY_F_S_200,
    op: `select public.update_transfer(p_id => {X}, ${transferArgs(150, 'p_source_fund_id => {F}', 'p_destination_site_id => {S}')})`,
    funds: { F: 850, G: 500 },
    sites: { S: 350, T: 0 },
    transfers: 1,
    mirrors: 2,
  },
  {
    name: 'transaction fund → site, new',
    setup: '',
    op: `select public.save_asset_transaction(jsonb_build_object('transaction_date', '2026-01-08', 'category', 'deposit', 'amount', -100, 'source_fund_id', {F}, 'destination_site_id', {S}))`,
    funds: { F: 900, G: 500 },
    sites: { S: 100, T: 0 },
  },
  {
    name: 'transaction site → fund, new',
    setup: '',
    op: `select public.save_asset_transaction(jsonb_build_object('transaction_date', '2026-01-08', 'category', 'withdrawal', 'amount', -100, 'source_site_id', {S}, 'destination_fund_id', {F}))`,
    funds: { F: 1100, G: 500 },
    sites: { S: -100, T: 0 },
  },
  {
    name: 'transaction without a fund, new',
    setup: '',
    op: `select public.save_asset_transaction(jsonb_build_object('transaction_date', '2026-01-08', 'category', 'deposit', 'amount', 100, 'destination_site_id', {S}))`,
    funds: { F: 1000, G: 500 },
    sites: { S: 100, T: 0 },
  },
  {
    name: 'transaction edit 100 from F into 150 from F',
    setup: TX_F_S_100,
    op: `select public.save_asset_transaction(jsonb_build_object('transaction_date', '2026-01-08', 'category', 'deposit', 'amount', 150, 'source_fund_id', {F}, 'destination_site_id', {S}), {X})`,
    funds: { F: 850, G: 500 },
    sites: { S: 150, T: 0 },
  },
  {
    name: 'transaction edit source F into G',
    setup: TX_F_S_100,
    op: `select public.save_asset_transaction(jsonb_build_object('transaction_date', '2026-01-08', 'category', 'deposit', 'amount', 100, 'source_fund_id', {G}, 'destination_site_id', {S}), {X})`,
    funds: { F: 1000, G: 400 },
    sites: { S: 100, T: 0 },
  },
  {
    name: 'transaction edit without a fund into one from F',
    setup: TX_S_ONLY_100,
    op: `select public.save_asset_transaction(jsonb_build_object('transaction_date', '2026-01-08', 'category', 'deposit', 'amount', 100, 'source_fund_id', {F}, 'destination_site_id', {S}), {X})`,
    funds: { F: 900, G: 500 },
    sites: { S: 100, T: 0 },
  },
  {
    name: 'transaction edit from F into one without a fund at T',
    setup: TX_F_S_100,
    op: `select public.save_asset_transaction(jsonb_build_object('transaction_date', '2026-01-08', 'category', 'deposit', 'amount', 70, 'destination_site_id', {T}), {X})`,
    funds: { F: 1000, G: 500 },
    sites: { S: 0, T: 70 },
  },
  {
    name: 'fund adjustment',
    setup: '',
    op: `select public.adjust_fund_balance({F}, -30.25)`,
    funds: { F: 969.75, G: 500 },
    sites: { S: 0, T: 0 },
  },
  {
    name: 'bulk site change moves the deposit, skips the transfer mirror',
    setup: TX_S_ONLY_100 + '\n' + TRANSFER_F_S_200,
    op: `select public.bulk_edit_transactions(p_ids => array(select id from public.asset_transactions), p_site_id => {T})`,
    funds: { F: 800, G: 500 },
    sites: { S: 200, T: 100 },
  },
];

describe('money movements, with a fault at each write', () => {
  it.each(CASES)('$name', (c) => {
    const run = runOperation(c.setup, c.op);
    expect(run.clean).toBe('ok');
    expect(num(run.after.funds)).toEqual(c.funds);
    expect(num(run.after.sites)).toEqual(c.sites);
    if (c.transfers !== undefined) expect(run.after.transfers).toBe(c.transfers);
    if (c.mirrors !== undefined) expect(run.after.mirrors).toBe(c.mirrors);
    // every transfer left has exactly one linked mirror
    expect(run.after.linked).toBe(run.after.transfers);
    expect(Number(run.after.theirs)).toBe(70);
    expect(run.writes).toBeGreaterThan(0);
    expect(run.writes).toBeLessThan(MAX_WRITES);
    for (let k = 0; k < run.writes; k++) {
      expect(run.faults[k].result, `fault at write ${k + 1}`).toBe(`error:injected fault at write ${k + 1}`);
      expect(run.faults[k].state, `fault at write ${k + 1}`).toEqual(run.before);
    }
  });
});

const ERROR_CASES: { name: string; setup: string; op: string; message: string }[] = [
  {
    name: 'no destination',
    setup: '',
    op: `select public.create_transfer(p_transfer_date => '2026-01-07', p_amount => 0, p_source_site_id => {S})`,
    message: 'Select both endpoints',
  },
  {
    name: 'one site at both ends, checked before the amount',
    setup: '',
    op: `select public.create_transfer(${transferArgs(0, 'p_source_site_id => {S}', 'p_destination_site_id => {S}')})`,
    message: 'Source and destination must differ',
  },
  {
    name: 'amount 0',
    setup: '',
    op: `select public.create_transfer(${transferArgs(0, 'p_source_site_id => {S}', 'p_destination_fund_id => {F}')})`,
    message: 'Amount must be positive',
  },
  {
    name: 'negative amount on edit',
    setup: TRANSFER_F_S_200,
    op: `select public.update_transfer(p_id => {X}, ${transferArgs(-5, 'p_source_fund_id => {F}', 'p_destination_site_id => {S}')})`,
    message: 'Amount must be positive',
  },
  {
    name: 'a fund of another user as destination',
    setup: '',
    op: `select public.create_transfer(${transferArgs(10, 'p_source_site_id => {S}', 'p_destination_fund_id => {OTHER_FUND}')})`,
    message: 'Fund not found',
  },
  {
    name: 'a fund of another user as a transaction source',
    setup: '',
    op: `select public.save_asset_transaction(jsonb_build_object('transaction_date', '2026-01-08', 'category', 'deposit', 'amount', 5, 'source_fund_id', {OTHER_FUND}, 'destination_site_id', {S}))`,
    message: 'Fund not found',
  },
  {
    name: 'edit of a deleted transfer',
    setup: TRANSFER_F_S_200 + '\nselect public.delete_transfer({X});',
    op: `select public.update_transfer(p_id => {X}, ${transferArgs(150, 'p_source_fund_id => {F}', 'p_destination_site_id => {S}')})`,
    message: 'Transfer not found',
  },
  {
    name: 'second delete of one transfer',
    setup: TRANSFER_F_S_200 + '\nselect public.delete_transfer({X});',
    op: 'select public.delete_transfer({X})',
    message: 'Transfer not found',
  },
  {
    name: 'edit of a transfer mirror as a transaction',
    setup:
      TRANSFER_F_S_200 +
      "\nselect set_config('qb.x', (select a.id::text from public.asset_transactions a where a.transfer_id is not null), true);",
    op: `select public.save_asset_transaction(jsonb_build_object('transaction_date', '2026-01-08', 'category', 'transfer', 'amount', 1, 'destination_site_id', {S}), {X})`,
    message: 'This entry belongs to a transfer; change it on the Transfers page',
  },
  {
    name: 'edit of a missing transaction',
    setup: "select set_config('qb.x', gen_random_uuid()::text, true);",
    op: `select public.save_asset_transaction(jsonb_build_object('transaction_date', '2026-01-08', 'category', 'deposit', 'amount', 1, 'source_fund_id', {F}), {X})`,
    message: 'Transaction not found',
  },
  {
    name: 'caller without a user',
    setup: '',
    op: `select set_config('request.jwt.claims', '{}', true); select public.adjust_fund_balance({F}, 5)`,
    message: 'Not signed in',
  },
];

describe('refused money movements change nothing', () => {
  it.each(ERROR_CASES)('$name', (c) => {
    const run = runOperation(c.setup, c.op);
    expect(run.clean).toBe(`error:${c.message}`);
    expect(run.after).toEqual(run.before);
  });

  it('an adjustment of a fund the caller cannot see moves nothing and reports no balance', () => {
    const run = runOperation(
      '',
      `do $$ begin if public.adjust_fund_balance({OTHER_FUND}, 5) is not null then raise exception 'moved'; end if; end $$`,
    );
    expect(run.clean).toBe('ok');
    expect(run.after).toEqual(run.before);
  });
});

// Two connections of one user, each its own psql process.
function client(name: string, script: string): { done: Promise<string>; write: (s: string) => void; end: () => void } {
  const child = spawn('psql', [...PSQL_ARGS, '-v', 'ON_ERROR_STOP=0'], {
    env: { ...PSQL_ENV, PGAPPNAME: name },
    stdio: ['pipe', 'pipe', 'pipe'],
  });
  let out = '';
  child.stdout.on('data', (d) => (out += d));
  child.stderr.on('data', (d) => (out += d));
  const done = new Promise<string>((resolve, reject) => {
    child.on('error', reject);
    child.on('close', () => resolve(out));
  });
  child.stdin.write(script);
  return { done, write: (s) => child.stdin.write(s), end: () => child.stdin.end() };
}

const sessionAs = (uid: string) =>
  `set role authenticated;\nselect set_config('request.jwt.claims', ${lit(JSON.stringify({ sub: uid, role: 'authenticated' }))}, false) is null;\n`;

async function until(check: () => boolean) {
  await expect.poll(check, { timeout: 20000, interval: 20 }).toBe(true);
}

describe('money movements from two connections at once', () => {
  const uid = randomUUID();
  const fund = randomUUID();
  const site = randomUUID();

  beforeAll(() => {
    sql(
      `insert into auth.users (id, email) values (:'uid', :'email');
       insert into public.offsite_funds (id, user_id, name, fund_type, current_balance) values (:'fund', :'uid', 'F', 'bank', 1000);
       insert into public.poker_sites (id, user_id, name, slug) values (:'site', :'uid', 'S', 's');`,
      { uid, email: `money-${uid}@example.test`, fund, site },
    );
  });
  afterAll(() => {
    sql(`delete from auth.users where id = :'uid'`, { uid });
  });

  const balance = () => Number(sql(`select current_balance from public.offsite_funds where id = :'fund'`, { fund }));

  it('+100 and -30, a hundred times each from two connections, all count', async () => {
    sql(`update public.offsite_funds set current_balance = 1000 where id = :'fund'`, { fund });
    const calls = (delta: number) =>
      sessionAs(uid) +
      Array.from({ length: 100 }, () => `select public.adjust_fund_balance(${lit(fund)}, ${delta});\n`).join('');
    const a = client('qb-money-add', calls(100));
    const b = client('qb-money-sub', calls(-30));
    a.end();
    b.end();
    const [outA, outB] = await Promise.all([a.done, b.done]);
    expect(outA + outB).not.toMatch(/ERROR/);
    expect(balance()).toBe(1000 + 100 * 100 - 30 * 100);
  });

  it('two connections deleting one transfer reverse it once; the second is told it is gone', async () => {
    sql(`update public.offsite_funds set current_balance = 1000 where id = :'fund'`, { fund });
    const made = client(
      'qb-money-setup',
      sessionAs(uid) +
        `select 'ID ' || (public.create_transfer(p_transfer_date => '2026-02-01', p_amount => 200, p_source_fund_id => ${lit(fund)}, p_destination_site_id => ${lit(site)})).id;\n`,
    );
    made.end();
    const id = /ID (\S+)/.exec(await made.done)?.[1] ?? '';
    expect(balance()).toBe(800);

    // The first holds its delete open; the second starts while it does.
    const first = client(
      'qb-money-first',
      `${sessionAs(uid)}begin;\nselect 'FIRST ' || (public.delete_transfer(${lit(id)})).amount;\n`,
    );
    const stateOf = (app: string) =>
      sql(
        `select coalesce(max(state || '/' || coalesce(wait_event_type, '')), '') from pg_stat_activity where application_name = :'app'`,
        { app },
      );
    await until(() => stateOf('qb-money-first') === 'idle in transaction/Client');
    const second = client(
      'qb-money-second',
      `${sessionAs(uid)}select 'SECOND ' || (public.delete_transfer(${lit(id)})).amount;\n`,
    );
    second.end();
    await until(() => stateOf('qb-money-second') === 'active/Lock');
    first.write('commit;\n');
    first.end();
    const [outFirst, outSecond] = await Promise.all([first.done, second.done]);
    expect(outFirst).toContain('FIRST 200');
    expect(outSecond).toContain('Transfer not found');
    expect(outSecond).not.toContain('SECOND');
    expect(balance()).toBe(1000);
    expect(sql(`select count(*) from public.asset_transactions where user_id = :'uid'`, { uid })).toBe('0');
  });
});
