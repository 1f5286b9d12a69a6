// Money movements through the table API's function call, as the app makes
// them: two clients of one user at once, and calls the caller may not make.
import { beforeAll, describe, expect, it } from 'vitest';
import { anonClient, clientWithToken, makeUser, must, sql, type TestUser } from './helpers';

let alice: TestUser;
let bob: TestUser;
let fund: string;
let site: string;

beforeAll(async () => {
  alice = makeUser('money-rpc-a');
  bob = makeUser('money-rpc-b');
  fund = must(
    await alice.client
      .from('offsite_funds')
      .insert({ user_id: alice.id, name: 'F', fund_type: 'bank', current_balance: 1000 })
      .select('id')
      .single<{ id: string }>(),
  ).id;
  site = must(
    await alice.client
      .from('poker_sites')
      .insert({ user_id: alice.id, name: 'S', slug: 's' })
      .select('id')
      .single<{ id: string }>(),
  ).id;
});

const balance = () => Number(sql(`select current_balance from public.offsite_funds where id = :'fund'`, { fund }));

describe('money functions over the table API', () => {
  it('+100 and -30 interleaved a hundred times from two clients all count', async () => {
    // a second client of the same user (another window)
    const other = clientWithToken(alice.token);
    const runs = (client: typeof alice.client, delta: number) =>
      (async () => {
        for (let i = 0; i < 100; i++)
          must(await client.rpc('adjust_fund_balance', { p_fund_id: fund, p_delta: delta }));
      })();
    await Promise.all([runs(alice.client, 100), runs(other, -30)]);
    expect(balance()).toBe(1000 + 100 * 100 - 30 * 100);
  });

  it('two clients deleting one transfer: one reverses it, the other is told it is gone', async () => {
    const before = balance();
    const t = must(
      await alice.client.rpc('create_transfer', {
        p_transfer_date: '2026-02-01',
        p_amount: 200,
        p_source_fund_id: fund,
        p_destination_site_id: site,
      }),
    ) as { id: string };
    expect(balance()).toBe(before - 200);
    const other = clientWithToken(alice.token);
    const results = await Promise.all([
      alice.client.rpc('delete_transfer', { p_id: t.id }),
      other.rpc('delete_transfer', { p_id: t.id }),
    ]);
    const errors = results.map((r) => r.error?.message ?? null);
    expect(errors.filter((e) => e === null)).toHaveLength(1);
    expect(errors.filter((e) => e === 'Transfer not found')).toHaveLength(1);
    expect(results.find((r) => r.error)!.status).toBe(400);
    expect(balance()).toBe(before);
  });

  it('another user cannot move the fund, and an anonymous caller cannot call at all', async () => {
    const before = balance();
    const theirs = await bob.client.rpc('adjust_fund_balance', { p_fund_id: fund, p_delta: 5 });
    expect(theirs.error).toBeNull();
    expect(theirs.data).toBeNull();
    const anon = await anonClient().rpc('adjust_fund_balance', { p_fund_id: fund, p_delta: 5 });
    expect(anon.error).not.toBeNull();
    expect(anon.status).toBeGreaterThanOrEqual(400);
    expect(anon.status).toBeLessThan(500);
    const helper = await alice.client.rpc('adjust', { fund, delta: 5 });
    expect(helper.status).toBe(404);
    expect(balance()).toBe(before);
  });
});
