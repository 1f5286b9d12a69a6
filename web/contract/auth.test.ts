// The auth API against the real client library: every flow the app uses,
// the errors it shows verbatim, and the safety properties of codes, links,
// refresh tokens and redirects.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import type { AuthChangeEvent } from '@supabase/supabase-js';
import {
  API_URL,
  CALLBACK,
  PUBLISHABLE_KEY,
  SERVICE_KEY,
  SITE_URL,
  adminCreateUser,
  codeFromLink,
  follow,
  lastLink,
  mailTo,
  newClient,
  pkcePair,
  rawAuth,
  signedInUser,
  startServer,
  testPassword,
  uniqueEmail,
} from './auth-helpers';
import { sql } from './helpers';

describe('sign-up with e-mail confirmation', () => {
  it('creates an unconfirmed user, then the mailed link signs in through a PKCE code', async () => {
    const client = newClient();
    const email = uniqueEmail('signup');
    const password = testPassword();
    const { data, error } = await client.auth.signUp({ email, password, options: { emailRedirectTo: CALLBACK } });
    expect(error).toBeNull();
    expect(data.session).toBeNull();
    expect(data.user?.email).toBe(email);
    expect(data.user?.email_confirmed_at ?? null).toBeNull();

    const early = await client.auth.signInWithPassword({ email, password });
    expect(early.error?.message).toBe('Email not confirmed');
    expect(early.error?.code).toBe('email_not_confirmed');

    const mails = await mailTo(email);
    expect(mails).toHaveLength(1);
    expect(mails[0].subject).toBe('Confirm your signup');
    const target = await follow(mails[0].links[0]);
    expect(`${target.protocol}//${target.host}${target.pathname}`).toBe(CALLBACK);
    const code = target.searchParams.get('code')!;

    const events: AuthChangeEvent[] = [];
    client.auth.onAuthStateChange((event) => void events.push(event));
    const exchanged = await client.auth.exchangeCodeForSession(code);
    expect(exchanged.error).toBeNull();
    expect(exchanged.data.session?.user.email).toBe(email);
    expect(exchanged.data.session?.user.email_confirmed_at).toBeTruthy();
    expect(events).toContain('SIGNED_IN');

    const later = await newClient().auth.signInWithPassword({ email, password });
    expect(later.error).toBeNull();
    expect(later.data.session?.token_type).toBe('bearer');
  });

  it('an e-mail link works once', async () => {
    const email = uniqueEmail('link-once');
    await newClient().auth.signUp({ email, password: testPassword(), options: { emailRedirectTo: CALLBACK } });
    const link = await lastLink(email);
    await codeFromLink(link);
    const again = await follow(link);
    expect(again.searchParams.get('code')).toBeNull();
    expect(again.searchParams.get('error_code')).toBe('otp_expired');
  });

  it('signing up again with a confirmed address reveals nothing and sends no mail', async () => {
    const email = uniqueEmail('taken');
    await adminCreateUser(email, testPassword());
    const { data, error } = await newClient().auth.signUp({ email, password: testPassword() });
    expect(error).toBeNull();
    expect(data.session).toBeNull();
    expect(data.user?.identities).toEqual([]);
    expect(await mailTo(email)).toHaveLength(0);
  });

  it.each([
    {
      name: 'short password',
      email: 'ok',
      password: '12345',
      message: 'Password should be at least 6 characters.',
      code: 'weak_password',
      status: 422,
    },
    {
      name: 'invalid address',
      email: 'not-an-address',
      password: 'long enough',
      message: 'Unable to validate email address: invalid format',
      code: 'validation_failed',
      status: 400,
    },
  ])('refuses a $name', async ({ email, password, message, code, status }) => {
    const address = email === 'ok' ? uniqueEmail('weak') : email;
    const { data, error } = await newClient().auth.signUp({ email: address, password });
    expect(data.user).toBeNull();
    expect(error?.message).toBe(message);
    expect(error?.code).toBe(code);
    expect(error?.status).toBe(status);
  });

  it.each([
    { name: 'on the allow-list', requested: CALLBACK, expected: CALLBACK },
    { name: 'the site address', requested: SITE_URL, expected: SITE_URL },
    { name: 'not on the allow-list', requested: 'https://attacker.example/callback', expected: SITE_URL },
    { name: 'an allowed address with extra path', requested: `${CALLBACK}/../../evil`, expected: SITE_URL },
  ])('sends the link to a redirect $name', async ({ requested, expected }) => {
    const email = uniqueEmail('redirect');
    await newClient().auth.signUp({ email, password: testPassword(), options: { emailRedirectTo: requested } });
    const target = await follow(await lastLink(email));
    expect(`${target.protocol}//${target.host}${target.pathname}`).toBe(expected);
    expect(target.searchParams.get('code')).toBeTruthy();
  });

  it('a link whose redirect was rewritten still returns to an allowed address', async () => {
    const email = uniqueEmail('rewrite');
    await newClient().auth.signUp({ email, password: testPassword(), options: { emailRedirectTo: CALLBACK } });
    const link = new URL(await lastLink(email));
    link.searchParams.set('redirect_to', 'https://attacker.example/steal');
    const target = await follow(link.toString());
    expect(`${target.protocol}//${target.host}${target.pathname}`).toBe(CALLBACK);
  });
});

