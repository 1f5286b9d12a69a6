// Writes through the table API: inserts, bulk inserts, upserts, updates and
// deletes, the service's defaults, computed and stamped columns, unique keys
// and what each delete takes with it.
import { beforeAll, describe, expect, it } from 'vitest';
import { makeUser, must, type TestUser } from './helpers';

let user: TestUser;
let u: { user_id: string };

beforeAll(() => {
  user = makeUser('write');
  u = { user_id: user.id };
});

async function insertOne<T = Record<string, unknown>>(
  table: string,
  row: Record<string, unknown>,
  select = '*',
): Promise<T> {
  return must(
    await user.client
      .from(table)
      .insert({ ...u, ...row })
      .select(select)
      .single(),
  ) as T;
}

async function newSite(extra: Record<string, unknown> = {}): Promise<string> {
  const slug = `s-${Math.random().toString(36).slice(2, 10)}`;
  return (await insertOne<{ id: string }>('poker_sites', { name: slug, slug, ...extra }, 'id')).id;
}

const ids = async (table: string, column: string, value: string) =>
  (must(await user.client.from(table).select('id').eq(column, value)) as { id: string }[]).map((r) => r.id);

describe('defaults and computed columns', () => {
  it.each([
    [
      'stakes_config',
      { small_blind: 1, big_blind: 2, ante: 0, sort_order: 3 },
      { straddle: 0, game: null, sort_order: 3 },
    ],
    [
      'poker_sites',
      { name: 'D', slug: 'defaults' },
      {
        color: '#6366f1',
        starting_balance: 0,
        currency_unit: 'USD',
        exchange_rate: 1,
        bankroll_allocation_pct: 100,
        is_active: true,
        is_non_play: false,
        parent_site_id: null,
        custom_fields_schema: [],
        sort_order: 0,
      },
    ],
    ['time_entries', { entry_date: '2026-03-01' }, { session_number: 1, duration_minutes: 0, session_id: null }],
    ['players', { name: 'Defaults' }, { aliases: [], tags: [], summary: null, is_starred: false }],
    [
      'saved_reports',
      { name: 'R', report_type: 'custom_v2', config: { a: 1 } },
      { is_favorite: false, sort_order: 0, config: { a: 1 } },
    ],
    ['user_preferences', {}, { theme: 'dark', currency: 'USD' }],
    [
      'daily_snapshots',
      { snapshot_date: '2026-03-01' },
      { site_balances: {}, bank_balance: 0, crypto_balance: 0, total_bankroll: 0 },
    ],
  ])('%s', async (table, row, expected) => {
    const got = await insertOne(table, row);
    expect(got).toMatchObject(expected);
    expect(got.id).toMatch(/^[0-9a-f-]{36}$/);
  });

  it('session_profit is ending minus starting balance and cannot be written', async () => {
    const site = await newSite();
    const row = await insertOne<{ id: string; session_profit: number }>('sessions', {
      site_id: site,
      session_date: '2026-03-02',
      starting_balance: 50.25,
      ending_balance: 20,
    });
    expect(row.session_profit).toBe(-30.25);
    const upd = must(
      await user.client
        .from('sessions')
        .update({ ending_balance: 100 })
        .eq('id', row.id)
        .select('session_profit')
        .single(),
    );
    expect(upd).toEqual({ session_profit: 49.75 });
    const bad = await user.client
      .from('sessions')
      .insert({ ...u, site_id: site, session_date: '2026-03-02', session_profit: 1 });
    expect(bad.error?.code).toBe('428C9');
    expect(bad.status).toBe(400);
  });
});

