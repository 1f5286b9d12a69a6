import { describe, expect, it } from 'vitest';
import {
  buildTransactionRow,
  bulkEditArgs,
  CLEAR_SITE,
  effectiveFundBalance,
  entriesLabel,
  filterTransactions,
  fundFormValues,
  fundPayload,
  fundTotals,
  initialTransactionValues,
  initialTransferValues,
  inOutTotals,
  isRakebackVariant,
  KEEP,
  rakebackRows,
  rakebackTotals,
  transactionFormError,
  transferArgs,
  transferEnd,
  transferFormError,
  typeChoices,
  typeIdForCategory,
  type AssetTransaction,
  type TransactionFormValues,
} from './money';
import type { OffsiteFund } from './types';

const lists = {
  sites: [
    { id: 's1', name: 'Alpha' },
    { id: 's2', name: 'Beta' },
  ],
  funds: [{ id: 'f1', name: 'Bank' }],
};

const form = (over: Partial<TransactionFormValues>): TransactionFormValues => ({
  date: '2026-03-05',
  category: 'deposit',
  typeId: '',
  description: 'd',
  amount: '100',
  from: '',
  to: '',
  recurring: false,
  notes: '',
  categoryId: '',
  ...over,
});

function tx(over: Partial<AssetTransaction>): AssetTransaction {
  return {
    id: 'x',
    user_id: 'u',
    transaction_date: '2026-03-05',
    category: 'deposit',
    description: '',
    amount: 0,
    source: null,
    destination: null,
    site_id: null,
    source_site_id: null,
    destination_site_id: null,
    source_fund_id: null,
    destination_fund_id: null,
    is_recurring: false,
    notes: null,
    category_id: null,
    type_id: null,
    transfer_id: null,
    created_at: '',
    updated_at: '',
    ...over,
  };
}

describe('transaction row from the form', () => {
  it.each([
    {
      name: 'deposit from a fund to a site: the site is the destination',
      values: form({ from: 'fund:f1', to: 'site:s1' }),
      variant: false,
      want: {
        site_id: 's1',
        source_fund_id: 'f1',
        destination_site_id: 's1',
        source: 'Bank',
        destination: 'Alpha',
        amount: 100,
      },
    },
    {
      name: 'site to fund: the site id comes from the source',
      values: form({ from: 'site:s2', to: 'fund:f1', amount: '-40' }),
      variant: false,
      want: {
        site_id: 's2',
        source_site_id: 's2',
        destination_fund_id: 'f1',
        source: 'Beta',
        destination: 'Bank',
        amount: -40,
      },
    },
    {
      name: 'no ends, empty amount saves 0 and empty texts save null',
      values: form({ amount: '  ', notes: '', categoryId: '', typeId: '' }),
      variant: false,
      want: {
        site_id: null,
        source: null,
        destination: null,
        amount: 0,
        notes: null,
        category_id: null,
        type_id: null,
      },
    },
    {
      name: 'the variant keeps only the site as destination and drops From and the recurring flag',
      values: form({ category: 'rakeback', from: 'fund:f1', to: 'site:s1', recurring: true, categoryId: 'c1' }),
      variant: true,
      want: {
        site_id: 's1',
        source_fund_id: null,
        source: null,
        destination: 'Alpha',
        is_recurring: false,
        category_id: null,
      },
    },
    {
      name: 'an endpoint missing from the lists keeps its id and has no name',
      values: form({ to: 'site:gone' }),
      variant: false,
      want: { site_id: 'gone', destination_site_id: 'gone', destination: null },
    },
  ])('$name', ({ values, variant, want }) => {
    expect(buildTransactionRow(values, variant, lists)).toMatchObject(want);
  });

  it.each([
    { amount: '0', to: 'site:s1', want: 'Amount must be a positive number' },
    { amount: '-5', to: 'site:s1', want: 'Amount must be a positive number' },
    { amount: 'abc', to: 'site:s1', want: 'Amount must be a positive number' },
    { amount: '', to: '', want: 'Amount must be a positive number' },
    { amount: '5', to: '', want: 'Select a site' },
    { amount: '0.01', to: 'site:s1', want: null },
  ])('variant amount $amount to "$to" → $want', ({ amount, to, want }) => {
    expect(transactionFormError(form({ amount, to }), true)).toBe(want);
    expect(transactionFormError(form({ amount, to }), false)).toBeNull();
  });

  it('initial values come from the row, else the default category, else a deposit today', () => {
    const row = tx({ category: 'bonus', amount: 12.5, source_fund_id: 'f1', destination_site_id: 's1', type_id: 't' });
    expect(initialTransactionValues(row, '2026-01-01')).toMatchObject({
      category: 'bonus',
      amount: '12.5',
      from: 'fund:f1',
      to: 'site:s1',
      date: '2026-03-05',
      typeId: 't',
    });
    expect(initialTransactionValues(null, '2026-01-01', 'rakeback')).toMatchObject({
      category: 'rakeback',
      date: '2026-01-01',
      amount: '',
    });
    expect(initialTransactionValues(undefined, '2026-01-01').category).toBe('deposit');
  });

  it.each([
    { row: null, def: 'bonus', want: true },
    { row: tx({ category: 'rakeback' }), def: undefined, want: true },
    { row: tx({ category: 'deposit' }), def: undefined, want: false },
    { row: null, def: undefined, want: false },
  ])('variant for row $row.category with default $def → $want', ({ row, def, want }) => {
    expect(isRakebackVariant(row, def)).toBe(want);
  });

  it('offers the eight default names without types, and finds a type by name case aside', () => {
    expect(typeChoices([]).map((t) => t.name)).toEqual([
      'deposit',
      'withdrawal',
      'subscription',
      'expense',
      'transfer',
      'income',
      'rakeback',
      'bonus',
    ]);
    expect(typeChoices([]).every((t) => t.id === '')).toBe(true);
    expect(typeIdForCategory([{ id: 't1', name: 'Rakeback' }], 'rakeback')).toBe('t1');
    expect(typeIdForCategory(undefined, 'rakeback')).toBe('');
  });
});

