import 'fake-indexeddb/auto';
import { describe, expect, it } from 'vitest';
import { MIRROR_OWNER_KEY, type SyncAction, type SyncQueueEntry } from './localDb';
import { inProcessLock, mergeQueuedChange, ROW_NOT_FOUND, type SyncStatus } from './syncEngine';
import { backendError, FakeTableApi, NETWORK_DOWN } from './testing/fakeTableApi';
import { freshDb, makeWindow, settle, type Net } from './testing/harness';

const U = 'user-a';

function setup(opts: { online?: boolean; pageSize?: number } = {}) {
  const api = new FakeTableApi();
  const db = freshDb();
  const net: Net = { online: opts.online ?? false };
  const w = makeWindow(api, db, net, { pageSize: opts.pageSize });
  return { api, net, ...w };
}

async function started(opts: { online?: boolean } = {}) {
  const s = setup({ online: true });
  await s.engine.startSync(U);
  s.net.online = opts.online ?? false;
  return s;
}

const session = (id: string, extra: Record<string, unknown> = {}) => ({
  id,
  user_id: U,
  site_id: 'site-1',
  session_date: '2026-06-01',
  starting_balance: 100,
  ending_balance: 150,
  custom_fields: {},
  ...extra,
});

describe('queue merge rule', () => {
  const cases: Array<[SyncAction, SyncAction, SyncAction, string]> = [
    ['insert', 'delete', 'delete', '{}'],
    ['update', 'delete', 'delete', '{}'],
    ['delete', 'delete', 'delete', '{}'],
    ['insert', 'insert', 'insert', 'new'],
    ['insert', 'update', 'insert', 'new'],
    ['update', 'insert', 'insert', 'new'],
    ['update', 'update', 'update', 'new'],
    ['delete', 'insert', 'insert', 'new'],
    ['delete', 'update', 'update', 'new'],
  ];
  it.each(cases)('pending %s + new %s → %s', (pending, next, action, payload) => {
    const old = pending === 'delete' ? {} : { id: 'r', a: 1, b: 1 };
    const merged = mergeQueuedChange(
      { action: pending, payload: old },
      next,
      next === 'delete' ? {} : { id: 'r', a: 2 },
    );
    expect(merged.action).toBe(action);
    if (payload === '{}') expect(merged.payload).toEqual({});
    else expect(merged.payload).toMatchObject({ id: 'r', a: 2 });
  });

  it('keeps earlier fields when an update carries only the changes', () => {
    expect(
      mergeQueuedChange({ action: 'insert', payload: { id: 'r', a: 1, b: 1 } }, 'update', { a: 2 }).payload,
    ).toEqual({
      id: 'r',
      a: 2,
      b: 1,
    });
  });

  it('merges only into pending entries of the same table and row', async () => {
    const { engine, db } = await started();
    await engine.enqueueSync('sessions', 'r1', 'insert', session('r1'));
    await engine.enqueueSync('sessions', 'r1', 'update', session('r1', { ending_balance: 200 }));
    await engine.enqueueSync('time_entries', 'r1', 'update', { id: 'r1', duration_minutes: 5 });
    let entries = await db._sync_queue.toArray();
    expect(entries.map((e) => [e.tableName, e.action])).toEqual([
      ['sessions', 'insert'],
      ['time_entries', 'update'],
    ]);
    expect(entries[0].payload.ending_balance).toBe(200);

    await db._sync_queue.update(entries[0].id!, { status: 'syncing' });
    await engine.enqueueSync('sessions', 'r1', 'delete');
    entries = await db._sync_queue.where('recordId').equals('r1').toArray();
    expect(entries.filter((e) => e.tableName === 'sessions').map((e) => [e.action, e.status])).toEqual([
      ['insert', 'syncing'],
      ['delete', 'pending'],
    ]);
  });

  it('an insert then update offline reaches the backend as one upsert of the latest row', async () => {
    const { api, writes, engine, net } = await started();
    const row = await writes.insertLocalFirst('sessions', session(''));
    await writes.updateLocalFirst('sessions', row.id as string, { ending_balance: 175, notes: 'late' });
    api.requests.length = 0;
    net.online = true;
    await engine.processSyncQueue();
    const writesSent = api.requests.filter((r) => r.op !== 'select');
    expect(writesSent).toHaveLength(1);
    expect(writesSent[0].op).toBe('upsert');
    expect(api.rows('sessions')[0]).toMatchObject({ ending_balance: 175, notes: 'late', session_profit: 75 });
  });

  it('an insert then delete offline pushes one delete, which succeeds', async () => {
    const { api, writes, engine, net, db } = await started();
    const row = await writes.insertLocalFirst('sessions', session(''));
    await writes.deleteLocalFirst('sessions', row.id as string);
    api.requests.length = 0;
    net.online = true;
    await engine.processSyncQueue();
    expect(api.requests.filter((r) => r.op !== 'select').map((r) => r.op)).toEqual(['delete']);
    expect(await db._sync_queue.count()).toBe(0);
  });
});

