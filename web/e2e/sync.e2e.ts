// Synchronisation on a bad day, in the browser against the local backend:
// windows closed with changes queued or mid-push, the backend stopped and
// started again, triggers arriving while another window pushes, rows that
// commit late, rows deleted on another device.

import { spawn, execFileSync } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import {
  apiSelect,
  apiSignIn,
  backend,
  createConfirmedUser,
  env,
  newApp,
  newPassword,
  uniqueEmail,
  useServedBrowser,
} from './harness';
import { appHandle, signInWithForm, signedIn, SIGN_IN_SUBTITLE } from './appDriver';
import { startOwnBackend, type OwnBackend, type Passage } from './ownBackend';

const served = useServedBrowser();
let own: OwnBackend;
beforeAll(async () => {
  own = await startOwnBackend();
});
afterAll(async () => {
  await own?.stop();
});

interface User {
  email: string;
  password: string;
}

async function newUser(tag: string): Promise<User> {
  const user = { email: uniqueEmail(tag), password: newPassword() };
  await createConfirmedUser(user.email, user.password);
  return user;
}

/** A window of a fresh browser context (another device), signed in, its start-up pull over. */
async function device(user: User, options: { ownBackend?: boolean } = {}) {
  own.decide = () => 'pass';
  const app = await newApp(served.browser, served.server.url, { hosted: true });
  if (options.ownBackend) await own.route(app.context);
  const page = await app.open('/', 'main');
  await page.getByText(SIGN_IN_SUBTITLE).waitFor();
  await signInWithForm(page, user.email, user.password);
  return { app, ...(await ready(page, user)) };
}

async function ready(page: Page, user: User) {
  await signedIn(page, user.email);
  const hooks = appHandle(page);
  await hooks.syncStarted();
  return { page, hooks };
}

/**
 * What the page believes about the network, without touching the
 * connection: requests in flight carry on. Coming online fires "online".
 */
async function pageOnline(page: Page, online: boolean): Promise<void> {
  await page.evaluate((on) => {
    if (on) {
      delete (navigator as { onLine?: boolean }).onLine;
      window.dispatchEvent(new Event('online'));
    } else {
      Object.defineProperty(navigator, 'onLine', { configurable: true, get: () => false });
    }
  }, online);
}

/** The backend's rows as another device sees them. */
async function onBackend(user: User, id: string): Promise<Record<string, unknown> | null> {
  const token = (await apiSignIn(user.email, user.password))!.accessToken;
  const rows = await apiSelect(token, 'sessions', `select=id,notes&id=eq.${id}`);
  return rows[0] ?? null;
}

/** A change made on another device, straight to the backend. */
async function changeElsewhere(user: User, id: string, changes: Record<string, unknown>): Promise<void> {
  const { url, publishableKey } = backend();
  const token = (await apiSignIn(user.email, user.password))!.accessToken;
  const method = Object.keys(changes).length === 0 ? 'DELETE' : 'PATCH';
  const res = await fetch(`${url}/rest/v1/sessions?id=eq.${id}`, {
    method,
    headers: { apikey: publishableKey, authorization: `Bearer ${token}`, 'content-type': 'application/json' },
    body: method === 'PATCH' ? JSON.stringify(changes) : undefined,
  });
  if (!res.ok) throw new Error(`${method} sessions: ${res.status} ${await res.text()}`);
}

async function newSession(hooks: ReturnType<typeof appHandle>, notes: string) {
  const site = await hooks.insert('poker_sites', {
    name: `Site ${notes}`,
    slug: `site-${randomBytes(4).toString('hex')}`,
    color: '#336699',
  });
  return hooks.insert('sessions', {
    site_id: site.id,
    session_date: '2026-03-01',
    starting_balance: 100,
    ending_balance: 150,
    notes,
  });
}