describe('row times', () => {
  it('keeps a sent created_at, stamps updated_at itself, and raises it on update and upsert', async () => {
    const created = '2020-05-06T07:08:09.123+00:00';
    const row = await insertOne<{ id: string; created_at: string; updated_at: string }>('bankroll_categories', {
      name: 'T',
      created_at: created,
      updated_at: '2000-01-01T00:00:00+00:00',
    });
    expect(row.created_at).toBe('2020-05-06T07:08:09.123+00:00');
    expect(Date.parse(row.updated_at)).toBeGreaterThan(Date.parse('2025-01-01'));

    const upd = must(
      await user.client
        .from('bankroll_categories')
        .update({ name: 'T2' })
        .eq('id', row.id)
        .select('updated_at,created_at')
        .single(),
    ) as typeof row;
    expect(Date.parse(upd.updated_at)).toBeGreaterThan(Date.parse(row.updated_at));
    expect(upd.created_at).toBe(row.created_at);

    const ups = must(
      await user.client
        .from('bankroll_categories')
        .upsert({ id: row.id, ...u, name: 'T3', updated_at: '2000-01-01T00:00:00+00:00' })
        .select('updated_at,name,color')
        .single(),
    ) as typeof row & { name: string; color: string };
    expect(Date.parse(ups.updated_at)).toBeGreaterThan(Date.parse(upd.updated_at));
    expect(ups.name).toBe('T3');
  });

  it('rows written by one statement get distinct times', async () => {
    const rows = must(
      await user.client
        .from('tournament_buy_ins')
        .insert([101, 102, 103].map((amount) => ({ ...u, amount })))
        .select('updated_at'),
    ) as { updated_at: string }[];
    expect(new Set(rows.map((r) => r.updated_at)).size).toBe(3);
  });
});

describe('bulk insert', () => {
  it('a key missing from one row is NULL, or the default with missing=default', async () => {
    const rows = [
      { ...u, entry_date: '2026-03-03', duration_minutes: 5, session_number: 2 },
      { ...u, entry_date: '2026-03-03', duration_minutes: 7 },
    ];
    const asNull = await user.client.from('time_entries').insert(rows);
    expect(asNull.error?.code).toBe('23502');
    expect(await ids('time_entries', 'entry_date', '2026-03-03')).toHaveLength(0);

    const withDefaults = must(
      await user.client
        .from('time_entries')
        .insert(rows, { defaultToNull: false })
        .select('session_number,duration_minutes'),
    ) as { session_number: number }[];
    expect(withDefaults).toEqual([
      { session_number: 2, duration_minutes: 5 },
      { session_number: 1, duration_minutes: 7 },
    ]);
  });

  it('returns minimal by default and counts on request', async () => {
    const res = await user.client.from('tournament_buy_ins').insert(
      [
        { ...u, amount: 201 },
        { ...u, amount: 202 },
      ],
      { count: 'exact' },
    );
    expect(res.error).toBeNull();
    expect(res.status).toBe(201);
    expect(res.data).toBeNull();
    expect(res.count).toBe(2);
  });
});

