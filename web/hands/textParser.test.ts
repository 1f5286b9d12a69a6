import { describe, expect, it } from 'vitest';
import {
  lastCardGroup,
  matchHeader,
  parseAction,
  parseAmount,
  parseAmounts,
  parseHeader,
  parseTextHand,
  parseTextHands,
  splitCards,
  stripHeaderPrefix,
  wordStartBefore,
} from './textParser';
import { parseHands } from './parseHands';
import six from './fixtures/six-handed.txt?raw';
import multi from './fixtures/multi-hand.txt?raw';
import twice from './fixtures/run-twice.txt?raw';
import tournament from './fixtures/tournament.txt?raw';

const SEAT = 'Seat 1: someone ($10 in chips)';
const oneHand = (...lines: string[]) => {
  const hands = parseTextHands(lines.join('\n'));
  expect(hands).toHaveLength(1);
  return hands[0];
};

describe('a full six-handed hand', () => {
  const [hand] = parseTextHands(six);

  it('reads the header, table and seats', () => {
    expect(hand).toMatchObject({
      format: 'pokerstars',
      site: 'PokerStars',
      handNumber: '254000000001',
      playedAt: '2026-11-10T01:15:00.000Z',
      game: "Hold'em No Limit",
      smallBlind: 0.5,
      bigBlind: 1,
      ante: 0,
      currency: 'USD',
      tournament: null,
      tableName: 'Vega III',
      maxSeats: 6,
      buttonSeat: 3,
      hero: 'quietfern',
      heroCards: ['Ah', 'Kd'],
      totalPot: 201.5,
      rake: 3,
      board: ['Kc', '7h', '2d', '5s', '9c'],
      runBoards: [],
    });
    expect(hand.seats).toEqual([
      { seat: 1, name: 'mossgrove', stack: 100 },
      { seat: 2, name: 'Tiller Ann', stack: 85.5 },
      { seat: 3, name: 'quietfern', stack: 120 },
      { seat: 4, name: 'harbor_9', stack: 40 },
      { seat: 5, name: 'Pellucid', stack: 100 },
      { seat: 6, name: 'nightjar', stack: 212.25 },
    ]);
    expect(hand.posts).toEqual([
      { player: 'harbor_9', kind: 'sb', amount: 0.5 },
      { player: 'Pellucid', kind: 'bb', amount: 1 },
    ]);
  });

  it('reads the streets, showdown and awards', () => {
    expect(hand.streets.map((s) => [s.name, s.run, s.board.join(' '), s.actions.length])).toEqual([
      ['preflop', 0, '', 7],
      ['flop', 0, 'Kc 7h 2d', 4],
      ['turn', 0, '5s', 0],
      ['river', 0, '9c', 0],
    ]);
    expect(hand.streets[1].actions).toEqual([
      { player: 'mossgrove', kind: 'check', allIn: false },
      { player: 'quietfern', kind: 'bet', amount: 12, allIn: false },
      { player: 'mossgrove', kind: 'raise', amount: 79, raiseTo: 91, allIn: true },
      { player: 'quietfern', kind: 'call', amount: 79, allIn: false },
    ]);
    expect(hand.showdowns).toEqual([
      { player: 'mossgrove', cards: ['7c', '7d'], description: 'three of a kind, Sevens' },
      { player: 'quietfern', cards: ['Ah', 'Kd'], description: 'a pair of Kings' },
    ]);
    // The body's collected line and the summary's seat line are one award.
    expect(hand.awards).toEqual([{ player: 'mossgrove', amount: 198.5, kind: 'pot' }]);
    expect({ ...hand.knownCards }).toEqual({ quietfern: ['Ah', 'Kd'], mossgrove: ['7c', '7d'] });
    expect(hand.rawText.startsWith('PokerStars Hand #254000000001')).toBe(true);
    expect(hand.rawText.endsWith("folded before Flop (didn't bet)")).toBe(true);
  });

  it('reads the same with a byte-order mark and CR LF or CR line ends', () => {
    expect(parseTextHands('\uFEFF' + six.replace(/\n/g, '\r\n'))).toEqual([hand]);
    expect(parseTextHands(six.replace(/\n/g, '\r'))).toEqual([hand]);
  });

  it('goes through parseHands to the text reader', () => {
    expect(parseHands(six)).toEqual([hand]);
  });
});

