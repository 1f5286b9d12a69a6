import { describe, expect, it, vi } from 'vitest';
import { computeEquity } from './equity';
import {
  blindsText,
  cachedEquity,
  equityKey,
  gameLabel,
  playbackReducer,
  seatAnchor,
  stackInBigBlinds,
} from './replay';
import type { Playback, PlaybackAction } from './replay';

vi.mock('./equity', async (importOriginal) => {
  const real = await importOriginal<typeof import('./equity')>();
  return { ...real, computeEquity: vi.fn(() => [0.25, 0.75]) };
});

const cards = (s: string) => s.split(' ').map((h) => [h.slice(0, 2), h.slice(2)]);
const board = (s: string) => (s ? s.split(' ') : []);

describe('equity cache', () => {
  it('keys by cards and board, leaves the seed out, keeps nulls and empties itself past 500 entries', () => {
    const compute = vi.mocked(computeEquity);
    expect(equityKey(cards('AhKd QsQc'), board('2c 7d 9h'))).toBe('AhKd|QsQc/2c7d9h');
    expect(equityKey(cards('AhKd QsQc TcTd'), [])).toBe('AhKd|QsQc|TcTd/');

    const a = (seed = 1) => cachedEquity(cards('AhKd QsQc'), board('2c 7d 9h'), seed);
    const filler = (i: number) => cachedEquity(cards('AhKd QsQc'), ['x' + i], 1);
    const fillTo = (size: number, from: number) => {
      for (let i = from; i < from + size; i++) filler(i);
    };
    // Each step: what it does, and whether computeEquity runs for it.
    const steps: [string, () => unknown, boolean][] = [
      ['first look at a board', () => a(), true],
      ['the same cards and board again', () => a(), false],
      ['another seed on the same key', () => a(99), false],
      ['a result of null', () => (compute.mockReturnValueOnce(null), cachedEquity(cards('AhAd AcAs'), [], 1)), true],
      ['that null again', () => cachedEquity(cards('AhAd AcAs'), [], 1), false],
      ['fill up to 500 entries', () => fillTo(498, 0), true],
      ['the first key is still there', () => a(), false],
      ['entry 501 goes in without emptying', () => filler(1000), true],
      ['the first key survives it', () => a(), false],
      ['entry 502 empties the cache first', () => filler(1001), true],
      ['so the first key is computed anew', () => a(), true],
    ];
    for (const [label, run, computes] of steps) {
      const before = compute.mock.calls.length;
      run();
      expect(compute.mock.calls.length > before, label).toBe(computes);
    }
    expect(cachedEquity(cards('AhAd AcAs'), [], 1)).toEqual([0.25, 0.75]);
    expect(compute).toHaveBeenLastCalledWith(cards('AhAd AcAs'), [], { seed: 1, trials: 20000 });
  });
});

describe('seat anchors', () => {
  it.each([
    [0, 6, 0.5, 0.87],
    [0, 2, 0.5, 0.87],
    [1, 2, 0.5, 0.13],
    [1, 4, 0.08, 0.5],
    [2, 4, 0.5, 0.13],
    [3, 4, 0.92, 0.5],
    [3, 6, 0.5, 0.13],
    [1, 6, 0.5 - 0.42 * Math.cos(Math.PI / 6), 0.5 + 0.37 * Math.sin(Math.PI / 6)],
  ])('seat %i of %i', (k, n, fx, fy) => {
    const a = seatAnchor(k, n);
    expect(a.fx).toBeCloseTo(fx, 10);
    expect(a.fy).toBeCloseTo(fy, 10);
  });
});

describe('labels', () => {
  it.each([
    ["Hold'em No Limit", "NL Hold'em"],
    ['Omaha Pot Limit', 'PLO'],
    ['PLO', "NL Hold'em"],
    ['omaha hi-lo', 'Omaha'],
    ['', "NL Hold'em"],
  ])('game %j → %s', (game, label) => {
    expect(gameLabel({ game })).toBe(label);
  });

  it.each([
    [100, 2, '50BB'],
    [85.5, 1, '85.5BB'],
    [212.25, 1, '212.3BB'],
    [1000, 0, '1000BB'],
    [-0.01, 1, '0BB'],
  ])('stack %d with big blind %d → %s', (stack, bb, text) => {
    expect(stackInBigBlinds(stack, bb)).toBe(text);
  });

  it.each([
    ['Hand begins — SB posts SB $0.5, BB posts BB $1 · preflop pot $1.5', 'SB posts SB $0.5, BB posts BB $1'],
    ['Hand begins', 'Hand begins'],
  ])('blinds from %j', (narrative, text) => {
    expect(blindsText(narrative)).toBe(text);
  });
});

describe('playback', () => {
  const run = (start: Playback, ...actions: PlaybackAction[]) => actions.reduce(playbackReducer, start);
  it.each<[string, Playback, PlaybackAction[], Playback]>([
    [
      'a seek clamps and stops',
      { index: 2, playing: true },
      [{ type: 'seek', to: 9, last: 4 }],
      { index: 4, playing: false },
    ],
    ['a seek below 0', { index: 2, playing: false }, [{ type: 'seek', to: -1, last: 4 }], { index: 0, playing: false }],
    [
      'play on the last frame starts over',
      { index: 4, playing: false },
      [{ type: 'toggle', last: 4 }],
      { index: 0, playing: true },
    ],
    ['pause keeps the place', { index: 2, playing: true }, [{ type: 'toggle', last: 4 }], { index: 2, playing: false }],
    [
      'a tick onto the last frame stops',
      { index: 3, playing: true },
      [{ type: 'tick', last: 4 }],
      { index: 4, playing: false },
    ],
    [
      'a tick while paused does nothing',
      { index: 1, playing: false },
      [{ type: 'tick', last: 4 }],
      { index: 1, playing: false },
    ],
  ])('%s', (_label, start, actions, end) => {
    expect(run(start, ...actions)).toEqual(end);
  });
});
