import { describe, expect, it } from 'vitest';
import { isNetworkError } from './network';
import { selectAll } from './selectAll';
import { backendError, FakeTableApi } from './testing/fakeTableApi';

describe('selectAll', () => {
  function api(n: number) {
    const fake = new FakeTableApi();
    fake.seed(
      'players',
      Array.from({ length: n }, (_, i) => ({ id: `p${String(i).padStart(4, '0')}`, user_id: 'u', name: `n${i % 3}` })),
    );
    return fake;
  }
  const read = (fake: FakeTableApi, pageSize: number) =>
    selectAll(() => fake.asClient().from('players').select('*').eq('user_id', 'u').order('name').order('id'), {
      pageSize,
    });

  it.each([
    [0, 1],
    [49, 1],
    [50, 2],
    [120, 3],
  ])('%i rows with pages of 50 take %i requests and lose nothing', async (n, requests) => {
    const fake = api(n);
    fake.maxRows = 50;
    const rows = await read(fake, 50);
    expect(new Set(rows.map((r) => r.id)).size).toBe(n);
    expect(fake.requests).toHaveLength(requests);
  });

  it('throws the backend’s message with its code', async () => {
    const fake = api(3);
    fake.faults.push(() => backendError('JWT expired', 'PGRST303', 401));
    await expect(read(fake, 50)).rejects.toMatchObject({ message: 'JWT expired', code: 'PGRST303', status: 401 });
  });
});

describe('isNetworkError', () => {
  it.each([
    [new TypeError('Failed to fetch'), true],
    [{ status: 0, error: { message: 'x' } }, true],
    [{ status: 400 }, false],
    [new Error('boom'), false],
    [null, false],
    ['offline', false],
  ])('%o → %s', (value, expected) => {
    expect(isNetworkError(value)).toBe(expected);
  });
});