describe('password sign-in', () => {
  it.each([
    { name: 'wrong password', known: true, password: 'wrong-password' },
    { name: 'unknown address', known: false, password: 'whatever1' },
    { name: 'empty password', known: true, password: '' },
  ])('refuses a $name with the same message', async ({ known, password }) => {
    const email = uniqueEmail('signin');
    if (known) await adminCreateUser(email, testPassword());
    const { data, error } = await newClient().auth.signInWithPassword({ email, password });
    expect(data.session).toBeNull();
    expect(error?.message).toBe('Invalid login credentials');
    expect(error?.code).toBe('invalid_credentials');
    expect(error?.status).toBe(400);
  });

  it('gives a session whose access token the user endpoint accepts', async () => {
    const { client, session, email, id } = await signedInUser('user');
    expect(session.expires_in).toBe(3600);
    expect(session.expires_at).toBeGreaterThan(Date.now() / 1000);
    const payload = JSON.parse(Buffer.from(session.access_token.split('.')[1], 'base64url').toString());
    expect(payload).toMatchObject({ sub: id, email, role: 'authenticated', aud: 'authenticated' });
    expect(typeof payload.session_id).toBe('string');
    const { data, error } = await client.auth.getUser();
    expect(error).toBeNull();
    expect(data.user?.id).toBe(id);
  });
});