describe('pushing one entry', () => {
  async function queued(action: SyncAction, payload: Record<string, unknown> = {}, recordId = 'r1') {
    const s = await started();
    await s.engine.enqueueSync('sessions', recordId, action, payload);
    const entry = (await s.db._sync_queue.toArray())[0];
    return { ...s, entry };
  }
  const stored = async (db: ReturnType<typeof freshDb>, id: number) => db._sync_queue.get(id);

  it('an insert is an upsert on the key, so a repeat is harmless', async () => {
    const { api, engine, entry, db } = await queued('insert', session('r1', { ending_balance: 300 }));
    api.seed('sessions', [session('r1')]);
    await engine.pushQueueEntry(entry);
    expect(await stored(db, entry.id!)).toBeUndefined();
    expect(api.rows('sessions')).toHaveLength(1);
    expect(api.rows('sessions')[0].ending_balance).toBe(300);
  });

  it('a delete of a row the backend never had succeeds', async () => {
    const { engine, entry, db } = await queued('delete');
    await engine.pushQueueEntry(entry);
    expect(await stored(db, entry.id!)).toBeUndefined();
  });

  it('an update of a row the backend does not have is a counted failure', async () => {
    const { engine, entry, db } = await queued('update', session('r1'));
    await engine.pushQueueEntry(entry);
    expect(await stored(db, entry.id!)).toMatchObject({ status: 'pending', retryCount: 1, lastError: ROW_NOT_FOUND });
  });

  it.each([
    ['a response without status', () => NETWORK_DOWN],
    [
      'a thrown TypeError',
      () => {
        throw new TypeError('Failed to fetch');
      },
    ],
  ])('a network failure (%s) keeps the entry pending with its retry count', async (_name, fault) => {
    const { api, engine, entry, db } = await queued('insert', session('r1'));
    await db._sync_queue.update(entry.id!, { retryCount: 2 });
    api.faults.push(fault);
    await engine.pushQueueEntry(entry);
    const after = await stored(db, entry.id!);
    expect(after).toMatchObject({ status: 'pending', retryCount: 2 });
    expect(after?.lastError).toMatch(/fetch/);
  });

  it('a thrown value without a message counts as "Unknown sync error"', async () => {
    const { api, engine, entry, db } = await queued('insert', session('r1'));
    api.faults.push(() => {
      throw {};
    });
    await engine.pushQueueEntry(entry);
    expect(await stored(db, entry.id!)).toMatchObject({ retryCount: 1, lastError: 'Unknown sync error' });
  });

  it('five backend errors make the entry failed; a retry resets it and pushes again', async () => {
    const { api, engine, entry, db, net } = await queued('insert', session('r1'));
    const statuses: SyncStatus[] = [];
    engine.subscribeSyncStatus((s) => statuses.push(s));
    api.faults.push(() => backendError('permission denied for table sessions', '42501', 403));
    net.online = true;
    for (let i = 1; i <= 5; i++) {
      await engine.processSyncQueue();
      const e = await stored(db, entry.id!);
      expect(e).toMatchObject({ retryCount: i, status: i < 5 ? 'pending' : 'failed' });
      expect(e?.lastError).toBe('permission denied for table sessions');
    }
    expect(engine.getSyncStatus()).toEqual({
      status: 'error',
      pendingCount: 0,
      lastError: '1 change(s) failed to sync',
    });
    // A failed entry is not pushed again by an ordinary run.
    const before = api.requests.length;
    await engine.processSyncQueue();
    expect(api.requests.length).toBe(before);

    api.faults = [];
    await engine.retryFailedSync();
    await settle();
    expect(await stored(db, entry.id!)).toBeUndefined();
    expect(engine.getSyncStatus()).toEqual({ status: 'idle', pendingCount: 0, lastError: null });
    expect(statuses.some((s) => s.status === 'syncing')).toBe(true);
  });

  it('a retry puts failed entries back to pending with no error and count 0', async () => {
    const { engine, entry, db, net } = await queued('insert', session('r1'));
    await db._sync_queue.update(entry.id!, { status: 'failed', retryCount: 5, lastError: 'x' });
    net.online = false;
    await engine.retryFailedSync();
    const e = (await stored(db, entry.id!)) as SyncQueueEntry;
    expect(e.status).toBe('pending');
    expect(e.retryCount).toBe(0);
    expect('lastError' in e).toBe(false);
  });

  it('sends only the table’s own columns of a row cached from a joined read', async () => {
    const { api, writes, engine, net, db } = await started();
    api.seed('sessions', [session('s1')]);
    // What a list read hands to the mirror: computed profit and the embedded site.
    await writes.cacheResults('sessions', [
      { ...session('s1'), session_profit: 50, poker_sites: { name: 'Site', color: '#fff' }, bankroll_categories: null },
    ]);
    await writes.updateLocalFirst('sessions', 's1', { notes: 'edited offline' });
    const entry = (await db._sync_queue.toArray())[0];
    expect(Object.keys(entry.payload)).not.toContain('session_profit');
    expect(Object.keys(entry.payload)).not.toContain('poker_sites');
    // An entry queued before payloads were cut is cut when sent.
    await db._sync_queue.update(entry.id!, { payload: { ...entry.payload, session_profit: 1, poker_sites: {} } });
    net.online = true;
    await engine.processSyncQueue();
    expect(await db._sync_queue.count()).toBe(0);
    expect(api.rows('sessions')[0].notes).toBe('edited offline');
    // The pull after the run brings the row back with the backend's columns.
    expect(await db.sessions.get('s1')).toMatchObject({ notes: 'edited offline', session_profit: 50 });
  });

  it('an offline update of a row the mirror lacks queues the changes, merged over a pending insert', async () => {
    const { api, writes, engine, net, db } = await started();
    api.seed('sessions', [session('s2')]);
    await writes.updateLocalFirst('sessions', 's2', { notes: 'n' });
    expect((await db._sync_queue.toArray())[0].payload).toEqual({
      id: 's2',
      notes: 'n',
      updated_at: expect.any(String),
    });
    await engine.enqueueSync('sessions', 's3', 'insert', session('s3'));
    await db.sessions.delete('s3');
    await writes.updateLocalFirst('sessions', 's3', { notes: 'm' });
    const s3 = (await db._sync_queue.where('recordId').equals('s3').toArray())[0];
    expect(s3).toMatchObject({ action: 'insert', payload: { site_id: 'site-1', notes: 'm' } });
    net.online = true;
    await engine.processSyncQueue();
    expect(await db._sync_queue.count()).toBe(0);
    expect(api.rows('sessions').find((r) => r.id === 's2')?.notes).toBe('n');
    expect(api.rows('sessions').find((r) => r.id === 's3')?.notes).toBe('m');
  });

  it('an offline snapshot for a date captured elsewhere is written over that date', async () => {
    const { api, writes, engine, net, db } = await started();
    api.seed('daily_snapshots', [
      { id: 'other', user_id: U, snapshot_date: '2026-06-01', total_bankroll: 10, notes: 'from tray', updated_at: 'a' },
    ]);
    const local = await writes.insertLocalFirst('daily_snapshots', {
      user_id: U,
      snapshot_date: '2026-06-01',
      site_balances: {},
      total_bankroll: 99,
    });
    net.online = true;
    await engine.processSyncQueue();
    expect(await db._sync_queue.count()).toBe(0);
    expect(api.rows('daily_snapshots')).toEqual([expect.objectContaining({ id: 'other', total_bankroll: 99 })]);
    expect(await db.daily_snapshots.get(local.id as string)).toBeUndefined();
    expect(await db.daily_snapshots.get('other')).toMatchObject({ total_bankroll: 99 });
  });
});