describe('several hands in one text', () => {
  const hands = parseTextHands(multi);

  it('drops junk before the first hand and a hand without seats, keeps the others', () => {
    expect(hands.map((h) => h.handNumber)).toEqual(['RC1000001', '254000000078']);
  });

  it('cuts a time stamp in front of a header at the marker', () => {
    const h = hands[1];
    expect(h.rawText.startsWith('Hand #254000000078:')).toBe(true);
    // The cut word "PokerStars" plays no part; the euro amounts make it CoinPoker.
    expect(h.site).toBe('CoinPoker');
    expect(h.currency).toBe('EUR');
    expect(h.playedAt).toBe('2026-11-12T21:10:00.000Z');
    expect(h.maxSeats).toBe(9);
    expect(h.awards).toEqual([
      { player: 'Vireo', amount: 1, kind: 'uncalled' },
      { player: 'Vireo', amount: 1.55, kind: 'pot' },
    ]);
    expect(h.totalPot).toBe(1.6);
    expect(h.rake).toBe(0.05);
  });

  it('keeps the lines between hands with the hand before them', () => {
    expect(hands[0].rawText.endsWith('-- a note the player typed between hands --')).toBe(true);
    expect(hands[0].awards.filter((a) => a.kind === 'pot')).toHaveLength(1);
  });
});

describe('a hand run twice', () => {
  const [hand] = parseTextHands(twice);

  it('keeps both run boards and takes the first run as the board', () => {
    expect(hand.runBoards).toEqual([
      ['2c', '8d', 'Jh', '4s', '9d'],
      ['2c', '8d', 'Jh', 'Ac', '3h'],
    ]);
    expect(hand.board).toEqual(['2c', '8d', 'Jh', '4s', '9d']);
    expect(hand.streets.map((s) => `${s.name}${s.run}:${s.board.join('')}`)).toEqual([
      'preflop0:',
      'flop0:2c8dJh',
      'turn1:4s',
      'river1:9d',
      'turn2:Ac',
      'river2:3h',
    ]);
    expect(hand.awards).toEqual([
      { player: 'alder', amount: 149, kind: 'pot' },
      { player: 'birchwood', amount: 149, kind: 'pot' },
    ]);
    expect(hand.rake).toBe(2);
  });

  it('falls back to the main streets plus the first run when no board line is given', () => {
    const h = parseTextHands(twice.replace(/^(FIRST|SECOND) Board.*$/gm, ''))[0];
    expect(h.runBoards).toEqual([]);
    expect(h.board).toEqual(['2c', '8d', 'Jh', '4s', '9d']);
  });
});

describe('a tournament hand', () => {
  const [hand] = parseTextHands(tournament);

  it('splits the buy-in from the game and reads the level and antes', () => {
    expect(hand.tournament).toEqual({ id: '3900000001', buyIn: '$10+$1', level: 'V' });
    expect(hand.game).toBe("USD Hold'em No Limit");
    expect(hand.currency).toBe('chips');
    expect(hand.ante).toBe(25);
    expect(hand.posts.filter((p) => p.kind === 'ante')).toHaveLength(4);
    expect(hand.seats.map((s) => s.seat)).toEqual([1, 2, 4, 7]);
    expect(hand.showdowns).toEqual([{ player: 'larkspur', cards: null }]);
    // 01:30 on the November change day is read as daylight time.
    expect(hand.playedAt).toBe('2026-11-01T05:30:00.000Z');
  });
});

