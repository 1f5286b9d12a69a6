// Hostile and malformed requests to the table API: each gets a clear 4xx,
// changes nothing, and the server keeps serving.
import { beforeAll, describe, expect, it } from 'vitest';
import { API_URL, makeUser, must, rawRest, signToken, sql, type TestUser } from './helpers';

let user: TestUser;
let siteId = '';

// The tables that exist and the user's rows, as one text.
const snapshot = () =>
  sql(
    `select coalesce(string_agg(table_name, ',' order by table_name), '') from information_schema.tables where table_schema = 'public';
     select count(*) from public.sessions where user_id = :'uid';
     select row_to_json(s)::text from public.poker_sites s where user_id = :'uid';`,
    { uid: user.id },
  );

beforeAll(async () => {
  user = makeUser('hostile');
  siteId = must(
    await user.client
      .from('poker_sites')
      .insert({ user_id: user.id, name: 'Safe', slug: 'safe' })
      .select('id')
      .single<{ id: string }>(),
  ).id;
  must(
    await user.client
      .from('sessions')
      .insert({ user_id: user.id, site_id: siteId, session_date: '2026-01-01', notes: 'n' }),
  );
});

const long = 'a'.repeat(64);
const huge = 'b'.repeat(5000);
const enc = encodeURIComponent;

describe('hostile query parts are refused with 400', () => {
  const cases: [string, string, string, string?][] = [
    // [what, method, path and query, body]
    ['select with a statement', 'GET', `sessions?select=${enc('id;drop table public.sessions')}`],
    ['select with a comment', 'GET', `sessions?select=${enc('id--')}`],
    ['select with a quote', 'GET', `sessions?select=${enc('id,"notes" from public.sessions;--')}`],
    ['select with a subquery', 'GET', `sessions?select=${enc('(select 1)')}`],
    ['select with a cast', 'GET', `sessions?select=${enc('id::text')}`],
    ['select with unicode', 'GET', `sessions?select=${enc('ïd')}`],
    ['select with an overlong name', 'GET', `sessions?select=${long}`],
    ['select with a huge name', 'GET', `sessions?select=${huge}`],
    ['embed with a statement', 'GET', `sessions?select=${enc('id,poker_sites(name;drop table x)')}`],
    ['embed of an unrelated table', 'GET', `sessions?select=${enc('id,players(name)')}`],
    ['filter column with a quote', 'GET', `sessions?${enc('id"=1 or "1')}=eq.1`],
    ['filter column with a semicolon', 'GET', `sessions?${enc('id;drop table x')}=eq.1`],
    ['filter on an unknown column', 'GET', `sessions?nope=eq.1`],
    ['filter on an overlong column', 'GET', `sessions?${long}=eq.1`],
    ['filter with an unknown operator', 'GET', `sessions?notes=${enc('like.*')}`],
    ['filter with an operator injection', 'GET', `sessions?notes=${enc('eq;drop.x')}`],
    ['negated filter', 'GET', `sessions?notes=not.eq.x`],
    ['or with trailing SQL', 'GET', `sessions?or=${enc('(notes.eq.x);drop table public.sessions')}`],
    ['or with an unbalanced quote', 'GET', `sessions?or=${enc('(notes.eq."x)')}`],
    ['or nested too deeply', 'GET', `sessions?or=${enc('(' + 'or('.repeat(30) + 'notes.eq.x' + ')'.repeat(31))}`],
    ['order with a statement', 'GET', `sessions?order=${enc('id;drop table public.sessions')}`],
    ['order with a direction injection', 'GET', `sessions?order=${enc('id.asc,(select 1).desc')}`],
    ['order with unicode', 'GET', `sessions?order=${enc('nötes.asc')}`],
    ['limit that is not a number', 'GET', `sessions?limit=${enc('1;drop table x')}`],
    ['negative offset', 'GET', `sessions?offset=-5`],
    [
      'on_conflict with a statement',
      'POST',
      `sessions?on_conflict=${enc('id) do nothing; drop table public.sessions; --')}`,
      '{}',
    ],
    ['on_conflict on an unknown column', 'POST', `sessions?on_conflict=nope`, '{}'],
    [
      'columns with a quote',
      'POST',
      `sessions?columns=${enc('"notes","x"";drop table public.sessions;--"')}`,
      '[{"notes":"x"}]',
    ],
    ['columns with an overlong name', 'POST', `sessions?columns=${long}`, '[{}]'],
    ['body key with a quote', 'POST', 'sessions', '{"notes\\"; drop table public.sessions; --":1}'],
    ['body key that is not a column', 'POST', 'sessions', '{"user_id":"x","nope":1}'],
  ];
  it.each(cases)('%s', async (_what, method, path, body) => {
    const before = snapshot();
    const headers = method === 'POST' ? { Prefer: 'resolution=merge-duplicates' } : undefined;
    const res = await rawRest(method, path, { token: user.token, body, headers });
    expect(res.status, res.body).toBeGreaterThanOrEqual(400);
    expect(res.status, res.body).toBeLessThan(500);
    const err = JSON.parse(res.body);
    expect(typeof err.message).toBe('string');
    expect(snapshot()).toBe(before);
  });
});

