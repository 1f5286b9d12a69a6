import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

const calls: string[] = [];
let rpcResult: { data: unknown; error: { message: string } | null; status: number } = {
  data: {},
  error: null,
  status: 200,
};

vi.mock('@/data/sync', () => ({
  insertLocalFirst: vi.fn(async () => calls.push('insertLocalFirst')),
  updateLocalFirst: vi.fn(async () => calls.push('updateLocalFirst')),
  deleteLocalFirst: vi.fn(async () => calls.push('deleteLocalFirst')),
  bulkDeleteLocalFirst: vi.fn(async () => calls.push('bulkDeleteLocalFirst')),
  cacheResults: vi.fn(async () => calls.push('cacheResults')),
}));
vi.mock('@/data/cloudClient', () => ({
  cloudClient: {
    rpc: vi.fn(async (name: string) => {
      calls.push(`rpc:${name}`);
      return rpcResult;
    }),
  },
}));

const { saveTransaction, NETWORK_MESSAGE } = await import('./moneyQueries');
import type { AssetTransaction, TransactionValues } from './money';

const values = (over: Partial<TransactionValues>): TransactionValues => ({
  transaction_date: '2026-03-01',
  category: 'deposit',
  description: 'd',
  amount: 10,
  source: null,
  destination: null,
  site_id: 's',
  source_site_id: null,
  destination_site_id: 's',
  source_fund_id: null,
  destination_fund_id: null,
  is_recurring: false,
  notes: null,
  category_id: null,
  type_id: null,
  ...over,
});
const stored = (over: Partial<AssetTransaction>) =>
  ({
    ...values({}),
    id: 'r1',
    user_id: 'u',
    transfer_id: null,
    created_at: '',
    updated_at: '',
    ...over,
  }) as AssetTransaction;

let online = true;
beforeEach(() => {
  calls.length = 0;
  online = true;
  rpcResult = { data: { id: 'r1' }, error: null, status: 200 };
  vi.stubGlobal('navigator', {
    get onLine() {
      return online;
    },
  });
});
afterEach(() => vi.unstubAllGlobals());

describe('saving a transaction', () => {
  it.each([
    {
      name: 'new without a fund, online: local-first insert',
      online: true,
      row: values({}),
      existing: null,
      want: ['insertLocalFirst'],
    },
    {
      name: 'new without a fund, offline: local-first insert (queued)',
      online: false,
      row: values({}),
      existing: null,
      want: ['insertLocalFirst'],
    },
    {
      name: 'new from a fund: one database call, row cached',
      online: true,
      row: values({ source_fund_id: 'f' }),
      existing: null,
      want: ['rpc:save_asset_transaction', 'cacheResults'],
    },
    {
      name: 'edit without a fund, online: from the stored row in the database',
      online: true,
      row: values({}),
      existing: stored({}),
      want: ['rpc:save_asset_transaction', 'cacheResults'],
    },
    {
      name: 'edit without a fund, offline: local-first update',
      online: false,
      row: values({}),
      existing: stored({}),
      want: ['updateLocalFirst'],
    },
    {
      name: 'edit that drops a fund, online: the database takes its effect back',
      online: true,
      row: values({}),
      existing: stored({ destination_fund_id: 'f', destination_site_id: null }),
      want: ['rpc:save_asset_transaction', 'cacheResults'],
    },
  ])('$name', async ({ online: on, row, existing, want }) => {
    online = on;
    await saveTransaction('u', row, existing);
    expect(calls).toEqual(want);
  });

  it.each([
    { name: 'new to a fund', row: values({ destination_fund_id: 'f' }), existing: null },
    {
      name: 'edit of a row from a fund into a site-only one',
      row: values({}),
      existing: stored({ source_fund_id: 'f' }),
    },
  ])('offline, $name is refused with the network message and nothing is written', async ({ row, existing }) => {
    online = false;
    await expect(saveTransaction('u', row, existing)).rejects.toThrow(NETWORK_MESSAGE);
    expect(calls).toEqual([]);
  });

  it('a refused database save is reported and nothing else is written', async () => {
    rpcResult = { data: null, error: { message: 'Fund not found' }, status: 400 };
    await expect(saveTransaction('u', values({ source_fund_id: 'f' }), null)).rejects.toThrow('Fund not found');
    expect(calls).toEqual(['rpc:save_asset_transaction']);
  });

  it('an online edit of a row not yet pushed goes to the queue', async () => {
    rpcResult = { data: null, error: { message: 'Transaction not found' }, status: 400 };
    await saveTransaction('u', values({}), stored({}));
    expect(calls).toEqual(['rpc:save_asset_transaction', 'updateLocalFirst']);
  });
});
