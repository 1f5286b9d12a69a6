import { describe, expect, it } from 'vitest';
import {
  buildReplayFrames,
  deadPortion,
  describeAction,
  lastActionStreetIndex,
  round2,
  shortActionLabel,
} from './frames';
import { assignPositions } from './positions';
import { parseTextHands } from './textParser';
import type { ParsedHand } from './types';
import { actions, makeHand, street } from './fixtures/makeHand';
import six from './fixtures/six-handed.txt?raw';
import twice from './fixtures/run-twice.txt?raw';

const amt = (x: number) => String(x);
const build = (hand: ParsedHand) => {
  const pos = assignPositions(hand);
  return buildReplayFrames(hand, { amt, who: (n) => (n === hand.hero ? 'Hero' : (pos[n] ?? n)) });
};
/** Frames with players named as they are, for hands built in the test. */
const plain = (hand: ParsedHand) => buildReplayFrames(hand, { amt, who: (n) => n });
const narratives = (hand: ParsedHand) => plain(hand).frames.map((f) => f.narrative);
const seats = (...names: string[]) => names.map((name, i) => ({ seat: i + 1, name, stack: 100 }));

describe('a full hand', () => {
  const hand = parseTextHands(six)[0];
  const { frames, streetStart } = build(hand);

  it('tells the hand frame by frame', () => {
    expect(frames.map((f) => f.narrative)).toEqual([
      'Hand begins — SB posts SB 0.5, BB posts BB 1 · preflop pot 1.5',
      'UTG folds',
      'HJ raises to 3',
      'CO folds',
      'Hero raises to 9',
      'SB folds',
      'BB folds',
      'HJ calls 6',
      '*** FLOP ***  [Kc 7h 2d]',
      'HJ checks',
      'Hero bets 12',
      'HJ raises to 91 and is all-in',
      'Hero calls 79',
      'All-in — HJ shows [7c 7d], Hero shows [Ah Kd]',
      '*** TURN ***  [Kc 7h 2d 5s]',
      '*** RIVER ***  [Kc 7h 2d 5s 9c]',
      'HJ wins 198.5',
    ]);
    expect(streetStart).toEqual({ preflop: 0, flop: 8, turn: 14, river: 15 });
    expect(frames.map((f) => f.street).slice(-4)).toEqual(['flop', 'turn', 'river', 'result']);
  });

  it('keeps the chips in balance', () => {
    expect(frames[0]).toMatchObject({ pot: 1.5, committed: { harbor_9: 0.5, Pellucid: 1 }, actor: null });
    expect(frames[8].committed).toEqual({});
    expect(frames[8].lastAction).toEqual({
      harbor_9: 'Fold',
      Pellucid: 'Fold',
      nightjar: 'Fold',
      'Tiller Ann': 'Fold',
    });
    expect(frames[11]).toMatchObject({
      actor: 'mossgrove',
      pot: 122.5,
      lastAction: { mossgrove: 'Raise 91 · All-in' },
    });
    expect(frames[11].stacks.mossgrove).toBe(0);
    const last = frames[frames.length - 1];
    expect(last.pot).toBe(0);
    expect({ ...last.stacks }).toEqual({
      mossgrove: 198.5,
      'Tiller Ann': 85.5,
      quietfern: 20,
      harbor_9: 39.5,
      Pellucid: 99,
      nightjar: 212.25,
    });
    for (const f of frames) {
      const total = Object.values(f.stacks).reduce((a, b) => a + b, 0) + f.pot;
      // Everything not in stacks or the pot is the rake.
      expect(round2(total)).toBe(f.street === 'result' ? 654.75 : 657.75);
    }
  });

  it('never changes an earlier frame', () => {
    expect(frames[0].stacks.mossgrove).toBe(100);
    expect(frames[0].folded.size).toBe(0);
    expect(frames[12].revealed).toEqual({});
    expect(frames[13].revealed).toEqual({ mossgrove: ['7c', '7d'], quietfern: ['Ah', 'Kd'] });
  });
});

