// Row access: each user reaches only their own rows in every table, and the
// anonymous role reaches nothing, whatever the request asks for.
import { beforeAll, describe, expect, it } from 'vitest';
import { execFileSync } from 'node:child_process';
import { anonClient, env, makeUser, must, sql, TABLES, seedEveryTable, type TableName, type TestUser } from './helpers';

let a: TestUser;
let b: TestUser;
let aIds: Record<TableName, string>;
let bIds: Record<TableName, string>;

// A stored row as the administrative role sees it, to prove nothing changed.
const stored = (table: TableName, id: string) =>
  sql(`select row_to_json(t)::text from public.${table} t where id = :'id'`, { id });

// Columns a user could try to write on each table (no foreign keys needed).
const harmless: Record<TableName, Record<string, unknown>> = {
  sessions: { notes: 'hijack' },
  time_entries: { notes: 'hijack' },
  offsite_funds: { name: 'hijack' },
  daily_snapshots: { notes: 'hijack' },
  asset_transactions: { notes: 'hijack' },
  transfers: { notes: 'hijack' },
  poker_sites: { name: 'hijack' },
  bankroll_categories: { name: 'hijack' },
  transaction_types: { name: 'hijack' },
  stakes_config: { ante: 99 },
  tournament_buy_ins: { amount: 999 },
  players: { summary: 'hijack' },
  player_notes: { body: 'hijack' },
  player_hands: { title: 'hijack' },
  saved_reports: { name: 'hijack' },
  user_preferences: { theme: 'hijack' },
  monthly_summaries: { month_year: 'hijack' },
};

beforeAll(async () => {
  a = makeUser('access-a');
  b = makeUser('access-b');
  aIds = await seedEveryTable(a);
  bIds = await seedEveryTable(b);
});

describe.each(TABLES.map((t) => [t]))('%s', (table) => {
  it('the owner reads their row; the other user and anon read nothing of it', async () => {
    expect(must(await a.client.from(table).select('id,user_id').eq('id', aIds[table]))).toEqual([
      { id: aIds[table], user_id: a.id },
    ]);
    expect(must(await b.client.from(table).select('id'))).toEqual([{ id: bIds[table] }]);
    expect(must(await b.client.from(table).select('id').eq('user_id', a.id))).toEqual([]);
    const anon = await anonClient().from(table).select('id');
    expect(anon.data).toBeNull();
    expect(anon.status).toBe(401);
    expect(anon.error?.code).toBe('42501');
  });

  it("the other user cannot insert as the owner, nor update, upsert or delete the owner's row", async () => {
    const before = stored(table, aIds[table]);
    const row = { ...harmless[table], user_id: a.id };

    const ins = await b.client.from(table).insert(row);
    expect(ins.error?.code).toBe('42501');
    expect([401, 403]).toContain(ins.status);

    const upd = await b.client.from(table).update(harmless[table]).eq('id', aIds[table]).select('id');
    if (table === 'monthly_summaries') expect(upd.error?.code).toBe('42501');
    else expect(upd.data).toEqual([]);

    const ups = await b.client
      .from(table)
      .upsert({ ...harmless[table], id: aIds[table], user_id: b.id })
      .select('id');
    expect(ups.error).not.toBeNull();

    const del = await b.client.from(table).delete().eq('id', aIds[table]).select('id');
    if (table === 'monthly_summaries') expect(del.error?.code).toBe('42501');
    else expect(del.data).toEqual([]);

    // Moving one's own row to another owner is refused too.
    const move = await b.client.from(table).update({ user_id: a.id }).eq('id', bIds[table]);
    expect(move.error?.code).toBe('42501');

    expect(stored(table, aIds[table])).toBe(before);
  });

  it('anon cannot write', async () => {
    const before = stored(table, aIds[table]);
    const anon = anonClient();
    for (const res of [
      await anon.from(table).insert({ ...harmless[table], user_id: a.id }),
      await anon.from(table).update(harmless[table]).eq('id', aIds[table]),
      await anon.from(table).delete().eq('id', aIds[table]),
    ]) {
      expect(res.status).toBe(401);
      expect(res.error?.code).toBe('42501');
    }
    expect(stored(table, aIds[table])).toBe(before);
  });
});

describe('monthly summaries are read-only for their owner', () => {
  it('the owner reads but cannot write', async () => {
    expect(must(await a.client.from('monthly_summaries').select('month_year,total_profit'))).toEqual([
      { month_year: '2026-01', total_profit: 12.5 },
    ]);
    const res = await a.client.from('monthly_summaries').insert({ user_id: a.id, month_year: '2026-02' });
    expect(res.error?.code).toBe('42501');
    expect(res.status).toBe(403);
  });
});

describe('embeds follow row access', () => {
  it("a reference to another user's row embeds as null", async () => {
    // B points a row at A's site; the embed must not reveal A's site.
    const res = must(
      await b.client
        .from('players')
        .insert({ user_id: b.id, name: 'Pointer', site_id: aIds.poker_sites })
        .select('poker_sites(name)')
        .single(),
    );
    expect(res).toEqual({ poker_sites: null });
  });
});

describe("the server's own database role", () => {
  // Runs SQL as qb_server, the role the server uses for its auth and storage
  // bookkeeping; returns the output or the error text.
  const asServer = (query: string): string => {
    try {
      return execFileSync(
        'psql',
        [
          '-h',
          env('PGHOST'),
          '-p',
          env('PGPORT'),
          '-U',
          'qb_server',
          '-d',
          'quillarbent',
          '-X',
          '-q',
          '-tA',
          '-v',
          'ON_ERROR_STOP=1',
          '-c',
          query,
        ],
        {
          env: { ...process.env, PGPASSWORD: env('QB_PG_SERVER_PASSWORD') },
          encoding: 'utf8',
          stdio: ['ignore', 'pipe', 'pipe'],
        },
      ).trim();
    } catch (e) {
      return String((e as { stderr?: string }).stderr ?? e);
    }
  };

  it('is no superuser and reaches the auth tables but not the app tables', () => {
    expect(asServer('select rolsuper or rolbypassrls from pg_roles where rolname = current_user')).toBe('f');
    expect(asServer('select count(*) >= 0 from auth.users')).toBe('t');
    expect(asServer('select count(*) from public.sessions')).toContain('permission denied');
    expect(asServer("insert into storage.buckets (id, name) values ('x', 'x')")).toContain('permission denied');
  });
});
