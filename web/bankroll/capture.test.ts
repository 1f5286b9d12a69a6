import 'fake-indexeddb/auto';
import { describe, expect, it } from 'vitest';
import { createCapture } from './capture';
import { backendError, FakeTableApi } from '@/data/testing/fakeTableApi';
import { freshDb, makeWindow, type Net } from '@/data/testing/harness';

const U = 'user-a';
const SITE = '11111111-2222-4333-8444-555555555555';

async function setup(online: boolean) {
  const api = new FakeTableApi();
  api.seed('poker_sites', [
    {
      id: SITE,
      user_id: U,
      starting_balance: 100,
      bankroll_allocation_pct: 50,
      is_non_play: false,
      parent_site_id: null,
      sort_order: 0,
    },
  ]);
  api.seed('offsite_funds', [
    {
      id: 'f1',
      user_id: U,
      fund_type: 'bank',
      current_balance: 40,
      bankroll_allocation_pct: null,
      created_at: '2024-01-01T00:00:00Z',
    },
  ]);
  const net: Net = { online: true };
  const w = makeWindow(api, freshDb(), net);
  await w.engine.startSync(U);
  net.online = online;
  const capture = createCapture({
    client: api.asClient(),
    db: w.db,
    insertLocalFirst: w.writes.insertLocalFirst,
    updateLocalFirst: w.writes.updateLocalFirst,
    cacheResults: w.writes.cacheResults,
    isOnline: () => net.online,
    now: () => new Date(2024, 2, 5, 21, 0),
  });
  return { api, w, net, capture };
}

describe('captureSnapshot', () => {
  it('online: captures running together write once; a later capture keeps the row, its id and its notes', async () => {
    const { api, capture } = await setup(true);
    const dates = await Promise.all([capture(U), capture(U), capture(U)]);
    expect(dates).toEqual(['2024-03-05', '2024-03-05', '2024-03-05']);
    expect(api.requests.filter((r) => r.table === 'daily_snapshots' && r.op === 'upsert')).toHaveLength(1);
    const [first] = api.rows('daily_snapshots');
    expect(first).toMatchObject({
      snapshot_date: '2024-03-05',
      site_balances: { [SITE]: 100 },
      bank_balance: 40,
      total_bankroll: 90,
    });

    first.notes = 'kept';
    api.seed('asset_transactions', [
      {
        id: 't1',
        user_id: U,
        amount: 60,
        site_id: SITE,
        destination_site_id: SITE,
        created_at: '2024-03-05T10:00:00Z',
      },
    ]);
    await capture(U);
    const rows = api.rows('daily_snapshots');
    expect(rows).toHaveLength(1);
    expect(rows[0]).toMatchObject({ id: first.id, notes: 'kept', site_balances: { [SITE]: 160 }, total_bankroll: 120 });
  });

  it('offline: captures running together queue one row; a later one updates it', async () => {
    const { w, capture } = await setup(false);
    await Promise.all([capture(U), capture(U)]);
    const mirrored = await w.db.daily_snapshots.toArray();
    expect(mirrored).toHaveLength(1);
    expect(await w.db._sync_queue.where('tableName').equals('daily_snapshots').count()).toBe(1);
    await capture(U);
    expect(await w.db.daily_snapshots.count()).toBe(1);
    const queued = await w.db._sync_queue.where('tableName').equals('daily_snapshots').toArray();
    expect(queued.every((e) => e.recordId === mirrored[0].id)).toBe(true);
  });

  it('a failed read writes nothing and fails the capture', async () => {
    const { api, capture } = await setup(true);
    api.faults.push((r) => (r.table === 'asset_transactions' ? backendError('read failed') : undefined));
    await expect(capture(U)).rejects.toThrow('read failed');
    expect(api.rows('daily_snapshots')).toHaveLength(0);
    api.faults = [];
    await expect(capture(U)).resolves.toBe('2024-03-05');
  });
});