describe('forced bets', () => {
  it('tells the worked example', () => {
    const names = ['u', 'h', 'c', 'b', 's', 'B'];
    const hand = makeHand({
      seats: names.map((name, i) => ({ seat: i + 1, name, stack: 1000 })),
      buttonSeat: 4,
      bigBlind: 100,
      posts: [
        ...names.map((player) => ({ player, kind: 'ante' as const, amount: 10 })),
        { player: 's', kind: 'sb', amount: 50 },
        { player: 'B', kind: 'bb', amount: 100 },
      ],
      streets: [street('preflop', '', actions('u folds', 'h folds', 'c folds', 'b raises 200 to 300 all-in'))],
    });
    const { frames } = buildReplayFrames(hand, { amt, who: (n) => assignPositions(hand)[n] });
    expect(frames[0].narrative).toBe(
      'Hand begins — 6 players post ante 10, SB posts SB 50, BB posts BB 100 · preflop pot 210',
    );
    expect(frames[4].narrative).toBe('BTN raises to 300 and is all-in');
    expect(frames[4].lastAction.b).toBe('Raise 300 · All-in');
  });

  it.each([
    ['two equal antes are listed one by one', [10, 10], 'a posts ante 10, b posts ante 10'],
    ['three equal antes collapse', [10, 10, 10], '3 players post ante 10'],
    ['three different antes are listed one by one', [10, 10, 5], 'a posts ante 10, b posts ante 10, c posts ante 5'],
  ])('%s', (_label, amounts, text) => {
    const names = ['a', 'b', 'c'];
    const hand = makeHand({
      seats: seats(...names),
      posts: amounts.map((amount, i) => ({ player: names[i], kind: 'ante' as const, amount })),
    });
    expect(narratives(hand)[0]).toBe(`Hand begins — ${text} · preflop pot ${amounts.reduce((x, y) => x + y)}`);
  });

  it('puts the dead part of a post straight into the pot', () => {
    const hand = makeHand({
      seats: seats('a', 'b', 'c'),
      bigBlind: 1,
      posts: [
        { player: 'a', kind: 'sb+bb', amount: 1.5 },
        { player: 'b', kind: 'dead-bb', amount: 1 },
        { player: 'c', kind: 'dead-sb', amount: 0.5 },
      ],
    });
    const [first] = plain(hand).frames;
    expect(first.committed).toEqual({ a: 1, b: 1 });
    expect(first.pot).toBe(3);
    expect(first.stacks).toMatchObject({ a: 98.5, b: 99, c: 99.5 });
    expect(first.lastAction).toEqual({ a: 'SB+BB 1.5', b: 'Dead BB 1', c: 'Dead SB 0.5' });
    expect(first.narrative).toBe(
      'Hand begins — a posts SB+BB 1.5, b posts dead BB 1, c posts dead SB 0.5 · preflop pot 3',
    );
  });

  it.each([
    ['ante', 5, 2, 5],
    ['dead-sb', 1, 2, 1],
    ['sb+bb', 3, 2, 1],
    ['sb+bb', 3, 0, 0],
    ['sb+bb', 1, 2, 0],
    ['bb', 2, 2, 0],
    ['dead-bb', 2, 2, 0],
    ['straddle', 4, 2, 0],
    ['post', 2, 2, 0],
  ] as const)('deadPortion(%s %d, big blind %d) = %d', (kind, amount, bb, expected) => {
    expect(deadPortion({ player: 'x', kind, amount }, bb)).toBe(expected);
  });
});