describe('Assets figures', () => {
  const rows = [
    tx({ category: 'deposit', amount: 100, destination_site_id: 's1', site_id: 's1' }),
    tx({ category: 'withdrawal', amount: -40, source_site_id: 's1', site_id: 's1' }),
    tx({ category: 'transfer', amount: 200, source_fund_id: 'f1', destination_site_id: 's1', site_id: 's1' }),
    tx({ category: 'rakeback', amount: 10, destination_site_id: 's2', site_id: 's2' }),
    tx({ category: 'bonus', amount: 5.5, site_id: 's2' }),
    tx({ category: 'rakeback', amount: -5, site_id: 's2' }),
  ];

  it('Total In and Out leave out rows with both ends set', () => {
    expect(inOutTotals(rows)).toEqual({ totalIn: 115.5, totalOut: 45 });
    expect(inOutTotals([])).toEqual({ totalIn: 0, totalOut: 0 });
  });

  it('rakeback totals take the rakeback and bonus rows, negative ones included', () => {
    const rb = rakebackRows(rows);
    expect(rb).toHaveLength(3);
    expect(rakebackTotals(rb)).toEqual({ rakeback: 5, bonus: 5.5, combined: 10.5 });
  });

  it.each([
    { f: {}, n: 6 },
    { f: { site: 's2' }, n: 3 },
    { f: { from: '2026-03-05', to: '2026-03-05' }, n: 6 },
    { f: { from: '2026-03-06' }, n: 0 },
    { f: { type: 't1' }, n: 0 },
  ])('filter $f keeps $n', ({ f, n }) => {
    expect(filterTransactions(rows, f)).toHaveLength(n);
  });

  it.each([
    [1, '1 entry'],
    [0, '0 entries'],
    [2, '2 entries'],
  ])('%i → %s', (n, text) => expect(entriesLabel(n)).toBe(text));
});

describe('bulk edit arguments', () => {
  const types = [{ id: 't1', name: 'deposit' }];
  it.each([
    { category: KEEP, site: KEEP, want: null },
    {
      category: 'deposit',
      site: KEEP,
      want: { p_ids: ['a'], p_category: 'deposit', p_type_id: 't1', p_site_id: null, p_clear_site: false },
    },
    {
      category: 'expense',
      site: 's1',
      want: { p_ids: ['a'], p_category: 'expense', p_type_id: null, p_site_id: 's1', p_clear_site: false },
    },
    {
      category: KEEP,
      site: CLEAR_SITE,
      want: { p_ids: ['a'], p_category: null, p_type_id: null, p_site_id: null, p_clear_site: true },
    },
  ])('category "$category", site "$site"', ({ category, site, want }) => {
    expect(bulkEditArgs(['a'], category, site, types)).toEqual(want);
  });
});

