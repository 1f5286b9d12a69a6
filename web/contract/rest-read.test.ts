// Reads through the table API: filters, order, paging, embeds, single rows,
// the row cap and the JSON types, driven by the real client library.
import { beforeAll, describe, expect, it } from 'vitest';
import type { SupabaseClient } from '@supabase/supabase-js';
import { API_URL_CAPPED, makeUser, must, type TestUser } from './helpers';

type Q = ReturnType<ReturnType<SupabaseClient['from']>['select']>;

let user: TestUser;
const ids: Record<string, string> = {};
let siteA = '';
let siteB = '';
let category = '';

beforeAll(async () => {
  user = makeUser('read');
  const c = user.client;
  const u = { user_id: user.id };
  const sites = must(
    await c
      .from('poker_sites')
      .insert([
        { ...u, name: 'Alpha', slug: 'alpha', color: '#111111' },
        { ...u, name: 'Beta', slug: 'beta', color: '#222222' },
      ])
      .select('id,name'),
  ) as { id: string; name: string }[];
  siteA = sites.find((s) => s.name === 'Alpha')!.id;
  siteB = sites.find((s) => s.name === 'Beta')!.id;
  category = must(
    await c
      .from('bankroll_categories')
      .insert({ ...u, name: 'Cat', color: '#333333' })
      .select('id')
      .single<{ id: string }>(),
  ).id;
  const rows = [
    {
      key: 'r1',
      site_id: siteA,
      session_date: '2026-01-01',
      starting_balance: 0,
      ending_balance: 10,
      game_type: 'cash',
      category_id: category,
      notes: 'a',
      duration_minutes: 30,
    },
    {
      key: 'r2',
      site_id: siteA,
      session_date: '2026-01-02',
      starting_balance: 10,
      ending_balance: 5,
      game_type: 'tournament',
      category_id: null,
      notes: null,
      duration_minutes: null,
    },
    {
      key: 'r3',
      site_id: siteB,
      session_date: '2026-01-03',
      starting_balance: 100,
      ending_balance: 300,
      game_type: 'cash',
      category_id: null,
      notes: 'c,d (x)',
      duration_minutes: 60,
    },
    {
      key: 'r4',
      site_id: siteB,
      session_date: '2026-01-04',
      starting_balance: 0,
      ending_balance: 0,
      game_type: null,
      category_id: null,
      notes: 'é "q"',
      duration_minutes: 15,
    },
  ];
  for (const { key, ...row } of rows) {
    ids[
      must(
        await c
          .from('sessions')
          .insert({ ...u, ...row })
          .select('id')
          .single<{ id: string }>(),
      ).id
    ] = key;
  }
});

async function keys(q: PromiseLike<{ data: unknown; error: unknown }>): Promise<string[]> {
  const rows = must(await q) as { id: string }[];
  return rows.map((r) => ids[r.id]);
}

describe('filters', () => {
  const cases: [string, (q: Q) => Q, string[]][] = [
    ['eq', (q) => q.eq('game_type', 'cash'), ['r1', 'r3']],
    ['neq leaves out nulls', (q) => q.neq('game_type', 'cash'), ['r2']],
    ['gt', (q) => q.gt('starting_balance', 10), ['r3']],
    ['gte', (q) => q.gte('starting_balance', 10), ['r2', 'r3']],
    ['lt', (q) => q.lt('ending_balance', 10), ['r2', 'r4']],
    ['lte', (q) => q.lte('ending_balance', 10), ['r1', 'r2', 'r4']],
    ['numeric compared as a number', (q) => q.eq('ending_balance', '5.000'), ['r2']],
    ['generated column', (q) => q.eq('session_profit', 200), ['r3']],
    ['in', (q) => q.in('game_type', ['cash', 'tournament']), ['r1', 'r2', 'r3']],
    ['in with reserved characters', (q) => q.in('notes', ['c,d (x)', 'a']), ['r1', 'r3']],
    ['in empty list', (q) => q.in('id', []), []],
    ['eq with unicode and quotes', (q) => q.eq('notes', 'é "q"'), ['r4']],
    ['is null', (q) => q.is('game_type', null), ['r4']],
    ['same column twice', (q) => q.gte('session_date', '2026-01-02').lte('session_date', '2026-01-03'), ['r2', 'r3']],
    ['or', (q) => q.or(`site_id.eq.${siteB},duration_minutes.eq.30`), ['r1', 'r3', 'r4']],
    [
      'or with nested and',
      (q) => q.or('session_date.gt.2026-01-03,and(session_date.eq.2026-01-02,ending_balance.eq.5)'),
      ['r2', 'r4'],
    ],
    ['or with in', (q) => q.or('game_type.in.(tournament),notes.eq.a'), ['r1', 'r2']],
  ];
  it.each(cases)('%s', async (_name, filter, expected) => {
    const got = await keys(filter(user.client.from('sessions').select('id')).order('session_date'));
    expect(got).toEqual(expected);
  });
});

