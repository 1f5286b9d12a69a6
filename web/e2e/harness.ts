// End-to-end test harness: serves the e2e build of the front end, drives
// Chromium through playwright-core, and talks to the local test backend
// (admin API and development mail sink).

import { createServer, type Server } from 'node:http';
import { readFile, stat } from 'node:fs/promises';
import { extname, join, normalize, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';
import { randomBytes } from 'node:crypto';
import { appendFileSync } from 'node:fs';
import { afterAll, afterEach, beforeAll } from 'vitest';
import { chromium, type Browser, type BrowserContext, type Page } from 'playwright-core';
import { FakeHost } from './fakeHost';
import { WINDOWS } from '@/host/windowTable';

export const WEB_DIR = fileURLToPath(new URL('..', import.meta.url));
export const DIST_DIR = resolve(WEB_DIR, process.env.QB_E2E_DIST ?? '../.data/web-e2e/dist');
export const SCREENSHOT_DIR = resolve(WEB_DIR, process.env.QB_E2E_SHOTS ?? '../.data/web-e2e/shots');

export function env(name: string): string {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set (run through scripts/test.sh)`);
  return value;
}

const CONTENT_TYPES: Record<string, string> = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json',
  '.png': 'image/png',
  '.svg': 'image/svg+xml',
  '.ico': 'image/x-icon',
  '.woff2': 'font/woff2',
  '.wasm': 'application/wasm',
  '.txt': 'text/plain; charset=utf-8',
};

export interface StaticServer {
  url: string;
  close(): Promise<void>;
}

/**
 * Serves `root` on a free loopback port. Paths without a file fall back to
 * index.html, as the single-page router expects.
 */
export async function startStaticServer(root: string = DIST_DIR): Promise<StaticServer> {
  const base = resolve(root);
  const server: Server = createServer(async (req, res) => {
    try {
      const path = decodeURIComponent(new URL(req.url ?? '/', 'http://x').pathname);
      let file = normalize(join(base, path));
      if (file !== base && !file.startsWith(base + sep)) {
        res.writeHead(403).end();
        return;
      }
      let found = false;
      try {
        found = (await stat(file)).isFile();
      } catch {
        found = false;
      }
      if (!found) {
        if (extname(path) && !path.endsWith('.html')) {
          res.writeHead(404).end();
          return;
        }
        file = join(base, 'index.html');
      }
      const body = await readFile(file);
      res.writeHead(200, {
        'content-type': CONTENT_TYPES[extname(file)] ?? 'application/octet-stream',
        'cache-control': 'no-store',
      });
      res.end(body);
    } catch {
      res.writeHead(500).end();
    }
  });
  await new Promise<void>((ok) => server.listen(0, '127.0.0.1', ok));
  const address = server.address();
  const port = typeof address === 'object' && address ? address.port : 0;
  return {
    url: `http://127.0.0.1:${port}`,
    close: () => new Promise<void>((ok) => server.close(() => ok())),
  };
}

export async function launchBrowser(): Promise<Browser> {
  return chromium.launch({
    executablePath: process.env.QB_CHROMIUM ?? '/usr/bin/chromium',
    args: [
      '--headless',
      '--no-sandbox',
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
      '--disable-dev-shm-usage',
    ],
  });
}

/**
 * One static server and one browser for the tests of a file: started before
 * them, closed after them.
 */
export function useServedBrowser(): { readonly server: StaticServer; readonly browser: Browser } {
  let server: StaticServer | undefined;
  let browser: Browser | undefined;
  beforeAll(async () => {
    server = await startStaticServer();
    browser = await launchBrowser();
  });
  afterAll(async () => {
    await browser?.close();
    await server?.close();
  });
  return {
    get server() {
      if (!server) throw new Error('server not started');
      return server;
    },
    get browser() {
      if (!browser) throw new Error('browser not started');
      return browser;
    },
  };
}

export interface AppContext {
  context: BrowserContext;
  host: FakeHost | null;
  /** Console lines of every page of the context, for checks on what is logged. */
  logs: string[];
  open(path?: string, label?: string): Promise<Page>;
}

/**
 * A fresh browser context (own storage) on the served build. With `hosted`,
 * every page gets the fake host bridge and the pages share it.
 */
