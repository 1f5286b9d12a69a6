// The sync engine and the local-first writes against the local backend,
// through the real client library. Skipped when no backend is configured.
import 'fake-indexeddb/auto';
import { execFileSync, spawn } from 'node:child_process';
import { randomBytes, randomUUID } from 'node:crypto';
import type { SupabaseClient } from '@supabase/supabase-js';
import WebSocket from 'ws';
import { describe, expect, it, vi } from 'vitest';
import { createCloudClient } from '../data/cloudClient';
import { QuillarbentDb } from '../data/localDb';
import { createLocalFirstWrites } from '../data/localFirst';
import { selectAll } from '../data/selectAll';
import { createSyncEngine, inProcessLock, ROW_NOT_FOUND, type ExclusiveLock } from '../data/syncEngine';

// The build-time constants of the app are not defined in this test project;
// every client here is made with explicit addresses.
vi.hoisted(() => {
  const g = globalThis as Record<string, unknown>;
  g.__CLOUD_URL__ ??= 'http://127.0.0.1:1';
  g.__CLOUD_PUBLISHABLE_KEY__ ??= 'unused';
});

const API_URL = process.env.QB_API_URL ?? '';
const API_URL_CAPPED = process.env.QB_API_URL_CAPPED ?? '';
const KEY = process.env.QB_PUBLISHABLE_KEY ?? '';
const SERVICE_KEY = process.env.QB_SERVICE_KEY ?? '';

interface Sent {
  method: string;
  table: string;
  search: string;
  body: unknown;
}

/**
 * What happens to a table write on its way: `lose` carries it out and then
 * fails as if the answer never came back; `drop` fails before sending.
 */
interface WireTrouble {
  writes: 'pass' | 'lose' | 'drop';
}

/** A signed-in client that records the table requests it sends. */
async function signedIn(
  url = API_URL,
  user?: { email: string; password: string },
  wire: WireTrouble = { writes: 'pass' },
) {
  const sent: Sent[] = [];
  const recording: typeof fetch = async (input, init) => {
    const method = init?.method ?? 'GET';
    if (wire.writes !== 'pass' && method !== 'GET' && method !== 'HEAD' && /\/rest\/v1\//.test(String(input))) {
      if (wire.writes === 'lose') await fetch(input, init);
      throw new TypeError('Failed to fetch');
    }
    const u = new URL(typeof input === 'string' ? input : input instanceof URL ? input.href : input.url);
    const m = /\/rest\/v1\/([a-z_]+)/.exec(u.pathname);
    if (m) {
      const body = typeof init?.body === 'string' ? JSON.parse(init.body) : null;
      sent.push({ method: init?.method ?? 'GET', table: m[1], search: u.search, body });
    }
    return fetch(input, init);
  };
  const client = createCloudClient(url, KEY, {
    storage: null,
    persistSession: false,
    fetch: recording,
    realtimeTransport: WebSocket,
  });
  const creds = user ?? {
    email: `sync-${randomBytes(6).toString('hex')}@example.test`,
    password: `pw-${randomBytes(9).toString('base64url')}`,
  };
  if (!user) {
    const res = await fetch(`${API_URL}/auth/v1/admin/users`, {
      method: 'POST',
      headers: { apikey: SERVICE_KEY, Authorization: `Bearer ${SERVICE_KEY}`, 'Content-Type': 'application/json' },
      body: JSON.stringify({ email: creds.email, password: creds.password, email_confirm: true }),
    });
    if (res.status !== 200) throw new Error(`admin create user: ${res.status} ${await res.text()}`);
  }
  const { data, error } = await client.auth.signInWithPassword(creds);
  if (error || !data.user) throw new Error(`sign-in failed: ${error?.message}`);
  return { client, userId: data.user.id, sent, creds, wire };
}