describe('transfer form', () => {
  it.each([
    { from: '', to: 'site:a', amount: '10', want: 'Select both endpoints' },
    { from: 'site:a', to: '', amount: '', want: 'Select both endpoints' },
    { from: 'site:a', to: 'site:a', amount: '0', want: 'Source and destination must differ' },
    { from: 'site:a', to: 'fund:a', amount: '0', want: 'Amount must be positive' },
    { from: 'site:a', to: 'fund:b', amount: '-1', want: 'Amount must be positive' },
    { from: 'site:a', to: 'fund:b', amount: 'x', want: 'Amount must be positive' },
    { from: 'site:a', to: 'fund:b', amount: '', want: 'Amount must be positive' },
    { from: 'site:a', to: 'fund:b', amount: '0.5', want: null },
  ])('$from → $to, $amount: $want', ({ from, to, amount, want }) => {
    expect(transferFormError({ from, to, amount })).toBe(want);
  });

  it('saves the endpoint columns by type, empty texts as null, and the id only for an edit', () => {
    const values = {
      date: '2026-03-01',
      from: 'fund:f1',
      to: 'site:s1',
      amount: '200',
      typeId: '',
      notes: '',
      categoryId: 'c',
    };
    expect(transferArgs(values)).toEqual({
      p_transfer_date: '2026-03-01',
      p_amount: 200,
      p_source_site_id: null,
      p_source_fund_id: 'f1',
      p_destination_site_id: 's1',
      p_destination_fund_id: null,
      p_notes: null,
      p_category_id: 'c',
      p_type_id: null,
    });
    expect(transferArgs(values, 'id1').p_id).toBe('id1');
  });

  it('opens an edit with the stored ends and amount', () => {
    const t = {
      id: 'x',
      user_id: 'u',
      transfer_date: '2026-02-02',
      amount: 150,
      source_site_id: 's1',
      destination_fund_id: 'f1',
      notes: null,
      category_id: null,
      type_id: 't',
      created_at: '',
      updated_at: '',
    };
    expect(initialTransferValues(t, '2026-01-01')).toEqual({
      date: '2026-02-02',
      from: 'site:s1',
      to: 'fund:f1',
      amount: '150',
      typeId: 't',
      notes: '',
      categoryId: '',
    });
  });

  it.each([
    { site: { name: 'Alpha', color: '#f00' }, fund: null, want: { name: 'Alpha', color: '#f00', fund: false } },
    { site: null, fund: 'f1', want: { name: 'Bank', color: '#888', fund: true } },
    { site: null, fund: 'gone', want: { name: '—', color: '#888', fund: false } },
    { site: null, fund: null, want: { name: '—', color: '#888', fund: false } },
  ])('end $site.name / $fund shows $want.name', ({ site, fund, want }) => {
    expect(transferEnd(site, fund, lists.funds)).toEqual(want);
  });
});

describe('offsite funds', () => {
  const fund = (over: Partial<OffsiteFund>): OffsiteFund => ({
    id: 'f',
    user_id: 'u',
    name: 'Bank',
    fund_type: 'bank',
    current_balance: 1000,
    bankroll_category_id: null,
    bankroll_allocation_pct: 100,
    created_at: '',
    updated_at: '',
    ...over,
  });

  it.each([
    { over: {}, want: 1000 },
    { over: { bankroll_allocation_pct: 0 }, want: 0 },
    { over: { bankroll_allocation_pct: null }, want: 1000 },
    { over: { bankroll_allocation_pct: 25, current_balance: '10.10' }, want: 2.53 },
  ])('effective balance of $over is $want', ({ over, want }) => {
    expect(effectiveFundBalance(fund(over))).toBe(want);
  });

  it('sums balances and effective balances', () => {
    expect(fundTotals([fund({}), fund({ current_balance: 200, bankroll_allocation_pct: 50 })])).toEqual({
      total: 1200,
      effective: 1100,
      count: 2,
    });
  });

  it.each([
    {
      name: 'a new fund sends its balance',
      values: { current_balance: '12.5' },
      initial: null,
      want: { current_balance: 12.5 },
    },
    {
      name: 'an unreadable balance is 0',
      values: { current_balance: 'abc' },
      initial: null,
      want: { current_balance: 0 },
    },
    {
      name: 'a blank allocation is 100',
      values: { bankroll_allocation_pct: '' },
      initial: null,
      want: { bankroll_allocation_pct: 100 },
    },
    {
      name: 'allocation 0 stays 0',
      values: { bankroll_allocation_pct: '0' },
      initial: null,
      want: { bankroll_allocation_pct: 0 },
    },
    { name: 'the name is trimmed', values: { name: '  Chase  ' }, initial: null, want: { name: 'Chase' } },
  ])('$name', ({ values, initial, want }) => {
    expect(fundPayload({ ...fundFormValues(null), name: 'x', ...values }, initial)).toMatchObject(want);
  });

  it('an edit that leaves the balance field alone does not send the balance', () => {
    const initial = fundFormValues(fund({ current_balance: 800 }));
    expect(fundPayload({ ...initial, name: 'Renamed' }, initial)).not.toHaveProperty('current_balance');
    expect(fundPayload({ ...initial, current_balance: '900' }, initial)).toMatchObject({ current_balance: 900 });
  });
});
