import { describe, expect, it } from 'vitest';
import { assignPositions, middlePositionLabels } from './positions';
import { computeNetResults, findSeatByNames, handReach, normalizePlayerName } from './results';
import { FORMAT_LABELS, formatHandAmount, formatHandStakes, formatNumber } from './format';
import { parseTextHands } from './textParser';
import type { HandPost } from './types';
import { actions, makeHand, street } from './fixtures/makeHand';
import six from './fixtures/six-handed.txt?raw';
import tournament from './fixtures/tournament.txt?raw';

const seatsAt = (...numbers: number[]) => numbers.map((seat) => ({ seat, name: 'p' + seat, stack: 100 }));

describe('positions', () => {
  it.each([
    [2, ['BB', 'BTN']],
    [3, ['SB', 'BB', 'BTN']],
    [4, ['SB', 'BB', 'UTG', 'BTN']],
    [5, ['SB', 'BB', 'UTG', 'CO', 'BTN']],
    [6, ['SB', 'BB', 'UTG', 'HJ', 'CO', 'BTN']],
    [7, ['SB', 'BB', 'UTG', 'LJ', 'HJ', 'CO', 'BTN']],
    [8, ['SB', 'BB', 'UTG', 'UTG+1', 'LJ', 'HJ', 'CO', 'BTN']],
    [9, ['SB', 'BB', 'UTG', 'UTG+1', 'UTG+2', 'LJ', 'HJ', 'CO', 'BTN']],
    [10, ['SB', 'BB', 'UTG', 'UTG+1', 'UTG+2', 'UTG+3', 'LJ', 'HJ', 'CO', 'BTN']],
  ])('a full table of %i', (n, labels) => {
    // Button on the last seat, so the rotation starts at seat 1.
    const numbers = Array.from({ length: n }, (_, i) => i + 1);
    const posts: HandPost[] =
      n > 2
        ? [
            { player: 'p1', kind: 'sb', amount: 1 },
            { player: 'p2', kind: 'bb', amount: 2 },
          ]
        : [];
    const hand = makeHand({ seats: seatsAt(...numbers), buttonSeat: n, posts });
    expect(numbers.map((s) => assignPositions(hand)['p' + s])).toEqual(labels);
  });

  it('labels the occupied seat before an empty button seat BTN', () => {
    const hand = makeHand({ seats: seatsAt(1, 3, 6, 8), buttonSeat: 5 });
    expect({ ...assignPositions(hand) }).toEqual({ p3: 'BTN', p6: 'SB', p8: 'BB', p1: 'UTG' });
  });

  it('labels the highest seat BTN when no button is given', () => {
    const hand = makeHand({ seats: seatsAt(2, 4, 9), buttonSeat: 0 });
    expect({ ...assignPositions(hand) }).toEqual({ p9: 'BTN', p2: 'SB', p4: 'BB' });
  });

  it('has no small blind when the only big blind sits right after the button', () => {
    const hand = makeHand({ seats: seatsAt(1, 2, 3), buttonSeat: 3, posts: [{ player: 'p1', kind: 'bb', amount: 2 }] });
    expect({ ...assignPositions(hand) }).toEqual({ p1: 'BB', p2: 'UTG', p3: 'BTN' });
  });

  it('leaves the seat before a lone big blind unlabelled without a small-blind post', () => {
    const hand = makeHand({
      seats: seatsAt(1, 2, 3, 4),
      buttonSeat: 4,
      posts: [{ player: 'p2', kind: 'bb', amount: 2 }],
    });
    expect({ ...assignPositions(hand) }).toEqual({ p2: 'BB', p3: 'UTG', p4: 'BTN' });
  });

  it('keeps the big blind at the second seat when two players post it', () => {
    const hand = makeHand({
      seats: seatsAt(1, 2, 3, 4),
      buttonSeat: 4,
      posts: [
        { player: 'p2', kind: 'bb', amount: 2 },
        { player: 'p3', kind: 'bb', amount: 2 },
      ],
    });
    expect({ ...assignPositions(hand) }).toEqual({ p1: 'SB', p2: 'BB', p3: 'UTG', p4: 'BTN' });
  });

  it('handles one seat and none', () => {
    expect({ ...assignPositions(makeHand({ seats: seatsAt(5) })) }).toEqual({ p5: 'BTN' });
    expect({ ...assignPositions(makeHand({})) }).toEqual({});
  });

  it('labels the fixture hands', () => {
    expect({ ...assignPositions(parseTextHands(six)[0]) }).toEqual({
      harbor_9: 'SB',
      Pellucid: 'BB',
      nightjar: 'UTG',
      mossgrove: 'HJ',
      'Tiller Ann': 'CO',
      quietfern: 'BTN',
    });
    expect({ ...assignPositions(parseTextHands(tournament)[0]) }).toEqual({
      cobble: 'SB',
      tansy: 'BB',
      larkspur: 'UTG',
      ferrule: 'BTN',
    });
  });

  it.each([
    [0, []],
    [-1, []],
    [4, ['UTG', 'LJ', 'HJ', 'CO']],
    [6, ['UTG', 'UTG+1', 'UTG+2', 'LJ', 'HJ', 'CO']],
  ])('middlePositionLabels(%i)', (k, labels) => {
    expect(middlePositionLabels(k)).toEqual(labels);
  });
});

