// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { LiveSession } from '@/data/uiStore';

// Each case loads the modules afresh, which is slow on a busy machine.
vi.setConfig({ testTimeout: 30_000 });

type Stores = {
  ctx: typeof import('./tableContext');
  roster: typeof import('./roster');
  drafts: typeof import('./drafts');
  ui: typeof import('@/data/uiStore');
};

async function fresh(): Promise<Stores> {
  vi.resetModules();
  return {
    ctx: await import('./tableContext'),
    roster: await import('./roster'),
    drafts: await import('./drafts'),
    ui: await import('@/data/uiStore'),
  };
}

const live = (startTime: string, extra: Partial<LiveSession> = {}): LiveSession => ({
  siteId: 'liveSite',
  siteName: 'L',
  siteColor: '#fff',
  startingBalance: 0,
  startingHandCount: null,
  categoryId: null,
  gameType: 'cash',
  startTime,
  ...extra,
});

const NOW = new Date('2026-04-10T12:00:00.000Z');

beforeEach(() => {
  localStorage.clear();
  vi.useFakeTimers();
  vi.setSystemTime(NOW);
});
afterEach(() => vi.useRealTimers());

describe('table context', () => {
  const sites = [
    { id: 'A', name: 'A', color: null },
    { id: 'liveSite', name: 'L', color: null },
  ];
  const stakes = [{ id: 'k1', small_blind: 1, big_blind: 2 }];

  it.each([
    [
      'no live session: the stored choice',
      { siteId: 'A', stakeId: 'k1', setAt: '2026-04-10T10:00:00.000Z' },
      null,
      { siteId: 'A', stakeId: 'k1', fromLive: false },
    ],
    [
      'a non-play live session is ignored',
      { siteId: 'A', stakeId: 'k1', setAt: '' },
      live('2026-04-10T11:00:00.000Z', { nonPlay: true }),
      { siteId: 'A', stakeId: 'k1', fromLive: false },
    ],
    [
      'never chosen: the live site, any stakes',
      { siteId: 'A', stakeId: 'k1', setAt: '' },
      live('2026-04-10T11:00:00.000Z'),
      { siteId: 'liveSite', stakeId: '', fromLive: true },
    ],
    [
      'chosen before the start: live wins',
      { siteId: 'A', stakeId: 'k1', setAt: '2026-04-10T10:00:00.000Z' },
      live('2026-04-10T11:00:00.000Z'),
      { siteId: 'liveSite', stakeId: '', fromLive: true },
    ],
    [
      'chosen after the start: the choice wins',
      { siteId: 'A', stakeId: 'k1', setAt: '2026-04-10T11:30:00.000Z' },
      live('2026-04-10T11:00:00.000Z'),
      { siteId: 'A', stakeId: 'k1', fromLive: false },
    ],
    [
      'deleted ids resolve to any',
      { siteId: 'gone', stakeId: 'gone', setAt: 'x' },
      null,
      { siteId: '', stakeId: '', fromLive: false },
    ],
    [
      'prototype names are unknown ids',
      { siteId: 'constructor', stakeId: '__proto__', setAt: 'x' },
      null,
      { siteId: '', stakeId: '', fromLive: false },
    ],
  ])('%s', async (_, stored, liveSession, expected) => {
    const { ctx } = await fresh();
    expect(ctx.resolveTableContext(stored, liveSession, sites, stakes)).toEqual(expected);
  });

  it.each([
    [
      'ids not a text',
      { state: { siteId: 5, stakeId: ['x'], setAt: null }, version: 0 },
      { siteId: '', stakeId: '', setAt: '' },
    ],
    ['state missing', { version: 0 }, { siteId: '', stakeId: '', setAt: '' }],
    ['not JSON', '{oops', { siteId: '', stakeId: '', setAt: '' }],
    [
      'good',
      { state: { siteId: 'A', stakeId: 'k1', setAt: 't' }, version: 0 },
      { siteId: 'A', stakeId: 'k1', setAt: 't' },
    ],
  ])('reading back a stored value: %s', async (_, value, expected) => {
    localStorage.setItem('quillarbent-table-context', typeof value === 'string' ? value : JSON.stringify(value));
    const { ctx } = await fresh();
    const s = ctx.useTableContextStore.getState();
    expect({ siteId: s.siteId, stakeId: s.stakeId, setAt: s.setAt }).toEqual(expected);
  });

  it('choosing stakes during a live session keeps its site and ends the live takeover', async () => {
    const { ctx, ui } = await fresh();
    ui.useUiStore.setState({ liveSession: live('2026-04-10T11:00:00.000Z') });
    const { renderHook, act } = await import('@testing-library/react');
    const { result } = renderHook(() => ctx.useTableContext(sites, stakes));
    expect(result.current.fromLive).toBe(true);
    act(() => result.current.set({ stakeId: 'k1' }));
    expect(result.current).toMatchObject({ siteId: 'liveSite', stakeId: 'k1', fromLive: false });
    expect(JSON.parse(localStorage.getItem('quillarbent-table-context')!)).toEqual({
      state: { siteId: 'liveSite', stakeId: 'k1', setAt: NOW.toISOString() },
      version: 0,
    });
  });
});

