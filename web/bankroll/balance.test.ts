import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import {
  adjustedFundBalance,
  allocationMap,
  applyAllocation,
  bucketBySite,
  compareIso,
  computeSiteBalance,
  computeSiteBalanceByDate,
  cumulativeSiteBalance,
  datedTransactionsTotal,
  isTransfer,
  nonPlaySiteIds,
  orderSessionsNewestFirst,
  pendingTransactionsTotal,
  roundMoney,
  signedSiteAmount,
  sumMoney,
} from './balance';
import type { BalanceSession, BalanceSite, BalanceTransaction } from './types';

// The rules read only texts and numbers, but date keys and instants are the
// classic place for a zone to leak in: every table runs in three zones.
const ZONES = ['UTC', 'America/Los_Angeles', 'Asia/Tokyo'] as const;

const S = 'site-s';
const OTHER = 'site-o';
const FUND = 'fund-f';
const T0 = '2024-03-10T20:00:00.000Z';
const site: BalanceSite = { id: S, starting_balance: 500 };

const C1: BalanceSession = {
  site_id: S,
  session_date: '2024-03-10',
  created_at: T0,
  game_type: 'cash',
  ending_balance: 800,
  ending_hand_count: 12000,
  session_profit: 300,
  starting_balance: 500,
};
const tourn = (session_date: string, created_at: string, session_profit: number): BalanceSession => ({
  site_id: S,
  session_date,
  created_at,
  game_type: 'tournament',
  session_profit,
  starting_balance: 11,
  ending_balance: 11 + session_profit,
});
const deposit = (amount: number, created_at: string, transaction_date: string): BalanceTransaction => ({
  amount,
  created_at,
  transaction_date,
  site_id: S,
  destination_site_id: S,
});
const after = '2024-03-11T09:00:00.000Z';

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

  it('runs in the zone it names', () => {
    expect(Intl.DateTimeFormat().resolvedOptions().timeZone).toBe(zone === 'UTC' ? 'UTC' : zone);
  });

  describe('the two absolute rules', () => {
    // sessions are given newest first, as the pages read them
    const cases: Array<[string, BalanceSession[], BalanceTransaction[], number, number | null, number]> = [
      ['no rows: the starting balance', [], [], 500, null, 500],
      ['no sessions: start + deposits', [], [deposit(100, after, '2024-03-11')], 600, null, 600],
      [
        'tournaments only: start + every result + every transaction',
        [tourn('2024-03-09', '2024-03-09T10:00:00.000Z', 50), tourn('2024-03-08', '2024-03-08T10:00:00.000Z', -11)],
        [{ amount: -20, site_id: S, created_at: '2024-03-01T00:00:00.000Z', transaction_date: '2024-03-01' }],
        519,
        null,
        519,
      ],
      ['the anchor alone', [C1], [], 800, 12000, 800],
      [
        "a tournament entered in the anchor's millisecond is not added",
        [tourn('2024-03-10', T0, 40), C1],
        [],
        800,
        12000,
        800,
      ],
      ['one entered 1 ms later is', [tourn('2024-03-10', '2024-03-10T20:00:00.001Z', 40), C1], [], 840, 12000, 840],
      [
        'entered 1 ms later but dated before the anchor: only the entry-time rule counts it',
        [C1, tourn('2024-03-08', '2024-03-10T20:00:00.001Z', 40)],
        [],
        840,
        12000,
        800,
      ],
      [
        'dated after the anchor but entered before it: neither counts it',
        [tourn('2024-03-12', '2024-03-09T10:00:00.000Z', 40), C1],
        [],
        800,
        12000,
        800,
      ],
      [
        'a back-dated deposit entered after the anchor',
        [C1],
        [deposit(100, '2024-03-11T08:00:00.000Z', '2024-03-03')],
        900,
        12000,
        800,
      ],
      [
        "a deposit on the anchor's day entered before it",
        [C1],
        [deposit(100, '2024-03-10T19:00:00.000Z', '2024-03-10')],
        800,
        12000,
        900,
      ],
      ["a deposit entered in the anchor's millisecond", [C1], [deposit(100, T0, '2024-03-10')], 800, 12000, 900],
      [
        'a negative amount with the site as destination only adds |a|',
        [C1],
        [{ amount: -100, destination_site_id: S, created_at: after, transaction_date: '2024-03-11' }],
        900,
        12000,
        900,
      ],
      [
        'the site as source only takes |a|',
        [C1],
        [
          {
            amount: 100,
            source_site_id: S,
            destination_fund_id: FUND,
            created_at: after,
            transaction_date: '2024-03-11',
          },
        ],
        700,
        12000,
        700,
      ],
      [
        'both ends on the site keep the stored sign',
        [C1],
        [
          {
            amount: -30,
            source_site_id: S,
            destination_site_id: S,
            site_id: S,
            created_at: after,
            transaction_date: '2024-03-11',
          },
        ],
        770,
        12000,
        770,
      ],
      [
        'named only in site_id keeps the stored sign',
        [C1],
        [{ amount: -30, site_id: S, created_at: after, transaction_date: '2024-03-11' }],
        770,
        12000,
        770,
      ],
      [
        'a deposit to another site',
        [C1],
        [
          {
            amount: 100,
            site_id: OTHER,
            destination_site_id: OTHER,
            created_at: after,
            transaction_date: '2024-03-11',
          },
        ],
        800,
        12000,
        800,
      ],
      ['an anchor without an ending balance counts 0', [{ ...C1, ending_balance: null }], [], 0, 12000, 0],
      [
        'a sit-n-go anchors',
        [
          {
            ...C1,
            game_type: 'sit_n_go',
            session_date: '2024-03-11',
            created_at: after,
            ending_balance: 900,
            ending_hand_count: 77,
          },
          C1,
        ],
        [],
        900,
        77,
        900,
      ],
      [
        'a session without a game type anchors',
        [
          {
            ...C1,
            game_type: null,
            session_date: '2024-03-11',
            created_at: after,
            ending_balance: 650,
            ending_hand_count: null,
          },
          C1,
        ],
        [],
        650,
        null,
        650,
      ],
      [
        'equal date and entry time: the first given anchors',
        [
          { ...C1, ending_balance: 700, ending_hand_count: 1 },
          { ...C1, ending_balance: 650, ending_hand_count: 2 },
        ],
        [],
        700,
        1,
        700,
      ],
      [
        'null profits and amounts count 0',
        [
          tourn('2024-03-12', '2024-03-12T10:00:00.000Z', 0),
          { ...tourn('2024-03-11', after, 0), session_profit: null },
        ],
        [{ amount: null, site_id: S, created_at: after }],
        500,
        null,
        500,
      ],
      [
        'float noise is rounded to cents',
        [],
        [
          deposit(0.1, after, '2024-03-11'),
          deposit(0.2, after, '2024-03-11'),
          { amount: -0.3, site_id: S, created_at: after },
        ],
        500,
        null,
        500,
      ],
    ];

    it.each(cases)('%s', (_name, sessions, txs, balance, hands, byDate) => {
      expect(computeSiteBalance(S, 500, sessions, txs)).toEqual({
        currentBalance: balance,
        lastEndingHandCount: hands,
      });
      expect(computeSiteBalanceByDate(site, sessions, txs)).toBe(byDate);
    });

    it('finds the anchor by its own order whatever order the sessions come in', () => {
      const later = tourn('2024-03-12', '2024-03-12T10:00:00.000Z', 25);
      const older: BalanceSession = {
        ...C1,
        session_date: '2024-03-01',
        created_at: '2024-03-01T10:00:00.000Z',
        ending_balance: 100,
      };
      const shuffled = [older, later, C1];
      expect(computeSiteBalance(S, 500, shuffled, [])).toEqual({ currentBalance: 825, lastEndingHandCount: 12000 });
      expect(shuffled).toEqual([older, later, C1]);
    });

    it('reads backend and client time stamps of the same instant as equal', () => {
      // "+00:00" sorts before "Z" as text: a plain text comparison would add this tournament
      const backendAnchor = { ...C1, created_at: '2024-03-10T20:00:00.001+00:00' };
      const sameInstant = tourn('2024-03-10', '2024-03-10T20:00:00.001Z', 40);
      expect(computeSiteBalance(S, 500, [sameInstant, backendAnchor], []).currentBalance).toBe(800);
      const microLater = tourn('2024-03-10', '2024-03-10T20:00:00.001001+00:00', 40);
      expect(computeSiteBalance(S, 500, [microLater, backendAnchor], []).currentBalance).toBe(840);
      const depositSameInstant = deposit(100, '2024-03-10T20:00:00.001Z', '2024-03-10');
      expect(computeSiteBalance(S, 500, [backendAnchor], [depositSameInstant]).currentBalance).toBe(800);
      expect(computeSiteBalanceByDate(site, [sameInstant, backendAnchor], [])).toBe(800);
      expect(computeSiteBalanceByDate(site, [microLater, backendAnchor], [])).toBe(840);
    });
  });

  describe('the cumulative rule', () => {
    const C2: BalanceSession = {
      ...C1,
      session_date: '2024-03-12',
      created_at: '2024-03-12T10:00:00.000Z',
      starting_balance: 700,
      session_profit: 100,
    };
    const first: BalanceSession = { ...C1, starting_balance: 0, session_profit: 700 };
    const cases: Array<[string, BalanceSession[], BalanceTransaction[], number]> = [
      ["no sessions: the site's start", [], [], 500],
      ["starts from the oldest session's opening balance, 0 included", [C2, first], [], 800],
      [
        "an oldest session without an opening balance falls back to the site's",
        [C2, { ...first, starting_balance: null }],
        [],
        1300,
      ],
      [
        'adds every transaction whatever its time',
        [C2, first],
        [deposit(100, '2020-01-01T00:00:00.000Z', '2020-01-01')],
        900,
      ],
      [
        "a busted tournament's buy-in is not an opening balance",
        [{ ...tourn('2024-03-10', T0, -11), starting_balance: 11 }],
        [],
        489,
      ],
      [
        "a sit-n-go's opening balance is used",
        [{ ...first, game_type: 'sit_n_go', starting_balance: 40, session_profit: 10 }],
        [],
        50,
      ],
    ];
    it.each(cases)('%s', (_name, sessions, txs, expected) => {
      expect(cumulativeSiteBalance(site, sessions, txs)).toBe(expected);
    });
  });

  it('can differ from the entry-time rule: the Sites page and the Dashboard disagree on a back-dated deposit', () => {
    const txs = [deposit(100, '2024-03-11T08:00:00.000Z', '2024-03-03')];
    expect(computeSiteBalance(S, 500, [C1], txs).currentBalance).toBe(900);
    expect(computeSiteBalanceByDate(site, [C1], txs)).toBe(800);
  });

  describe('transaction totals', () => {
    const signCases: Array<[string, BalanceTransaction, number]> = [
      ['destination, amount +100', { destination_site_id: S, amount: 100 }, 100],
      ['destination, amount -100', { destination_site_id: S, amount: -100 }, 100],
      ['source, amount 100', { source_site_id: S, amount: 100 }, -100],
      ['source to a fund, amount -20', { source_site_id: S, destination_fund_id: FUND, amount: -20 }, -20],
      ['both ends, -30', { source_site_id: S, destination_site_id: S, amount: -30 }, -30],
      ['site_id only, 45', { site_id: S, amount: 45 }, 45],
      ['amount as text', { destination_site_id: S, amount: '12.5' }, 12.5],
      ['amount null', { destination_site_id: S, amount: null }, 0],
      ['amount unreadable', { destination_site_id: S, amount: 'x' }, 0],
    ];
    it.each(signCases)('signedSiteAmount: %s', (_n, t, expected) => {
      expect(signedSiteAmount(t, S)).toBe(expected);
    });

    const txs: BalanceTransaction[] = [
      { amount: 10, site_id: S, created_at: '2024-03-10T10:00:00.000Z', transaction_date: '2024-03-10' },
      {
        amount: 20,
        source_site_id: OTHER,
        destination_site_id: S,
        created_at: '2024-03-10T12:00:00.000Z',
        transaction_date: '2024-03-09',
      },
      { amount: 40, site_id: OTHER, created_at: '2024-03-11T12:00:00.000Z', transaction_date: '2024-03-11' },
      { amount: 5, source_site_id: S, created_at: '2024-03-12T12:00:00+00:00', transaction_date: '2024-03-12' },
    ];
    const totalCases: Array<[string, string | undefined, number, number]> = [
      ['no cut', undefined, 25, 25],
      ['cut strictly after an instant / from a date on', '2024-03-10T10:00:00.000Z', 15, 5],
    ];
    it.each(totalCases)('pending and dated totals: %s', (_n, cut, pending, dated) => {
      expect(pendingTransactionsTotal(S, txs, cut)).toBe(pending);
      expect(datedTransactionsTotal(S, txs, cut === undefined ? undefined : '2024-03-10')).toBe(dated);
    });
    it('totals nothing for a site no transaction names', () => {
      expect(pendingTransactionsTotal('nobody', txs)).toBe(0);
      expect(datedTransactionsTotal('nobody', txs)).toBe(0);
    });
  });

  describe('compareIso', () => {
    const cases: Array<[string | null, string | null, number]> = [
      ['2024-03-10T20:00:00.001Z', '2024-03-10T20:00:00.001+00:00', 0],
      ['2024-03-10T20:00:00.001Z', '2024-03-10T20:00:00.0010+00:00', 0],
      ['2024-03-10T20:00:00Z', '2024-03-10T20:00:00.000000+00:00', 0],
      ['2024-03-10T21:00:00+01:00', '2024-03-10T20:00:00Z', 0],
      ['2024-03-10T20:00:00.001Z', '2024-03-10T20:00:00.0011+00:00', -1],
      ['2024-03-10T20:00:00.1+00:00', '2024-03-10T20:00:00.099999+00:00', 1],
      ['2024-03-10 20:00:00+00', '2024-03-10T20:00:00.000Z', 0],
      ['2024-03-10T20:00:00', '2024-03-10T20:00:00Z', 0],
      [null, '2024-03-10T20:00:00Z', -1],
      ['2024-03-10T20:00:00Z', null, 1],
      [null, null, 0],
      ['not a date', 'not a datf', -1],
    ];
    it.each(cases)('%s vs %s → %s', (a, b, expected) => {
      expect(Math.sign(compareIso(a, b))).toBe(expected);
      expect(Math.sign(compareIso(b, a))).toBe(-expected || 0);
    });

    it('matches plain text order on texts of one format', () => {
      const texts = [
        '2024-03-10T20:00:00.000Z',
        '2024-03-10T20:00:00.001Z',
        '2023-12-31T23:59:59.999Z',
        '2024-03-10T19:59:59.999Z',
        '2024-11-03T08:30:00.500Z',
        '2024-03-10T20:00:00.001Z',
      ];
      for (const a of texts)
        for (const b of texts) expect(Math.sign(compareIso(a, b))).toBe(a < b ? -1 : a > b ? 1 : 0);
      const backend = texts.map((t) => t.replace('Z', '000+00:00'));
      for (const a of backend)
        for (const b of backend) expect(Math.sign(compareIso(a, b))).toBe(a < b ? -1 : a > b ? 1 : 0);
    });
  });

  it('orders sessions newest first and keeps ties in input order', () => {
    const a = { session_date: '2024-03-10', created_at: T0, id: 'a' };
    const b = { session_date: '2024-03-10', created_at: T0, id: 'b' };
    const c = { session_date: '2024-03-11', created_at: '2024-03-09T00:00:00.000Z', id: 'c' };
    const d = { session_date: '2024-03-10', created_at: '2024-03-10T20:00:00.001+00:00', id: 'd' };
    expect(orderSessionsNewestFirst([a, b, c, d]).map((s) => s.id)).toEqual(['c', 'd', 'a', 'b']);
    expect(orderSessionsNewestFirst([b, a]).map((s) => s.id)).toEqual(['b', 'a']);
  });

  describe('allocation', () => {
    const map = allocationMap([
      { id: 'zero', bankroll_allocation_pct: 0 },
      { id: 'none', bankroll_allocation_pct: null },
      { id: 'half', bankroll_allocation_pct: 50 },
      { id: 'quarter', bankroll_allocation_pct: '25' },
    ]);
    const cases: Array<[string, number | null, string | null, number]> = [
      ['site missing from the map', 50, 'absent', 50],
      ['stored at 0 %', 50, 'zero', 0],
      ['stored null', 50, 'none', 50],
      ['null value', null, 'half', 0],
      ['negative value, pct as text', -40, 'quarter', -10],
      ['no site at all', 80, null, 80],
    ];
    it.each(cases)('%s', (_n, value, id, expected) => {
      expect(applyAllocation(value, id, map)).toBe(expected);
    });
  });

  it('non-play: a flag reaches one level of sub-sites', () => {
    const sites: BalanceSite[] = [
      { id: 'P', is_non_play: true },
      { id: 'C', is_non_play: false, parent_site_id: 'P' },
      { id: 'G', is_non_play: false, parent_site_id: 'C' },
      { id: 'Q', is_non_play: true, parent_site_id: 'R' },
      { id: 'R', is_non_play: false },
    ];
    expect([...nonPlaySiteIds(sites)].sort()).toEqual(['C', 'P', 'Q']);
  });

  it.each<[string, BalanceTransaction, boolean]>([
    ['site to fund', { source_site_id: S, destination_fund_id: FUND }, true],
    ['a name to an empty name', { source: 'Bank', destination: '' }, false],
    ['two names', { source: 'Bank', destination: 'Wallet' }, true],
    ['site_id only', { site_id: S }, false],
    ['fund to site', { source_fund_id: FUND, destination_site_id: S }, true],
  ])('isTransfer: %s', (_n, t, expected) => {
    expect(isTransfer(t)).toBe(expected);
  });

  it('buckets rows by site so each site sees what the whole lists give it', () => {
    const sessions: BalanceSession[] = [C1, { ...C1, site_id: OTHER, ending_balance: 50 }];
    const txs: BalanceTransaction[] = [
      { amount: 30, source_site_id: OTHER, destination_site_id: S, site_id: S, created_at: after },
      { amount: -5, source_site_id: S, destination_site_id: S, site_id: S, created_at: after },
    ];
    const buckets = bucketBySite(sessions, txs);
    for (const id of [S, OTHER]) {
      const b = buckets.get(id)!;
      expect(computeSiteBalance(id, 0, b.sessions, b.transactions)).toEqual(
        computeSiteBalance(
          id,
          0,
          sessions.filter((s) => s.site_id === id),
          txs,
        ),
      );
    }
    expect(buckets.get(S)!.transactions).toHaveLength(2);
    expect(buckets.get(OTHER)!.transactions).toHaveLength(1);
  });

  describe('money rounding', () => {
    it.each<[number, number]>([
      [0.3 - 0.1 - 0.2, 0],
      [1000.1 + 0.2, 1000.3],
      [1.005, 1.01],
      [-1.005, -1.01],
      [-0.001, 0],
      [Number.NaN, 0],
    ])('roundMoney(%s) = %s', (v, expected) => {
      expect(Object.is(roundMoney(v), expected)).toBe(true);
    });
    it('sums without noise', () => {
      expect(sumMoney([0.1, 0.2, -0.3])).toBe(0);
    });
    it.each<[number | string | null, number, number]>([
      [1000, -200, 800],
      ['0.1', 0.2, 0.3],
      [null, 5, 5],
      [0.00012345, 0.00000001, 0.00012346],
    ])('adjustedFundBalance(%s, %s) = %s', (cur, delta, expected) => {
      expect(adjustedFundBalance(cur, delta)).toBe(expected);
    });
  });
});