describe('headers and site detection', () => {
  const cash = (front: string, id = '77', stakes = '($1/$2 USD)') =>
    `${front}Hand #${id}: Hold'em No Limit ${stakes} - 2026/06/01 12:00:00 UTC`;
  const wpnTourney =
    'Game Hand #4401 - Tournament #55 - Holdem(No Limit) - Level 3 (10.00/20.00)- 2026/06/01 12:00:00 UTC';

  it.each([
    ['PokerStars prefix', [cash('PokerStars ')], { site: 'PokerStars', currency: 'USD', handNumber: '77' }],
    ['"Poker" with a plain id', [cash('Poker ', 'RC123', '($0.05/$0.10)')], { site: 'GGPoker' }],
    [
      '"Poker" with a ring_ id',
      [cash('Poker ', 'ring_42-x', '($0.05/$0.10)')],
      { site: 'ClubGG', handNumber: 'ring_42-x' },
    ],
    ['no prefix, euro amounts', [cash('', '5', '(€0.10/€0.25)')], { site: 'CoinPoker', currency: 'EUR' }],
    ['pound amounts', [cash('', '5', '(£1/£2)')], { site: null, currency: 'GBP' }],
    ['no money symbol', [cash('Club ', '5', '(1/2)')], { site: 'Club', currency: 'chips' }],
    ['room code wins', [cash('PokerStars '), '{"room" : "ggcl"}'], { site: 'ClubGG' }],
    ['unknown room code passed over', [cash(''), '"room":"zz" "room":"PMS_CPR"'], { site: 'CoinPoker' }],
    [
      'room after the hole cards is ignored',
      [cash('PokerStars '), 'Seat 2: z (5)', '*** HOLE CARDS ***', '"room":"cgg"'],
      { site: 'PokerStars' },
    ],
    [
      'PokerMaster with a club table',
      [cash('PokerMaster '), "Table 'CGG_1 x' 6-max Seat #1 is the button"],
      { site: 'ClubGG', tableName: 'CGG_1 x' },
    ],
    [
      'PokerMaster with a coin table',
      [cash('PokerMaster '), "Table 'pms_cpr_9' 6-max Seat #1 is the button"],
      { site: 'CoinPoker' },
    ],
    ['PokerMaster alone', [cash('PokerMaster ')], { site: 'PokerMaster' }],
    [
      'WPN tournament',
      [wpnTourney],
      { site: 'WPN', tournament: { id: '55', level: '3' }, smallBlind: 10, bigBlind: 20, currency: 'chips' },
    ],
    ['WPN tournament behind junk', ['log 12:00 ' + wpnTourney], { site: 'WPN', handNumber: '4401' }],
    [
      'WPN cash',
      ['Hand #2001 - Holdem(No Limit) - $0.25/$0.50 - 2026/06/01 12:00:00 GMT'],
      { site: 'WPN', currency: 'USD', bigBlind: 0.5, game: 'Holdem(No Limit)' },
    ],
    ['cash ante', [cash('', '8', '($1/$2 ante $0.25)')], { ante: 0.25 }],
    [
      'freeroll',
      ["PokerStars Game #9: Tournament #12, Freeroll Hold'em No Limit - Level I (10/20) - 2026/06/01 12:00:00 UTC"],
      { tournament: { id: '12', buyIn: 'Freeroll', level: 'I' } },
    ],
    ['empty game name', ['Hand #3: ($1/$2) - 2026/06/01 12:00:00'], { game: "Hold'em No Limit" }],
  ] as const)('%s', (_label, header, expected) => {
    const hand = oneHand(...header, SEAT);
    expect(hand).toMatchObject(expected);
  });

  it('never cuts junk joined to the marker by something other than a space', () => {
    const text = [cash('PokerStars '), SEAT, 'junk\t' + wpnTourney, 'Seat 2: other (5)'].join('\n');
    const hands = parseTextHands(text);
    expect(hands).toHaveLength(1);
    expect(hands[0].rawText).toContain('junk\tGame Hand #4401');
    expect(parseHeader('junk\t' + wpnTourney)).toBeNull();
  });

  it('tries the shortest tail first and never position 0', () => {
    const line = '2026-11-12 22:10:01 PokerStars ' + cash('');
    expect(stripHeaderPrefix(line)).toBe(cash(''));
    expect(stripHeaderPrefix('x ' + wpnTourney)).toBe(wpnTourney);
    expect(stripHeaderPrefix('no marker here')).toBe('no marker here');
    expect(matchHeader('Hand #1: not a header')).toBeNull();
  });

  it.each([
    ['a b Hand', 4, 0, 4],
    ['a b Hand', 4, 1, 2],
    ['a b Hand', 4, 2, 0],
    ['a b Hand', 4, 3, -1],
    ['ab  Hand', 4, 1, 3],
    ['a\tHand', 2, 1, -1],
    ['Hand', 0, 1, -1],
  ])('wordStartBefore(%j, %i, %i) = %i', (text, pos, k, expected) => {
    expect(wordStartBefore(text, pos, k)).toBe(expected);
  });
});