describe('PKCE codes', () => {
  // A recovery link for a fresh user, requested without the library so the
  // verifier is in the test's hands.
  async function recoveryCode() {
    const email = uniqueEmail('pkce');
    await adminCreateUser(email, testPassword());
    const { verifier, challenge } = pkcePair();
    const res = await rawAuth('POST', `/recover?redirect_to=${encodeURIComponent(CALLBACK)}`, {
      email,
      code_challenge: challenge,
      code_challenge_method: 's256',
    });
    expect(res.status).toBe(200);
    return { verifier, code: await codeFromLink(await lastLink(email)) };
  }
  const exchange = (code: string, verifier: string) =>
    rawAuth('POST', '/token?grant_type=pkce', { auth_code: code, code_verifier: verifier });

  it('a code is exchanged once', async () => {
    const { code, verifier } = await recoveryCode();
    expect((await exchange(code, verifier)).status).toBe(200);
    const second = await exchange(code, verifier);
    expect(second.status).toBe(404);
    expect(second.body.error_code).toBe('flow_state_not_found');
  });

  it('a wrong verifier fails and spends the code', async () => {
    const { code, verifier } = await recoveryCode();
    const wrong = await exchange(code, pkcePair().verifier);
    expect(wrong.status).toBe(403);
    expect(wrong.body.error_code).toBe('bad_code_verifier');
    expect((await exchange(code, verifier)).status).toBe(404);
  });

  it.each([
    { name: 'an unknown code', code: 'no-such-code', status: 404 },
    { name: 'an empty code', code: '', status: 422 },
  ])('refuses $name', async ({ code, status }) => {
    expect((await exchange(code, pkcePair().verifier)).status).toBe(status);
  });

  it('an expired code is refused', async () => {
    const { code, verifier } = await recoveryCode();
    sql(
      `update auth.flow_state set expires_at = now() - interval '1 second'
          where auth_code_hash = encode(sha256(convert_to(:'code', 'UTF8')), 'hex')`,
      { code },
    );
    const res = await exchange(code, verifier);
    expect(res.status).toBe(422);
    expect(res.body.error_code).toBe('flow_state_expired');
  });

  it('an expired e-mail link gives no code', async () => {
    const email = uniqueEmail('link-expired');
    await newClient().auth.signUp({ email, password: testPassword(), options: { emailRedirectTo: CALLBACK } });
    const link = await lastLink(email);
    const token = new URL(link).searchParams.get('token')!;
    sql(
      `update auth.one_time_tokens set expires_at = now() - interval '1 second'
          where token_hash = encode(sha256(convert_to(:'token', 'UTF8')), 'hex')`,
      { token },
    );
    const target = await follow(link);
    expect(target.searchParams.get('code')).toBeNull();
    expect(target.searchParams.get('error_code')).toBe('otp_expired');
  });

  it('a plain (non-S256) challenge is refused', async () => {
    const email = uniqueEmail('plain');
    await adminCreateUser(email, testPassword());
    const { verifier } = pkcePair();
    const res = await rawAuth('POST', '/recover', { email, code_challenge: verifier, code_challenge_method: 'plain' });
    expect(res.status).toBe(400);
    expect(await mailTo(email)).toHaveLength(0);
  });
});

describe('refresh tokens', () => {
  const refresh = (token: string) => rawAuth('POST', '/token?grant_type=refresh_token', { refresh_token: token });

  it('the library refreshes a session with a new refresh token', async () => {
    const { client, session } = await signedInUser('refresh-lib');
    const { data, error } = await client.auth.refreshSession();
    expect(error).toBeNull();
    expect(data.session?.refresh_token).toBeTruthy();
    expect(data.session?.refresh_token).not.toBe(session.refresh_token);
    expect(data.session?.user.id).toBe(session.user.id);
  });

  it('rotates on every use; a spent token is honoured within the reuse window', async () => {
    const { session } = await signedInUser('refresh');
    const first = await refresh(session.refresh_token);
    expect(first.status).toBe(200);
    const child = first.body.refresh_token as string;
    expect(child).not.toBe(session.refresh_token);

    // Several windows refreshing at once present the same spent token.
    const race = await refresh(session.refresh_token);
    expect(race.status).toBe(200);
    expect(race.body.refresh_token).toBe(child);
  });

  it('a spent token presented after the reuse window is refused with its family', async () => {
    // A server whose reuse window is over at once, so no test waits for a clock.
    const server = await startServer(['--dev', '--refresh-reuse-seconds', '0']);
    try {
      const refreshThere = (token: string) =>
        rawAuth('POST', '/token?grant_type=refresh_token', { refresh_token: token }, undefined, server.url);
      const { session } = await signedInUser('refresh-reuse', server.url);
      const first = await refreshThere(session.refresh_token);
      expect(first.status).toBe(200);
      const reused = await refreshThere(session.refresh_token);
      expect(reused.status).toBe(400);
      expect(reused.body.msg).toBe('Invalid Refresh Token: Already Used');
      expect(reused.body.error_code).toBe('refresh_token_already_used');
      // Reuse looks like theft: the newest token of that session is revoked too.
      expect((await refreshThere(first.body.refresh_token as string)).status).toBe(400);
    } finally {
      await server.stop();
    }
  });

  it.each([
    { name: 'an unknown token', token: 'not-a-real-token' },
    { name: 'an empty token', token: '' },
  ])('refuses $name', async ({ token }) => {
    const res = await refresh(token);
    expect(res.status).toBe(400);
    expect(res.body.msg).toBe('Invalid Refresh Token: Refresh Token Not Found');
  });

  it('the library reports a refused refresh token', async () => {
    const client = newClient();
    const { error } = await client.auth.refreshSession({ refresh_token: 'not-a-real-token' });
    expect(error?.message).toBe('Invalid Refresh Token: Refresh Token Not Found');
  });
});