describe('queue runs and status', () => {
  it('moves through the documented states', async () => {
    const s = setup({ online: true });
    expect(s.engine.getSyncStatus()).toEqual({ status: 'idle', pendingCount: 0, lastError: null });
    const seen: string[] = [];
    s.engine.subscribeSyncStatus((st) => seen.push(st.status));
    await s.engine.startSync(U);
    expect(seen).toEqual(['idle', 'syncing', 'idle']);

    s.net.online = false;
    await s.engine.enqueueSync('sessions', 'r1', 'insert', session('r1'));
    expect(s.engine.getSyncStatus()).toEqual({ status: 'idle', pendingCount: 1, lastError: null });
    // Offline: a run does nothing.
    const before = s.api.requests.length;
    await s.engine.processSyncQueue();
    expect(s.api.requests.length).toBe(before);
    expect(s.engine.getSyncStatus().pendingCount).toBe(1);

    s.net.online = true;
    await s.engine.processSyncQueue();
    expect(s.engine.getSyncStatus()).toEqual({ status: 'idle', pendingCount: 0, lastError: null });

    // An empty queue: no run, no pull, status untouched.
    const n = s.api.requests.length;
    s.engine.setSyncStatus({ lastError: 'kept' });
    await s.engine.processSyncQueue();
    expect(s.api.requests.length).toBe(n);
    expect(s.engine.getSyncStatus().lastError).toBe('kept');
  });

  it('a failed pull reads "Hydrate <table>: <message>" and keeps the watermark', async () => {
    const s = setup({ online: true });
    s.api.seed('sessions', [session('s1', { updated_at: '2026-01-01T00:00:00.000Z' })]);
    await s.engine.startSync(U);
    const mark = await s.db._sync_meta.get('sessions');
    s.api.faults.push((req) => (req.table === 'time_entries' ? backendError('relation missing') : undefined));
    await s.engine.hydrateAll(U);
    expect(s.engine.getSyncStatus()).toMatchObject({
      status: 'error',
      lastError: 'Hydrate time_entries: relation missing',
    });
    expect(s.api.requests.at(-1)?.table).toBe('time_entries');
    expect(await s.db._sync_meta.get('sessions')).toEqual(mark);
  });

  it('a run ends with the failed count even when its pull fails', async () => {
    const s = await started({ online: true });
    s.api.faults.push((req) => (req.op === 'upsert' ? backendError('bad') : undefined));
    s.net.online = false;
    await s.engine.enqueueSync('sessions', 'r1', 'insert', session('r1'));
    await s.db._sync_queue.toCollection().modify({ retryCount: 4 });
    s.api.faults.push((req) => (req.op === 'select' ? backendError('down') : undefined));
    s.net.online = true;
    await s.engine.processSyncQueue();
    expect(s.engine.getSyncStatus()).toEqual({
      status: 'error',
      pendingCount: 0,
      lastError: '1 change(s) failed to sync',
    });
  });

  it('stopSync resets the status, drops failed entries and ends the timer runs', async () => {
    const s = await started();
    await s.engine.enqueueSync('sessions', 'r1', 'insert', session('r1'));
    await s.engine.enqueueSync('sessions', 'r2', 'insert', session('r2'));
    await s.db._sync_queue.where('recordId').equals('r2').modify({ status: 'failed' });
    s.engine.stopSync();
    await settle();
    expect(s.engine.getSyncStatus()).toEqual({ status: 'idle', pendingCount: 0, lastError: null });
    expect((await s.db._sync_queue.toArray()).map((e) => e.recordId)).toEqual(['r1']);
    s.net.online = true;
    const n = s.api.requests.length;
    for (const tick of s.intervals) tick();
    await settle();
    expect(s.api.requests.length).toBe(n);
  });

  it('the timer pushes while online and a user is set', async () => {
    const s = await started();
    await s.engine.enqueueSync('sessions', 'r1', 'insert', session('r1'));
    s.intervals.at(-1)!();
    await settle();
    expect(await s.db._sync_queue.count()).toBe(1);
    s.net.online = true;
    s.intervals.at(-1)!();
    await settle();
    expect(await s.db._sync_queue.count()).toBe(0);
  });
});