describe('net results', () => {
  it('balances a full hand', () => {
    const { invested, net } = computeNetResults(parseTextHands(six)[0]);
    expect({ ...invested }).toEqual({ harbor_9: 0.5, Pellucid: 1, mossgrove: 100, quietfern: 100 });
    expect({ ...net }).toEqual({
      mossgrove: 98.5,
      'Tiller Ann': 0,
      quietfern: -100,
      harbor_9: -0.5,
      Pellucid: -1,
      nightjar: 0,
    });
  });

  it('counts a raise after the big blind once', () => {
    const hand = makeHand({
      seats: seatsAt(1, 2),
      bigBlind: 1,
      posts: [{ player: 'p2', kind: 'bb', amount: 1 }],
      streets: [street('preflop', '', actions('p1 calls 1', 'p2 raises 5 to 6', 'p1 folds'))],
    });
    expect(computeNetResults(hand).invested.p2).toBe(6);
  });

  it('counts a combined dead small blind and big blind, then a call', () => {
    const hand = makeHand({
      seats: seatsAt(1, 2),
      bigBlind: 1,
      posts: [{ player: 'p1', kind: 'sb+bb', amount: 1.5 }],
      streets: [street('preflop', '', actions('p2 raises 2 to 3', 'p1 calls'))],
    });
    expect(computeNetResults(hand).invested.p1).toBe(3.5);
  });

  it('nets a bet returned uncalled to nothing and ignores the extra runs', () => {
    const hand = makeHand({
      seats: seatsAt(1, 2),
      streets: [
        street('flop', '2c 3c 4c', actions('p1 bets 10', 'p2 folds')),
        street('turn', '5c', actions('p1 bets 99'), 1),
      ],
      awards: [{ player: 'p1', amount: 10, kind: 'uncalled' }],
    });
    const { invested, net } = computeNetResults(hand);
    expect({ ...invested }).toEqual({ p1: 10 });
    expect({ ...net }).toEqual({ p1: 0, p2: 0 });
  });

  it('lists names that only occur in posts or awards, rounded to cents and never negative zero', () => {
    const hand = makeHand({
      seats: seatsAt(1),
      posts: [
        { player: 'ghost', kind: 'ante', amount: 0.1 },
        { player: 'ghost', kind: 'ante', amount: 0.2 },
      ],
      awards: [
        { player: 'ghost', amount: 0.3, kind: 'pot' },
        { player: 'other', amount: 1.005, kind: 'cashout' },
      ],
    });
    const { invested, net } = computeNetResults(hand);
    expect(invested.ghost).toBe(0.3);
    expect(Object.is(net.ghost, 0)).toBe(true);
    expect({ ...net }).toEqual({ p1: 0, ghost: 0, other: 1 });
  });
});