describe('order and paging', () => {
  const cases: [string, (q: Q) => Q, string[]][] = [
    [
      'several keys, nulls first',
      (q) => q.order('game_type', { nullsFirst: true }).order('session_date', { ascending: false }),
      ['r4', 'r3', 'r1', 'r2'],
    ],
    [
      'desc nullslast',
      (q) => q.order('duration_minutes', { ascending: false, nullsFirst: false }),
      ['r3', 'r1', 'r4', 'r2'],
    ],
    [
      'desc puts nulls first by default',
      (q) => q.order('duration_minutes', { ascending: false }),
      ['r2', 'r3', 'r1', 'r4'],
    ],
    ['limit', (q) => q.order('session_date').limit(2), ['r1', 'r2']],
    ['range', (q) => q.order('session_date').range(1, 2), ['r2', 'r3']],
    ['range past the end', (q) => q.order('session_date').range(3, 10), ['r4']],
  ];
  it.each(cases)('%s', async (_name, build, expected) => {
    expect(await keys(build(user.client.from('sessions').select('id')))).toEqual(expected);
  });

  it('counts exactly alongside a page', async () => {
    const res = await user.client.from('sessions').select('id', { count: 'exact' }).order('session_date').range(0, 1);
    expect(res.error).toBeNull();
    expect(res.count).toBe(4);
    expect(res.data).toHaveLength(2);
  });

  it('pages of many different shapes in a row each give their rows', async () => {
    // More distinct statements than a database connection keeps prepared.
    for (let offset = 0; offset < 100; offset++) {
      const page = must(
        await user.client
          .from('sessions')
          .select('id')
          .order('session_date')
          .range(offset, offset + 1),
      );
      expect(page).toHaveLength(Math.max(0, Math.min(2, 4 - offset)));
    }
  });

  it('compound cursor: equal times are paged by id', async () => {
    // Rows written in one statement; page by (updated_at, id) two at a time.
    const u = { user_id: user.id };
    must(await user.client.from('tournament_buy_ins').insert([1, 2, 3, 4, 5].map((amount) => ({ ...u, amount }))));
    const seen: string[] = [];
    let cursor: { updated_at: string; id: string } | null = null;
    for (let i = 0; i < 10; i++) {
      let q = user.client.from('tournament_buy_ins').select('id,updated_at').order('updated_at').order('id').limit(2);
      if (cursor)
        q = q.or(`updated_at.gt.${cursor.updated_at},and(updated_at.eq.${cursor.updated_at},id.gt.${cursor.id})`);
      const page = must(await q) as { id: string; updated_at: string }[];
      seen.push(...page.map((r) => r.id));
      if (page.length < 2) break;
      cursor = page[page.length - 1];
    }
    expect(seen).toHaveLength(5);
    expect(new Set(seen).size).toBe(5);
  });
});