describe('lines of a hand', () => {
  const H = "PokerStars Hand #1: Hold'em No Limit ($1/$2 USD) - 2026/06/01 12:00:00 UTC";

  it('sets maxSeats from the table line, else from the seat numbers', () => {
    const seats6 = ['Seat 1: a (5)', 'Seat 6: b (5)'];
    expect(oneHand(H, "Table 'T' 9-max Seat #1 is the button", ...seats6).maxSeats).toBe(9);
    expect(oneHand(H, ...seats6).maxSeats).toBe(6);
    expect(oneHand(H, ...seats6, 'Seat 7: c (5)').maxSeats).toBe(9);
    expect(oneHand(H, "Table 'T' 2-max (Play Money) Seat #2 is the button", ...seats6)).toMatchObject({
      maxSeats: 2,
      buttonSeat: 2,
    });
  });

  it('drops a hand without seats and one whose header does not parse', () => {
    expect(parseTextHand([H, '*** HOLE CARDS ***'])).toBeNull();
    expect(parseTextHand(['not a header', SEAT])).toBeNull();
    expect(parseTextHand([])).toBeNull();
  });

  it('reads posts of every kind, the first positive ante and a plain post', () => {
    const hand = oneHand(
      H,
      'Seat 1: a (50)',
      'Seat 2: b (50)',
      'a: posts the ante 0',
      'b: posts the ante 2',
      'a: posts ante 3',
      'a: posts small & big blinds $3',
      'b: posts dead small blind $1',
      'b: posts dead big blind $2',
      'a: posts straddle $4',
      'b posts $2',
    );
    expect(hand.posts.map((p) => `${p.kind}:${p.amount}`)).toEqual([
      'ante:0',
      'ante:2',
      'ante:3',
      'sb+bb:3',
      'dead-sb:1',
      'dead-bb:2',
      'straddle:4',
      'post:2',
    ]);
    expect(hand.ante).toBe(2);
  });

  it('takes summary results only for players without a collected line, and summary cards once', () => {
    const hand = oneHand(
      H,
      'Seat 1: a (50)',
      'Seat 2: b b (50)',
      '*** HOLE CARDS ***',
      'a: collected $3 from side pot',
      '*** SUMMARY ***',
      'Total pot $10.50 | Rake $0.45 | JP Fee $0.05',
      'Seat 1: a (button) (small blind) showed [Ah Ad] and won ($3)',
      'Seat 2: b b (big blind) mucked [Kh Kd] and won (7.5) with two pair',
      'Seat 2: b b showed [2c 3c] and lost',
    );
    expect(hand.awards).toEqual([
      { player: 'a', amount: 3, kind: 'pot' },
      { player: 'b b', amount: 7.5, kind: 'pot' },
    ]);
    expect(hand.knownCards['b b']).toEqual(['Kh', 'Kd']);
    expect(hand.knownCards.a).toEqual(['Ah', 'Ad']);
    expect(hand.totalPot).toBe(10.5);
    expect(hand.rake).toBeCloseTo(0.5, 10);
  });

  it('adds a jackpot fee only when written with a money symbol', () => {
    const hand = oneHand(H, SEAT, '*** SUMMARY ***', 'Total pot 10 | Rake 1 | JP Fee 0.05');
    expect(hand.rake).toBe(1);
  });

  it('ignores action lines before the hole cards and after the show-down', () => {
    const hand = oneHand(
      H,
      'Seat 1: a (50)',
      'a: folds',
      '*** HOLE CARDS ***',
      'a: checks',
      '*** SHOW DOWN ***',
      'a: bets 5',
      'a: mucks hand',
      'a: shows [Qc Jc]',
      'Dealt to a [2c] [3d]',
    );
    expect(hand.streets).toHaveLength(1);
    expect(hand.streets[0].actions).toEqual([{ player: 'a', kind: 'check', allIn: false }]);
    expect(hand.showdowns).toEqual([
      { player: 'a', cards: null },
      { player: 'a', cards: ['Qc', 'Jc'] },
    ]);
    // A dealt line gives the cards of its last bracket group.
    expect(hand.knownCards.a).toEqual(['3d']);
    expect(hand.hero).toBe('a');
  });

  it('takes the first player with dealt cards as the hero', () => {
    const hand = oneHand(
      H,
      'Seat 1: a (5)',
      'Seat 2: b (5)',
      'Dealt to b []',
      'Dealt to a [Ks 2s]',
      'Dealt to b [3h 3d]',
    );
    expect(hand.hero).toBe('a');
    expect(hand.heroCards).toEqual(['Ks', '2s']);
    expect(hand.knownCards.b).toEqual(['3h', '3d']);
  });

  it('gives a turn line that repeats the flop only the turn card', () => {
    const hand = oneHand(H, SEAT, '*** FLOP *** [Ah 2h 3h]', '*** TURN *** [Ah 2h 3h] [4c]', '*** RIVER *** [Td]');
    expect(hand.streets.map((s) => s.board)).toEqual([['Ah', '2h', '3h'], ['4c'], ['Td']]);
    expect(hand.board).toEqual(['Ah', '2h', '3h', '4c', 'Td']);
  });

  it('treats any screen name as data, "__proto__" included', () => {
    const hand = oneHand(H, 'Seat 1: __proto__ (5)', 'Dealt to __proto__ [Ah Kh]', 'Seat 2: constructor (5)');
    expect(hand.knownCards.__proto__).toEqual(['Ah', 'Kh']);
    expect(Object.keys(hand.knownCards)).toEqual(['__proto__']);
    expect(({} as Record<string, unknown>).Ah).toBeUndefined();
  });

  it('skips over-long lines instead of running the patterns on them', () => {
    const long = 'Seat 2: ' + 'x ('.repeat(50_000) + '5)';
    const header = 'Hand #2: Tournament #1, $1 ' + 'a '.repeat(20_000) + '- Level 1 (1/2) - 2026/06/01 12:00:00';
    const hands = parseTextHands([H, SEAT, long, header, 'Seat 3: c (5)'].join('\n'));
    expect(hands).toHaveLength(1);
    expect(hands[0].seats.map((s) => s.seat)).toEqual([1, 3]);
  });
});