describe('uncalled bets, all-ins and showdowns', () => {
  it('returns uncalled bets silently when nobody acted', () => {
    const hand = makeHand({
      seats: seats('a', 'b'),
      posts: [
        { player: 'a', kind: 'sb', amount: 1 },
        { player: 'b', kind: 'bb', amount: 2 },
      ],
      streets: [street('preflop', '', [])],
      awards: [
        { player: 'b', amount: 1, kind: 'uncalled' },
        { player: 'b', amount: 2, kind: 'pot' },
      ],
    });
    const { frames } = plain(hand);
    expect(frames.map((f) => f.narrative)).toEqual([
      'Hand begins — a posts SB 1, b posts BB 2 · preflop pot 2',
      'b wins 2',
    ]);
    expect(frames[0].committed).toEqual({ a: 1, b: 1 });
  });

  it('plays a walk', () => {
    const hand = makeHand({
      seats: seats('a', 'b', 'c'),
      buttonSeat: 1,
      posts: [
        { player: 'b', kind: 'sb', amount: 1 },
        { player: 'c', kind: 'bb', amount: 2 },
      ],
      streets: [street('preflop', '', actions('a folds', 'b folds'))],
      awards: [
        { player: 'c', amount: 1, kind: 'uncalled' },
        { player: 'c', amount: 2, kind: 'pot' },
      ],
    });
    expect(build(hand).frames.map((f) => f.narrative)).toEqual([
      'Hand begins — SB posts SB 1, BB posts BB 2 · preflop pot 3',
      'BTN folds',
      'SB folds',
      'Uncalled bet (1) returned to BB',
      'BB wins 2',
    ]);
  });

  it('reveals a flop all-in right after the uncalled return, before the turn and river', () => {
    const hand = makeHand({
      seats: seats('a', 'b'),
      knownCards: Object.assign(Object.create(null), { a: ['Ah', 'Ad'], b: ['Kh', 'Kd'] }),
      streets: [
        street('preflop', '', actions('a calls 2', 'b checks')),
        street('flop', '2c 3c 4c', actions('a bets 98 all-in', 'b calls 50 all-in')),
        street('turn', '5d', []),
        street('river', '9s', []),
      ],
      awards: [
        { player: 'a', amount: 48, kind: 'uncalled' },
        { player: 'a', amount: 104, kind: 'pot' },
      ],
    });
    const f = plain(hand).frames;
    expect(f.map((x) => x.narrative).slice(6)).toEqual([
      'Uncalled bet (48) returned to a',
      'All-in — a shows [Ah Ad], b shows [Kh Kd]',
      '*** TURN ***  [2c 3c 4c 5d]',
      '*** RIVER ***  [2c 3c 4c 5d 9s]',
      'a wins 104',
    ]);
    expect(f[7].street).toBe('flop');
  });

  it('shows cards at the showdown when the last action was on the river', () => {
    const hand = makeHand({
      seats: seats('a', 'b'),
      hero: 'a',
      heroCards: ['Ah', 'Ad'],
      board: ['2c', '3c', '4c', '5d', '9s'],
      streets: [street('river', '2c 3c 4c 5d 9s', actions('a bets 10', 'b calls 10'))],
      showdowns: [
        { player: 'b', cards: ['Kh', 'Kd'], description: 'a pair of Kings' },
        { player: 'a', cards: null },
      ],
      awards: [{ player: 'b', amount: 20, kind: 'pot' }],
    });
    const f = plain(hand).frames;
    expect(f.map((x) => x.narrative).slice(-2)).toEqual(['Showdown — b shows [Kh Kd] (a pair of Kings)', 'b wins 20']);
    expect(f[f.length - 2]).toMatchObject({
      street: 'showdown',
      lastAction: { b: 'Shows a pair of Kings', a: 'Mucks' },
    });
    expect(f.some((x) => x.narrative.startsWith('All-in'))).toBe(false);
    // The hero's own cards are never put among the revealed ones.
    expect(f[f.length - 1].revealed.a).toBeUndefined();
  });

  it('reveals cards known from the summary on the last frame only', () => {
    const hand = makeHand({
      seats: seats('a', 'b', 'c'),
      hero: 'a',
      heroCards: ['Ah', 'Ad'],
      knownCards: Object.assign(Object.create(null), { a: ['Ah', 'Ad'], c: ['7h', '2d'] }),
      streets: [street('preflop', '', actions('c folds', 'a raises 2 to 4', 'b folds'))],
      awards: [{ player: 'a', amount: 4, kind: 'pot' }],
    });
    const f = plain(hand).frames;
    expect(f.slice(0, -1).every((x) => Object.keys(x.revealed).length === 0)).toBe(true);
    expect(f[f.length - 1].revealed).toEqual({ c: ['7h', '2d'] });
  });

  it('keeps the pot from going below zero and counts unseated names from zero', () => {
    const hand = makeHand({
      seats: seats('a'),
      streets: [street('preflop', '', actions('ghost bets 5'))],
      awards: [
        { player: 'a', amount: 50, kind: 'pot' },
        { player: 'ghost', amount: 50, kind: 'pot' },
      ],
    });
    const f = plain(hand).frames;
    expect(f[1].stacks.ghost).toBe(-5);
    expect(f[2].pot).toBe(0);
    expect(f[3].pot).toBe(0);
    for (const x of f) for (const v of Object.values(x.stacks)) expect(Number.isNaN(v) || Object.is(v, -0)).toBe(false);
  });
});