const psqlArgs = ['-X', '-q', '-tA', '-v', 'ON_ERROR_STOP=1', '-U', 'qb_admin', '-d', 'quillarbent'];
const psqlEnv = () => ({ ...process.env, PGPASSWORD: process.env.QB_PG_ADMIN_PASSWORD ?? '' });
const psql = (query: string) =>
  execFileSync('psql', [...psqlArgs, '-c', query], { env: psqlEnv(), encoding: 'utf8' }).trim();

/**
 * A transaction that writes and then stays open until `commit()`: its rows
 * carry the time they were written but become visible only at commit.
 */
async function slowTransaction(statement: string) {
  const name = `qb-slow-${randomBytes(4).toString('hex')}`;
  const child = spawn('psql', psqlArgs, {
    env: { ...psqlEnv(), PGAPPNAME: name },
    stdio: ['pipe', 'ignore', 'inherit'],
  });
  const exited = new Promise<number | null>((ok) => child.on('exit', ok));
  child.stdin.write(`begin;\n${statement};\n`);
  await vi.waitFor(
    () =>
      expect(
        psql(
          `select count(*) from pg_stat_activity where application_name = '${name}' and state = 'idle in transaction'`,
        ),
      ).toBe('1'),
    { timeout: 10000, interval: 50 },
  );
  return {
    async commit() {
      child.stdin.end('commit;\n');
      expect(await exited).toBe(0);
    },
  };
}

function window_(client: SupabaseClient, db: QuillarbentDb, net: { online: boolean }, lock?: ExclusiveLock) {
  const engine = createSyncEngine({
    db,
    client,
    isOnline: () => net.online,
    lock: lock ?? inProcessLock(`contract-${randomUUID()}`),
    timers: { setInterval: () => 0, clearInterval: () => {} },
    onOnline: () => () => {},
  });
  const writes = createLocalFirstWrites({ db, client, queue: engine, isOnline: () => net.online });
  return { engine, writes };
}

const freshDb = () => new QuillarbentDb(`contract-${randomUUID()}`);

async function newSite(client: SupabaseClient, userId: string): Promise<string> {
  const slug = `site-${randomBytes(4).toString('hex')}`;
  const { data, error } = await client
    .from('poker_sites')
    .insert({ user_id: userId, name: slug, slug })
    .select('id')
    .single();
  if (error) throw new Error(error.message);
  return data.id as string;
}

const sessionRow = (userId: string, siteId: string, extra: Record<string, unknown> = {}) => ({
  user_id: userId,
  site_id: siteId,
  session_date: '2026-06-01',
  starting_balance: 100,
  ending_balance: 120,
  custom_fields: {},
  ...extra,
});

const writesTo = (sent: Sent[], table: string) =>
  sent.filter((s) => s.table === table && s.method !== 'GET' && s.method !== 'HEAD');

