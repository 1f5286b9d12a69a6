// Browser test double of the desktop host's bridge, following docs/bridge.md.
//
// Each page of a browser context gets `window.__QB_HOST__` at document start.
// Commands go to this Node-side object through a Playwright binding, so the
// pages of one context share what the host shares: events (delivered to every
// page, the sender included), the key-value store, the start-up deep link and
// the window list. Opened URLs are recorded instead of opened.

import type { BrowserContext, Page } from 'playwright-core';
import { WINDOW_LABELS, windowSpec } from '@/host/windowTable';

interface Listener {
  page: Page;
  documentId: string;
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
  // Identifies this document, so the host can drop the listeners of a page's
  // earlier documents (the real host drops them when a page reloads).
  const documentId = `${Date.now().toString(36)}-${Math.random().toString(36).slice(2)}`;
  const bridge = {
    async invoke(cmd: string, args: unknown = {}, options: { headers?: Record<string, string> } = {}) {
      let payload: unknown = args;
      if (args instanceof Uint8Array) payload = { __bytes__: Array.from(args), headers: options.headers ?? {} };
      const reply = await call(cmd, JSON.stringify({ label: label(), documentId, args: payload }));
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
  Object.defineProperty(window, '__QB_HOST__', { value: Object.freeze(bridge), configurable: false, writable: false });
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
  /** Answer of `plugin:updater|check`: an offer, null for none, or an error text. */
  updateOffer: { version: string; date?: string; body?: string } | { error: string } | null = null;
  /** Messages `plugin:updater|download_and_install` sends on its channel, then the error it fails with (null: installed). */
  downloadEvents: unknown[] = [];
  installError: string | null = null;
  /** `plugin:process|restart` calls received. */
  restarts = 0;
  /** Answer of `plugin:app|version`. */
  version = '0.4.17';

  private listeners: Listener[] = [];
  private nextEventId = 1;
  private readonly pages = new Map<Page, string>();
  private context: BrowserContext | null = null;
  private baseUrl = '';

  async attach(context: BrowserContext, baseUrl: string): Promise<void> {
    this.context = context;
    this.baseUrl = baseUrl;
    await context.exposeBinding('__qbFakeHostInvoke', async (source, cmd: string, argsJson: string) => {
      const { label, documentId, args } = JSON.parse(argsJson) as {
        label: string;
        documentId: string;
        args: Record<string, unknown>;
      };
      this.calls.push({ cmd, label });
      this.noteDocument(source.page, documentId);
      try {
        if (!GRANTED_LABELS.includes(label)) throw new HostError(`Command ${cmd} not allowed by ACL`);
        const value = await this.handle(source.page, documentId, label, cmd, args ?? {});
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
            ([id, text]) =>
              (window as unknown as { __QB_HOST__: { __dispatch(i: number, t: string): void } }).__QB_HOST__.__dispatch(
                id,
                text,
              ),
            [l.handler, JSON.stringify({ event, id: l.eventId, payload })] as const,
          )
          .catch(() => {}),
      ),
    );
  }

  private readonly documents = new Map<Page, string>();

  /** A page that loaded a new document loses the listeners of the old one. */
  private noteDocument(page: Page, documentId: string): void {
    if (this.documents.get(page) === documentId) return;
    this.documents.set(page, documentId);
    this.listeners = this.listeners.filter((l) => l.page !== page || l.documentId === documentId);
  }

  private windowLabels(): string[] {
    return [...new Set([...this.pages.entries()].filter(([p]) => !p.isClosed()).map(([, l]) => l))];
  }

  private pageOf(label: string): Page {
    for (const [page, l] of this.pages) if (l === label && !page.isClosed()) return page;
    throw new HostError(`window not found: ${label}`);
  }

  private async handle(
    page: Page,
    documentId: string,
    label: string,
    cmd: string,
    args: Record<string, unknown>,
  ): Promise<unknown> {
    switch (cmd) {
      case 'plugin:event|listen': {
        const event = eventName(args.event);
        const eventId = this.nextEventId++;
        this.listeners.push({ page, documentId, event, eventId, handler: Number(args.handler) });
        return eventId;
      }
      case 'plugin:event|unlisten':
        eventName(args.event);
        this.listeners = this.listeners.filter((l) => !(l.page === page && l.eventId === args.eventId));
        return null;
      case 'plugin:event|emit': {
        const event = eventName(args.event);
        // The host answers before the listeners have run.
        void this.emit(event, args.payload ?? null);
        return null;
      }
      case 'plugin:deep-link|get_current':
        return this.startupUrls;
      case 'plugin:opener|open_url': {
        if (args.with !== undefined && args.with !== null && args.with !== '') {
          throw new HostError('Not allowed to open with a named program');
        }
        const url = String(args.url ?? '');
        if (!/^(mailto:|tel:|http:\/\/|https:\/\/)/.test(url)) throw new HostError(`Not allowed to open url ${url}`);
        this.opened.push(url);
        return null;
      }
      case 'plugin:shell|open': {
        const path = String(args.path ?? '');
        if (!/^((mailto:|tel:)\w|(http|https):\/\/\w)./.test(path))
          throw new HostError(`Not allowed to open path ${path}`);
        this.opened.push(path);
        return null;
      }
      case 'plugin:store|load': {
        const path = String(args.path ?? '');
        if (path === '' || path.startsWith('/') || path.split(/[\\/]/).includes('..')) {
          throw new HostError(`invalid store path: ${path}`);
        }
        if (!this.storeIds.has(path)) this.storeIds.set(path, this.storeIds.size + 1);
        return this.storeIds.get(path);
      }
      case 'plugin:store|get': {
        const store = this.storeOf(args.rid);
        const key = String(args.key);
        return { exists: store.has(key), value: store.get(key) ?? null };
      }
      case 'plugin:store|set':
        this.storeOf(args.rid).set(String(args.key), args.value);
        return null;
      case 'plugin:store|delete':
        return this.storeOf(args.rid).delete(String(args.key));
      case 'plugin:store|save':
        this.storeOf(args.rid);
        return null;
      case 'plugin:window|get_all_windows':
        return this.windowLabels();
      case 'plugin:webview|create_webview_window': {
        const options = (args.options ?? {}) as { label?: string; url?: string };
        const newLabel = String(options.label ?? '');
        if (!EVENT_NAME.test(newLabel)) throw new HostError(`invalid window label: ${newLabel}`);
        if (this.windowLabels().includes(newLabel))
          throw new HostError(`a window with the label ${newLabel} already exists`);
        const url = String(options.url ?? '/');
        if (/^[a-z][a-z0-9+.-]*:/i.test(url) || url.startsWith('//'))
          throw new HostError(`window URL must be an app page: ${url}`);
        await this.openWindow(newLabel, url.startsWith('/') ? url : `/${url}`);
        return null;
      }
      case 'plugin:window|show':
      case 'plugin:window|unminimize':
      case 'plugin:window|set_focus':
        await this.pageOf(targetLabel(args, label)).bringToFront();
        return null;
      case 'plugin:window|close': {
        const target = targetLabel(args, label);
        const p = this.pageOf(target);
        // Closing a window that hides on close (main) keeps its page.
        if (!windowSpec(target)?.hideOnClose) await p.close();
        return null;
      }
      case 'plugin:window|set_always_on_top': {
        const target = targetLabel(args, label);
        this.pageOf(target);
        this.alwaysOnTop.set(target, Boolean(args.value));
        return null;
      }
      case 'plugin:app|version':
        return this.version;
      case 'plugin:updater|check': {
        const offer = this.updateOffer;
        if (offer && 'error' in offer) throw new HostError(offer.error);
        if (!offer) return null;
        return {
          rid: 1,
          version: offer.version,
          date: offer.date ?? '',
          body: offer.body ?? '',
          currentVersion: this.version,
        };
      }
      case 'plugin:updater|download_and_install': {
        const channel = (args.onEvent as { __channel__?: number } | undefined)?.__channel__;
        for (const message of this.downloadEvents) {
          if (typeof channel !== 'number') break;
          await page.evaluate(
            ([id, text]) =>
              (window as unknown as { __QB_HOST__: { __dispatch(i: number, t: string): void } }).__QB_HOST__.__dispatch(
                id,
                text,
              ),
            [channel, JSON.stringify(message)] as const,
          );
        }
        if (this.installError) throw new HostError(this.installError);
        return null;
      }
      case 'plugin:process|restart':
        this.restarts++;
        return new Promise(() => {});
      case 'plugin:app|name':
        return 'Quillarbent';
      case 'plugin:app|identifier':
        return 'com.quillarbent.app';
      default:
        throw new HostError(`Command ${cmd} not found`);
    }
  }

  private readonly storeIds = new Map<string, number>();
  private readonly otherStores = new Map<number, Map<string, unknown>>();

  /** `supabase-auth.json` is `store`; other store files get their own maps. */
  private storeOf(rid: unknown): Map<string, unknown> {
    for (const [path, id] of this.storeIds) {
      if (id !== rid) continue;
      if (path === 'supabase-auth.json') return this.store;
      if (!this.otherStores.has(id)) this.otherStores.set(id, new Map());
      return this.otherStores.get(id)!;
    }
    throw new HostError(`unknown store id ${String(rid)}`);
  }
}

const GRANTED_LABELS: readonly string[] = WINDOW_LABELS;
const EVENT_NAME = /^[A-Za-z0-9\-/:_]+$/;

function eventName(value: unknown): string {
  const name = typeof value === 'string' ? value : '';
  if (!EVENT_NAME.test(name)) throw new HostError(`invalid event name: ${name}`);
  return name;
}

function targetLabel(args: Record<string, unknown>, caller: string): string {
  return typeof args.label === 'string' && args.label !== '' ? args.label : caller;
}
