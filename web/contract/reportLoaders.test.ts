// Report loaders against the local backend: every row in range comes back,
// past the per-request row cap, in date order; filters narrow on the backend.
import { beforeAll, describe, expect, it } from 'vitest';
import { createReportLoaders } from '@/reports/loaders';
import { defaultReportFilters, type ReportFilters } from '@/reports/config';
import { makeUser, must, type TestUser } from './helpers';

const TOTAL = 2345;

describe('report loaders', () => {
  let user: TestUser;
  let other: TestUser;
  let siteA: string;
  let siteB: string;
  const filters = (patch: Partial<ReportFilters> = {}): ReportFilters => ({
    ...defaultReportFilters(),
    dateFrom: '2025-01-01',
    dateTo: '2026-12-31',
    ...patch,
  });

  beforeAll(async () => {
    user = makeUser('report-loader');
    other = makeUser('report-other');
    const site = async (u: TestUser, name: string) =>
      must(
        await u.client
          .from('poker_sites')
          .insert({ user_id: u.id, name, slug: name.toLowerCase() })
          .select('id')
          .single<{ id: string }>(),
      ).id;
    siteA = await site(user, 'Alpha');
    siteB = await site(user, 'Beta');
    const otherSite = await site(other, 'Alpha');
    // Several rows per date, inserted out of date order, with a distinct profit each.
    const rows = Array.from({ length: TOTAL }, (_, i) => {
      const day = (i * 7919) % 400;
      const date = new Date(Date.UTC(2025, 0, 1 + day)).toISOString().slice(0, 10);
      return {
        user_id: user.id,
        site_id: i % 5 === 0 ? siteB : siteA,
        session_date: date,
        starting_balance: 0,
        ending_balance: i,
      };
    });
    for (let i = 0; i < rows.length; i += 500) must(await user.client.from('sessions').insert(rows.slice(i, i + 500)));
    // Rows of another user and rows outside the range never come back.
    must(
      await other.client
        .from('sessions')
        .insert({ user_id: other.id, site_id: otherSite, session_date: '2025-06-01', ending_balance: 1 }),
    );
    must(
      await user.client
        .from('sessions')
        .insert({ user_id: user.id, site_id: siteA, session_date: '2024-12-31', ending_balance: 99999 }),
    );
  }, 120_000);

  it('reads every row past the row cap, in date order, each once', async () => {
    const loaders = createReportLoaders(user.client);
    const rows = await loaders.sessions(user.id, filters());
    expect(rows).toHaveLength(TOTAL);
    const dates = rows.map((r) => String(r.session_date));
    expect(dates).toEqual([...dates].sort());
    const profits = rows.map((r) => Number(r.session_profit)).sort((a, b) => a - b);
    expect(profits).toEqual(Array.from({ length: TOTAL }, (_, i) => i));
    // Rows without a session group are each their own session.
    expect(rows.every((r) => r.session_mark === 1)).toBe(true);
  });

  it('narrows by site and by date on the backend', async () => {
    const loaders = createReportLoaders(user.client);
    const onlyB = await loaders.sessions(user.id, filters({ siteIds: [siteB] }));
    expect(onlyB).toHaveLength(TOTAL / 5);
    expect(onlyB.every((r) => r.site_id === siteB)).toBe(true);
    const oneDay = await loaders.sessions(user.id, filters({ dateFrom: '2025-01-01', dateTo: '2025-01-01' }));
    expect(oneDay.length).toBeGreaterThan(0);
    expect(oneDay.every((r) => r.session_date === '2025-01-01')).toBe(true);
  });

  it('fails with the backend error for a value the backend refuses', async () => {
    const loaders = createReportLoaders(user.client);
    await expect(loaders.sessions(user.id, filters({ siteIds: ['not-a-uuid'] }))).rejects.toThrow();
  });
});
