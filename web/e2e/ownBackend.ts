// A backend server instance of a test's own, on a free loopback port, over
// the test command's database: the test can stop and start it. A browser
// context is pointed at it by routing the build's backend address there;
// the route can also hold requests or lose their answers.

import { spawn, type ChildProcess } from 'node:child_process';
import { createServer } from 'node:net';
import { join } from 'node:path';
import type { BrowserContext, Request } from 'playwright-core';
import { env } from './harness';

/** What to do with one request on its way to the backend. */
export type Passage =
  /** Send it and hand back the answer. */
  | 'pass'
  /** Send it, then fail it in the page as if the answer never came back. */
  | 'lose'
  /** Send it, then close the page before the answer arrives (a window killed mid-request). */
  | 'close-page';

export interface OwnBackend {
  readonly url: string;
  readonly running: boolean;
  start(): Promise<void>;
  /** Ends the server process (SIGKILL, as a crash would). */
  stop(): Promise<void>;
  /**
   * Decides each routed request's passage; it may wait (holding the request)
   * before answering. Default: pass.
   */
  decide: (request: Request) => Passage | Promise<Passage>;
  /** Sends a browser context's backend requests to this instance. */
  route(context: BrowserContext): Promise<void>;
}

async function freePort(): Promise<number> {
  const server = createServer();
  await new Promise<void>((ok) => server.listen(0, '127.0.0.1', ok));
  const address = server.address();
  const port = typeof address === 'object' && address ? address.port : 0;
  await new Promise<void>((ok) => server.close(() => ok()));
  return port;
}

async function healthy(url: string): Promise<boolean> {
  try {
    return (await fetch(`${url}/health`)).ok;
  } catch {
    return false;
  }
}

/**
 * Starts the built server (`$QB_BUILD/backend/server/quillarbent-backend`)
 * in development mode against the test command's cluster, with the secrets
 * of the environment the test command exported.
 */
export async function startOwnBackend(): Promise<OwnBackend> {
  const binary = join(env('QB_BUILD'), 'backend', 'server', 'quillarbent-backend');
  const port = await freePort();
  const url = `http://127.0.0.1:${port}`;
  const dataDir = join(env('QB_DATA_DIR'), `backend-e2e-${port}`);
  const builtFor = env('QB_API_URL');
  let child: ChildProcess | null = null;
  let exited: Promise<unknown> = Promise.resolve();
  let log = '';

  const instance: OwnBackend = {
    url,
    get running() {
      return child !== null;
    },
    async start() {
      if (child) return;
      const proc = spawn(binary, ['--port', String(port), '--data', dataDir, '--dev'], {
        env: { ...process.env, QB_PG_HOST: '127.0.0.1', QB_PG_PORT: env('PGPORT'), QB_PG_DB: 'quillarbent' },
        stdio: ['ignore', 'ignore', 'pipe'],
      });
      proc.stderr?.on('data', (chunk: Buffer) => {
        log = (log + chunk.toString()).slice(-4000);
      });
      exited = new Promise((ok) => proc.once('exit', ok));
      child = proc;
      const end = Date.now() + 15000;
      while (!(await healthy(url))) {
        if (proc.exitCode !== null || Date.now() > end) {
          child = null;
          throw new Error(`own backend did not start on ${url}:\n${log}`);
        }
        await new Promise((r) => setTimeout(r, 50));
      }
    },
    async stop() {
      const proc = child;
      if (!proc) return;
      child = null;
      proc.kill('SIGKILL');
      await exited;
    },
    decide: () => 'pass',
    async route(context) {
      await context.route(
        (u) => u.href.startsWith(builtFor + '/'),
        async (route) => {
          const request = route.request();
          try {
            const passage = await instance.decide(request);
            if (!child) {
              await route.abort('connectionrefused');
              return;
            }
            const response = await route.fetch({ url: url + request.url().slice(builtFor.length) });
            if (passage === 'close-page') await request.frame().page().close();
            else if (passage === 'lose') await route.abort('connectionreset');
            else await route.fulfill({ response });
          } catch {
            // The server went away mid-request, or the page closed.
            await route.abort('connectionreset').catch(() => {});
          }
        },
      );
    },
  };
  await instance.start();
  return instance;
}