describe('awards', () => {
  it('pays a hand run twice run by run', () => {
    const f = build(parseTextHands(twice)[0]).frames;
    const wins = f.filter((x) => x.street === 'result');
    expect(wins.map((x) => x.narrative)).toEqual([
      'Run 1 of 2 [2c 8d Jh 4s 9d] — Hero wins 149',
      'Run 2 of 2 [2c 8d Jh Ac 3h] — BB wins 149',
    ]);
    expect(wins.map((x) => x.board.join(' '))).toEqual(['2c 8d Jh 4s 9d', '2c 8d Jh Ac 3h']);
    expect(wins[1].pot).toBe(0);
  });

  it('shows the last run on the first award when one pot covers both runs', () => {
    const hand = parseTextHands(twice)[0];
    hand.awards = [{ player: 'alder', amount: 298, kind: 'pot' }];
    const f = build(hand).frames;
    expect(f[f.length - 1]).toMatchObject({ narrative: 'Hero wins 298', board: ['2c', '8d', 'Jh', 'Ac', '3h'] });
  });

  it('keeps a running total for a player who wins two pots, and says so for a cash-out', () => {
    const hand = makeHand({
      seats: seats('a', 'b'),
      awards: [
        { player: 'a', amount: 10, kind: 'pot' },
        { player: 'a', amount: 2.5, kind: 'pot' },
        { player: 'b', amount: 3, kind: 'cashout' },
        { player: 'b', amount: 0, kind: 'pot' },
      ],
    });
    const f = plain(hand).frames;
    expect(f.map((x) => x.narrative)).toEqual(['Hand begins', 'a wins 10', 'a wins 2.5', 'b cashes out 3']);
    expect(f[2].lastAction.a).toBe('Wins 12.5');
    expect(f[3].lastAction.b).toBe('Wins 3');
  });

  it('ends with "Hand complete" when nobody wins and takes a board without street lines', () => {
    const hand = makeHand({ seats: seats('a', 'b'), board: ['2c', '3c', '4c'] });
    const { frames } = plain(hand);
    expect(frames.map((f) => f.narrative)).toEqual(['Hand begins', 'Hand complete']);
    expect(frames[1]).toMatchObject({ actor: null, pot: 0, street: 'result', board: ['2c', '3c', '4c'] });
  });
});

describe('action texts', () => {
  const who = (n: string) => n.toUpperCase();
  it.each([
    [{ player: 'a', kind: 'fold', allIn: false }, 'A folds', 'Fold'],
    [{ player: 'a', kind: 'check', allIn: false }, 'A checks', 'Check'],
    [{ player: 'a', kind: 'call', amount: 3, allIn: false }, 'A calls 3', 'Call 3'],
    [{ player: 'a', kind: 'call', allIn: true }, 'A calls 0 and is all-in', 'Call 0 · All-in'],
    [{ player: 'a', kind: 'bet', amount: 5, allIn: false }, 'A bets 5', 'Bet 5'],
    [{ player: 'a', kind: 'raise', amount: 2, raiseTo: 6, allIn: false }, 'A raises to 6', 'Raise 6'],
    [{ player: 'a', kind: 'raise', amount: 6, allIn: true }, 'A raises to 6 and is all-in', 'Raise 6 · All-in'],
  ] as const)('%j', (action, text, label) => {
    expect(describeAction(action, amt, who)).toBe(text);
    expect(shortActionLabel(action, amt)).toBe(label);
  });

  it('finds the last main-board street with an action', () => {
    expect(lastActionStreetIndex(makeHand({}))).toBe(-1);
    expect(
      lastActionStreetIndex(
        makeHand({
          streets: [
            street('preflop', '', actions('a folds')),
            street('flop', '2c 3c 4c', []),
            street('turn', '5c', actions('a checks'), 1),
          ],
        }),
      ),
    ).toBe(0);
  });

  it.each([
    [1.005, 1],
    [2.675, 2.68],
    [-0.001, 0],
    [0.125, 0.13],
    [-0.125, -0.12],
    [Number.NaN, 0],
  ])('round2(%d) = %d', (x, expected) => {
    expect(Object.is(round2(x), expected)).toBe(true);
  });
});
