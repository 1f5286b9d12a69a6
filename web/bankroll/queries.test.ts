import 'fake-indexeddb/auto';
import { describe, expect, it, vi } from 'vitest';
import { computeSiteBalance } from './balance';
import {
  createDefaultTypesSeeder,
  DEFAULT_TRANSACTION_TYPES,
  fetchSiteBalance,
  isUuid,
  type SeedLock,
} from './queries';
import { backendError, FakeTableApi, NETWORK_DOWN } from '@/data/testing/fakeTableApi';
import { freshDb, makeWindow, type Net } from '@/data/testing/harness';

const U = 'user-a';
const SITE = '11111111-2222-4333-8444-555555555555';
const OTHER = '99999999-2222-4333-8444-555555555555';
const site = { id: SITE, starting_balance: 500 };

function isoAt(ms: number): string {
  return new Date(Date.UTC(2024, 0, 1) + ms).toISOString();
}

describe('fetchSiteBalance', () => {
  it('pages past the row cap: 2,500 sessions over three pages give the one-list balance', async () => {
    const api = new FakeTableApi();
    api.maxRows = 1000;
    const sessions = Array.from({ length: 2500 }, (_, i) => {
      const tournament = i % 3 !== 0;
      return {
        id: `s-${String(i).padStart(5, '0')}`,
        user_id: U,
        site_id: SITE,
        // many rows share a date, so only the full order keeps pages apart
        session_date: `2024-0${1 + (i % 9)}-1${i % 7}`,
        created_at: isoAt(i * 60_000),
        game_type: tournament ? 'tournament' : 'cash',
        starting_balance: tournament ? 11 : 1000 + i,
        ending_balance: tournament ? (i % 5) * 7 : 1000 + i + (i % 13) - 6,
        ending_hand_count: i,
      };
    });
    const txs = Array.from({ length: 1200 }, (_, i) => ({
      id: `t-${String(i).padStart(5, '0')}`,
      user_id: U,
      amount: (i % 7) - 3,
      created_at: isoAt(i * 125_000),
      transaction_date: '2024-02-01',
      site_id: i % 4 === 0 ? OTHER : SITE,
      destination_site_id: i % 4 === 1 ? SITE : null,
      source_site_id: i % 4 === 2 ? SITE : null,
    }));
    api.seed('sessions', sessions);
    api.seed('sessions', [{ ...sessions[0], id: 'foreign', user_id: 'user-b', ending_balance: 99999 }]);
    api.seed('asset_transactions', txs);

    const result = await fetchSiteBalance(U, site, { client: api.asClient(), db: freshDb() });
    const whole = computeSiteBalance(
      SITE,
      500,
      api.rows('sessions').filter((s) => s.user_id === U),
      txs,
    );
    expect(result).toEqual(whole);
    expect(result.lastEndingHandCount).not.toBeNull();
    const sessionReads = api.requests.filter((r) => r.table === 'sessions');
    expect(sessionReads).toHaveLength(3);
    expect(sessionReads[0].filters).toEqual(expect.arrayContaining([`user_id=eq.${U}`, `site_id=eq.${SITE}`]));
  });

  it('offline: runs the rule over the mirror, rows queued offline included', async () => {
    const api = new FakeTableApi();
    const net: Net = { online: true };
    const w = makeWindow(api, freshDb(), net);
    await w.engine.startSync(U);
    await w.writes.insertLocalFirst('sessions', {
      user_id: U,
      site_id: SITE,
      session_date: '2024-03-10',
      game_type: 'cash',
      starting_balance: 500,
      ending_balance: 800,
      ending_hand_count: 42,
    });
    net.online = false;
    // written while offline: queued, with no profit computed by the backend yet
    await w.writes.insertLocalFirst('sessions', {
      user_id: U,
      site_id: SITE,
      session_date: '2024-03-10',
      game_type: 'tournament',
      starting_balance: 11,
      ending_balance: 0,
    });
    await w.writes.insertLocalFirst('asset_transactions', {
      user_id: U,
      amount: 100,
      transaction_date: '2024-03-11',
      site_id: SITE,
      destination_site_id: SITE,
    });
    await w.writes.insertLocalFirst('asset_transactions', {
      user_id: U,
      amount: 100,
      transaction_date: '2024-03-11',
      site_id: OTHER,
      destination_site_id: OTHER,
    });
    expect(await w.db._sync_queue.count()).toBe(3);
    api.faults.push(() => NETWORK_DOWN);

    const result = await fetchSiteBalance(U, site, { client: api.asClient(), db: w.db });
    expect(result).toEqual({ currentBalance: 800 - 11 + 100, lastEndingHandCount: 42 });
  });

  it('with neither the backend nor the mirror readable: the starting balance', async () => {
    const api = new FakeTableApi();
    api.faults.push(() => NETWORK_DOWN);
    const db = freshDb();
    vi.spyOn(db.sessions, 'where').mockImplementation(() => {
      throw new Error('mirror closed');
    });
    expect(await fetchSiteBalance(U, { id: SITE, starting_balance: '250.5' }, { client: api.asClient(), db })).toEqual({
      currentBalance: 250.5,
      lastEndingHandCount: null,
    });
  });

  it('never puts an id that is not a UUID into a filter expression', async () => {
    const api = new FakeTableApi();
    const db = freshDb();
    const hostile = `${SITE},user_id.neq.x`;
    const result = await fetchSiteBalance(U, { id: hostile, starting_balance: 10 }, { client: api.asClient(), db });
    expect(result.currentBalance).toBe(10);
    expect(api.requests.some((r) => r.filters.some((f) => f.startsWith('or=')))).toBe(false);
  });

  it.each<[unknown, boolean]>([
    [SITE, true],
    [SITE.toUpperCase(), true],
    [`${SITE},x`, false],
    ['site-1', false],
    [null, false],
  ])('isUuid(%s) = %s', (v, expected) => {
    expect(isUuid(v)).toBe(expected);
  });
});