describe('session roster', () => {
  it.each([
    ['no live session: the day', null, 'day:2026-04-10'],
    ['a playing live session', live('2026-04-10T11:00:00.000Z'), 'live:2026-04-10T11:00:00.000Z'],
    ['a non-play session keeps the day', live('2026-04-10T11:00:00.000Z', { nonPlay: true }), 'day:2026-04-10'],
  ])('key: %s', async (_, liveSession, key) => {
    const { roster } = await fresh();
    expect(roster.rosterKeyFor(liveSession, NOW)).toBe(key);
  });

  it('adding the id already first writes nothing; the 41st add drops the oldest', async () => {
    const { roster } = await fresh();
    for (let i = 0; i < 40; i += 1) roster.addToRoster(`p${i}`);
    expect(roster.getRoster()).toHaveLength(40);
    const before = localStorage.getItem('quillarbent-session-roster');
    const setItem = vi.spyOn(Storage.prototype, 'setItem');
    roster.addToRoster('p39');
    expect(setItem).not.toHaveBeenCalled();
    setItem.mockRestore();
    expect(localStorage.getItem('quillarbent-session-roster')).toBe(before);
    roster.addToRoster('p40');
    const ids = roster.getRoster();
    expect(ids).toHaveLength(40);
    expect(ids[0]).toBe('p40');
    expect(ids).not.toContain('p0');
    roster.addToRoster('p5');
    expect(roster.getRoster().slice(0, 2)).toEqual(['p5', 'p40']);
  });

  it('a stale key reads empty; the first add under the new key starts afresh', async () => {
    localStorage.setItem(
      'quillarbent-session-roster',
      JSON.stringify({ state: { sessionKey: 'day:2026-04-09', ids: ['a', 'b'] }, version: 0 }),
    );
    const { roster } = await fresh();
    expect(roster.getRoster()).toEqual([]);
    // "a" was first under the old key: under today's key it is new
    roster.addToRoster('a');
    expect(roster.getRoster()).toEqual(['a']);
  });

  it('a live session has its own roster and the day roster returns after it', async () => {
    const { roster, ui } = await fresh();
    roster.addToRoster('day1');
    ui.useUiStore.setState({ liveSession: live('2026-04-10T11:00:00.000Z') });
    expect(roster.getRoster()).toEqual([]);
    ui.useUiStore.setState({ liveSession: null });
    expect(roster.getRoster()).toEqual(['day1']);
  });

  it('remove and clear write under the current key', async () => {
    const { roster } = await fresh();
    roster.addToRoster('a');
    roster.addToRoster('b');
    roster.removeFromRoster('a');
    expect(roster.getRoster()).toEqual(['b']);
    roster.clearRoster();
    expect(roster.getRoster()).toEqual([]);
  });

  it.each([
    ['ids not a list', { sessionKey: 'day:2026-04-10', ids: 'abc' }, []],
    ['ids with junk', { sessionKey: 'day:2026-04-10', ids: ['a', 3, null, 'b'] }, ['a', 'b']],
    ['key not a text', { sessionKey: 7, ids: ['a'] }, []],
    [
      'too many ids',
      { sessionKey: 'day:2026-04-10', ids: Array.from({ length: 50 }, (_, i) => `p${i}`) },
      Array.from({ length: 40 }, (_, i) => `p${i}`),
    ],
  ])('reading back junk: %s', async (_, state, ids) => {
    localStorage.setItem('quillarbent-session-roster', JSON.stringify({ state, version: 0 }));
    const { roster } = await fresh();
    expect(roster.getRoster()).toEqual(ids);
  });
});

