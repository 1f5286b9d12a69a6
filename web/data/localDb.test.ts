import 'fake-indexeddb/auto';
import Dexie from 'dexie';
import { describe, expect, it } from 'vitest';
import { clearLocalData, QuillarbentDb, SCHEMA_VERSIONS, SYNCED_TABLES, isLocalFirstTable } from './localDb';

describe('mirror database', () => {
  it('a version 1 database opens at version 4 with its rows intact and the later tables empty', async () => {
    const name = `legacy-${Math.random().toString(36).slice(2)}`;
    const v1 = new Dexie(name);
    v1.version(1).stores(SCHEMA_VERSIONS[0].stores);
    await v1.open();
    await v1.table('sessions').put({ id: 's1', user_id: 'u', session_date: '2026-01-02', poker_sites: { name: 'X' } });
    await v1.table('_sync_queue').add({
      tableName: 'sessions',
      recordId: 's1',
      action: 'insert',
      payload: { id: 's1' },
      createdAt: 'c',
      status: 'pending',
      retryCount: 0,
    });
    await v1.table('_sync_meta').put({ tableName: 'sessions', lastSyncedAt: '2026-01-02T00:00:00+00:00' });
    v1.close();

    const db = new QuillarbentDb(name);
    await db.open();
    expect(db.verno).toBe(4);
    expect(await db.sessions.get('s1')).toEqual({
      id: 's1',
      user_id: 'u',
      session_date: '2026-01-02',
      poker_sites: { name: 'X' },
    });
    expect(await db._sync_queue.toArray()).toEqual([
      expect.objectContaining({ id: 1, recordId: 's1', status: 'pending' }),
    ]);
    expect(await db._sync_meta.get('sessions')).toEqual({
      tableName: 'sessions',
      lastSyncedAt: '2026-01-02T00:00:00+00:00',
    });
    for (const t of ['stakes_config', 'tournament_buy_ins', 'players', 'player_notes', 'player_hands'] as const) {
      expect(await db[t].count()).toBe(0);
    }
    // Indexes of the later versions work.
    await db.player_hands.put({ id: 'h1', user_id: 'u', player_id: 'p', note_id: null, played_at: 't' });
    expect(await db.player_hands.where('player_id').equals('p').count()).toBe(1);
    db.close();
  });

  it('the versions already shipped are unchanged (a changed index needs a new version)', () => {
    const shipped: Array<Record<string, string>> = [
      {
        sessions: 'id, user_id, site_id, session_date, updated_at',
        daily_snapshots: 'id, user_id, snapshot_date, updated_at',
        time_entries: 'id, user_id, entry_date, updated_at',
        asset_transactions: 'id, user_id, transaction_date, updated_at',
        poker_sites: 'id, user_id, slug, sort_order, updated_at',
        bankroll_categories: 'id, user_id, sort_order, updated_at',
        transfers: 'id, user_id, transfer_date, updated_at',
        offsite_funds: 'id, user_id, updated_at',
        saved_reports: 'id, user_id, updated_at',
        transaction_types: 'id, user_id, updated_at',
        user_preferences: 'id, user_id, updated_at',
        monthly_summaries: 'id, user_id, month_year, updated_at',
        _sync_queue: '++id, tableName, recordId, status, createdAt',
        _sync_meta: 'tableName',
      },
      { stakes_config: 'id, user_id, sort_order, updated_at' },
      { tournament_buy_ins: 'id, user_id, amount, updated_at' },
      {
        players: 'id, user_id, name, site_id, updated_at',
        player_notes: 'id, user_id, player_id, note_date, updated_at',
        player_hands: 'id, user_id, player_id, note_id, played_at, updated_at',
      },
    ];
    shipped.forEach((stores, i) => expect(SCHEMA_VERSIONS[i]).toEqual({ version: i + 1, stores }));
  });

  it('a put replaces the stored object as a whole', async () => {
    const db = new QuillarbentDb(`put-${Math.random()}`);
    await db.sessions.put({ id: 'a', notes: 'x', ending_balance: 5 });
    await db.sessions.put({ id: 'a', notes: 'y' });
    expect(await db.sessions.get('a')).toEqual({ id: 'a', notes: 'y' });
  });

  it('clearLocalData empties everything, also when already empty', async () => {
    const db = new QuillarbentDb(`clear-${Math.random()}`);
    await clearLocalData(db);
    for (const t of SYNCED_TABLES) await db.mirror(t).put({ id: 'x', user_id: 'u' });
    await db._sync_meta.put({ tableName: 'sessions', lastSyncedAt: 't' });
    await db._sync_queue.add({
      tableName: 'sessions',
      recordId: 'x',
      action: 'delete',
      payload: {},
      createdAt: 'c',
      status: 'failed',
      retryCount: 5,
    });
    await clearLocalData(db);
    for (const t of db.tables) expect(await t.count()).toBe(0);
  });

  it('knows the local-first tables and refuses unknown table names', () => {
    expect(SYNCED_TABLES.filter(isLocalFirstTable)).toEqual([
      'sessions',
      'daily_snapshots',
      'time_entries',
      'asset_transactions',
    ]);
    expect(() => new QuillarbentDb('n').mirror('nope')).toThrow('Unknown local table: nope');
  });
});
