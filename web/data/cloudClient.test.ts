import { describe, expect, it, vi } from 'vitest';
import { createCloudClient, createHostAuthStorage, HOST_AUTH_STORE_FILE } from './cloudClient';
import { isNetworkError } from './network';

/** A host store as the bridge exposes it: one shared file, answering {exists, value}. */
function fakeHost() {
  const file = new Map<string, unknown>();
  const call = vi.fn(async (cmd: string, args: Record<string, unknown> = {}) => {
    switch (cmd) {
      case 'plugin:store|load':
        return 7;
      case 'plugin:store|get':
        return file.has(args.key as string)
          ? { exists: true, value: file.get(args.key as string) }
          : { exists: false, value: null };
      case 'plugin:store|set':
        file.set(args.key as string, args.value);
        return null;
      case 'plugin:store|delete':
        return file.delete(args.key as string);
      default:
        throw new Error(`unexpected ${cmd}`);
    }
  });
  return { file, call };
}

describe('hostAuthStorage', () => {
  it('loads the store file once, lazily, and keeps the client’s values', async () => {
    const { call, file } = fakeHost();
    const storage = createHostAuthStorage(call as never);
    expect(call).not.toHaveBeenCalled();
    expect(await storage.getItem('sb-auth-token')).toBeNull();
    await storage.setItem('sb-auth-token', '{"access_token":"a"}');
    expect(await storage.getItem('sb-auth-token')).toBe('{"access_token":"a"}');
    await storage.removeItem('sb-auth-token');
    expect(await storage.getItem('sb-auth-token')).toBeNull();
    expect(file.size).toBe(0);
    const loads = call.mock.calls.filter(([cmd]) => cmd === 'plugin:store|load');
    expect(loads).toEqual([
      ['plugin:store|load', { path: HOST_AUTH_STORE_FILE, options: { autoSave: true, defaults: {} } }],
    ]);
    expect(
      call.mock.calls.filter(([cmd]) => cmd !== 'plugin:store|load').every(([, a]) => (a as { rid: number }).rid === 7),
    ).toBe(true);
  });

  it('a failed load is tried again by the next operation', async () => {
    const { call } = fakeHost();
    call.mockRejectedValueOnce(new Error('store unavailable'));
    const storage = createHostAuthStorage(call as never);
    await expect(storage.getItem('k')).rejects.toThrow('store unavailable');
    expect(await storage.getItem('k')).toBeNull();
  });
});

describe('backend client', () => {
  it.each([
    ['no answer', () => Promise.reject(new TypeError('fetch failed'))],
    ['503 while the backend starts', () => Promise.resolve(new Response('{"message":"starting"}', { status: 503 }))],
  ])('a read that gets %s fails at once, without trying again', async (_name, answer) => {
    const fetch = vi.fn(answer);
    const client = createCloudClient('http://127.0.0.1:9', 'k', {
      storage: null,
      persistSession: false,
      fetch: fetch as never,
    });
    const result = await client.from('sessions').select('*').eq('user_id', 'u');
    expect(fetch).toHaveBeenCalledTimes(1);
    expect(result.error).not.toBeNull();
    if (result.status === 0) expect(isNetworkError(result)).toBe(true);
  });
});