describe('how far a hand went', () => {
  it.each([
    ['shown cards', { showdowns: [{ player: 'a', cards: ['Ah'] }], streets: [street('flop', '', [])] }, 'Showdown'],
    ['only mucks', { showdowns: [{ player: 'a', cards: null }], streets: [street('turn', '', [])] }, 'Turn'],
    ['a river of an extra run', { streets: [street('flop', '', []), street('river', '', [], 2)] }, 'River'],
    ['a flop', { streets: [street('preflop', '', []), street('flop', '', [])] }, 'Flop'],
    ['nothing', {}, 'Preflop'],
  ])('%s', (_label, fields, expected) => {
    expect(handReach(makeHand(fields))).toBe(expected);
  });
});

describe('screen names', () => {
  it.each([
    ['  Fox_GGCL ', 'fox'],
    ['fox_ggcl_ggcl', 'fox_ggcl'],
    ['Fox', 'fox'],
    ['', ''],
    [null, ''],
  ])('normalizePlayerName(%j) = %j', (name, expected) => {
    expect(normalizePlayerName(name)).toBe(expected);
  });

  it('finds the seat by any of the names', () => {
    const hand = makeHand({
      seats: [
        { seat: 1, name: 'Otter', stack: 1 },
        { seat: 2, name: 'Fox', stack: 1 },
      ],
    });
    expect(findSeatByNames(hand, ['nobody', ' fox_ggcl  '])).toBe('Fox');
    expect(findSeatByNames(hand, ['FOX', 'otter'])).toBe('Otter');
    expect(findSeatByNames(hand, ['  ', null, '_ggcl'])).toBeNull();
    expect(findSeatByNames(hand, [])).toBeNull();
  });
});

describe('formatting', () => {
  it.each([
    [1234.5, 2, '1,234.5'],
    [2, 2, '2'],
    [0.125, 2, '0.13'],
    [-0.125, 2, '-0.13'],
    [2.5, 0, '3'],
    [-0.001, 2, '0'],
    [1e6, 1, '1,000,000'],
    [Number.NaN, 2, '0'],
  ])('formatNumber(%d, %i) = %s', (value, digits, text) => {
    expect(formatNumber(value, digits)).toBe(text);
  });

  it.each([
    [-1250.5, 'USD', 0, false, '-$1,250.5'],
    [3, 'chips', 0, false, '3'],
    [12.5, 'CAD', 0, false, '12.5 CAD'],
    [7, 'eur', 0, false, '€7'],
    [7, 'GBP', 0, false, '£7'],
    [250, 'USD', 100, true, '2.5 BB'],
    [-250, 'USD', 100, true, '-2.5 BB'],
    [250, 'USD', 0, true, '$250'],
    [-0.001, 'USD', 0, false, '$0'],
    [-0.001, 'USD', 100, true, '0 BB'],
    [-0, 'chips', 0, false, '0'],
  ])('formatHandAmount(%d, %s, bb %d, in BB %s) = %s', (amount, currency, bigBlind, inBigBlinds, text) => {
    expect(formatHandAmount(amount, { currency, bigBlind, inBigBlinds })).toBe(text);
  });

  it('writes the stakes of cash and tournament hands', () => {
    expect(formatHandStakes(makeHand({ smallBlind: 0.5, bigBlind: 1, ante: 0.1, currency: 'USD' }))).toBe(
      '$0.5/$1 (ante $0.1)',
    );
    expect(formatHandStakes(parseTextHands(tournament)[0])).toBe('100/200 (ante 25) · Level V');
    expect(formatHandStakes(makeHand({ smallBlind: 1, bigBlind: 2, tournament: { id: '1' } }))).toBe('1/2');
  });

  it('labels the three formats', () => {
    expect(FORMAT_LABELS).toEqual({
      pokerstars: 'PokerStars-format text',
      'drivehud-xml': 'DriveHUD XML',
      'drivehud-session': 'DriveHUD session XML',
    });
  });
});
