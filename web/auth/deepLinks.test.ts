import { afterEach, describe, expect, it, vi } from 'vitest';
import { authCodeOf, handleDeepLinks, type DeepLinkDeps } from './deepLinks';

vi.mock('./cloudClient', () => ({ cloudClient: { auth: {} } }));

describe('authCodeOf', () => {
  it.each([
    ['quillarbent://auth/callback?code=abc', 'abc'],
    ['quillarbent://auth?code=abc', 'abc'],
    ['quillarbent://auth/?code=abc', 'abc'],
    ['QUILLARBENT://AUTH/callback?code=abc', 'abc'],
    ['quillarbent://auth/callback?code=a%2Bb&type=signup', 'a+b'],
    ['quillarbent://auth/callback', null],
    ['quillarbent://auth/callback?code=', null],
    ['quillarbent://other/callback?code=abc', null],
    ['quillarbent://auth/elsewhere?code=abc', null],
    ['https://evil.example/auth?code=abc', null],
  ])('%s → %s', (address, code) => {
    expect(authCodeOf(address)).toBe(code);
  });

  it('throws for text that is not an address', () => {
    expect(() => authCodeOf('not a url')).toThrow();
  });
});

function fakeDeps(results: Array<'ok' | 'fail' | 'throw'>) {
  const calls: string[] = [];
  const sleeps: number[] = [];
  let i = 0;
  const deps: DeepLinkDeps = {
    sleep: async (ms) => {
      sleeps.push(ms);
      calls.push(`sleep ${ms}`);
    },
    auth: {
      exchangeCodeForSession: (async (code: string) => {
        calls.push(`exchange ${code}`);
        const r = results[i++] ?? 'fail';
        if (r === 'throw') throw new TypeError('Failed to fetch');
        if (r === 'fail')
          return { data: { session: null, user: null }, error: { message: `invalid flow state for ${code}` } };
        return { data: { session: { access_token: 'AT', refresh_token: 'RT' }, user: {} }, error: null };
      }) as unknown as DeepLinkDeps['auth']['exchangeCodeForSession'],
      setSession: (async (tokens: { access_token: string; refresh_token: string }) => {
        calls.push(`setSession ${tokens.access_token} ${tokens.refresh_token}`);
        return { data: {}, error: null };
      }) as unknown as DeepLinkDeps['auth']['setSession'],
    },
  };
  return { deps, calls, sleeps };
}

describe('handleDeepLinks', () => {
  afterEach(() => vi.restoreAllMocks());

  it('exchanges once and sets the session on success', async () => {
    const { deps, calls } = fakeDeps(['ok']);
    await handleDeepLinks(['quillarbent://auth/callback?code=c1'], deps);
    expect(calls).toEqual(['exchange c1', 'setSession AT RT']);
  });

  it('tries three times, 500 ms apart, logging each failure without the code', async () => {
    const log = vi.spyOn(console, 'error').mockImplementation(() => {});
    const { deps, calls } = fakeDeps(['fail', 'throw', 'fail']);
    await handleDeepLinks(['quillarbent://auth?code=secret-code'], deps);
    expect(calls).toEqual([
      'exchange secret-code',
      'sleep 500',
      'exchange secret-code',
      'sleep 500',
      'exchange secret-code',
    ]);
    expect(log.mock.calls.map((c) => c[0])).toEqual([
      'Deep link: exchangeCodeForSession attempt 1 failed:',
      'Deep link: exchangeCodeForSession attempt 2 failed:',
      'Deep link: exchangeCodeForSession attempt 3 failed:',
    ]);
    expect(JSON.stringify(log.mock.calls)).not.toContain('secret-code');
  });

  it('recovers on a later attempt', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const { deps, calls } = fakeDeps(['throw', 'ok']);
    await handleDeepLinks(['quillarbent://auth?code=c'], deps);
    expect(calls).toEqual(['exchange c', 'sleep 500', 'exchange c', 'setSession AT RT']);
  });

  it('handles a list in order; an unparsable address and other links do not stop the rest', async () => {
    const log = vi.spyOn(console, 'error').mockImplementation(() => {});
    const { deps, calls } = fakeDeps(['ok', 'ok']);
    await handleDeepLinks(
      [
        '::not a url code=zzz',
        'quillarbent://other?code=x',
        'quillarbent://auth?code=first',
        'quillarbent://auth/callback?code=second',
      ],
      deps,
    );
    expect(calls).toEqual(['exchange first', 'setSession AT RT', 'exchange second', 'setSession AT RT']);
    expect(log).toHaveBeenCalledTimes(1);
    expect(log.mock.calls[0][0]).toBe('Deep link: failed to parse URL:');
    expect(String(log.mock.calls[0][1])).not.toContain('zzz');
  });

  it('ignores a payload that is not a list', async () => {
    const { deps, calls } = fakeDeps([]);
    await handleDeepLinks('quillarbent://auth?code=x', deps);
    await handleDeepLinks(null, deps);
    expect(calls).toEqual([]);
  });
});