describe('embeds', () => {
  it('to-one embeds by table name give an object, or null for a null key', async () => {
    const rows = must(
      await user.client
        .from('sessions')
        .select('id,poker_sites(name,color),bankroll_categories(name,color)')
        .order('session_date'),
    ) as { id: string; poker_sites: unknown; bankroll_categories: unknown }[];
    expect(rows[0]).toEqual({
      id: rows[0].id,
      poker_sites: { name: 'Alpha', color: '#111111' },
      bankroll_categories: { name: 'Cat', color: '#333333' },
    });
    expect(rows[1].bankroll_categories).toBeNull();
    expect(rows[2].poker_sites).toEqual({ name: 'Beta', color: '#222222' });
  });

  it('aliases with a foreign-key column hint; an ambiguous embed is refused', async () => {
    const u = { user_id: user.id };
    const type = must(
      await user.client
        .from('transaction_types')
        .insert({ ...u, name: 'transfer' })
        .select('id')
        .single<{ id: string }>(),
    ).id;
    must(
      await user.client
        .from('transfers')
        .insert({ ...u, transfer_date: '2026-01-05', amount: 7, source_site_id: siteA, type_id: type }),
    );
    const rows = must(
      await user.client
        .from('transfers')
        .select(
          '*, source_site:source_site_id(name, color), destination_site:destination_site_id(name, color), transaction_types(name)',
        ),
    ) as Record<string, unknown>[];
    expect(rows).toHaveLength(1);
    expect(rows[0].source_site).toEqual({ name: 'Alpha', color: '#111111' });
    expect(rows[0].destination_site).toBeNull();
    expect(rows[0].transaction_types).toEqual({ name: 'transfer' });
    expect(rows[0].amount).toBe(7);

    const ambiguous = await user.client.from('transfers').select('*, poker_sites(name)');
    expect(ambiguous.status).toBe(300);
    expect(ambiguous.error?.code).toBe('PGRST201');
  });
});

describe('single and maybeSingle', () => {
  it.each([
    ['no row', '2030-01-01'],
    ['two rows', '2026-01-02'],
  ])('single with %s is 406 PGRST116', async (_n, from) => {
    const res = await user.client
      .from('sessions')
      .select('id')
      .gte('session_date', from)
      .lte('session_date', from === '2030-01-01' ? from : '2026-01-03')
      .single();
    expect(res.status).toBe(406);
    expect(res.error?.code).toBe('PGRST116');
  });

  it('single with one row gives the object; maybeSingle gives null for none', async () => {
    const one = await user.client.from('sessions').select('id,notes').eq('notes', 'a').single();
    expect(one.error).toBeNull();
    expect((one.data as { notes: string }).notes).toBe('a');
    const none = await user.client.from('sessions').select('id').eq('notes', 'zzz').maybeSingle();
    expect(none.error).toBeNull();
    expect(none.data).toBeNull();
    const many = await user.client.from('sessions').select('id').eq('game_type', 'cash').maybeSingle();
    expect(many.error?.code).toBe('PGRST116');
  });
});

describe('JSON types', () => {
  it('numbers, dates, times, JSON and arrays come back as the hosted service gives them', async () => {
    const row = must(await user.client.from('sessions').select('*').eq('notes', 'c,d (x)').single()) as Record<
      string,
      unknown
    >;
    expect(row.starting_balance).toBe(100);
    expect(row.session_profit).toBe(200);
    expect(row.session_date).toBe('2026-01-03');
    expect(row.custom_fields).toEqual({});
    expect(row.created_at).toMatch(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d+)?\+00:00$/);
    const player = must(
      await user.client
        .from('players')
        .insert({ user_id: user.id, name: 'P', aliases: ['x', 'y'], tags: [] })
        .select('aliases,tags,is_starred,summary')
        .single(),
    );
    expect(player).toEqual({ aliases: ['x', 'y'], tags: [], is_starred: false, summary: null });
  });
});

describe('row cap (server with max rows 50)', () => {
  it('truncates silently, reports the range, and range paging reaches every row', async () => {
    const capped = makeUser('capped', API_URL_CAPPED);
    const rows = Array.from({ length: 120 }, (_, i) => ({
      user_id: capped.id,
      entry_date: '2026-02-01',
      duration_minutes: i,
    }));
    must(await capped.client.from('time_entries').insert(rows));

    const all = await capped.client.from('time_entries').select('id', { count: 'exact' });
    expect(all.error).toBeNull();
    expect(all.data).toHaveLength(50);
    expect(all.count).toBe(120);
    expect(must(await capped.client.from('time_entries').select('id').limit(80))).toHaveLength(50);
    expect(must(await capped.client.from('time_entries').select('id').range(100, 149))).toHaveLength(20);

    const seen = new Set<number>();
    for (let from = 0; ; from += 50) {
      const page = must(
        await capped.client
          .from('time_entries')
          .select('duration_minutes')
          .order('duration_minutes')
          .order('id')
          .range(from, from + 49),
      ) as { duration_minutes: number }[];
      page.forEach((r) => seen.add(r.duration_minutes));
      if (page.length < 50) break;
    }
    expect(seen.size).toBe(120);
  });
});