export async function newApp(
  browser: Browser,
  baseUrl: string,
  options: { hosted?: boolean } = {},
): Promise<AppContext> {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  const logs: string[] = [];
  context.on('console', (msg) => logs.push(`${msg.type()}: ${msg.text()}`));
  context.on('weberror', (e) => logs.push(`pageerror: ${e.error().message}`));
  context.on('page', (p) => p.on('crash', () => logs.push(`crash: ${p.url()}`)));
  openContexts.set(context, logs);
  context.on('close', () => openContexts.delete(context));
  let host: FakeHost | null = null;
  if (options.hosted) {
    host = new FakeHost();
    await host.attach(context, baseUrl);
  }
  return {
    context,
    host,
    logs,
    async open(path = '/', label: string = WINDOWS.main.label) {
      if (host) return host.openWindow(label, path);
      const page = await context.newPage();
      await page.goto(baseUrl + path);
      return page;
    },
  };
}

// ---------------------------------------------------------------------------
// What the pages showed when a test failed

const openContexts = new Map<BrowserContext, string[]>();
let reportsWritten = 0;

function within<T>(promise: Promise<T>, ms: number, fallback: T): Promise<T> {
  return Promise.race([promise.catch(() => fallback), new Promise<T>((ok) => setTimeout(() => ok(fallback), ms))]);
}

async function describePages(): Promise<string[]> {
  const lines: string[] = [];
  for (const [context, logs] of openContexts) {
    for (const page of context.pages()) {
      const state = await within(
        page.evaluate(() => ({
          headings: [...document.querySelectorAll('h1, h2')].slice(0, 3).map((h) => h.textContent?.trim() ?? ''),
          signInForm: !!document.querySelector('#signin-email'),
          layout: !!document.querySelector('[data-testid="app-layout"]'),
          hooks: Object.keys(window).filter((k) => k.startsWith('__qb')),
        })),
        2000,
        null,
      );
      lines.push(`  page ${page.url()} ${state ? JSON.stringify(state) : '(not answering)'}`);
    }
    for (const line of logs.slice(-8)) lines.push(`    ${line.slice(0, 300)}`);
  }
  return lines;
}

// On a failed test, print what every open page shows, and keep the first few
// such reports in the run's failure summary so they reach the end of the log.
afterEach(async ({ task }) => {
  if (task.result?.state !== 'fail') return;
  const error = task.result.errors?.[0];
  const lines = [
    `after failed test "${task.name}":`,
    ...(error ? [`  ${String(error.message ?? error).slice(0, 400)}`] : []),
    ...(await describePages()),
  ];
  console.error(lines.join('\n'));
  const summary = process.env.QB_FAILURE_SUMMARY;
  if (summary && reportsWritten++ < 3) appendFileSync(summary, lines.join('\n') + '\n');
});

// ---------------------------------------------------------------------------
// Backend helpers

export function backend() {
  return {
    url: env('QB_API_URL'),
    publishableKey: env('QB_PUBLISHABLE_KEY'),
    serviceKey: env('QB_SERVICE_KEY'),
  };
}

export function uniqueEmail(tag: string): string {
  return `${tag}-${Date.now().toString(36)}-${randomBytes(3).toString('hex')}@example.test`;
}

export function newPassword(): string {
  return `pw-${randomBytes(9).toString('base64url')}`;
}

/** Creates a confirmed user through the admin API; returns its id. */
export async function createConfirmedUser(email: string, password: string): Promise<string> {
  const { url, serviceKey } = backend();
  const res = await fetch(`${url}/auth/v1/admin/users`, {
    method: 'POST',
    headers: { apikey: serviceKey, authorization: `Bearer ${serviceKey}`, 'content-type': 'application/json' },
    body: JSON.stringify({ email, password, email_confirm: true }),
  });
  const body = (await res.json()) as { id?: string; user?: { id: string } };
  if (!res.ok) throw new Error(`admin create user failed: ${res.status} ${JSON.stringify(body)}`);
  const id = body.id ?? body.user?.id;
  if (!id) throw new Error('admin create user: no id in the answer');
  return id;
}

