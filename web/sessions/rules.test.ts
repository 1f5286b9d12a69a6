import { describe, expect, it } from 'vitest';
import {
  amountPnl,
  buildExtraRows,
  buildSessionRow,
  customFieldValues,
  extraRowHands,
  groupIdFor,
  handsPlayed,
  initialFormValues,
  linkedEntryAction,
  logButtonLabel,
  numberOrNull,
  openGameType,
  validateSessionForm,
  type SessionFormValues,
} from './rules';
import type { SessionRow } from './types';

const values = (over: Partial<SessionFormValues> = {}): SessionFormValues => ({
  site_id: 's1',
  session_date: '2026-03-07',
  starting_balance: '1000',
  ending_balance: '1050',
  hands_played: '',
  starting_hand_count: '',
  ending_hand_count: '',
  duration_minutes: '90',
  stake_id: 'k1',
  notes: '',
  category_id: '',
  ...over,
});

describe('typed numbers', () => {
  it.each([
    ['', null],
    ['   ', null],
    ['abc', null],
    ['2.5', 2.5],
    [' 0 ', 0],
    ['-3', -3],
  ])('%j → %j', (text, out) => expect(numberOrNull(text)).toBe(out));
});

describe('hands rule', () => {
  it.each([
    [5000, 4800, 300, 0],
    [100, 250, 999, 150],
    [null, 4800, 300, 300],
    [100, null, null, null],
  ])('form row (%j, %j, direct %j) → %j', (s, e, d, out) => expect(handsPlayed(s, e, d)).toBe(out));

  it.each([
    ['', '5', null],
    ['10', '', null],
    ['10', '25', 15],
    ['30', '25', 0],
  ])('further row (%j, %j) → %j', (s, e, out) => expect(extraRowHands(s, e)).toBe(out));
});

describe('opening the form', () => {
  it.each([
    [{ game_type: 'sit_n_go' }, 'tournament', 'cash'],
    [{ game_type: null }, 'tournament', 'cash'],
    [{ game_type: 'tournament' }, 'cash', 'tournament'],
    [undefined, 'tournament', 'tournament'],
  ] as const)('game type of %j (last %s) → %s', (row, last, out) =>
    expect(openGameType(row as Pick<SessionRow, 'game_type'> | undefined, last)).toBe(out),
  );

  const sites = [
    { id: 'a', is_active: true },
    { id: 'old', is_active: false },
  ];
  const stakes = [{ id: 'k1' }];
  it.each([
    ['a remembered active site and live stake', { lastSiteId: 'a', lastStakeId: 'k1' }, 'a', 'k1'],
    ['a deleted site and stake', { lastSiteId: 'gone', lastStakeId: 'gone' }, '', ''],
    ['an inactive remembered site', { lastSiteId: 'old', lastStakeId: '' }, '', ''],
  ])('new session with %s', (_, prefs, site, stake) => {
    const v = initialFormValues(undefined, undefined, prefs, sites, stakes, '2026-03-07');
    expect([v.site_id, v.stake_id, v.session_date, v.starting_balance]).toEqual([site, stake, '2026-03-07', '0']);
  });

  it('the page filter site wins over the remembered one; an edited row keeps its own inactive site', () => {
    expect(initialFormValues(undefined, 'x', { lastSiteId: 'a', lastStakeId: '' }, sites, stakes, 'd').site_id).toBe(
      'x',
    );
    const row = {
      site_id: 'old',
      session_date: '2025-01-02',
      starting_balance: 5,
      ending_balance: 7,
      stake_id: null,
      duration_minutes: null,
      notes: null,
    } as SessionRow;
    const v = initialFormValues(row, undefined, { lastSiteId: 'a', lastStakeId: 'k1' }, sites, stakes, 'd');
    expect([v.site_id, v.stake_id, v.duration_minutes, v.session_date]).toEqual(['old', '', '', '2025-01-02']);
  });
});

describe('validation', () => {
  it.each([
    ['complete', {}, false, {}],
    ['no site', { site_id: '' }, false, { site_id: 'Select a site' }],
    ['cleared date', { session_date: '' }, false, { session_date: 'Date is required' }],
    ['empty amount', { ending_balance: '' }, false, { ending_balance: 'Enter an amount' }],
    ['not a number', { starting_balance: 'x' }, false, { starting_balance: 'Enter an amount' }],
    ['empty amounts on a non-play site', { starting_balance: '', ending_balance: '' }, true, {}],
  ])('%s', (_, over, nonPlay, errors) => expect(validateSessionForm(values(over), { nonPlay })).toEqual(errors));
});