describe('hostile values are only values', () => {
  it.each([
    ['quote and OR', "x' or '1'='1"],
    ['statement', "n'; delete from public.sessions; --"],
    ['comment', 'n/* */--'],
    ['unicode', 'ünïcødé ✓'],
    ['NUL-free control characters', 'a\tb\nc'],
  ])('%s in a filter matches nothing and changes nothing', async (_n, value) => {
    const before = snapshot();
    expect(must(await user.client.from('sessions').select('id').eq('notes', value))).toEqual([]);
    expect(must(await user.client.from('sessions').select('id').in('notes', [value, 'zz']))).toEqual([]);
    expect(
      must(
        await user.client
          .from('sessions')
          .select('id')
          .or(`notes.eq."${value.replace(/["\\]/g, '\\$&')}"`),
      ),
    ).toEqual([]);
    expect(snapshot()).toBe(before);
  });

  it('hostile text is stored and read back unchanged', async () => {
    const text = `'; drop table public.sessions; -- "x" \\ ✓`;
    const row = must(
      await user.client
        .from('sessions')
        .insert({ user_id: user.id, site_id: siteId, session_date: '2026-01-02', notes: text })
        .select('notes')
        .single(),
    );
    expect(row).toEqual({ notes: text });
    expect(must(await user.client.from('sessions').select('notes').eq('notes', text))).toEqual([{ notes: text }]);
  });
});

