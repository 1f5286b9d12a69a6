// Client side of the page–host bridge.
//
// Inside the desktop host the page finds `window.__QB_HOST__`, injected at
// document start. In a plain browser it is absent and every hosted-only
// helper below quietly does nothing.

import { createWindowOptions, WINDOWS } from './windowTable';

export interface InvokeOptions {
  /** Extra headers for raw-body commands (the body is then a Uint8Array). */
  headers?: Record<string, string>;
}

export interface HostEvent<T = unknown> {
  event: string;
  id: number;
  payload: T;
}

export interface HostBridgeObject {
  invoke(cmd: string, args?: unknown, options?: InvokeOptions): Promise<unknown>;
  transformCallback(fn: (message: unknown) => void, once?: boolean): number;
  unregisterCallback(id: number): void;
  metadata: { currentWindow: { label: string }; currentWebview: { label: string } };
}

declare global {
  interface Window {
    __QB_HOST__?: HostBridgeObject;
  }
}

export type UnlistenFn = () => void;

export const MOBILE_UA_PATTERN = /android|iphone|ipad|ipod/i;
export const COMPANION_LABEL = WINDOWS.companion.label;
export const MAIN_LABEL = WINDOWS.main.label;
export const OPEN_PLAYER_EVENT = 'open-player';
export const OPEN_COMPANION_EVENT = 'open-companion';

function hostObject(): HostBridgeObject | undefined {
  if (typeof window === 'undefined') return undefined;
  return window.__QB_HOST__;
}

function requireHost(): HostBridgeObject {
  const host = hostObject();
  if (!host) throw new Error('not running inside the desktop host');
  return host;
}

/** True when the page runs inside the desktop host; false without a window. */
export function isHosted(): boolean {
  return hostObject() !== undefined;
}

export function isHostedMobile(): boolean {
  return isHosted() && typeof navigator !== 'undefined' && MOBILE_UA_PATTERN.test(navigator.userAgent);
}

export function isHostedDesktop(): boolean {
  return isHosted() && !isHostedMobile();
}

export function isTouchDevice(): boolean {
  if (typeof window === 'undefined') return false;
  if (isHostedMobile()) return true;
  return typeof window.matchMedia === 'function' && window.matchMedia('(pointer: coarse)').matches;
}

/** The label of the calling window (`main`, `timer`, `companion`), or null outside the host. */
export function windowLabel(): string | null {
  return hostObject()?.metadata?.currentWindow?.label ?? null;
}

/**
 * Sends a command to the host. Rejects with the host's error as given (its
 * message is the exact error text), or at once when not hosted.
 */
export async function invoke<T = unknown>(cmd: string, args: unknown = {}, options: InvokeOptions = {}): Promise<T> {
  const host = requireHost();
  return (await host.invoke(cmd, args, options)) as T;
}

/** Registers a function the host can call back; returns its id. */
export function transformCallback<T = unknown>(fn: (message: T) => void, once = false): number {
  return requireHost().transformCallback(fn as (message: unknown) => void, once);
}

export function unregisterCallback(id: number): void {
  hostObject()?.unregisterCallback(id);
}

/**
 * Ordered message stream passed as a command argument; serialises to
 * `{"__channel__": id}` so the host can post messages back to `onmessage`.
 */
export class Channel<T = unknown> {
  readonly id: number;
  onmessage: (message: T) => void = () => {};

  constructor(onmessage?: (message: T) => void) {
    if (onmessage) this.onmessage = onmessage;
    this.id = transformCallback<T>((message) => this.onmessage(message));
  }

  close(): void {
    unregisterCallback(this.id);
  }

  toJSON(): { __channel__: number } {
    return { __channel__: this.id };
  }
}

/**
 * Subscribes to a host event (emitted by any window or by the host itself).
 * Resolves to a function that removes the subscription.
 */
export async function listen<T = unknown>(event: string, handler: (event: HostEvent<T>) => void): Promise<UnlistenFn> {
  const host = requireHost();
  const handlerId = host.transformCallback((message) => handler(message as HostEvent<T>));
  let eventId: number;
  try {
    eventId = (await host.invoke('plugin:event|listen', {
      event,
      target: { kind: 'Any' },
      handler: handlerId,
    })) as number;
  } catch (err) {
    host.unregisterCallback(handlerId);
    throw err;
  }
  let done = false;
  return () => {
    if (done) return;
    done = true;
    host.unregisterCallback(handlerId);
    void host.invoke('plugin:event|unlisten', { event, eventId }).catch(() => {});
  };
}