describe('the saved row', () => {
  const ctx = { userId: 'u', custom: {} };
  it.each([
    [
      'cash with both counts',
      values({ starting_hand_count: '100', ending_hand_count: '400', hands_played: '5', notes: 'x' }),
      { nonPlay: false, gameType: 'cash' as const },
      {
        starting_balance: 1000,
        ending_balance: 1050,
        hands_played: 300,
        starting_hand_count: 100,
        stake_id: 'k1',
        game_type: 'cash',
        notes: 'x',
        duration_minutes: 90,
      },
    ],
    [
      'tournament',
      values({ starting_hand_count: '100', ending_hand_count: '400', hands_played: '5' }),
      { nonPlay: false, gameType: 'tournament' as const },
      {
        hands_played: null,
        starting_hand_count: null,
        ending_hand_count: null,
        stake_id: null,
        game_type: 'tournament',
        notes: null,
      },
    ],
    [
      'non-play',
      values({ hands_played: '5' }),
      { nonPlay: true, gameType: 'tournament' as const },
      {
        starting_balance: 0,
        ending_balance: 0,
        hands_played: null,
        stake_id: null,
        game_type: null,
        duration_minutes: 90,
      },
    ],
    [
      'empty duration',
      values({ duration_minutes: '' }),
      { nonPlay: false, gameType: 'cash' as const },
      { duration_minutes: null },
    ],
  ])('%s', (_, v, opts, expected) => expect(buildSessionRow(v, { ...ctx, ...opts })).toMatchObject(expected));

  it('further rows: only those with a site, the form stake for cash, none in tournament mode', () => {
    const primary = buildSessionRow(values({ notes: 'n', category_id: 'c' }), {
      ...ctx,
      nonPlay: false,
      gameType: 'cash',
    });
    const extras = [
      { id: 'e1', siteId: 's2', startingBalance: 10, endingBalance: 20, startingHandCount: '1', endingHandCount: '4' },
      { id: 'e2', siteId: '', startingBalance: 0, endingBalance: 0, startingHandCount: '', endingHandCount: '' },
    ];
    expect(buildExtraRows(extras, primary, { gameType: 'cash', groupId: null })).toEqual([
      expect.objectContaining({
        site_id: 's2',
        hands_played: 3,
        stake_id: 'k1',
        duration_minutes: null,
        custom_fields: {},
        notes: 'n',
        category_id: 'c',
        session_group_id: null,
      }),
    ]);
    expect(buildExtraRows(extras, primary, { gameType: 'tournament', groupId: 'g' })[0]).toMatchObject({
      hands_played: null,
      starting_hand_count: null,
      stake_id: null,
      game_type: 'tournament',
      session_group_id: 'g',
    });
  });

  it.each([
    ['empty number left out', [{ key: 'rb', label: 'RB', type: 'number' }], { rb: '' }, {}],
    ['non-numeric number → 0', [{ key: 'rb', label: 'RB', type: 'number' }], { rb: 'abc' }, { rb: 0 }],
    ['decimal number', [{ key: 'rb', label: 'RB', type: 'number' }], { rb: '2.5' }, { rb: 2.5 }],
    ['text as typed', [{ key: 'room', label: 'Room', type: 'text' }], { room: 'Main' }, { room: 'Main' }],
  ])('custom fields: %s', (_, defs, texts, out) => expect(customFieldValues(defs, texts)).toEqual(out));
});

describe('group ids, linked entries and the save button', () => {
  const id = () => 'fresh';
  it.each([
    [true, 'tournament', 2, 'fresh'],
    [true, 'tournament', 0, null],
    [true, 'cash', 2, null],
    [false, 'tournament', 2, null],
  ] as const)('groupIdFor(new %s, %s, %d) → %j', (isNew, gt, n, out) => expect(groupIdFor(isNew, gt, n, id)).toBe(out));

  it.each([
    [90, 'e', 'update'],
    [90, null, 'insert'],
    [null, 'e', 'delete'],
    [0, 'e', 'delete'],
    [0, null, 'none'],
  ] as const)('linkedEntryAction(%j, %j) → %s', (d, l, out) => expect(linkedEntryAction(d, l)).toBe(out));

  it.each([
    [{ saving: true, edit: false, gameType: 'cash', nonPlay: false, extrasWithSite: 2 }, 'Saving...'],
    [{ saving: false, edit: true, gameType: 'cash', nonPlay: false, extrasWithSite: 0 }, 'Update Session'],
    [{ saving: false, edit: false, gameType: 'cash', nonPlay: false, extrasWithSite: 2 }, 'Log 3 Sessions'],
    [{ saving: false, edit: false, gameType: 'tournament', nonPlay: false, extrasWithSite: 1 }, 'Log 2 Tournaments'],
    [{ saving: false, edit: false, gameType: 'tournament', nonPlay: false, extrasWithSite: 0 }, 'Log Tournament'],
    [{ saving: false, edit: false, gameType: 'tournament', nonPlay: true, extrasWithSite: 2 }, 'Log Session'],
  ] as const)('%j → %s', (s, out) => expect(logButtonLabel(s)).toBe(out));

  it.each([
    ['', '50', 50],
    ['100', '', -100],
    ['1000', '1050', 50],
  ])('P&L of (%j, %j) = %d', (s, e, out) => expect(amountPnl(s, e)).toBe(out));
});
