// Browser test double of the desktop host's bridge.
//
// Each page of a browser context gets `window.__QB_HOST__` at document start.
// Commands go to this Node-side object through a Playwright binding, so the
// pages of one context share what the host shares: events (delivered to every
// page, the sender included), the key-value store, the start-up deep link and
// the window list. Opened URLs are recorded instead of opened.

import type { BrowserContext, Page } from 'playwright-core';

interface Listener {
  page: Page;
  event: string;
  eventId: number;
  handler: number;
}

class HostError extends Error {}

// Runs in the page before any of its scripts. Kept free of outside references:
// Playwright sends its source text.
function installFakeBridge() {
  type Cb = (message: unknown) => void;
  const w = window as unknown as Record<string, unknown>;
  const callbacks = new Map<number, Cb>();
  // Ids are unique across documents, so a message meant for a page's previous
  // document can never reach a callback of the current one.
  let nextId = Math.floor(Math.random() * 1_000_000) * 1000 + 1;
  const call = w.__qbFakeHostInvoke as (cmd: string, argsJson: string) => Promise<{ ok: boolean; value: string }>;
  const label = () => (typeof w.__QB_FAKE_LABEL__ === 'string' ? (w.__QB_FAKE_LABEL__ as string) : 'main');
  const bridge = {
    async invoke(cmd: string, args: unknown = {}, options: { headers?: Record<string, string> } = {}) {
      let payload: unknown = args;
      if (args instanceof Uint8Array) payload = { __bytes__: Array.from(args), headers: options.headers ?? {} };
      const reply = await call(cmd, JSON.stringify({ label: label(), args: payload }));
      if (!reply.ok) throw new Error(reply.value);
      return JSON.parse(reply.value);
    },
    transformCallback(fn: Cb, once = false) {
      const id = nextId++;
      callbacks.set(id, (message) => {
        if (once) callbacks.delete(id);
        fn(message);
      });
      return id;
    },
    unregisterCallback(id: number) {
      callbacks.delete(id);
    },
    __dispatch(id: number, jsonText: string) {
      const cb = callbacks.get(id);
      if (cb) cb(JSON.parse(jsonText));
    },
    metadata: {
      get currentWindow() {
        return { label: label() };
      },
      get currentWebview() {
        return { label: label() };
      },
    },
  };
  Object.defineProperty(window, '__QB_HOST__', { value: bridge, configurable: false, writable: false });
}

export class FakeHost {
  /** The host's key-value store (`supabase-auth.json`), shared by every page. */
  readonly store = new Map<string, unknown>();
  /** URLs the page asked the host to open in the system browser. */
  readonly opened: string[] = [];
  /** Answer of `plugin:deep-link|get_current`. */
  startupUrls: string[] | null = null;
  /** Every command received, in order (command name and window label). */
  readonly calls: { cmd: string; label: string }[] = [];
  readonly alwaysOnTop = new Map<string, boolean>();

  private listeners: Listener[] = [];
  private nextEventId = 1;
  private readonly pages = new Map<Page, string>();
  private context: BrowserContext | null = null;
  private baseUrl = '';

  async attach(context: BrowserContext, baseUrl: string): Promise<void> {
    this.context = context;
    this.baseUrl = baseUrl;
    await context.exposeBinding('__qbFakeHostInvoke', async (source, cmd: string, argsJson: string) => {
      const { label, args } = JSON.parse(argsJson) as { label: string; args: Record<string, unknown> };
      this.calls.push({ cmd, label });
      try {
        const value = await this.handle(source.page, label, cmd, args ?? {});
        return { ok: true, value: JSON.stringify(value ?? null) };
      } catch (err) {
        return { ok: false, value: err instanceof Error ? err.message : String(err) };
      }
    });
    await context.addInitScript(installFakeBridge);
  }

  /** Opens a page acting as the host window `label` at `path`. */
  async openWindow(label: string, path = '/'): Promise<Page> {
    if (!this.context) throw new Error('fake host not attached');
    const page = await this.context.newPage();
    await page.addInitScript((l) => {
      (window as unknown as { __QB_FAKE_LABEL__: string }).__QB_FAKE_LABEL__ = l;
    }, label);
    this.pages.set(page, label);
    page.on('close', () => {
      this.pages.delete(page);
      this.listeners = this.listeners.filter((l) => l.page !== page);
    });
    await page.goto(this.baseUrl + path);
    return page;
  }

