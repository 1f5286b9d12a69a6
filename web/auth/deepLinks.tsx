// Links that come back to the application (e-mail confirmation, password
// reset, Google sign-in) arrive from the host as deep links and are turned
// into a session here.

import { useEffect } from 'react';
import type { SupabaseClient } from '@supabase/supabase-js';
import { invoke, isHosted, listen, type UnlistenFn } from '@/host/bridge';
import { cloudClient } from '@/data/cloudClient';

export const DEEP_LINK_EVENT = 'deep-link-received';
export const CODE_EXCHANGE_ATTEMPTS = 3;
export const CODE_EXCHANGE_RETRY_MS = 500;

type AuthClient = Pick<SupabaseClient['auth'], 'exchangeCodeForSession' | 'setSession'>;

export interface DeepLinkDeps {
  auth: AuthClient;
  sleep: (ms: number) => Promise<void>;
}

const defaultDeps = (): DeepLinkDeps => ({
  auth: cloudClient.auth,
  sleep: (ms) => new Promise((resolve) => setTimeout(resolve, ms)),
});

/** Error text that never repeats the address it was about (it may hold a code). */
function redacted(err: unknown, address: string): string {
  const text = err instanceof Error ? `${err.name}: ${err.message}` : String(err);
  return address ? text.split(address).join('<address>') : text;
}

/**
 * Reads an address of the form `scheme://host/path?query`. Returns the code of
 * a sign-in link (host `auth`, no path or `/callback`), or null for any other
 * address. Throws when the text is not an address.
 */
export function authCodeOf(address: string): string | null {
  let url = new URL(address);
  // Some engines leave the authority of a non-special scheme in the path.
  if (url.host === '' && url.pathname.startsWith('//')) url = new URL(`http:${url.pathname}${url.search}`);
  if (url.hostname.toLowerCase() !== 'auth') return null;
  const path = url.pathname.replace(/\/+$/, '');
  if (path !== '' && path !== '/callback') return null;
  const code = url.searchParams.get('code');
  return code ? code : null;
}

async function exchangeCode(code: string, deps: DeepLinkDeps): Promise<void> {
  for (let attempt = 1; attempt <= CODE_EXCHANGE_ATTEMPTS; attempt++) {
    let message: string;
    try {
      const { data, error } = await deps.auth.exchangeCodeForSession(code);
      if (data?.session && !error) {
        await deps.auth.setSession({
          access_token: data.session.access_token,
          refresh_token: data.session.refresh_token,
        });
        return;
      }
      message = error?.message ?? 'no session returned';
    } catch (err) {
      message = err instanceof Error ? err.message : String(err);
    }
    console.error(`Deep link: exchangeCodeForSession attempt ${attempt} failed:`, message.split(code).join('<code>'));
    if (attempt < CODE_EXCHANGE_ATTEMPTS) await deps.sleep(CODE_EXCHANGE_RETRY_MS);
  }
}

/** Handles one list of forwarded addresses, in order. */
export async function handleDeepLinks(addresses: unknown, deps: DeepLinkDeps = defaultDeps()): Promise<void> {
  if (!Array.isArray(addresses)) return;
  for (const address of addresses) {
    const text = typeof address === 'string' ? address : String(address);
    let code: string | null;
    try {
      code = authCodeOf(text);
    } catch (err) {
      console.error('Deep link: failed to parse URL:', redacted(err, text));
      continue;
    }
    if (code) await exchangeCode(code, deps);
  }
}

/** Picks up the start-up address and every forwarded one, for the life of the component. */
export function useDeepLinks(): void {
  useEffect(() => {
    let disposed = false;
    let unlisten: UnlistenFn | null = null;

    invoke<string[] | null>('plugin:deep-link|get_current')
      .then((addresses) => {
        if (!disposed && Array.isArray(addresses) && addresses.length > 0) void handleDeepLinks(addresses);
      })
      .catch(() => {
        // not hosted, or the host could not say: nothing to do
      });

    if (isHosted()) {
      listen<string[]>(DEEP_LINK_EVENT, (event) => {
        void handleDeepLinks(event.payload);
      })
        .then((fn) => {
          if (disposed) fn();
          else unlisten = fn;
        })
        .catch((err) => console.error('Deep link: failed to listen:', err));
    }

    return () => {
      disposed = true;
      unlisten?.();
    };
  }, []);
}

/** Runs `useDeepLinks` and renders nothing. */
export function DeepLinkListener() {
  useDeepLinks();
  return null;
}