describe('drafts', () => {
  const content = { body: 'hi', tags: ['a'], potType: '3bp', line: ['X'], pinned: true };
  const DAY = 86_400_000;

  it.each([
    ['missing', undefined, null],
    ['body not a text', { body: 5, tags: [], at: NOW.getTime() }, null],
    ['15 days old', { ...content, at: NOW.getTime() - 15 * DAY }, null],
    ['no time: counts as very old', { ...content }, null],
    ['13 days old', { ...content, at: NOW.getTime() - 13 * DAY }, { ...content, at: NOW.getTime() - 13 * DAY }],
    [
      'bad field types normalised',
      { body: 'x', tags: 'a', potType: 3, line: [1, 'B'], pinned: 'yes', at: NOW.getTime() },
      { body: 'x', tags: [], potType: '', line: ['B'], pinned: false, at: NOW.getTime() },
    ],
    ['pin only is empty', { body: ' ', tags: [], potType: '', line: [], pinned: true, at: NOW.getTime() }, null],
    ['entry not an object', 'text', null],
  ])('loadDraft: %s', async (_, entry, expected) => {
    if (entry !== undefined) localStorage.setItem('quillarbent-note-drafts', JSON.stringify({ k: entry }));
    const { drafts } = await fresh();
    expect(drafts.loadDraft('k')).toEqual(expected);
  });

  it.each([
    ['not JSON', '{nope'],
    ['a list', '[1,2]'],
    ['a number', '5'],
    ['null', 'null'],
  ])('readDrafts of %s is empty', async (_, raw) => {
    localStorage.setItem('quillarbent-note-drafts', raw);
    const { drafts } = await fresh();
    expect(Object.keys(drafts.readDrafts())).toEqual([]);
    expect(drafts.loadDraft('k')).toBeNull();
  });

  it('prototype names are plain draft keys', async () => {
    const { drafts } = await fresh();
    drafts.saveDraft('__proto__', content);
    drafts.saveDraft('constructor', { ...content, body: 'c' });
    expect(drafts.loadDraft('__proto__')?.body).toBe('hi');
    expect(drafts.loadDraft('constructor')?.body).toBe('c');
    expect(drafts.loadDraft('toString')).toBeNull();
  });

  it('an empty save deletes the entry, and writes only when there was one', async () => {
    const { drafts } = await fresh();
    const setItem = vi.spyOn(Storage.prototype, 'setItem');
    drafts.saveDraft('k', { ...content, body: '', tags: [], potType: '', line: [] });
    expect(setItem).not.toHaveBeenCalled();
    drafts.saveDraft('k', content);
    drafts.saveDraft('k', { body: '', tags: [], potType: '', line: [], pinned: true });
    expect(setItem).toHaveBeenCalledTimes(2);
    setItem.mockRestore();
    expect(drafts.readDrafts()).toEqual({});
  });

  it('a 31st draft evicts the least recently written (a missing time first)', async () => {
    const entries: Record<string, unknown> = { noTime: { ...content } };
    for (let i = 0; i < 29; i += 1) entries[`d${i}`] = { ...content, at: NOW.getTime() - (i + 1) * 1000 };
    localStorage.setItem('quillarbent-note-drafts', JSON.stringify(entries));
    const { drafts } = await fresh();
    drafts.saveDraft('new', content);
    expect(Object.keys(drafts.readDrafts())).toHaveLength(30);
    expect(drafts.readDrafts().noTime).toBeUndefined();
    drafts.saveDraft('d0', { ...content, body: 'changed' });
    drafts.saveDraft('newer', content);
    const kept = drafts.readDrafts();
    expect(Object.keys(kept)).toHaveLength(30);
    expect(kept.d28).toBeUndefined();
    expect(kept.d0).toBeDefined();
  });

  it('a failing write is ignored', async () => {
    const { drafts } = await fresh();
    const setItem = vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new Error('full');
    });
    expect(() => drafts.saveDraft('k', content)).not.toThrow();
    setItem.mockRestore();
  });
});
