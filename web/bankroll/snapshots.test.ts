import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import {
  buildSnapshotRow,
  isAutoSnapshotDue,
  manualSnapshotTotal,
  nextSnapshotText,
  snapshotsInRange,
} from './snapshots';
import type { BalanceSession, BalanceSite, BalanceTransaction } from './types';

const ZONES = ['UTC', 'America/Los_Angeles', 'Asia/Tokyo'] as const;

describe.each(ZONES)('in %s', (zone) => {
  let saved: string | undefined;
  beforeAll(() => {
    saved = process.env.TZ;
    process.env.TZ = zone;
  });
  afterAll(() => {
    if (saved === undefined) delete process.env.TZ;
    else process.env.TZ = saved;
  });

  // local wall-clock moments, read when the test runs (in its zone)
  const at = (d: string, hh: number, mm = 0, ss = 0) =>
    `${d} ${String(hh).padStart(2, '0')}:${String(mm).padStart(2, '0')}:${String(ss).padStart(2, '0')}`;
  const local = (text: string) => {
    const [d, t] = text.split(' ');
    const [y, m, day] = d.split('-').map(Number);
    const [hh, mm, ss] = t.split(':').map(Number);
    return new Date(y, m - 1, day, hh, mm, ss);
  };
  const cases: Array<[string, string, string | null, string, boolean, string | null]> = [
    ['never', '21:00', '2024-03-01', at('2024-03-05', 22), false, null],
    ['daily', '21:00', '2024-03-04', at('2024-03-05', 20, 59), false, 'Today at 21:00'],
    ['daily', '21:00', '2024-03-04', at('2024-03-05', 21, 0), true, 'Due now'],
    ['daily', '21:00', '2024-03-05', at('2024-03-05', 22), false, 'Tomorrow at 21:00'],
    ['weekly', '09:00', '2024-03-02', at('2024-03-05', 10), false, 'In ~4 day(s) at 09:00'],
    ['weekly', '09:00', '2024-03-02', at('2024-03-08', 23), false, 'In ~1 day(s) at 09:00'],
    ['weekly', '09:00', '2024-03-02', at('2024-03-09', 8, 59), false, 'Today at 09:00'],
    ['weekly', '09:00', '2024-03-02', at('2024-03-09', 9, 0), true, 'Due now'],
    ['monthly', '00:00', '2024-02-01', at('2024-02-28', 12), false, 'In ~1 day(s) at 00:00'],
    ['monthly', '00:00', '2024-02-01', at('2024-02-29', 0), true, 'Due now'],
    ['daily', '00:00', null, at('2024-03-05', 12), true, 'Today at 00:00'],
    ['daily', '10:00', '2024-03-10', at('2024-03-05', 12), false, 'Tomorrow at 10:00'],
    ['hourly', '00:00', '2024-03-01', at('2024-03-05', 12), false, 'Due now'],
    ['daily', '00:00', '2024-03-04', at('2024-03-05', 0, 0, 30), true, 'Due now'],
  ];
  it.each(cases)('%s at %s, last %s, now %s → due %s, %s', (interval, time, last, now, due, next) => {
    expect(isAutoSnapshotDue(interval, last, time, local(now))).toBe(due);
    expect(nextSnapshotText(interval, last, time, local(now))).toBe(next);
  });

  describe('the captured row', () => {
    const sites: BalanceSite[] = [
      { id: 'A', starting_balance: 100, bankroll_allocation_pct: 50 },
      { id: 'B', starting_balance: 0, bankroll_allocation_pct: null },
      { id: 'C', starting_balance: 10, is_non_play: true },
      { id: 'D', starting_balance: 10, parent_site_id: 'C' },
      { id: 'E', starting_balance: 25, bankroll_allocation_pct: 100 },
    ];
    const sessions: BalanceSession[] = [
      {
        site_id: 'A',
        session_date: '2024-03-02',
        created_at: '2024-03-02T10:00:00.000Z',
        game_type: 'tournament',
        session_profit: -11,
      },
      {
        site_id: 'A',
        session_date: '2024-03-01',
        created_at: '2024-03-01T10:00:00.000Z',
        game_type: 'cash',
        ending_balance: 300,
        session_profit: 200,
      },
    ];
    const txs: BalanceTransaction[] = [
      { amount: 50, site_id: 'A', destination_site_id: 'A', created_at: '2024-03-03T10:00:00.000Z' },
      { amount: -20, source_site_id: 'A', destination_fund_id: 'F', created_at: '2024-03-03T11:00:00.000Z' },
      { amount: 1000, site_id: 'A', destination_site_id: 'A', created_at: '2024-02-01T10:00:00.000Z' },
    ];
    const funds = [
      { fund_type: 'bank', current_balance: 1000, bankroll_allocation_pct: 100 },
      { fund_type: 'crypto', current_balance: 200, bankroll_allocation_pct: 50 },
      { fund_type: 'other', current_balance: 500, bankroll_allocation_pct: 100 },
    ];
    it('holds every play site (inactive too), bank and crypto, and the scaled total without other funds', () => {
      expect(buildSnapshotRow('u', '2024-03-05', sites, sessions, txs, funds)).toEqual({
        user_id: 'u',
        snapshot_date: '2024-03-05',
        site_balances: { A: 319, B: 0, E: 25 },
        bank_balance: 1000,
        crypto_balance: 200,
        total_bankroll: 1284.5,
      });
    });
  });

  it.each<[string, Record<string, number>, number, number, number]>([
    ['a 50 % site and a bank', { A: 100 }, 20, 0, 70],
    ['a site not in the list counts in full', { A: 100, Z: 40 }, 20, 0, 110],
    ['bank and crypto unscaled', {}, 20, 30, 50],
  ])('manual total: %s', (_n, balances, bank, crypto, expected) => {
    expect(manualSnapshotTotal(balances, [{ id: 'A', bankroll_allocation_pct: 50 }], bank, crypto)).toBe(expected);
  });

  it('filters by date bounds', () => {
    const rows = ['2024-03-01', '2024-03-05', '2024-03-09'].map((snapshot_date) => ({ snapshot_date }));
    expect(snapshotsInRange(rows, '2024-03-02', null).map((r) => r.snapshot_date)).toEqual([
      '2024-03-05',
      '2024-03-09',
    ]);
    expect(snapshotsInRange(rows, null, '2024-03-05')).toHaveLength(2);
    expect(snapshotsInRange(rows)).toHaveLength(3);
  });
});