describe('pull', () => {
  it('rows sharing one updated_at across a page edge all arrive, with a cap below the page size', async () => {
    const s = setup({ online: true, pageSize: 100 });
    s.api.maxRows = 50;
    const ts = '2026-03-01T10:00:00.000000+00:00';
    const rows = Array.from({ length: 120 }, (_, i) => session(`s${String(i).padStart(3, '0')}`, { updated_at: ts }));
    s.api.seed('sessions', rows);
    await s.engine.startSync(U);
    expect(await s.db.sessions.count()).toBe(120);
    expect(await s.db._sync_meta.get('sessions')).toEqual({
      tableName: 'sessions',
      lastSyncedAt: ts,
      lastSyncedId: 's119',
    });

    // Later rows with the same time but a higher id still arrive, and the watermark follows them.
    s.api.seed('sessions', [session('s200', { updated_at: ts })]);
    await s.engine.hydrateTable('sessions', U);
    expect(await s.db.sessions.count()).toBe(121);
    expect(await s.db._sync_meta.get('sessions')).toMatchObject({ lastSyncedAt: ts, lastSyncedId: 's200' });
  });

  it('a watermark stored without an id is read inclusively', async () => {
    const s = setup({ online: true });
    const ts = '2026-03-01T10:00:00.000000+00:00';
    s.api.seed('sessions', [session('a', { updated_at: ts }), session('b', { updated_at: ts })]);
    await s.db._sync_meta.put({ tableName: 'sessions', lastSyncedAt: ts });
    await s.db.sessions.put(session('a', { updated_at: ts }));
    await s.engine.hydrateTable('sessions', U);
    expect((await s.db.sessions.toArray()).map((r) => r.id)).toEqual(['a', 'b']);
  });
});