describe('the mirror tells the truth', () => {
  it('a row deleted offline stays deleted when the window reopens, and the delete is pushed', async () => {
    const user = await newUser('reopen');
    const { app, page, hooks } = await device(user);
    const row = await newSession(hooks, 'to delete');
    await pageOnline(page, false);
    await hooks.remove('sessions', row.id);
    expect(await hooks.queueEntries()).toMatchObject([{ recordId: row.id, action: 'delete', status: 'pending' }]);
    await page.close();

    const again = await ready(await app.open('/', 'main'), user);
    expect(await again.hooks.mirrorRow('sessions', row.id)).toBeNull();
    expect(await onBackend(user, row.id)).not.toBeNull();
    await pageOnline(again.page, true);
    await expect.poll(() => again.hooks.queueEntries()).toEqual([]);
    expect(await onBackend(user, row.id)).toBeNull();
    expect(await again.hooks.mirrorRow('sessions', row.id)).toBeNull();
    await app.context.close();
  });

  it('a row deleted on another device leaves this window’s mirror at its next pull', async () => {
    const user = await newUser('deleted-elsewhere');
    const here = await device(user);
    const row = await newSession(here.hooks, 'shared');
    const there = await device(user);
    await there.hooks.syncStarted();
    expect(await there.hooks.mirrorRow('sessions', row.id)).not.toBeNull();
    await here.hooks.remove('sessions', row.id);
    await there.hooks.syncStarted();
    expect(await there.hooks.mirrorRow('sessions', row.id)).toBeNull();
    await here.app.context.close();
    await there.app.context.close();
  });

  it('a row committed after a later row was pulled still reaches the mirror', async () => {
    const user = await newUser('late-commit');
    const { app, hooks } = await device(user);
    const userId = (await hooks.userId())!;
    const early = await newSession(hooks, 'early');
    const lateId = crypto.randomUUID();
    const slow = await slowTransaction(
      `insert into public.sessions (id, user_id, site_id, session_date, notes) values ('${lateId}', '${userId}', '${String(early.site_id)}', '2026-03-02', 'late')`,
    );
    await newSession(hooks, 'after');
    await hooks.syncStarted();
    expect(await hooks.mirrorRow('sessions', lateId)).toBeNull();
    await slow.commit();
    await hooks.syncStarted();
    expect(await hooks.mirrorRow('sessions', lateId)).toMatchObject({ notes: 'late' });
    await app.context.close();
  });
});

