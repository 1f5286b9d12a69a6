import { describe, expect, it } from 'vitest';
import { syncBadgeState } from '@/ui/PageHeader';
import { MOBILE_TABS, NAV_ITEMS, isActivePath, siteTree, type SiteRow } from './navigation';

describe('syncBadgeState', () => {
  it.each([
    [true, 'syncing', 0, null, 'syncing', 'Syncing...', false],
    [true, 'error', 0, 'permission denied', 'error', 'permission denied', true],
    [true, 'error', 4, null, 'error', 'Sync error', true],
    [true, 'idle', 2, null, 'pending', '2 pending', false],
    [true, 'idle', 0, null, 'synced', 'Synced', false],
    [false, 'idle', 3, null, 'offline', 'Offline (3 pending)', false],
    [false, 'syncing', 0, null, 'offline', 'Offline', false],
    [false, 'error', 1, 'boom', 'offline', 'Offline (1 pending)', true],
  ] as const)('online %s, %s, %d pending, %j → %s %j', (online, status, pendingCount, lastError, dot, text, retry) => {
    expect(syncBadgeState(online, { status, pendingCount, lastError })).toEqual({ dot, text, retry });
  });
});

describe('navigation', () => {
  it.each([
    ['/', '/', true],
    ['/', '/sessions', false],
    ['/sessions', '/sessions', true],
    ['/sessions', '/sessions/poker-stars', true],
    ['/sessions', '/sessions-old', false],
    ['/reports', '/reports/new', true],
  ])('link %s on %s active: %s', (link, current, expected) => {
    expect(isActivePath(link, current)).toBe(expected);
  });

  it('has ten entries and four phone tabs', () => {
    expect(NAV_ITEMS.map((i) => i.label)).toEqual([
      'Dashboard',
      'Sessions',
      'Player Notes',
      'Assets',
      'Transfers',
      'Balance Log',
      'Reports',
      'Sites',
      'Categories',
      'Settings',
    ]);
    expect(MOBILE_TABS.map((i) => i.label)).toEqual(['Dashboard', 'Sessions', 'Players', 'Reports']);
  });

  it('lists active top-level sites with their active children; children of inactive parents nowhere', () => {
    const site = (id: string, parent: string | null = null, active = true): SiteRow => ({
      id,
      name: id,
      slug: id,
      color: null,
      is_active: active,
      parent_site_id: parent,
    });
    const tree = siteTree([
      site('a'),
      site('a1', 'a'),
      site('a2', 'a', false),
      site('b', null, false),
      site('b1', 'b'),
      site('c'),
      site('x1', 'gone'),
    ]);
    expect(tree.map((e) => [e.site.id, e.children.map((c) => c.id)])).toEqual([
      ['a', ['a1']],
      ['c', []],
    ]);
  });
});