describe.skipIf(!API_URL)('sync against the local backend', () => {
  it('an offline insert then update goes out as one upsert of the latest row', async () => {
    const { client, userId, sent } = await signedIn();
    const siteId = await newSite(client, userId);
    const net = { online: true };
    const { engine, writes } = window_(client, freshDb(), net);
    await engine.startSync(userId);
    net.online = false;
    const row = await writes.insertLocalFirst('sessions', sessionRow(userId, siteId));
    await writes.updateLocalFirst('sessions', row.id as string, { ending_balance: 250, notes: 'offline' });
    sent.length = 0;
    net.online = true;
    await engine.processSyncQueue();
    const out = writesTo(sent, 'sessions');
    expect(out.map((s) => s.method)).toEqual(['POST']);
    expect(out[0].body).toMatchObject({ id: row.id, ending_balance: 250, notes: 'offline' });
    const { data } = await client
      .from('sessions')
      .select('*')
      .eq('id', row.id as string)
      .single();
    expect(data).toMatchObject({ ending_balance: 250, notes: 'offline', session_profit: 150 });
    expect(engine.getSyncStatus()).toEqual({ status: 'idle', pendingCount: 0, lastError: null });
  });

  it('an offline edit of a row cached from a joined read syncs', async () => {
    const { client, userId } = await signedIn();
    const siteId = await newSite(client, userId);
    const net = { online: true };
    const db = freshDb();
    const { engine, writes } = window_(client, db, net);
    await engine.startSync(userId);
    const created = await writes.insertLocalFirst('sessions', sessionRow(userId, siteId));
    const { data: listed, error } = await client
      .from('sessions')
      .select('*, poker_sites(name, color), bankroll_categories(name, color)')
      .eq('user_id', userId);
    expect(error).toBeNull();
    await writes.cacheResults('sessions', listed ?? []);
    expect(await db.sessions.get(created.id as string)).toHaveProperty('poker_sites');

    net.online = false;
    await writes.updateLocalFirst('sessions', created.id as string, { notes: 'edited offline' });
    net.online = true;
    await engine.processSyncQueue();
    expect(await db._sync_queue.count()).toBe(0);
    const { data } = await client
      .from('sessions')
      .select('notes')
      .eq('id', created.id as string)
      .single();
    expect(data?.notes).toBe('edited offline');
  });

  it('rows upserted together need not carry the same keys', async () => {
    const { client, userId } = await signedIn();
    const siteId = await newSite(client, userId);
    const db = freshDb();
    const { writes } = window_(client, db, { online: true });
    const stamp = new Date().toISOString();
    const base = { user_id: userId, site_id: siteId, session_date: '2026-06-03', created_at: stamp, updated_at: stamp };
    const rows = [
      { ...base, id: randomUUID(), starting_balance: 5, ending_balance: 9, custom_fields: { table: 'A' } },
      { ...base, id: randomUUID(), starting_balance: 1 },
    ];
    expect(await writes.upsertManyLocalFirst('sessions', rows)).toBe('saved');
    const { data } = await client
      .from('sessions')
      .select('id, ending_balance, custom_fields')
      .in(
        'id',
        rows.map((r) => r.id),
      );
    expect(data?.find((r) => r.id === rows[1].id)).toEqual({ id: rows[1].id, ending_balance: 0, custom_fields: {} });
  });

  it('a queued update of a row the backend lacks counts as "Row not found"', async () => {
    const { client, userId } = await signedIn();
    const net = { online: true };
    const db = freshDb();
    const { engine } = window_(client, db, net);
    await engine.startSync(userId);
    net.online = false;
    await engine.enqueueSync('sessions', randomUUID(), 'update', { notes: 'x' });
    net.online = true;
    await engine.processSyncQueue();
    expect((await db._sync_queue.toArray())[0]).toMatchObject({
      status: 'pending',
      retryCount: 1,
      lastError: ROW_NOT_FOUND,
    });
  });

  it('an offline snapshot for a date captured elsewhere replaces that day’s row', async () => {
    const { client, userId } = await signedIn();
    const net = { online: true };
    const db = freshDb();
    const { engine, writes } = window_(client, db, net);
    await engine.startSync(userId);
    const day = '2026-06-02';
    const { data: other, error } = await client
      .from('daily_snapshots')
      .upsert(
        { user_id: userId, snapshot_date: day, total_bankroll: 1, site_balances: {} },
        { onConflict: 'user_id,snapshot_date' },
      )
      .select('id')
      .single();
    expect(error).toBeNull();
    net.online = false;
    const local = await writes.insertLocalFirst('daily_snapshots', {
      user_id: userId,
      snapshot_date: day,
      total_bankroll: 2,
      site_balances: {},
    });
    net.online = true;
    await engine.processSyncQueue();
    expect(await db._sync_queue.count()).toBe(0);
    const { data: rows } = await client.from('daily_snapshots').select('*').eq('user_id', userId);
    expect(rows).toEqual([expect.objectContaining({ id: other?.id, total_bankroll: 2 })]);
    expect(await db.daily_snapshots.get(local.id as string)).toBeUndefined();
    expect(await db.daily_snapshots.get(other?.id as string)).toMatchObject({ total_bankroll: 2 });
  });

  it.skipIf(!API_URL_CAPPED)('120 rows sharing one updated_at all arrive in one pull under a 50-row cap', async () => {
    const { client, userId, creds } = await signedIn();
    const siteId = await newSite(client, userId);
    const rows = Array.from({ length: 120 }, () => sessionRow(userId, siteId));
    const { error } = await client.from('sessions').insert(rows);
    expect(error).toBeNull();
    const ts = '2026-03-01 10:00:00.123456+00';
    // The backend stamps every write; only a session without triggers can give rows one time.
    execFileSync(
      'psql',
      [
        '-X',
        '-q',
        '-v',
        'ON_ERROR_STOP=1',
        '-U',
        'qb_admin',
        '-d',
        'quillarbent',
        '-c',
        `set session_replication_role = replica; update public.sessions set updated_at = '${ts}' where user_id = '${userId}'`,
      ],
      { env: { ...process.env, PGPASSWORD: process.env.QB_PG_ADMIN_PASSWORD ?? '' } },
    );

    const capped = await signedIn(API_URL_CAPPED, creds);
    const db = freshDb();
    const { engine } = window_(capped.client, db, { online: true });
    await engine.hydrateTable('sessions', userId);
    expect(await db.sessions.count()).toBe(120);
    const meta = await db._sync_meta.get('sessions');
    expect(meta?.lastSyncedAt).toMatch(/^2026-03-01T10:00:00\.123456/);

    // Nothing new: only the rows within the pull's overlap are read again
    // (here all 120, in pages under the cap), and the pull ends.
    capped.sent.length = 0;
    await engine.hydrateTable('sessions', userId);
    expect(capped.sent.length).toBeLessThanOrEqual(4);
    expect(await db.sessions.count()).toBe(120);

    const all = await selectAll(
      () => capped.client.from('sessions').select('id').eq('user_id', userId).order('session_date').order('id'),
      { pageSize: 50 },
    );
    expect(new Set(all.map((r) => r.id)).size).toBe(120);
  });

  it('two windows over one database push each entry once and in order', async () => {
    const { client, userId, sent } = await signedIn();
    const siteId = await newSite(client, userId);
    const db = freshDb();
    const net = { online: true };
    const lock = inProcessLock(`contract-shared-${randomUUID()}`);
    const main = window_(client, db, net, lock);
    const timer = window_(client, db, net, lock);
    await main.engine.startSync(userId);
    await timer.engine.startSync(userId);
    net.online = false;
    const ids: string[] = [];
    for (let i = 0; i < 8; i++) {
      const w = i % 2 ? timer : main;
      const row = await w.writes.insertLocalFirst('sessions', sessionRow(userId, siteId, { notes: `n${i}` }));
      ids.push(row.id as string);
    }
    await main.writes.updateLocalFirst('sessions', ids[0], { notes: 'n0b' });
    ids.push(ids.shift()!);
    sent.length = 0;
    net.online = true;
    await Promise.all([
      main.engine.processSyncQueue(),
      timer.engine.processSyncQueue(),
      timer.engine.handleOnline(),
      main.engine.retryFailedSync(),
    ]);
    while ((await db._sync_queue.count()) > 0) await timer.engine.processSyncQueue();
    const pushed = writesTo(sent, 'sessions').map((s) => (s.body as { id: string }).id);
    expect(pushed).toEqual(ids);
    const { data } = await client.from('sessions').select('id, notes').eq('user_id', userId);
    expect(data).toHaveLength(8);
    expect(data?.find((r) => r.id === ids[7])?.notes).toBe('n0b');
  });

  it('a row whose commit comes after a later row was pulled still arrives', async () => {
    const { client, userId } = await signedIn();
    const siteId = await newSite(client, userId);
    const db = freshDb();
    const { engine } = window_(client, db, { online: true });
    await engine.hydrateTable('sessions', userId);
    const lateId = randomUUID();
    const slow = await slowTransaction(
      `insert into public.sessions (id, user_id, site_id, session_date) values ('${lateId}', '${userId}', '${siteId}', '2026-06-04')`,
    );
    const early = await client.from('sessions').insert(sessionRow(userId, siteId)).select('id').single();
    expect(early.error).toBeNull();
    await engine.hydrateTable('sessions', userId);
    expect(await db.sessions.get(early.data?.id as string)).toBeDefined();
    expect(await db.sessions.get(lateId)).toBeUndefined();
    await slow.commit();
    await engine.hydrateTable('sessions', userId);
    expect(await db.sessions.get(lateId)).toMatchObject({ session_date: '2026-06-04' });
  });

  it('a row deleted by another device leaves the mirror at the next full pull', async () => {
    const { client, userId, sent } = await signedIn();
    const siteId = await newSite(client, userId);
    const db = freshDb();
    const net = { online: true };
    const { engine, writes } = window_(client, db, net);
    await engine.startSync(userId);
    const row = await writes.insertLocalFirst('sessions', sessionRow(userId, siteId));
    // In step: the backend's count settles it, no ids are read.
    sent.length = 0;
    await engine.hydrateAll(userId);
    const sessionReads = sent.filter((s) => s.table === 'sessions');
    expect(sessionReads.filter((s) => s.method === 'HEAD')).toHaveLength(1);
    expect(sessionReads.filter((s) => s.method === 'GET' && s.search.startsWith('?select=id&'))).toEqual([]);
    net.online = false;
    const local = await writes.insertLocalFirst('sessions', sessionRow(userId, siteId, { notes: 'not pushed yet' }));
    net.online = true;
    const { error } = await client
      .from('sessions')
      .delete()
      .eq('id', row.id as string);
    expect(error).toBeNull();
    await engine.hydrateAll(userId);
    expect(await db.sessions.get(row.id as string)).toBeUndefined();
    expect(await db.sessions.get(local.id as string)).toBeDefined();
    expect(engine.getSyncStatus()).toMatchObject({ status: 'idle', lastError: null });
  });

  it.each([
    ['the answer is lost', false, 'mine', 'lose'],
    ['the answer is lost', true, 'theirs', 'lose'],
    ['the request never arrives', false, 'mine', 'drop'],
    ['the request never arrives', true, 'theirs', 'drop'],
  ] as const)(
    'a push where %s, the row changed elsewhere since: %s → the backend keeps "%s"',
    async (_road, changed, final, trouble) => {
      const user = await signedIn();
      const siteId = await newSite(user.client, user.userId);
      const db = freshDb();
      const net = { online: true };
      const { engine, writes } = window_(user.client, db, net);
      await engine.startSync(user.userId);
      const row = await writes.insertLocalFirst('sessions', sessionRow(user.userId, siteId, { notes: 'original' }));
      net.online = false;
      await writes.updateLocalFirst('sessions', row.id as string, { notes: 'mine' });
      net.online = true;
      user.wire.writes = trouble;
      await engine.processSyncQueue();
      user.wire.writes = 'pass';
      expect(await db._sync_queue.count()).toBe(1);
      const other = await signedIn(API_URL, user.creds);
      if (changed)
        expect(
          (
            await other.client
              .from('sessions')
              .update({ notes: 'theirs' })
              .eq('id', row.id as string)
          ).error,
        ).toBeNull();
      await engine.processSyncQueue();
      expect(await db._sync_queue.count()).toBe(0);
      const { data } = await other.client
        .from('sessions')
        .select('notes')
        .eq('id', row.id as string)
        .single();
      expect(data?.notes).toBe(final);
      expect((await db.sessions.get(row.id as string))?.notes).toBe(final);
    },
  );
});