describe('password recovery and change', () => {
  it('the mailed link raises PASSWORD_RECOVERY and lets the user set a new password', async () => {
    const email = uniqueEmail('recover');
    const oldPassword = testPassword();
    await adminCreateUser(email, oldPassword);
    const client = newClient();
    const sent = await client.auth.resetPasswordForEmail(email, { redirectTo: CALLBACK });
    expect(sent.error).toBeNull();
    const mails = await mailTo(email);
    expect(mails.at(-1)?.subject).toBe('Reset your password');

    const events: AuthChangeEvent[] = [];
    client.auth.onAuthStateChange((event) => void events.push(event));
    const code = await codeFromLink(mails.at(-1)!.links[0]);
    const { data, error } = await client.auth.exchangeCodeForSession(code);
    expect(error).toBeNull();
    expect(data.session?.user.email).toBe(email);
    expect(events).toContain('PASSWORD_RECOVERY');

    const newPassword = testPassword();
    const updated = await client.auth.updateUser({ password: newPassword });
    expect(updated.error).toBeNull();

    const withOld = await newClient().auth.signInWithPassword({ email, password: oldPassword });
    expect(withOld.error?.message).toBe('Invalid login credentials');
    const withNew = await newClient().auth.signInWithPassword({ email, password: newPassword });
    expect(withNew.error).toBeNull();
  });

  it('asking for a second mail at once is throttled', async () => {
    const email = uniqueEmail('throttle');
    await adminCreateUser(email, testPassword());
    const client = newClient();
    expect((await client.auth.resetPasswordForEmail(email, { redirectTo: CALLBACK })).error).toBeNull();
    const again = await client.auth.resetPasswordForEmail(email, { redirectTo: CALLBACK });
    expect(again.error?.status).toBe(429);
    expect(again.error?.message).toMatch(/^For security purposes, you can only request this after \d+ seconds\.$/);
    expect(await mailTo(email)).toHaveLength(1);
  });

  it('an unknown address gets the same answer and no mail', async () => {
    const email = uniqueEmail('nobody');
    const { data, error } = await newClient().auth.resetPasswordForEmail(email, { redirectTo: CALLBACK });
    expect(error).toBeNull();
    expect(data).toEqual({});
    expect(await mailTo(email)).toHaveLength(0);
  });

  it.each([
    {
      name: 'the same password',
      password: 'same',
      message: 'New password should be different from the old password.',
      code: 'same_password',
    },
    {
      name: 'a short password',
      password: 'abc',
      message: 'Password should be at least 6 characters.',
      code: 'weak_password',
    },
  ])('refuses to change to $name', async ({ password, message, code }) => {
    const user = await signedInUser('change');
    const { error } = await user.client.auth.updateUser({ password: password === 'same' ? user.password : password });
    expect(error?.message).toBe(message);
    expect(error?.code).toBe(code);
    expect(
      (await newClient().auth.signInWithPassword({ email: user.email, password: user.password })).error,
    ).toBeNull();
  });

  it('a new password ends the account’s other sessions', async () => {
    const user = await signedInUser('other-sessions');
    const other = newClient();
    const otherSession = (await other.auth.signInWithPassword({ email: user.email, password: user.password })).data
      .session!;
    expect((await user.client.auth.updateUser({ password: testPassword() })).error).toBeNull();
    expect((await rawAuth('GET', '/user', undefined, otherSession.access_token)).status).toBe(403);
    expect((await user.client.auth.getUser()).error).toBeNull();
  });
});