describe('upsert', () => {
  it('merges on id, updating only the columns sent', async () => {
    const site = await newSite();
    const row = await insertOne<{ id: string }>('sessions', {
      site_id: site,
      session_date: '2026-03-04',
      notes: 'keep me',
      ending_balance: 1,
    });
    const merged = must(
      await user.client
        .from('sessions')
        .upsert({ id: row.id, ...u, site_id: site, session_date: '2026-03-05', ending_balance: 9 })
        .select('notes,session_date,ending_balance')
        .single(),
    );
    expect(merged).toEqual({ notes: 'keep me', session_date: '2026-03-05', ending_balance: 9 });
  });

  it('resolves on a named unique key and keeps the first row id', async () => {
    const first = must(
      await user.client
        .from('daily_snapshots')
        .upsert(
          { ...u, snapshot_date: '2026-03-06', total_bankroll: 10, notes: 'n' },
          { onConflict: 'user_id,snapshot_date' },
        )
        .select('id')
        .single(),
    ) as { id: string };
    const second = must(
      await user.client
        .from('daily_snapshots')
        .upsert({ ...u, snapshot_date: '2026-03-06', total_bankroll: 20 }, { onConflict: 'user_id,snapshot_date' })
        .select('id,total_bankroll,notes')
        .single(),
    );
    expect(second).toEqual({ id: first.id, total_bankroll: 20, notes: 'n' });

    const slug = `up-${Date.now()}`;
    must(await user.client.from('poker_sites').upsert([{ ...u, name: 'A', slug }], { onConflict: 'user_id,slug' }));
    must(await user.client.from('poker_sites').upsert([{ ...u, name: 'B', slug }], { onConflict: 'user_id,slug' }));
    expect(must(await user.client.from('poker_sites').select('name').eq('slug', slug))).toEqual([{ name: 'B' }]);
  });

  it('ignore-duplicates leaves the stored row alone', async () => {
    const row = await insertOne<{ id: string }>('transaction_types', { name: 'orig' });
    const res = await user.client
      .from('transaction_types')
      .upsert({ id: row.id, ...u, name: 'changed' }, { ignoreDuplicates: true })
      .select('id');
    expect(res.error).toBeNull();
    expect(res.data).toEqual([]);
    expect(must(await user.client.from('transaction_types').select('name').eq('id', row.id))).toEqual([
      { name: 'orig' },
    ]);
  });

  it('user preferences upsert on user_id', async () => {
    const other = makeUser('prefs');
    const pu = { user_id: other.id };
    must(await other.client.from('user_preferences').upsert({ ...pu, theme: 'felt' }, { onConflict: 'user_id' }));
    must(await other.client.from('user_preferences').upsert({ ...pu, currency: 'EUR' }, { onConflict: 'user_id' }));
    expect(must(await other.client.from('user_preferences').select('theme,currency'))).toEqual([
      { theme: 'felt', currency: 'EUR' },
    ]);
  });
});

