import { describe, expect, it } from 'vitest';
import { destinationEndpointKey, endpointKey, parseEndpointKey, sourceEndpointKey } from './endpoints';

describe('endpoint keys', () => {
  it.each<[string | null | undefined, ReturnType<typeof parseEndpointKey>]>([
    ['site:abc', { type: 'site', id: 'abc' }],
    ['fund:a:b', { type: 'fund', id: 'a:b' }],
    ['', null],
    [null, null],
    ['bank:x', null],
    ['site', null],
    ['site:', null],
  ])('parseEndpointKey(%s)', (key, expected) => {
    expect(parseEndpointKey(key)).toEqual(expected);
  });

  it('round-trips a key', () => {
    expect(parseEndpointKey(endpointKey('fund', 'f-1'))).toEqual({ type: 'fund', id: 'f-1' });
  });

  it.each<[string, Parameters<typeof sourceEndpointKey>[0], string, string]>([
    ['sites at both ends', { source_site_id: 's1', destination_site_id: 's2' }, 'site:s1', 'site:s2'],
    ['funds at both ends', { source_fund_id: 'f1', destination_fund_id: 'f2' }, 'fund:f1', 'fund:f2'],
    ['a site wins over a fund on one side', { source_site_id: 's1', source_fund_id: 'f1' }, 'site:s1', ''],
    ['no ends', {}, '', ''],
    ['no row', null, '', ''],
  ])('source and destination keys: %s', (_n, row, source, destination) => {
    expect(sourceEndpointKey(row)).toBe(source);
    expect(destinationEndpointKey(row)).toBe(destination);
  });
});