describe('sign-out', () => {
  it('global sign-out ends every session of the user', async () => {
    const a = await signedInUser('logout');
    const b = newClient();
    const second = (await b.auth.signInWithPassword({ email: a.email, password: a.password })).data.session!;
    expect((await a.client.auth.signOut()).error).toBeNull();
    const me = await rawAuth('GET', '/user', undefined, second.access_token);
    expect(me.status).toBe(403);
    expect(me.body.error_code).toBe('session_not_found');
    const r = await rawAuth('POST', '/token?grant_type=refresh_token', { refresh_token: second.refresh_token });
    expect(r.status).toBe(400);
  });

  it('local sign-out ends only this session', async () => {
    const a = await signedInUser('logout-local');
    const b = newClient();
    const second = (await b.auth.signInWithPassword({ email: a.email, password: a.password })).data.session!;
    const first = a.session;
    expect((await a.client.auth.signOut({ scope: 'local' })).error).toBeNull();
    expect((await rawAuth('GET', '/user', undefined, first.access_token)).status).toBe(403);
    expect((await rawAuth('GET', '/user', undefined, second.access_token)).status).toBe(200);
  });
});

describe('Google sign-in (development stand-in)', () => {
  it('the consent page returns a code that the client exchanges', async () => {
    const client = newClient();
    const { data, error } = await client.auth.signInWithOAuth({
      provider: 'google',
      options: { redirectTo: CALLBACK, skipBrowserRedirect: true, queryParams: { prompt: 'select_account' } },
    });
    expect(error).toBeNull();
    const page = await fetch(data.url!);
    expect(page.status).toBe(200);
    const html = await page.text();
    const state = /name="state" value="([^"]+)"/.exec(html)?.[1];
    expect(state).toBeTruthy();

    const email = uniqueEmail('google');
    const submit = await fetch(`${API_URL}/auth/v1/callback`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
      body: new URLSearchParams({ state: state!, email }).toString(),
      redirect: 'manual',
    });
    expect(submit.status).toBe(303);
    const target = new URL(submit.headers.get('location')!);
    expect(`${target.protocol}//${target.host}${target.pathname}`).toBe(CALLBACK);
    const session = await client.auth.exchangeCodeForSession(target.searchParams.get('code')!);
    expect(session.error).toBeNull();
    expect(session.data.session?.user.email).toBe(email);
    expect(session.data.session?.user.app_metadata.providers).toContain('google');

    // The consent form is single use.
    const replay = await fetch(`${API_URL}/auth/v1/callback`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
      body: new URLSearchParams({ state: state!, email }).toString(),
      redirect: 'manual',
    });
    expect(replay.status).toBe(400);
  });

  it.each([
    { name: 'another provider', query: 'provider=github' },
    { name: 'no PKCE challenge', query: 'provider=google' },
  ])('refuses $name', async ({ query }) => {
    const res = await fetch(`${API_URL}/auth/v1/authorize?${query}&redirect_to=${encodeURIComponent(CALLBACK)}`);
    expect(res.status).toBe(400);
  });
});