describe('unique keys and errors', () => {
  it.each([
    ['tournament_buy_ins amount (11 and 11.00 collide)', 'tournament_buy_ins', { amount: 11 }, { amount: '11.00' }],
    ['players name per site', 'players', { name: 'Dup', site_id: 'SITE' }, { name: 'Dup', site_id: 'SITE' }],
  ])('%s → 23505 / 409', async (_n, table, a, b) => {
    const site = await newSite();
    const fix = (r: Record<string, unknown>) =>
      Object.fromEntries(Object.entries(r).map(([k, v]) => [k, v === 'SITE' ? site : v]));
    must(await user.client.from(table).insert({ ...u, ...fix(a) }));
    const dup = await user.client.from(table).insert({ ...u, ...fix(b) });
    expect(dup.error?.code).toBe('23505');
    expect(dup.status).toBe(409);
  });

  it('site-less players with one name collide, on insert and on a rename or a move off a site', async () => {
    must(await user.client.from('players').insert({ ...u, name: 'Nowhere' }));
    const dup = await user.client.from('players').insert({ ...u, name: 'Nowhere' });
    expect([dup.error?.code, dup.status]).toEqual(['23505', 409]);
    const other = await insertOne<{ id: string }>('players', { name: 'Elsewhere' }, 'id');
    const rename = await user.client.from('players').update({ name: 'Nowhere' }).eq('id', other.id).select('id');
    expect(rename.error?.code).toBe('23505');
    const site = await newSite();
    const placed = await insertOne<{ id: string }>('players', { name: 'Nowhere', site_id: site }, 'id');
    const move = await user.client.from('players').update({ site_id: null }).eq('id', placed.id).select('id');
    expect(move.error?.code).toBe('23505');
    // the player's own row can still be changed
    must(await user.client.from('players').update({ summary: 'x' }).eq('name', 'Nowhere').is('site_id', null));
  });

  it('another user may use the same site-less name', async () => {
    must(await user.client.from('players').insert({ ...u, name: 'Shared name' }));
    const other = makeUser('write-other');
    must(await other.client.from('players').insert({ user_id: other.id, name: 'Shared name' }));
  });

  it("deleting a site still works when its player's name is taken without a site", async () => {
    const site = await newSite();
    must(await user.client.from('players').insert({ ...u, name: 'Twice' }));
    must(await user.client.from('players').insert({ ...u, name: 'Twice', site_id: site }));
    must(await user.client.from('poker_sites').delete().eq('id', site));
    const left = await user.client.from('players').select('site_id').eq('name', 'Twice');
    expect(left.data).toEqual([{ site_id: null }, { site_id: null }]);
  });

  it.each([
    ['missing NOT NULL column', 'players', { tags: [] }, 400, '23502'],
    ['unknown column', 'players', { name: 'x', nope: 1 }, 400, 'PGRST204'],
    [
      'foreign key to a missing row',
      'sessions',
      { site_id: '00000000-0000-4000-8000-000000000000', session_date: '2026-01-01' },
      409,
      '23503',
    ],
    ['bad value for the type', 'sessions', { site_id: 'not-a-uuid', session_date: '2026-01-01' }, 400, '22P02'],
  ])('%s', async (_n, table, row, status, code) => {
    const res = await user.client.from(table).insert({ ...u, ...row });
    expect(res.status).toBe(status);
    expect(res.error?.code).toBe(code);
  });

  it('a failed row in a batch writes none of it', async () => {
    const res = await user.client.from('tournament_buy_ins').insert([
      { ...u, amount: 301 },
      { ...u, amount: 301 },
    ]);
    expect(res.error?.code).toBe('23505');
    expect(must(await user.client.from('tournament_buy_ins').select('id').eq('amount', 301))).toEqual([]);
  });

  it('single after a write that yields two rows rolls the write back', async () => {
    const res = await user.client
      .from('tournament_buy_ins')
      .insert([
        { ...u, amount: 401 },
        { ...u, amount: 402 },
      ])
      .select()
      .single();
    expect(res.status).toBe(406);
    expect(must(await user.client.from('tournament_buy_ins').select('id').in('amount', [401, 402]))).toEqual([]);
  });
});

describe('update and delete', () => {
  it('update and delete of no rows succeed empty; filters pick the rows', async () => {
    const none = await user.client
      .from('players')
      .update({ summary: 'x' })
      .eq('id', '00000000-0000-4000-8000-000000000000')
      .select('id');
    expect(none.error).toBeNull();
    expect(none.data).toEqual([]);
    const del = await user.client.from('players').delete().eq('id', '00000000-0000-4000-8000-000000000000');
    expect(del.error).toBeNull();
    expect(del.status).toBe(204);

    const a = await insertOne<{ id: string }>('players', { name: 'UpdA' }, 'id');
    const b = await insertOne<{ id: string }>('players', { name: 'UpdB' }, 'id');
    const c = await insertOne<{ id: string }>('players', { name: 'UpdC' }, 'id');
    const upd = must(
      await user.client
        .from('players')
        .update({ is_starred: true })
        .in('id', [a.id, b.id])
        .select('name')
        .order('name'),
    );
    expect(upd).toEqual([{ name: 'UpdA' }, { name: 'UpdB' }]);
    const gone = await user.client.from('players').delete({ count: 'exact' }).in('id', [a.id, c.id]);
    expect(gone.count).toBe(2);
    expect(must(await user.client.from('players').select('name,is_starred').in('id', [a.id, b.id, c.id]))).toEqual([
      { name: 'UpdB', is_starred: true },
    ]);
  });

  it('is null filters update and delete (legacy transfer rows)', async () => {
    const row = await insertOne<{ id: string }>(
      'asset_transactions',
      { transaction_date: '2026-03-07', category: 'transfer', amount: 3 },
      'id',
    );
    const upd = must(
      await user.client
        .from('asset_transactions')
        .update({ notes: 'legacy' })
        .eq('id', row.id)
        .is('transfer_id', null)
        .is('source_fund_id', null)
        .select('notes'),
    );
    expect(upd).toEqual([{ notes: 'legacy' }]);
  });
});