describe('default transaction types', () => {
  // what Web Locks give two windows of one origin: tasks of one name run one at a time
  function sharedLock(): SeedLock {
    let tail: Promise<unknown> = Promise.resolve();
    return {
      run(_name, task) {
        const next = tail.then(task, task);
        tail = next.catch(() => undefined);
        return next;
      },
    };
  }

  it('two windows opening the page at once write the eight defaults once, in order', async () => {
    const api = new FakeTableApi();
    const lock = sharedLock();
    const windowA = createDefaultTypesSeeder({ client: api.asClient(), lock });
    const windowB = createDefaultTypesSeeder({ client: api.asClient(), lock });
    const results = await Promise.all([windowA(U), windowB(U), windowA(U)]);
    // the second call of one window joins the first; the other window finds the rows
    expect(results).toEqual(['wrote', 'present', 'wrote']);
    const rows = api.rows('transaction_types');
    expect(rows.map((r) => [r.name, r.sort_order])).toEqual(DEFAULT_TRANSACTION_TYPES.map((n, i) => [n, i]));
    expect(api.requests.filter((r) => r.op === 'insert')).toHaveLength(1);
  });

  it.each<[string, (api: FakeTableApi) => void]>([
    ['the fresh read fails', (api) => api.faults.push((r) => (r.op === 'select' ? backendError('boom') : undefined))],
    [
      'the player already has a type',
      (api) => api.seed('transaction_types', [{ id: 't1', user_id: U, name: 'stake', sort_order: 0 }]),
    ],
  ])('writes nothing when %s', async (_n, arrange) => {
    const api = new FakeTableApi();
    arrange(api);
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const seed = createDefaultTypesSeeder({ client: api.asClient(), lock: sharedLock() });
    expect(await seed(U)).not.toBe('wrote');
    expect(api.requests.filter((r) => r.op === 'insert')).toHaveLength(0);
  });
});