describe('no change lost or replayed over a newer one', () => {
  it('online edits of rows with queued changes go behind them, across a backend restart', async () => {
    const user = await newUser('behind');
    const { app, page, hooks } = await device(user, { ownBackend: true });
    const e = await newSession(hooks, 'original');
    await pageOnline(page, false);
    const n = await hooks.insert('sessions', {
      site_id: e.site_id,
      session_date: '2026-03-03',
      starting_balance: 1,
      ending_balance: 2,
      notes: 'n offline',
    });
    await hooks.update('sessions', e.id, { notes: 'e offline' });

    // The backend is down when the window comes online: both entries stay pending.
    await own.stop();
    await pageOnline(page, true);
    await expect
      .poll(async () => (await hooks.queueEntries()).map((q) => [q.status, q.lastError !== null]))
      .toEqual([
        ['pending', true],
        ['pending', true],
      ]);
    await own.start();
    await hooks.update('sessions', n.id, { notes: 'n online' });
    await hooks.update('sessions', e.id, { notes: 'e online' });
    // Whatever else triggers the queue.
    await pageOnline(page, true);
    await expect.poll(() => hooks.queueEntries()).toEqual([]);
    expect(await onBackend(user, n.id)).toMatchObject({ notes: 'n online' });
    expect(await onBackend(user, e.id)).toMatchObject({ notes: 'e online' });
    expect(await hooks.mirrorRow('sessions', e.id)).toMatchObject({ notes: 'e online' });
    await app.context.close();
  });

  it('a window killed mid-push does not send its change over a newer one from another device', async () => {
    const user = await newUser('killed');
    const { app, page, hooks } = await device(user, { ownBackend: true });
    const e = await newSession(hooks, 'original');
    await pageOnline(page, false);
    await hooks.update('sessions', e.id, { notes: 'mine' });
    let closed = false;
    own.decide = (req) => {
      if (req.method() !== 'PATCH' || !req.url().includes('/rest/v1/sessions')) return 'pass';
      closed = true;
      own.decide = () => 'pass';
      return 'close-page';
    };
    await pageOnline(page, true);
    await expect.poll(() => closed).toBe(true);
    await expect.poll(() => page.isClosed()).toBe(true);
    expect(await onBackend(user, e.id)).toMatchObject({ notes: 'mine' });

    await changeElsewhere(user, e.id, { notes: 'theirs' });
    const again = await ready(await app.open('/', 'main'), user);
    expect(await again.hooks.queueEntries()).toMatchObject([{ recordId: e.id, status: 'syncing' }]);
    await pageOnline(again.page, true);
    await expect.poll(() => again.hooks.queueEntries()).toEqual([]);
    expect(await onBackend(user, e.id)).toMatchObject({ notes: 'theirs' });
    expect(await again.hooks.mirrorRow('sessions', e.id)).toMatchObject({ notes: 'theirs' });
    await app.context.close();
  });

  it('a trigger while another window pushes is run after it, not at the next timer tick', async () => {
    const user = await newUser('trigger');
    const { app, page: main, hooks } = await device(user, { ownBackend: true });
    const site = await hooks.insert('poker_sites', { name: 'Trigger site', slug: 'trigger-site', color: '#336699' });
    const other = await ready(await app.open('/', 'companion'), user);
    // Both windows' 30-second timers start now; everything below ends well before them.
    await hooks.syncStarted();
    const row = (notes: string) => ({
      site_id: site.id,
      session_date: '2026-03-04',
      starting_balance: 0,
      ending_balance: 1,
      notes,
    });

    let release!: () => void;
    const gate = new Promise<void>((ok) => (release = ok));
    let holding = false;
    own.decide = async (req): Promise<Passage> => {
      if (req.method() !== 'POST' || !req.url().includes('/rest/v1/sessions')) return 'pass';
      own.decide = () => 'pass';
      holding = true;
      await gate;
      return 'pass';
    };
    await pageOnline(main, false);
    await hooks.insert('sessions', row('a'));
    await pageOnline(main, true);
    await expect.poll(() => holding).toBe(true);

    // The main window pushes (held); the companion queues a change and hears "online".
    await pageOnline(other.page, false);
    const b = await other.hooks.insert('sessions', row('b'));
    await pageOnline(other.page, true);
    release();
    await expect.poll(() => hooks.queueEntries()).toEqual([]);
    expect(await onBackend(user, b.id)).toMatchObject({ notes: 'b' });
    await app.context.close();
  });
});

/**
 * A transaction that writes and then stays open until `commit()`: its rows
 * carry the time they were written but become visible only at commit.
 */
async function slowTransaction(statement: string) {
  const args = ['-X', '-q', '-tA', '-v', 'ON_ERROR_STOP=1', '-U', 'qb_admin', '-d', 'quillarbent'];
  const pgEnv = { ...process.env, PGPASSWORD: env('QB_PG_ADMIN_PASSWORD') };
  const name = `qb-slow-${randomBytes(4).toString('hex')}`;
  const child = spawn('psql', args, { env: { ...pgEnv, PGAPPNAME: name }, stdio: ['pipe', 'ignore', 'inherit'] });
  const exited = new Promise<number | null>((ok) => child.on('exit', ok));
  child.stdin.write(`begin;\n${statement};\n`);
  const open = () =>
    execFileSync(
      'psql',
      [
        ...args,
        '-c',
        `select count(*) from pg_stat_activity where application_name = '${name}' and state = 'idle in transaction'`,
      ],
      {
        env: pgEnv,
        encoding: 'utf8',
      },
    ).trim();
  await expect.poll(open).toBe('1');
  return {
    async commit() {
      child.stdin.end('commit;\n');
      expect(await exited).toBe(0);
    },
  };
}