describe('mirror owner', () => {
  it('a different user starts from an empty mirror, queue and watermarks', async () => {
    const s = setup({ online: true });
    s.api.seed('sessions', [session('s1')]);
    await s.engine.startSync(U);
    s.net.online = false;
    await s.engine.enqueueSync('sessions', 's9', 'insert', session('s9'));
    expect(await s.engine.bindMirrorToUser(U)).toBe(false);
    expect(await s.db.sessions.count()).toBe(1);

    expect(await s.engine.bindMirrorToUser('user-b')).toBe(true);
    expect(await s.db.sessions.count()).toBe(0);
    expect(await s.db._sync_queue.count()).toBe(0);
    expect(await s.db._sync_meta.toArray()).toEqual([{ tableName: MIRROR_OWNER_KEY, userId: 'user-b' }]);
  });

  it('a mirror without a recorded owner is kept only when it holds no other user’s rows', async () => {
    const s = setup();
    await s.db.sessions.put(session('mine'));
    expect(await s.engine.bindMirrorToUser(U)).toBe(false);
    expect(await s.db.sessions.count()).toBe(1);
    await s.db._sync_meta.clear();
    await s.db.sessions.put(session('theirs', { user_id: 'user-b' }));
    expect(await s.engine.bindMirrorToUser(U)).toBe(true);
    expect(await s.db.sessions.count()).toBe(0);
  });
});

describe('two windows over one database', () => {
  it('push each entry once and in order, with interleaved triggers', async () => {
    const api = new FakeTableApi();
    const db = freshDb();
    const net: Net = { online: false };
    const lock = inProcessLock(`shared-${Math.random()}`);
    const main = makeWindow(api, db, net, { lock });
    const timer = makeWindow(api, db, net, { lock });
    net.online = true;
    await main.engine.startSync(U);
    await timer.engine.startSync(U);
    net.online = false;
    for (let i = 0; i < 6; i++) {
      const w = i % 2 ? timer : main;
      await w.engine.enqueueSync('sessions', `r${i}`, 'insert', session(`r${i}`));
    }
    // Leftover of a window closed mid-push.
    await db._sync_queue.where('recordId').equals('r0').modify({ status: 'syncing' });
    api.requests.length = 0;
    net.online = true;
    const runs = [
      main.engine.processSyncQueue(),
      timer.engine.processSyncQueue(),
      main.engine.handleOnline(),
      timer.engine.retryFailedSync(),
      main.engine.processSyncQueue(),
    ];
    await Promise.all(runs);
    await settle();
    while ((await db._sync_queue.count()) > 0) await main.engine.processSyncQueue();
    const pushed = api.requests.filter((r) => r.op === 'upsert').map((r) => (r.payload as { id: string }).id);
    expect(pushed).toEqual(['r0', 'r1', 'r2', 'r3', 'r4', 'r5']);
  });
});