export interface HostListeners {
  /** Holds a subscription made with `listen` until `dispose`. */
  keep(registration: Promise<UnlistenFn>): void;
  /** Removes every subscription held, and each one still being made as soon as it is. */
  dispose(): void;
}

/**
 * The subscriptions of one effect: `keep` each `listen`, return `dispose` as the clean-up.
 * A subscription that fails goes to `onError` (dropped without one).
 */
export function hostListeners(onError: (err: unknown) => void = () => {}): HostListeners {
  let disposed = false;
  const unlisteners: UnlistenFn[] = [];
  return {
    keep: (registration) => {
      registration
        .then((unlisten) => {
          if (disposed) unlisten();
          else unlisteners.push(unlisten);
        })
        .catch(onError);
    },
    dispose: () => {
      disposed = true;
      for (const unlisten of unlisteners.splice(0)) unlisten();
    },
  };
}

/** Emits an event to every window (the sender included) and to the host. */
export async function emit(event: string, payload?: unknown): Promise<void> {
  await invoke('plugin:event|emit', { event, payload: payload ?? null });
}

/** Labels of the host windows that exist now. */
export async function getAllWindows(): Promise<string[]> {
  return invoke<string[]>('plugin:window|get_all_windows');
}

/** Asks the host to open an address in the system's default browser. */
export async function openUrl(url: string, openWith?: string): Promise<void> {
  const args: Record<string, unknown> = { url };
  if (openWith !== undefined) args.with = openWith;
  await invoke('plugin:opener|open_url', args);
}

/** Focuses the Player Notes companion window, creating it when needed. Hosted desktop only. */
export async function openCompanionWindow(): Promise<void> {
  if (!isHostedDesktop()) return;
  try {
    const labels = await getAllWindows();
    if (labels.includes(COMPANION_LABEL)) {
      try {
        await invoke('plugin:window|unminimize', { label: COMPANION_LABEL });
      } catch {
        // a window that cannot be restored is still focused below
      }
      await invoke('plugin:window|set_focus', { label: COMPANION_LABEL });
      return;
    }
    try {
      await invoke('plugin:webview|create_webview_window', {
        options: createWindowOptions('companion'),
      });
    } catch (err) {
      console.error('Companion window error:', err);
    }
  } catch (err) {
    console.error('Failed to open the Player Notes companion:', err);
  }
}

/** Brings the main window forward and asks it to open a player. Hosted only. */
export async function openPlayerInMainWindow(playerId: string): Promise<void> {
  if (!isHosted()) return;
  try {
    const labels = await getAllWindows();
    if (labels.includes(MAIN_LABEL)) {
      await invoke('plugin:window|show', { label: MAIN_LABEL });
      await invoke('plugin:window|unminimize', { label: MAIN_LABEL });
      await invoke('plugin:window|set_focus', { label: MAIN_LABEL });
    }
  } catch {
    // raising the window is best effort; the event below still opens the player
  }
  try {
    await emit(OPEN_PLAYER_EVENT, { playerId });
  } catch (err) {
    console.error('Failed to open the player in the main window:', err);
  }
}

/** Pins or unpins the calling window on top of the others. Hosted only. */
export async function setWindowAlwaysOnTop(value: boolean): Promise<void> {
  if (!isHosted()) return;
  try {
    await invoke('plugin:window|set_always_on_top', { label: windowLabel(), value });
  } catch (err) {
    console.error('Failed to change always-on-top:', err);
  }
}

export interface RehydratableStore {
  persist: { rehydrate: () => unknown };
}

/**
 * Rehydrates a persisted store whenever another window saves under `key`.
 * Returns a function that stops listening.
 */
export function rehydrateOnStorage(store: RehydratableStore, key: string): () => void {
  if (typeof window === 'undefined') return () => {};
  const onStorage = (e: StorageEvent) => {
    if (e.key === key) void store.persist.rehydrate();
  };
  window.addEventListener('storage', onStorage);
  return () => window.removeEventListener('storage', onStorage);
}