  /** Number of live listeners of an event, over all pages. */
  listenerCount(event: string): number {
    return this.listeners.filter((l) => l.event === event && !l.page.isClosed()).length;
  }

  /** Emits an event as the host does: to every listener of every page. */
  async emit(event: string, payload: unknown): Promise<void> {
    const targets = this.listeners.filter((l) => l.event === event && !l.page.isClosed());
    await Promise.all(
      targets.map((l) =>
        l.page
          .evaluate(
            ([id, text]) => (window as unknown as { __QB_HOST__: { __dispatch(i: number, t: string): void } }).__QB_HOST__.__dispatch(id, text),
            [l.handler, JSON.stringify({ event, id: l.eventId, payload })] as const,
          )
          .catch(() => {}),
      ),
    );
  }

  private windowLabels(): string[] {
    return [...new Set([...this.pages.entries()].filter(([p]) => !p.isClosed()).map(([, l]) => l))];
  }

  private pageOf(label: string): Page {
    for (const [page, l] of this.pages) if (l === label && !page.isClosed()) return page;
    throw new HostError(`window not found: ${label}`);
  }

  private async handle(page: Page, label: string, cmd: string, args: Record<string, unknown>): Promise<unknown> {
    switch (cmd) {
      case 'plugin:event|listen': {
        const event = String(args.event ?? '');
        if (!/^[A-Za-z0-9\-/:_]+$/.test(event)) throw new HostError('invalid event name');
        const eventId = this.nextEventId++;
        this.listeners.push({ page, event, eventId, handler: Number(args.handler) });
        return eventId;
      }
      case 'plugin:event|unlisten':
        this.listeners = this.listeners.filter((l) => !(l.page === page && l.eventId === args.eventId));
        return null;
      case 'plugin:event|emit': {
        const event = String(args.event ?? '');
        if (!/^[A-Za-z0-9\-/:_]+$/.test(event)) throw new HostError('invalid event name');
        // The host answers before the listeners have run.
        void this.emit(event, args.payload ?? null);
        return null;
      }
      case 'plugin:deep-link|get_current':
        return this.startupUrls;
      case 'plugin:opener|open_url': {
        if (args.with !== undefined && args.with !== null && args.with !== '') throw new HostError('Not allowed to open with a program');
        const url = String(args.url ?? '');
        if (!/^(https?:|mailto:)/i.test(url)) throw new HostError(`Not allowed to open url ${url}`);
        this.opened.push(url);
        return null;
      }
      case 'plugin:store|load':
        if (args.path !== 'supabase-auth.json') throw new HostError('bad path');
        return 1;
      case 'plugin:store|get':
        this.checkRid(args.rid);
        return { exists: this.store.has(String(args.key)), value: this.store.get(String(args.key)) ?? null };
      case 'plugin:store|set':
        this.checkRid(args.rid);
        this.store.set(String(args.key), args.value);
        return null;
      case 'plugin:store|delete':
        this.checkRid(args.rid);
        return this.store.delete(String(args.key));
      case 'plugin:window|get_all_windows':
        return this.windowLabels();
      case 'plugin:webview|create_webview_window': {
        const options = (args.options ?? {}) as { label?: string; url?: string };
        const newLabel = String(options.label ?? '');
        if (!/^[a-z]+$/.test(newLabel)) throw new HostError('invalid label');
        if (this.windowLabels().includes(newLabel)) throw new HostError(`a window with label ${newLabel} already exists`);
        const url = String(options.url ?? '/');
        if (!url.startsWith('/')) throw new HostError('non-app URL');
        await this.openWindow(newLabel, url);
        return null;
      }
      case 'plugin:window|show':
      case 'plugin:window|unminimize':
      case 'plugin:window|set_focus':
        await this.pageOf(String(args.label)).bringToFront();
        return null;
      case 'plugin:window|close': {
        const target = String(args.label);
        const p = this.pageOf(target);
        if (target !== 'main') await p.close();
        return null;
      }
      case 'plugin:window|set_always_on_top':
        this.alwaysOnTop.set(String(args.label ?? label), Boolean(args.value));
        return null;
      case 'plugin:app|version':
        return '0.4.17';
      default:
        throw new HostError(`unknown command ${cmd}`);
    }
  }

  private checkRid(rid: unknown): void {
    if (rid !== 1) throw new HostError('bad rid');
  }
}