describe('actions and amounts', () => {
  it.each([
    ['raises', ' $2 to $6', { kind: 'raise', amount: 2, raiseTo: 6, allIn: false }],
    ['raises', ' to 6', { kind: 'raise', amount: 6, allIn: false }],
    ['bets', ' 10 and is all-in', { kind: 'bet', amount: 10, allIn: true }],
    ['calls', ' 1,250.50 and is all in', { kind: 'call', amount: 1250.5, allIn: true }],
    ['calls', '', { kind: 'call', allIn: false }],
    ['folds', ' [Ah Kd] and is all-in', { kind: 'fold', allIn: false }],
    ['checks', '', { kind: 'check', allIn: false }],
    ['bets', ' [2c 3c] €4', { kind: 'bet', amount: 4, allIn: false }],
  ])('%s%s', (verb, rest, expected) => {
    expect(parseAction('p', verb, rest)).toEqual({ player: 'p', ...expected });
  });

  it.each([
    ['1,234.5', 1234.5],
    ['12', 12],
    ['0.50', 0.5],
    ['.5', 0.5],
    ['1.2.3', 1.2],
    ['', 0],
    ['.', 0],
    ['abc', 0],
    ['9'.repeat(400), 0],
    [null, 0],
  ])('parseAmount(%j) = %d', (text, expected) => {
    expect(Object.is(parseAmount(text), expected)).toBe(true);
  });

  it('reads card groups and amount lists', () => {
    expect(parseAmounts('$2 to $6, . and ,')).toEqual([2, 6]);
    expect(splitCards('  Ah   Kd\tQc ')).toEqual(['Ah', 'Kd', 'Qc']);
    expect(lastCardGroup('[Ah Kd] [Qc]')).toEqual(['Qc']);
    expect(lastCardGroup('no cards')).toEqual([]);
    expect(lastCardGroup('bad ] order [')).toEqual([]);
  });
});

describe('action lines', () => {
  const H = "PokerStars Hand #1: Hold'em No Limit ($1/$2 USD) - 2026/06/01 12:00:00 UTC";
  const actionsOf = (line: string) => oneHand(H, SEAT, '*** HOLE CARDS ***', line).streets[0].actions;

  it.each([
    ['the name ends at the first verb', 'Mr calls: folds', [{ player: 'Mr', kind: 'call', allIn: false }]],
    [
      'a colon right before the blank is not part of the name',
      'a b: bets 3',
      [{ player: 'a b', kind: 'bet', amount: 3, allIn: false }],
    ],
    ['a name that is a colon', ':: calls 2', [{ player: ':', kind: 'call', amount: 2, allIn: false }]],
    ['a lone colon is the name', ': calls 2', [{ player: ':', kind: 'call', amount: 2, allIn: false }]],
    ['no name in front of the verb', ' calls 3', []],
    ['a verb that is only the start of a word', 'x: betsy 4', [{ player: 'x', kind: 'bet', amount: 4, allIn: false }]],
    ['a line separator after the verb', 'bob: calls 2\u2028 and more', []],
    ['a paragraph separator in the name', 'bo\u2029b: folds', []],
  ])('%s', (_, line, expected) => {
    expect(actionsOf(line)).toEqual(expected);
  });
});