/** Signs in over the API (no browser) and returns the access token and user id. */
export async function apiSignIn(
  email: string,
  password: string,
): Promise<{ accessToken: string; userId: string } | null> {
  const { url, publishableKey } = backend();
  const res = await fetch(`${url}/auth/v1/token?grant_type=password`, {
    method: 'POST',
    headers: { apikey: publishableKey, 'content-type': 'application/json' },
    body: JSON.stringify({ email, password }),
  });
  if (!res.ok) return null;
  const body = (await res.json()) as { access_token: string; user: { id: string } };
  return { accessToken: body.access_token, userId: body.user.id };
}

/** Rows of a table visible to a user, over the table API. */
export async function apiSelect(
  accessToken: string,
  table: string,
  query = 'select=*',
): Promise<Record<string, unknown>[]> {
  const { url, publishableKey } = backend();
  const res = await fetch(`${url}/rest/v1/${table}?${query}`, {
    headers: { apikey: publishableKey, authorization: `Bearer ${accessToken}` },
  });
  if (!res.ok) throw new Error(`select ${table}: ${res.status} ${await res.text()}`);
  return (await res.json()) as Record<string, unknown>[];
}

/** Links found in the development mail sink for an address, newest last. */
export async function mailLinks(email: string): Promise<string[]> {
  const { url } = backend();
  const res = await fetch(`${url}/dev/mail?email=${encodeURIComponent(email)}`);
  if (!res.ok) throw new Error(`mail sink: ${res.status}`);
  const text = await res.text();
  const links = text.match(/https?:\/\/[^\s"'<>\\]+/g) ?? [];
  return links.map((l) => l.replace(/&amp;/g, '&')).filter((l) => l.includes('/verify'));
}

/** Waits for a mail with a link for `email` and returns the newest link whose type matches. */
export async function waitForMailLink(email: string, type: 'signup' | 'recovery', timeoutMs = 15000): Promise<string> {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const links = (await mailLinks(email)).filter((l) => new URL(l).searchParams.get('type') === type);
    if (links.length > 0) return links[links.length - 1];
    if (Date.now() > end) throw new Error(`no ${type} mail for ${email}`);
    await new Promise((r) => setTimeout(r, 200));
  }
}

/**
 * Follows a link the way the system browser would until it leaves for the
 * application's own scheme; returns that address (the deep link).
 */
export async function followToDeepLink(link: string, maxHops = 5): Promise<string> {
  let next = link;
  for (let hop = 0; hop < maxHops; hop++) {
    if (next.startsWith('quillarbent:')) return next;
    const res = await fetch(next, { redirect: 'manual' });
    const location = res.headers.get('location');
    if (res.status < 300 || res.status >= 400 || !location) {
      throw new Error(`link stopped at ${res.status} without reaching the application`);
    }
    next = new URL(location, next).toString();
  }
  throw new Error('too many redirects');
}

/**
 * Plays the user at the backend's stand-in Google consent page: opens the
 * authorize address, picks the account `email`, and returns where the
 * browser is sent afterwards (the callback page or the app's scheme).
 */
export async function googleConsent(authorizeUrl: string, email: string): Promise<string> {
  const page = await fetch(authorizeUrl, { redirect: 'manual' });
  const html = await page.text();
  if (page.status !== 200) throw new Error(`consent page: ${page.status}`);
  const form = html.match(/<form[^>]*action="([^"]+)"/i);
  const state = html.match(/name="state"[^>]*value="([^"]*)"|value="([^"]*)"[^>]*name="state"/i);
  if (!form || !state) throw new Error('consent page without its form');
  const unescape = (t: string) =>
    t
      .replace(/&quot;/g, '"')
      .replace(/&#39;/g, "'")
      .replace(/&lt;/g, '<')
      .replace(/&gt;/g, '>')
      .replace(/&amp;/g, '&');
  const action = new URL(unescape(form[1]), authorizeUrl).toString();
  const res = await fetch(action, {
    method: 'POST',
    redirect: 'manual',
    headers: { 'content-type': 'application/x-www-form-urlencoded' },
    body: new URLSearchParams({ state: unescape(state[1] ?? state[2]), email }).toString(),
  });
  const location = res.headers.get('location');
  if (res.status < 300 || res.status >= 400 || !location) throw new Error(`consent answer: ${res.status}`);
  return new URL(location, action).toString();
}

export async function screenshot(page: Page, name: string): Promise<string> {
  const path = join(SCREENSHOT_DIR, `${name}.png`);
  await page.screenshot({ path, fullPage: true });
  return path;
}
