// Shared pieces of the table API contract tests: users made straight in the
// database (independent of the auth API), clients of the real backend library
// that carry a user's token, and one valid row for each application table.
import { createClient, type SupabaseClient } from '@supabase/supabase-js';
import WebSocket from 'ws';
import { execFileSync } from 'node:child_process';
import { createHmac, randomBytes, randomUUID } from 'node:crypto';

export function env(name: string): string {
  const v = process.env[name];
  if (!v) throw new Error(`${name} is not set: run the contract tests through scripts/test.sh`);
  return v;
}

export const API_URL = env('QB_API_URL');
export const API_URL_CAPPED = env('QB_API_URL_CAPPED');
export const PUBLISHABLE_KEY = env('QB_PUBLISHABLE_KEY');
const JWT_SECRET = env('QB_JWT_SECRET');

// Runs SQL as the administrative role. Values go in as psql variables
// (:'name'), never spliced into the text. Returns the unaligned output.
export function sql(query: string, vars: Record<string, string> = {}): string {
  const args = ['-h', env('PGHOST'), '-p', env('PGPORT'), '-U', 'qb_admin', '-d', 'quillarbent'];
  args.push('-X', '-q', '-tA', '-v', 'ON_ERROR_STOP=1');
  for (const [k, v] of Object.entries(vars)) args.push('-v', `${k}=${v}`);
  return execFileSync('psql', [...args, '-f', '-'], {
    input: query,
    env: { ...process.env, PGPASSWORD: env('QB_PG_ADMIN_PASSWORD') },
    encoding: 'utf8',
  }).trim();
}

export function signToken(claims: Record<string, unknown>, secret = JWT_SECRET, alg = 'HS256'): string {
  const b64 = (x: unknown) => Buffer.from(JSON.stringify(x)).toString('base64url');
  const head = `${b64({ alg, typ: 'JWT' })}.${b64(claims)}`;
  return `${head}.${createHmac('sha256', secret).update(head).digest('base64url')}`;
}

export function userToken(id: string, ttlSeconds = 3600): string {
  const now = Math.floor(Date.now() / 1000);
  return signToken({
    sub: id,
    role: 'authenticated',
    aud: 'authenticated',
    iat: now,
    exp: now + ttlSeconds,
    session_id: randomUUID(),
  });
}

export function clientWithToken(token: string | null, url = API_URL): SupabaseClient {
  return createClient(url, PUBLISHABLE_KEY, {
    auth: { persistSession: false, autoRefreshToken: false },
    realtime: { transport: WebSocket as never },
    global: token ? { headers: { Authorization: `Bearer ${token}` } } : {},
  });
}

export const anonClient = (url = API_URL) => clientWithToken(null, url);

export interface TestUser {
  id: string;
  token: string;
  client: SupabaseClient;
}

export function makeUser(tag: string, url = API_URL): TestUser {
  const email = `${tag}-${randomBytes(6).toString('hex')}@example.test`;
  const id = sql(`insert into auth.users (email, email_confirmed_at) values (:'email', now()) returning id`, { email });
  const token = userToken(id);
  return { id, token, client: clientWithToken(token, url) };
}

// A raw request to the table API, for inputs the library would not send.
export async function rawRest(
  method: string,
  pathAndQuery: string,
  opts: { token?: string; apikey?: string; body?: string; headers?: Record<string, string> } = {},
): Promise<{ status: number; body: string; headers: Headers }> {
  const headers: Record<string, string> = { apikey: opts.apikey ?? PUBLISHABLE_KEY, ...(opts.headers ?? {}) };
  if (opts.token) headers.Authorization = `Bearer ${opts.token}`;
  if (opts.body !== undefined && !headers['Content-Type']) headers['Content-Type'] = 'application/json';
  const res = await fetch(`${API_URL}/rest/v1/${pathAndQuery}`, { method, headers, body: opts.body });
  return { status: res.status, body: await res.text(), headers: res.headers };
}

// Unwraps a library result, failing the test with the backend's error.
export function must<T>(res: { data: T | null; error: unknown }): T {
  if (res.error) throw new Error(`backend error: ${JSON.stringify(res.error)}`);
  return res.data as T;
}

export const TABLES = [
  'sessions',
  'time_entries',
  'offsite_funds',
  'daily_snapshots',
  'asset_transactions',
  'transfers',
  'poker_sites',
  'bankroll_categories',
  'transaction_types',
  'stakes_config',
  'tournament_buy_ins',
  'players',
  'player_notes',
  'player_hands',
  'saved_reports',
  'user_preferences',
  'monthly_summaries',
] as const;
export type TableName = (typeof TABLES)[number];

// One row in each of the 17 tables for the user, written through the table
// API (monthly_summaries, which clients never write, through SQL). Returns the
// row id per table.
export async function seedEveryTable(user: TestUser): Promise<Record<TableName, string>> {
  const c = user.client;
  const u = { user_id: user.id };
  const one = async (table: TableName, row: Record<string, unknown>): Promise<string> =>
    must(
      await c
        .from(table)
        .insert({ ...u, ...row })
        .select('id')
        .single<{ id: string }>(),
    ).id;
  const ids = {} as Record<TableName, string>;
  ids.bankroll_categories = await one('bankroll_categories', { name: 'Main' });
  ids.transaction_types = await one('transaction_types', { name: 'deposit', sort_order: 0 });
  ids.stakes_config = await one('stakes_config', { small_blind: 1, big_blind: 2 });
  ids.tournament_buy_ins = await one('tournament_buy_ins', { amount: 11 });
  ids.poker_sites = await one('poker_sites', { name: 'Site', slug: `site-${randomBytes(3).toString('hex')}` });
  ids.offsite_funds = await one('offsite_funds', { name: 'Bank', fund_type: 'bank' });
  ids.sessions = await one('sessions', { site_id: ids.poker_sites, session_date: '2026-01-01', ending_balance: 5 });
  ids.time_entries = await one('time_entries', { entry_date: '2026-01-01', duration_minutes: 30 });
  ids.daily_snapshots = await one('daily_snapshots', { snapshot_date: '2026-01-01', total_bankroll: 100 });
  ids.transfers = await one('transfers', {
    transfer_date: '2026-01-01',
    amount: 5,
    source_site_id: ids.poker_sites,
    destination_fund_id: ids.offsite_funds,
  });
  ids.asset_transactions = await one('asset_transactions', {
    transaction_date: '2026-01-01',
    category: 'transfer',
    amount: 5,
    transfer_id: ids.transfers,
  });
  ids.players = await one('players', { name: 'Villain' });
  ids.player_notes = await one('player_notes', { player_id: ids.players, note_date: '2026-01-01', body: 'note' });
  ids.player_hands = await one('player_hands', { player_id: ids.players, note_id: ids.player_notes, format: 'image' });
  ids.saved_reports = await one('saved_reports', { name: 'R', report_type: 'custom_v2', config: { version: 2 } });
  ids.user_preferences = await one('user_preferences', { theme: 'light' });
  ids.monthly_summaries = sql(
    `insert into public.monthly_summaries (user_id, month_year, total_profit) values (:'uid', '2026-01', 12.5) returning id`,
    { uid: user.id },
  );
  return ids;
}