describe('what a delete takes with it', () => {
  it('a site takes its sessions and child sites; time entries stay', async () => {
    const parent = await newSite();
    const child = await newSite({ parent_site_id: parent });
    const s1 = await insertOne<{ id: string }>('sessions', { site_id: parent, session_date: '2026-04-01' }, 'id');
    const s2 = await insertOne<{ id: string }>('sessions', { site_id: child, session_date: '2026-04-01' }, 'id');
    const te = await insertOne<{ id: string }>(
      'time_entries',
      { entry_date: '2026-04-01', site_id: child, session_id: s2.id },
      'id',
    );
    must(await user.client.from('poker_sites').delete().eq('id', parent));
    expect(must(await user.client.from('poker_sites').select('id').in('id', [parent, child]))).toEqual([]);
    expect(must(await user.client.from('sessions').select('id').in('id', [s1.id, s2.id]))).toEqual([]);
    expect(must(await user.client.from('time_entries').select('site_id,session_id').eq('id', te.id))).toEqual([
      { site_id: null, session_id: s2.id },
    ]);
  });

  it('a player takes notes and hands; a note leaves its hands with note_id null', async () => {
    const player = await insertOne<{ id: string }>('players', { name: `Del-${Date.now()}` }, 'id');
    const note = await insertOne<{ id: string }>(
      'player_notes',
      { player_id: player.id, note_date: '2026-04-02' },
      'id',
    );
    const hand = await insertOne<{ id: string }>(
      'player_hands',
      { player_id: player.id, note_id: note.id, format: 'pokerstars' },
      'id',
    );
    must(await user.client.from('player_notes').delete().eq('id', note.id));
    expect(must(await user.client.from('player_hands').select('note_id').eq('id', hand.id))).toEqual([
      { note_id: null },
    ]);

    const note2 = await insertOne<{ id: string }>(
      'player_notes',
      { player_id: player.id, note_date: '2026-04-02' },
      'id',
    );
    must(await user.client.from('players').delete().eq('id', player.id));
    expect(await ids('player_notes', 'id', note2.id)).toEqual([]);
    expect(await ids('player_hands', 'id', hand.id)).toEqual([]);
  });

  it('a transfer takes its linked transaction only', async () => {
    const site = await newSite();
    const transfer = await insertOne<{ id: string }>(
      'transfers',
      { transfer_date: '2026-04-03', amount: 10, source_site_id: site },
      'id',
    );
    const linked = await insertOne<{ id: string }>(
      'asset_transactions',
      { transaction_date: '2026-04-03', category: 'transfer', amount: 10, transfer_id: transfer.id },
      'id',
    );
    const unlinked = await insertOne<{ id: string }>(
      'asset_transactions',
      { transaction_date: '2026-04-03', category: 'transfer', amount: 10 },
      'id',
    );
    must(await user.client.from('transfers').delete().eq('id', transfer.id));
    expect(await ids('asset_transactions', 'id', linked.id)).toEqual([]);
    expect(await ids('asset_transactions', 'id', unlinked.id)).toEqual([unlinked.id]);
  });

  it('a stake leaves sessions with stake_id null', async () => {
    const site = await newSite();
    const stake = await insertOne<{ id: string }>('stakes_config', { small_blind: 0.5, big_blind: 1 }, 'id');
    const s = await insertOne<{ id: string }>(
      'sessions',
      { site_id: site, session_date: '2026-04-04', stake_id: stake.id },
      'id',
    );
    must(await user.client.from('stakes_config').delete().eq('id', stake.id));
    expect(must(await user.client.from('sessions').select('stake_id').eq('id', s.id))).toEqual([{ stake_id: null }]);
  });
});