describe('malformed requests', () => {
  const now = Math.floor(Date.now() / 1000);
  const claims = (extra: Record<string, unknown> = {}) => ({
    sub: '00000000-0000-4000-8000-000000000001',
    role: 'authenticated',
    exp: now + 600,
    ...extra,
  });
  const cases: [string, () => Promise<{ status: number; body: string }>, number, string?][] = [
    ['malformed JSON', () => rawRest('POST', 'sessions', { token: user.token, body: '{"notes": ' }), 400, 'PGRST102'],
    ['JSON that is not rows', () => rawRest('POST', 'sessions', { token: user.token, body: '[1,2]' }), 400, 'PGRST102'],
    [
      'rows with different keys',
      () => rawRest('POST', 'sessions', { token: user.token, body: '[{"notes":"a"},{"game_type":"b"}]' }),
      400,
      'PGRST102',
    ],
    [
      'update with an array',
      () => rawRest('PATCH', 'sessions?id=eq.x', { token: user.token, body: '[]' }),
      400,
      'PGRST102',
    ],
    [
      'form body',
      () =>
        rawRest('POST', 'sessions', {
          token: user.token,
          body: 'notes=x',
          headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
        }),
      415,
      'PGRST107',
    ],
    ['unknown table', () => rawRest('GET', 'no_such_table', { token: user.token }), 404, 'PGRST205'],
    ['system table', () => rawRest('GET', 'pg_authid', { token: user.token }), 404, 'PGRST205'],
    [
      'table name with SQL',
      () => rawRest('GET', `sessions${enc(';drop table public.sessions')}`, { token: user.token }),
      404,
    ],
    [
      'other schema',
      () => rawRest('GET', 'users', { token: user.token, headers: { 'Accept-Profile': 'auth' } }),
      406,
      'PGRST106',
    ],
    ['delete with a limit', () => rawRest('DELETE', 'sessions?limit=1', { token: user.token }), 400, 'PGRST100'],
    ['no apikey', () => rawRest('GET', 'sessions', { apikey: '', token: user.token }), 401],
    ['wrong apikey', () => rawRest('GET', 'sessions', { apikey: 'sb_publishable_wrong', token: user.token }), 401],
    ['garbage token', () => rawRest('GET', 'sessions', { token: 'not.a.token' }), 401, 'PGRST301'],
    [
      'token with the wrong secret',
      () => rawRest('GET', 'sessions', { token: signToken(claims(), 'x'.repeat(64)) }),
      401,
      'PGRST301',
    ],
    [
      'token with alg none',
      () => rawRest('GET', 'sessions', { token: signToken(claims(), 'x'.repeat(64), 'none').replace(/[^.]+$/, '') }),
      401,
      'PGRST301',
    ],
    [
      'expired token',
      () => rawRest('GET', 'sessions', { token: signToken(claims({ exp: now - 10 })) }),
      401,
      'PGRST303',
    ],
    [
      'token claiming service_role',
      () => rawRest('GET', 'sessions', { token: signToken(claims({ role: 'service_role' })) }),
      401,
      'PGRST301',
    ],
    [
      'token claiming a database role',
      () => rawRest('GET', 'sessions', { token: signToken(claims({ role: 'qb_admin' })) }),
      401,
      'PGRST301',
    ],
  ];
  it.each(cases)('%s', async (_n, send, status, code) => {
    const before = snapshot();
    const res = await send();
    expect(res.status, res.body).toBe(status);
    const body = JSON.parse(res.body);
    if (code) expect(body.code).toBe(code);
    expect(typeof (body.message ?? body.msg)).toBe('string');
    expect(snapshot()).toBe(before);
  });

  it('an oversized body is refused with 413 and the server keeps serving', async () => {
    const before = snapshot();
    const big = JSON.stringify([{ notes: 'x'.repeat(17 * 1024 * 1024) }]);
    const res = await rawRest('POST', 'sessions', { token: user.token, body: big });
    expect(res.status).toBe(413);
    expect(JSON.parse(res.body).message).toBe('Payload too large');
    expect((await fetch(`${API_URL}/health`)).status).toBe(200);
    expect(must(await user.client.from('sessions').select('id').limit(1))).toHaveLength(1);
    expect(snapshot()).toBe(before);
  });

  it('answers CORS preflight with the headers the client sends', async () => {
    const res = await fetch(`${API_URL}/rest/v1/sessions`, {
      method: 'OPTIONS',
      headers: {
        Origin: 'http://localhost:5173',
        'Access-Control-Request-Method': 'PATCH',
        'Access-Control-Request-Headers': 'apikey,authorization,prefer,content-profile',
      },
    });
    expect(res.status).toBeLessThan(300);
    expect(res.headers.get('access-control-allow-origin')).toBe('*');
    const allowed = res.headers.get('access-control-allow-headers') ?? '';
    for (const h of [
      'authorization',
      'apikey',
      'content-type',
      'x-client-info',
      'prefer',
      'accept-profile',
      'content-profile',
      'x-upsert',
    ]) {
      expect(allowed).toContain(h);
    }
    expect(res.headers.get('access-control-allow-methods')).toContain('PATCH');
    const get = await rawRest('GET', 'sessions?select=id', { token: user.token });
    expect(get.headers.get('access-control-expose-headers')).toContain('Content-Range');
  });
});
