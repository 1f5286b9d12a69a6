import 'fake-indexeddb/auto';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { OFFLINE_CREATE, OFFLINE_DELETE, OFFLINE_UPDATE } from './localFirst';
import { backendError, FakeTableApi, NETWORK_DOWN } from './testing/fakeTableApi';
import { freshDb, makeWindow, settle, type Net } from './testing/harness';

const U = 'user-a';

async function win(online: boolean) {
  const api = new FakeTableApi();
  const net: Net = { online: true };
  const w = makeWindow(api, freshDb(), net);
  await w.engine.startSync(U);
  net.online = online;
  return { api, net, ...w };
}

const session = { user_id: U, site_id: 'site-1', session_date: '2026-06-01', starting_balance: 10, ending_balance: 30 };

afterEach(() => vi.restoreAllMocks());

describe('local-first writes', () => {
  it('online insert stores the backend’s row (with its computed columns) and returns it', async () => {
    const { api, writes, db } = await win(true);
    const row = await writes.insertLocalFirst('sessions', { ...session, poker_sites: { name: 'x' } });
    expect(row).toMatchObject({ session_profit: 20, user_id: U });
    expect(api.requests.at(-1)?.payload).not.toHaveProperty('poker_sites');
    expect(await db.sessions.get(row.id as string)).toEqual(row);
    expect(await db._sync_queue.count()).toBe(0);
  });

  it('offline insert into a local-first table stamps, mirrors and queues the row', async () => {
    const { writes, db, engine } = await win(false);
    const row = await writes.insertLocalFirst('sessions', { ...session, created_at: '2026-06-01T09:00:00.000Z' });
    expect(row.id).toMatch(/^[0-9a-f-]{36}$/);
    expect(row.created_at).toBe('2026-06-01T09:00:00.000Z');
    expect(typeof row.updated_at).toBe('string');
    expect(row).not.toHaveProperty('session_profit');
    expect(await db.sessions.get(row.id as string)).toEqual(row);
    expect(await db._sync_queue.toArray()).toEqual([
      expect.objectContaining({
        tableName: 'sessions',
        recordId: row.id,
        action: 'insert',
        status: 'pending',
        retryCount: 0,
      }),
    ]);
    expect(engine.getSyncStatus().pendingCount).toBe(1);
  });

  it.each([
    ['insert', OFFLINE_CREATE],
    ['update', OFFLINE_UPDATE],
    ['delete', OFFLINE_DELETE],
    ['bulkDelete', OFFLINE_DELETE],
    ['bulkUpdate', OFFLINE_UPDATE],
  ])('offline %s of a table that is not local-first throws', async (op, message) => {
    const { writes, db } = await win(false);
    const calls: Record<string, () => Promise<unknown>> = {
      insert: () => writes.insertLocalFirst('players', { name: 'p' }),
      update: () => writes.updateLocalFirst('players', 'p1', { name: 'q' }),
      delete: () => writes.deleteLocalFirst('players', 'p1'),
      bulkDelete: () => writes.bulkDeleteLocalFirst('players', ['p1']),
      bulkUpdate: () => writes.bulkUpdateLocalFirst('players', ['p1'], { name: 'q' }),
    };
    await expect(calls[op]()).rejects.toThrow(message);
    expect(await db._sync_queue.count()).toBe(0);
  });

  it('online errors and network failures are thrown with their message; nothing is queued', async () => {
    const { api, writes, db } = await win(true);
    api.faults.push(() => backendError('duplicate key value violates unique constraint', '23505', 409));
    await expect(writes.insertLocalFirst('sessions', session)).rejects.toMatchObject({
      message: 'duplicate key value violates unique constraint',
      code: '23505',
    });
    api.faults = [() => NETWORK_DOWN];
    await expect(writes.updateLocalFirst('sessions', 'x', { notes: 'a' })).rejects.toThrow('TypeError: fetch failed');
    expect(await db._sync_queue.count()).toBe(0);
  });

  it('bulk writes offline queue one entry per id in order', async () => {
    const { writes, db } = await win(false);
    await db.sessions.bulkPut([
      { id: 'a', ...session },
      { id: 'b', ...session },
    ]);
    await writes.bulkUpdateLocalFirst('sessions', ['a', 'b'], { category_id: 'c1' });
    expect((await db.sessions.get('a'))?.category_id).toBe('c1');
    await writes.bulkDeleteLocalFirst('sessions', ['b', 'a']);
    const entries = await db._sync_queue.orderBy('createdAt').toArray();
    expect(entries.map((e) => [e.recordId, e.action])).toEqual([
      ['b', 'delete'],
      ['a', 'delete'],
    ]);
    expect(await db.sessions.count()).toBe(0);
  });

  it('bulk writes online go out as one request each and follow in the mirror', async () => {
    const { api, writes, db } = await win(true);
    api.seed('sessions', [
      { id: 'a', ...session },
      { id: 'b', ...session },
    ]);
    await db.sessions.bulkPut(api.rows('sessions') as never);
    api.requests.length = 0;
    await writes.bulkUpdateLocalFirst('sessions', ['a', 'b'], { notes: 'n' });
    await writes.bulkDeleteLocalFirst('sessions', ['a']);
    expect(api.requests.map((r) => [r.op, r.filters])).toEqual([
      ['update', ['id=in.(a,b)']],
      ['delete', ['id=in.(a)']],
    ]);
    expect(await db.sessions.toArray()).toEqual([expect.objectContaining({ id: 'b', notes: 'n' })]);
  });

  describe('upsertManyLocalFirst', () => {
    const rows = [
      { id: 'a', ...session, created_at: 't1', updated_at: 't1' },
      { id: 'b', ...session, created_at: 't2', updated_at: 't2' },
    ];

    it('an empty list is saved at once', async () => {
      const { api, writes } = await win(true);
      api.requests.length = 0;
      expect(await writes.upsertManyLocalFirst('sessions', [])).toBe('saved');
      expect(api.requests).toHaveLength(0);
    });

    it.each([
      ['forceQueue while online', true, true],
      ['offline', false, false],
      ['a network failure online', true, false],
    ])('%s queues the rows in order', async (_name, online, forceQueue) => {
      const { api, writes, db } = await win(online);
      // The backend stays out of reach, so the queued entries remain to be seen.
      api.faults.push(() => NETWORK_DOWN);
      api.requests.length = 0;
      expect(await writes.upsertManyLocalFirst('sessions', rows, { forceQueue })).toBe('queued');
      const bulk = api.requests.filter((r) => Array.isArray(r.payload));
      expect(bulk).toHaveLength(online && !forceQueue ? 1 : 0);
      expect(await db.sessions.count()).toBe(2);
      await settle();
      const queued = await db._sync_queue.orderBy('id').toArray();
      expect(queued.map((e) => [e.recordId, e.action, e.status])).toEqual([
        ['a', 'insert', 'pending'],
        ['b', 'insert', 'pending'],
      ]);
    });

    it('online: one request, rows cached; another error is thrown', async () => {
      const { api, writes, db } = await win(true);
      api.requests.length = 0;
      expect(await writes.upsertManyLocalFirst('sessions', rows)).toBe('saved');
      expect(api.requests.map((r) => r.op)).toEqual(['upsert']);
      expect(await db.sessions.count()).toBe(2);
      api.faults.push(() => backendError('null value in column "site_id"', '23502'));
      await expect(writes.upsertManyLocalFirst('sessions', rows)).rejects.toThrow('null value in column "site_id"');
    });
  });

  it('cacheResults ignores an empty list and only logs a failure', async () => {
    const { writes, db } = await win(true);
    await writes.cacheResults('sessions', []);
    expect(await db.sessions.count()).toBe(0);
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    await writes.cacheResults('sessions', [{ notes: 'no id' }]);
    expect(warn).toHaveBeenCalledWith('[cacheResults] Failed to cache sessions:', expect.anything());
  });
});
