import { createClient, type SupabaseClient, type SupabaseClientOptions } from '@supabase/supabase-js';
import { invoke, isHosted } from '@/host/bridge';

export const CLOUD_URL: string = __CLOUD_URL__;
export const CLOUD_PUBLISHABLE_KEY: string = __CLOUD_PUBLISHABLE_KEY__;
/** E-mail links return here with "/callback" appended. */
export const AUTH_REDIRECT_URL = 'quillarbent://auth';

export const HOST_AUTH_STORE_FILE = 'supabase-auth.json';

export interface AsyncKeyValueStorage {
  getItem(key: string): Promise<string | null>;
  setItem(key: string, value: string): Promise<void>;
  removeItem(key: string): Promise<void>;
}

type Invoke = <T>(cmd: string, args?: unknown) => Promise<T>;

/**
 * The session storage backed by the host's key-value store file, shared by
 * every window. The file is loaded on first use (saved automatically after
 * every change) and the handle is reused afterwards.
 */
export function createHostAuthStorage(call: Invoke = invoke): AsyncKeyValueStorage {
  let rid: Promise<number> | null = null;
  const store = (): Promise<number> => {
    if (!rid) {
      rid = call<number>('plugin:store|load', {
        path: HOST_AUTH_STORE_FILE,
        options: { autoSave: true, defaults: {} },
      });
      // A failed load is tried again by the next operation.
      rid.catch(() => {
        rid = null;
      });
    }
    return rid;
  };
  return {
    async getItem(key) {
      const result = await call<unknown>('plugin:store|get', { rid: await store(), key });
      // The store answers {exists, value}; older hosts answered [value, exists].
      let value: unknown = null;
      if (Array.isArray(result)) value = result[1] === false ? null : result[0];
      else if (result && typeof result === 'object' && 'exists' in result) {
        const found = result as { exists: boolean; value?: unknown };
        value = found.exists ? found.value : null;
      } else value = result ?? null;
      if (value === null || value === undefined) return null;
      return typeof value === 'string' ? value : JSON.stringify(value);
    },
    async setItem(key, value) {
      await call('plugin:store|set', { rid: await store(), key, value });
    },
    async removeItem(key) {
      await call('plugin:store|delete', { rid: await store(), key });
    },
  };
}

export const hostAuthStorage: AsyncKeyValueStorage = createHostAuthStorage();

/**
 * Stands in for WebSocket where the runtime has none (Node 20). Nothing in
 * the app opens a realtime channel, but the client library insists on a
 * transport when it is created.
 */
class NoWebSocket {
  constructor() {
    throw new Error('WebSocket is not available in this environment');
  }
}

export interface CloudClientOptions {
  /** Session storage; default: the host store when hosted, else the browser's local storage. */
  storage?: AsyncKeyValueStorage | null;
  /** Persist and refresh the session (default true). */
  persistSession?: boolean;
  fetch?: typeof fetch;
  /** A WebSocket constructor for runtimes without one. */
  realtimeTransport?: unknown;
}

/** Makes a backend client with the app's options (PKCE, no session from the page address). */
export function createCloudClient(
  url: string = CLOUD_URL,
  key: string = CLOUD_PUBLISHABLE_KEY,
  options: CloudClientOptions = {},
): SupabaseClient {
  const storage =
    options.storage === undefined ? (isHosted() ? hostAuthStorage : undefined) : (options.storage ?? undefined);
  const persistSession = options.persistSession ?? true;
  const transport =
    options.realtimeTransport ?? (typeof globalThis.WebSocket === 'undefined' ? NoWebSocket : undefined);
  const clientOptions: SupabaseClientOptions<'public'> = {
    auth: {
      persistSession,
      autoRefreshToken: persistSession,
      flowType: 'pkce',
      detectSessionInUrl: false,
      ...(storage ? { storage } : {}),
    },
    // A read that gets no answer fails at once: the library's own retries of
    // reads (1, 2 and 4 s apart) would hold a pull in "syncing" for seconds
    // while the backend is unreachable. The sync timer and the pages' queries
    // try again on their own schedules.
    db: { retry: false },
    ...(options.fetch ? { global: { fetch: options.fetch } } : {}),
    ...(transport ? { realtime: { transport: transport as never } } : {}),
  };
  return createClient(url, key, clientOptions);
}

/** The one backend client of this window. */
export const cloudClient: SupabaseClient = createCloudClient();
