import { describe, expect, it } from 'vitest';
import { parentChoices, parseOptionList, relabelField, retypeField, siteDraft, siteValues } from './siteForm';
import { buyInErrorMessage, sortStakes, stakePreview, stakeValues, type StakeDraft } from './vocabulary';
import type { PokerSite } from './types';

describe('site form', () => {
  const draft = siteDraft(null);

  it.each<[string, Partial<typeof draft>, Record<string, unknown>]>([
    [
      'defaults of a new site',
      {},
      {
        starting_balance: 0,
        exchange_rate: 1,
        bankroll_allocation_pct: 100,
        currency_unit: 'USD',
        color: '#6366f1',
        is_active: true,
        is_non_play: false,
        parent_site_id: null,
        bankroll_category_id: null,
      },
    ],
    ['a name gives its slug', { name: 'Club Alpha' }, { name: 'Club Alpha', slug: 'club-alpha' }],
    ['a rename re-slugs', { name: 'Club Beta!' }, { slug: 'club-beta' }],
    ['allocation 0 stays 0', { bankroll_allocation_pct: '0' }, { bankroll_allocation_pct: 0 }],
    ['allocation unreadable is 100', { bankroll_allocation_pct: 'abc' }, { bankroll_allocation_pct: 100 }],
    ['rate 0 is 1', { exchange_rate: '0' }, { exchange_rate: 1 }],
    ['rate empty is 1', { exchange_rate: ' ' }, { exchange_rate: 1 }],
    ['rate kept', { exchange_rate: '0.000123' }, { exchange_rate: 0.000123 }],
    ['start unreadable is 0', { starting_balance: '1e' }, { starting_balance: 0 }],
    ['start kept', { starting_balance: '-12.5' }, { starting_balance: -12.5 }],
    [
      'a parent and a category',
      { parent_site_id: 'p', bankroll_category_id: 'c' },
      { parent_site_id: 'p', bankroll_category_id: 'c' },
    ],
  ])('%s', (_n, change, expected) => {
    const values = siteValues({ ...draft, ...change });
    expect(values).toMatchObject(expected);
    for (const v of Object.values(values)) if (typeof v === 'number') expect(Number.isNaN(v)).toBe(false);
  });

  it('starts from a stored site, null numbers as empty, 1 and 100', () => {
    const site = {
      id: 's',
      name: 'A',
      color: '#000000',
      starting_balance: null,
      exchange_rate: null,
      bankroll_allocation_pct: null,
      currency_unit: 'BTC',
      bankroll_category_id: null,
      is_active: false,
      is_non_play: true,
      parent_site_id: 'p',
      custom_fields_schema: null,
    } as unknown as PokerSite;
    expect(siteDraft(site)).toMatchObject({
      starting_balance: '',
      exchange_rate: '1',
      bankroll_allocation_pct: '100',
      currency_unit: 'BTC',
      is_active: false,
      is_non_play: true,
      parent_site_id: 'p',
      custom_fields_schema: [],
    });
    expect(siteDraft(null, 'pre').parent_site_id).toBe('pre');
  });

  it('keeps options only on select fields', () => {
    const values = siteValues({
      ...draft,
      custom_fields_schema: [
        { key: 'level', label: 'Level', type: 'select', options: ['a', 'b'] },
        { key: 'x', label: 'X', type: 'number', options: ['stale'] },
      ],
    });
    expect(values.custom_fields_schema).toEqual([
      { key: 'level', label: 'Level', type: 'select', options: ['a', 'b'] },
      { key: 'x', label: 'X', type: 'number' },
    ]);
  });

  it('re-slugs a field on a label change and keeps everything on a type change', () => {
    const field = { key: 'old', label: 'Old', type: 'select' as const, options: ['a'] };
    expect(relabelField(field, 'Buy-in Level 2')).toEqual({
      key: 'buy-in-level-2',
      label: 'Buy-in Level 2',
      type: 'select',
      options: ['a'],
    });
    expect(retypeField(field, 'boolean')).toEqual({ ...field, type: 'boolean' });
  });

  it.each<[string, string[]]>([
    ['a, b,,c', ['a', 'b', 'c']],
    ['', []],
    [' , ', []],
    ['one', ['one']],
  ])('parseOptionList(%j)', (input, expected) => {
    expect(parseOptionList(input)).toEqual(expected);
  });

  describe('parent choices', () => {
    const sites = [
      { id: 'A', parent_site_id: null },
      { id: 'B', parent_site_id: null },
      { id: 'A1', parent_site_id: 'A' },
    ];
    it.each<[string, string | null, string[]]>([
      ['a new site: every top-level site', null, ['A', 'B']],
      ['a childless top-level site: the others', 'B', ['A']],
      ['a sub-site: the top-level sites', 'A1', ['A', 'B']],
      ['a site with sub-sites: none, it stays top-level', 'A', []],
    ])('%s', (_n, edited, expected) => {
      expect(parentChoices(sites, edited).map((s) => s.id)).toEqual(expected);
    });
  });
});

describe('stakes and buy-ins', () => {
  it('orders chips by big blind, then small blind, ties in read order', () => {
    const read = [
      { id: '1', small_blind: 1, big_blind: 3 },
      { id: '2', small_blind: 1, big_blind: 2 },
      { id: '3', small_blind: '0.5', big_blind: '1' },
      { id: '4', small_blind: 2, big_blind: 2 },
      { id: '5', small_blind: 1, big_blind: 2 },
    ];
    expect(sortStakes(read).map((s) => s.id)).toEqual(['3', '2', '5', '4', '1']);
  });

  const blank: StakeDraft = { game: null, small_blind: '', big_blind: '', straddle: '', ante: '' };
  it.each<[string, StakeDraft, string]>([
    ['the full label', { game: 'NL', small_blind: '1', big_blind: '2', straddle: '4', ante: '0.5' }, 'NL 1/2/4(0.5)'],
    ['empty straddle and ante count 0', { ...blank, small_blind: '0.5', big_blind: '1' }, '0.5/1'],
    ['both blinds missing', blank, '—'],
    ['one blind missing', { ...blank, small_blind: '1' }, '—'],
  ])('preview: %s', (_n, d, expected) => {
    expect(stakePreview(d)).toBe(expected);
  });

  it('writes empty straddle and ante as 0', () => {
    expect(stakeValues({ game: 'PLO', small_blind: '1', big_blind: '2', straddle: '', ante: 'x' })).toEqual({
      game: 'PLO',
      small_blind: 1,
      big_blind: 2,
      straddle: 0,
      ante: 0,
    });
  });

  it.each<[{ message?: string; code?: string }, string]>([
    [{ code: '23505', message: 'duplicate key' }, 'Error: $11.00 is already in your buy-ins.'],
    [{ code: '42501', message: 'permission denied' }, 'Error: permission denied'],
  ])('buy-in failure %j', (error, expected) => {
    expect(buyInErrorMessage(11, error)).toBe(expected);
  });
});