describe('admin fixtures', () => {
  it.each([
    { name: 'no key', headers: {} as Record<string, string>, status: 401 },
    {
      name: 'the publishable key',
      headers: { apikey: PUBLISHABLE_KEY, Authorization: `Bearer ${PUBLISHABLE_KEY}` },
      status: 403,
    },
  ])('are refused with $name', async ({ headers, status }) => {
    const res = await fetch(`${API_URL}/auth/v1/admin/users`, {
      method: 'POST',
      headers: { ...headers, 'Content-Type': 'application/json' },
      body: JSON.stringify({ email: uniqueEmail('admin'), password: testPassword(), email_confirm: true }),
    });
    expect(res.status).toBe(status);
  });

  it('a deleted user can no longer sign in', async () => {
    const email = uniqueEmail('deleted');
    const password = testPassword();
    const id = await adminCreateUser(email, password);
    const res = await fetch(`${API_URL}/auth/v1/admin/users/${id}`, {
      method: 'DELETE',
      headers: { apikey: SERVICE_KEY, Authorization: `Bearer ${SERVICE_KEY}` },
    });
    expect(res.status).toBe(200);
    const { error } = await newClient().auth.signInWithPassword({ email, password });
    expect(error?.message).toBe('Invalid login credentials');
  });
});

describe('requests without a valid API key', () => {
  it.each([
    { name: 'missing', headers: {} as Record<string, string> },
    { name: 'wrong', headers: { apikey: 'sb_publishable_wrong' } },
  ])('are refused when the key is $name', async ({ headers }) => {
    const res = await fetch(`${API_URL}/auth/v1/token?grant_type=password`, {
      method: 'POST',
      headers: { ...headers, 'Content-Type': 'application/json' },
      body: JSON.stringify({ email: 'a@example.test', password: 'whatever' }),
    });
    expect(res.status).toBe(401);
  });
});

describe('sign-up with automatic confirmation', () => {
  let server: { url: string; stop: () => Promise<void> };
  beforeAll(async () => {
    server = await startServer(['--dev', '--auto-confirm']);
  });
  afterAll(async () => {
    await server?.stop();
  });

  it('returns a session at once, and a second sign-up is refused', async () => {
    const client = newClient(server.url);
    const events: AuthChangeEvent[] = [];
    client.auth.onAuthStateChange((event) => void events.push(event));
    const email = uniqueEmail('auto');
    const { data, error } = await client.auth.signUp({
      email,
      password: testPassword(),
      options: { emailRedirectTo: CALLBACK },
    });
    expect(error).toBeNull();
    expect(data.session?.user.email).toBe(email);
    expect(data.session?.user.email_confirmed_at).toBeTruthy();
    expect(events).toContain('SIGNED_IN');
    expect(await mailTo(email, server.url)).toHaveLength(0);

    const again = await newClient(server.url).auth.signUp({ email, password: testPassword() });
    expect(again.error?.message).toBe('User already registered');
    expect(again.error?.code).toBe('user_already_exists');
  });
});

describe('auth internals', () => {
  it('keep refresh tokens, codes and link tokens only as hashes', async () => {
    const email = uniqueEmail('hashed');
    const { data } = await newClient().auth.signUp({
      email,
      password: testPassword(),
      options: { emailRedirectTo: CALLBACK },
    });
    const link = new URL(await lastLink(email));
    const linkToken = link.searchParams.get('token')!;
    const code = await codeFromLink(link.toString());
    const { session } = await signedInUser('hashed-session');
    const stored = sql(
      `select count(*) from auth.refresh_tokens where token_hash in (:'rt', :'lt', :'code')
         union all select count(*) from auth.one_time_tokens where token_hash in (:'rt', :'lt', :'code')
         union all select count(*) from auth.flow_state where auth_code_hash in (:'rt', :'lt', :'code')
         union all select count(*) from auth.users where id = :'uid' and encrypted_password like '$argon2%'`,
      { rt: session.refresh_token, lt: linkToken, code, uid: data.user!.id },
    );
    expect(stored.split('\n')).toEqual(['0', '0', '0', '1']);
  });

  it('are out of reach of the API roles', () => {
    const granted = sql(
      `select count(*) from pg_tables t, unnest(array['anon', 'authenticated']) r
        where t.schemaname = 'auth' and has_table_privilege(r, format('%I.%I', t.schemaname, t.tablename), 'select,insert,update,delete')`,
    );
    expect(granted).toBe('0');
  });
});
