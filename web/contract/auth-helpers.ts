// Shared pieces of the auth and storage contract tests: clients of the real
// backend library, admin fixtures, the development mail sink and a private
// server instance for options the shared test servers do not run with.
import { createClient, type SupabaseClient } from '@supabase/supabase-js';
import WebSocket from 'ws';
import { spawn, type ChildProcess } from 'node:child_process';
import { createHash, randomBytes, randomUUID } from 'node:crypto';
import { mkdirSync } from 'node:fs';
import { createServer } from 'node:net';
import path from 'node:path';

import { API_URL, PUBLISHABLE_KEY, env } from './helpers';

export { API_URL, PUBLISHABLE_KEY };
export const SERVICE_KEY = env('QB_SERVICE_KEY');
export const CALLBACK = 'quillarbent://auth/callback';
export const SITE_URL = 'quillarbent://auth';

export type MemoryStorage = {
  items: Map<string, string>;
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
  removeItem(key: string): void;
};

export function memoryStorage(): MemoryStorage {
  const items = new Map<string, string>();
  return {
    items,
    getItem: (k) => items.get(k) ?? null,
    setItem: (k, v) => void items.set(k, v),
    removeItem: (k) => void items.delete(k),
  };
}

// A client as the app makes it (PKCE), keeping its session and verifier in memory.
export function newClient(url = API_URL, storage: MemoryStorage = memoryStorage()): SupabaseClient {
  return createClient(url, PUBLISHABLE_KEY, {
    auth: { persistSession: true, storage, autoRefreshToken: false, detectSessionInUrl: false, flowType: 'pkce' },
    realtime: { transport: WebSocket as never },
  });
}

export function uniqueEmail(tag: string): string {
  return `${tag}-${randomBytes(6).toString('hex')}@example.test`;
}

export function testPassword(): string {
  return `pw-${randomBytes(9).toString('base64url')}`;
}

export async function adminCreateUser(
  email: string,
  password: string,
  emailConfirm = true,
  url = API_URL,
): Promise<string> {
  const res = await fetch(`${url}/auth/v1/admin/users`, {
    method: 'POST',
    headers: { apikey: SERVICE_KEY, Authorization: `Bearer ${SERVICE_KEY}`, 'Content-Type': 'application/json' },
    body: JSON.stringify({ email, password, email_confirm: emailConfirm }),
  });
  const body = await res.json();
  if (res.status !== 200) throw new Error(`admin create user failed: ${res.status} ${JSON.stringify(body)}`);
  return body.id as string;
}

// A confirmed user, signed in on a fresh client.
export async function signedInUser(tag: string, url = API_URL) {
  const email = uniqueEmail(tag);
  const password = testPassword();
  const id = await adminCreateUser(email, password, true, url);
  const client = newClient(url);
  const { data, error } = await client.auth.signInWithPassword({ email, password });
  if (error || !data.session) throw new Error(`sign-in failed: ${error?.message}`);
  return { id, email, password, client, session: data.session };
}

export type Mail = { to: string; subject: string; text: string; links: string[] };

export async function mailTo(email: string, url = API_URL): Promise<Mail[]> {
  const res = await fetch(`${url}/dev/mail?email=${encodeURIComponent(email)}`);
  if (res.status !== 200) throw new Error(`mail sink: ${res.status}`);
  return (await res.json()) as Mail[];
}

export async function lastLink(email: string, url = API_URL): Promise<string> {
  const mails = await mailTo(email, url);
  const link = mails.at(-1)?.links[0];
  if (!link) throw new Error(`no mail with a link for ${email}`);
  return link;
}

// Follows an e-mail link like a browser would, without following the
// redirect into the app; returns where it sends the browser.
export async function follow(link: string): Promise<URL> {
  const res = await fetch(link, { redirect: 'manual' });
  const location = res.headers.get('location');
  if (res.status !== 303 || !location) throw new Error(`expected a 303 redirect, got ${res.status}`);
  return new URL(location);
}

export async function codeFromLink(link: string): Promise<string> {
  const code = (await follow(link)).searchParams.get('code');
  if (!code) throw new Error('the redirect carries no code');
  return code;
}

// A PKCE verifier and its S256 challenge, for requests made without the library.
export function pkcePair() {
  const verifier = randomBytes(48).toString('base64url');
  const challenge = createHash('sha256').update(verifier).digest('base64url');
  return { verifier, challenge };
}

export async function rawAuth(
  method: string,
  pathAndQuery: string,
  body?: unknown,
  token = PUBLISHABLE_KEY,
  url = API_URL,
): Promise<{ status: number; body: any }> {
  const res = await fetch(`${url}/auth/v1${pathAndQuery}`, {
    method,
    headers: { apikey: PUBLISHABLE_KEY, Authorization: `Bearer ${token}`, 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await res.text();
  return { status: res.status, body: text ? JSON.parse(text) : null };
}

async function sparePort(): Promise<number> {
  return new Promise((resolve, reject) => {
    const srv = createServer();
    srv.once('error', reject);
    srv.listen(0, '127.0.0.1', () => {
      const port = (srv.address() as { port: number }).port;
      srv.close(() => resolve(port));
    });
  });
}

// Starts another instance of the backend server with extra flags; returns its
// URL and a function that stops it.
export async function startServer(flags: string[]): Promise<{ url: string; stop: () => Promise<void> }> {
  const build = env('QB_BUILD');
  const dataDir = env('QB_DATA_DIR');
  const port = await sparePort();
  const dir = path.join(dataDir, `backend-extra-${port}`);
  mkdirSync(dir, { recursive: true });
  const child: ChildProcess = spawn(
    path.join(build, 'backend/server/quillarbent-backend'),
    ['--port', String(port), '--data', dir, ...flags],
    {
      env: {
        ...process.env,
        QB_PG_HOST: '127.0.0.1',
        QB_PG_PORT: process.env.PGPORT ?? '54329',
        QB_PG_DB: 'quillarbent',
      },
      stdio: ['ignore', 'ignore', 'pipe'],
    },
  );
  let stderr = '';
  child.stderr?.on('data', (d) => (stderr += String(d)));
  const url = `http://127.0.0.1:${port}`;
  for (let i = 0; i < 150; i++) {
    if (child.exitCode !== null) break;
    try {
      if ((await fetch(`${url}/health`)).ok) {
        return {
          url,
          stop: () =>
            new Promise<void>((resolve) => {
              if (child.exitCode !== null) return resolve();
              child.once('exit', () => resolve());
              child.kill('SIGTERM');
            }),
        };
      }
    } catch {
      // not listening yet
    }
    await new Promise((r) => setTimeout(r, 100));
  }
  child.kill('SIGKILL');
  throw new Error(`backend server did not start: ${stderr}`);
}

export { randomUUID };
