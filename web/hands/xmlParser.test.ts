// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  blindsFromGameType,
  isSessionXml,
  normalizeSiteName,
  parseHandHistoryXml,
  parseIntOr,
  parseNumberLoose,
  parsePackedCards,
  parseSessionXml,
  parseSuitFirstCards,
  parseXml,
} from './xmlParser';
import { parseHands } from './parseHands';
import handsXml from './fixtures/hands.xml?raw';
import sessionXml from './fixtures/session.xml?raw';

const wrapHand = (actions: string, extra = '') => `<HandHistory>
  <HandId>1</HandId>${extra}
  <Players><Player SeatNumber="1" PlayerName="a" StartingStack="100" /><Player SeatNumber="2" PlayerName="b" StartingStack="100" /></Players>
  <Actions>${actions}</Actions>
</HandHistory>`;
const act = (player: string, type: string, amount: number | string, street = 'Flop', allIn = 'false') =>
  `<HandAction PlayerName="${player}" HandActionType="${type}" Amount="${amount}" IsAllIn="${allIn}" Street="${street}" />`;

describe('hand XML', () => {
  const hands = parseHandHistoryXml(handsXml);

  it('reads every hand element, skipping the cancelled one', () => {
    expect(hands.map((h) => h.handNumber)).toEqual(['7781001', '7781003']);
    expect(hands.every((h) => h.format === 'drivehud-xml')).toBe(true);
  });

  it('reads a cash hand', () => {
    const h = hands[0];
    expect(h).toMatchObject({
      site: 'WPN',
      playedAt: '2026-11-10T01:15:00.123Z',
      game: 'No Limit Holdem',
      smallBlind: 0.5,
      bigBlind: 1,
      ante: 0,
      currency: 'USD',
      tournament: null,
      tableName: 'Orchid 4',
      maxSeats: 6,
      buttonSeat: 2,
      hero: 'kestrel',
      heroCards: ['As', 'Qd'],
      totalPot: 24.5,
      rake: 1.1,
      board: ['Qh', '9s', '4d', '4c', 'Js'],
      runBoards: [],
    });
    expect(h.seats).toEqual([
      { seat: 1, name: 'kestrel', stack: 100 },
      { seat: 2, name: 'wren', stack: 58.25 },
      { seat: 3, name: 'plover', stack: 1250.5 },
      { seat: 5, name: 'dunlin', stack: 40 },
    ]);
    expect({ ...h.knownCards }).toEqual({
      kestrel: ['As', 'Qd'],
      plover: ['Kc', 'Kh'],
      dunlin: ['7s', '6s'],
      watcher: ['2c', '2d'],
    });
    expect(h.posts).toEqual([
      { player: 'plover', kind: 'sb', amount: 0.5 },
      { player: 'dunlin', kind: 'bb', amount: 1 },
    ]);
    expect(h.streets.map((s) => [s.name, s.board.join(''), s.actions.length])).toEqual([
      ['preflop', '', 4],
      ['flop', 'Qh9s4d', 4],
      ['turn', '4c', 0],
      ['river', 'Js', 0],
    ]);
    expect(h.streets[0].actions[0]).toEqual({ player: 'kestrel', kind: 'raise', amount: 2, raiseTo: 3, allIn: false });
    expect(h.streets[0].actions[2]).toEqual({ player: 'plover', kind: 'call', amount: 2.5, allIn: false });
    expect(h.streets[1].actions[2]).toEqual({ player: 'plover', kind: 'raise', amount: 8, raiseTo: 12, allIn: false });
    expect(h.awards).toEqual([
      { player: 'plover', amount: 8, kind: 'uncalled' },
      { player: 'plover', amount: 15.9, kind: 'pot' },
    ]);
    expect(h.showdowns).toEqual([
      { player: 'plover', cards: ['Kc', 'Kh'] },
      { player: 'watcher', cards: ['2c', '2d'] },
    ]);
  });

  it('reads a tournament hand with all-ins, antes and a second run', () => {
    const h = hands[1];
    expect(h).toMatchObject({
      site: 'PokerStars',
      currency: 'chips',
      tournament: { id: '99123' },
      tableName: null,
      maxSeats: 9,
      ante: 25,
      playedAt: '2026-06-01T10:00:00.000Z',
      runBoards: [
        ['Th', '8h', '2c'],
        ['Th', '8h', '2c', '5d', '9s'],
      ],
    });
    expect(h.streets.map((s) => s.name)).toEqual(['preflop', 'flop']);
    expect(h.streets[0].actions).toEqual([
      { player: 'tern', kind: 'raise', amount: 875, raiseTo: 1175, allIn: true },
      { player: 'gannet', kind: 'call', amount: 875, allIn: true },
    ]);
    expect(h.streets[1].actions).toEqual([]);
    expect(h.showdowns.map((s) => s.player)).toEqual(['gannet', 'tern']);
  });

  it('reads each hand back from its own raw text', () => {
    expect(hands[0].rawText.startsWith('<HandHistory>')).toBe(true);
    expect(hands[0].rawText.endsWith('</HandHistory>')).toBe(true);
    for (const h of hands) expect(parseHands(h.rawText)).toEqual([h]);
  });

  it.each([
    [
      'a raise counts what the raiser adds',
      act('a', 'BET', 2) + act('b', 'BET', 4) + act('a', 'RAISE', 6),
      { player: 'a', kind: 'raise', amount: 4, raiseTo: 8, allIn: false },
    ],
    [
      'an all-in with nothing bet is a bet',
      act('a', 'ALL_IN', 5),
      { player: 'a', kind: 'bet', amount: 5, allIn: true },
    ],
    [
      'an all-in above the top is a raise',
      act('b', 'BET', 4) + act('a', 'ALL_IN', -10),
      { player: 'a', kind: 'raise', amount: 6, raiseTo: 10, allIn: true },
    ],
    [
      'an all-in at the top is a call',
      act('b', 'BET', 4) + act('a', 'ALL_IN', 4),
      { player: 'a', kind: 'call', amount: 4, allIn: true },
    ],
    [
      'IsAllIn marks a call',
      act('b', 'BET', 4) + act('a', 'CALL', 4, 'Flop', 'True'),
      { player: 'a', kind: 'call', amount: 4, allIn: true },
    ],
    [
      'preflop starts from the blinds',
      act('a', 'SMALL_BLIND', 1, 'Preflop') + act('b', 'BIG_BLIND', 2, 'Preflop') + act('a', 'RAISE', 5, 'Preflop'),
      { player: 'a', kind: 'raise', amount: 4, raiseTo: 6, allIn: false },
    ],
  ])('%s', (_label, actions, expected) => {
    const [h] = parseHandHistoryXml(wrapHand(actions));
    const all = h.streets.flatMap((s) => s.actions);
    expect(all[all.length - 1]).toEqual(expected);
  });

  it('lists the streets a five-card board reached even without actions', () => {
    const [h] = parseHandHistoryXml(wrapHand(act('a', 'CHECK', 0), '<CommunityCards>2c3c4c5c6c</CommunityCards>'));
    expect(h.streets.map((s) => `${s.name}:${s.board.join('')}:${s.actions.length}`)).toEqual([
      'flop:2c3c4c:1',
      'turn:5c:0',
      'river:6c:0',
    ]);
  });

  it('keeps no hero whose name is not seated', () => {
    const [h] = parseHandHistoryXml(wrapHand('', '<HeroName>zed</HeroName>'));
    expect(h.hero).toBeNull();
    expect(h.heroCards).toEqual([]);
  });

  it('skips chunks that are not well-formed or have no seated player', () => {
    const broken = '<HandHistory><HandId>9</HandId><Players></HandHistory>';
    const seatless = '<HandHistory><HandId>8</HandId></HandHistory>';
    const hands2 = parseHandHistoryXml(broken + seatless + wrapHand(''));
    expect(hands2.map((h) => h.handNumber)).toEqual(['1']);
  });
});

describe('session XML', () => {
  const hands = parseSessionXml(sessionXml);

  it('reads every game with players', () => {
    expect(hands.map((h) => h.handNumber)).toEqual(['900001', '900002']);
    expect(parseHands(sessionXml)).toEqual(hands);
  });

  it('reads a game', () => {
    const h = hands[0];
    expect(h).toMatchObject({
      format: 'drivehud-session',
      site: 'CoinPoker',
      currency: 'EUR',
      tableName: 'Basalt',
      maxSeats: 9,
      buttonSeat: 3,
      hero: 'kestrel',
      heroCards: ['Ts', 'Ah'],
      smallBlind: 0.25,
      bigBlind: 0.5,
      ante: 0.05,
      game: 'Holdem NL €0.25/€0.50',
      playedAt: '2026-07-04T18:30:00.000Z',
      board: ['Kh', '9d', '4c'],
      totalPot: 10,
      rake: 0.5,
      tournament: null,
      runBoards: [],
    });
    expect({ ...h.knownCards }).toEqual({ kestrel: ['Ts', 'Ah'], plover: ['2d', '2c'] });
    expect(h.posts).toEqual([
      { player: 'wren', kind: 'ante', amount: 0.05 },
      { player: 'kestrel', kind: 'sb', amount: 0.25 },
      { player: 'wren', kind: 'bb', amount: 0.5 },
    ]);
    expect(h.streets).toEqual([
      {
        name: 'preflop',
        run: 0,
        board: [],
        actions: [
          { player: 'plover', kind: 'fold', allIn: false },
          { player: 'kestrel', kind: 'raise', amount: 1, raiseTo: 1.5, allIn: false },
          { player: 'wren', kind: 'call', amount: 1, allIn: false },
        ],
      },
      {
        name: 'flop',
        run: 0,
        board: ['Kh', '9d', '4c'],
        actions: [
          { player: 'kestrel', kind: 'bet', amount: 2, allIn: false },
          { player: 'wren', kind: 'raise', amount: 4, raiseTo: 6, allIn: false },
          { player: 'kestrel', kind: 'raise', amount: 44.25, raiseTo: 50.25, allIn: true },
        ],
      },
    ]);
    expect(h.awards).toEqual([
      { player: 'kestrel', amount: 9.5, kind: 'pot' },
      { player: 'kestrel', amount: 46.8, kind: 'uncalled' },
      { player: 'wren', amount: 2.5, kind: 'uncalled' },
    ]);
    expect(h.showdowns).toEqual([{ player: 'kestrel', cards: ['Ts', 'Ah'] }]);
  });

  it('takes the blinds from the game type when a game posts none', () => {
    expect(hands[1]).toMatchObject({
      smallBlind: 0.25,
      bigBlind: 0.5,
      playedAt: null,
      buttonSeat: 2,
      maxSeats: 6,
      rake: 0.5,
    });
    expect(hands[1].awards).toEqual([{ player: 'kestrel', amount: 1.5, kind: 'pot' }]);
  });

  it('stores a small session document that reads back into the same game', () => {
    for (const h of hands) {
      expect(h.rawText.startsWith('<session>\n<general>')).toBe(true);
      expect(parseHands(h.rawText)).toEqual([h]);
    }
  });

  it('is not recognised when its games carry no attributes', () => {
    const text = '<session><general/><game><general/></game></session>';
    expect(isSessionXml(text)).toBe(false);
    expect(parseHands(text)).toEqual([]);
  });
});

describe('unsafe or unreadable XML', () => {
  afterEach(() => vi.unstubAllGlobals());

  const entityBomb = `<?xml version="1.0"?>
<!DOCTYPE session [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;">]>
<session><general><nickname>&b;</nickname></general><game gamecode="1"><general><players><player seat="1" name="x"/></players></general></game></session>`;

  it('refuses documents with a document type or entity declarations', () => {
    expect(parseXml(entityBomb)).toBeNull();
    expect(parseSessionXml(entityBomb)).toEqual([]);
    expect(parseHands(entityBomb)).toEqual([]);
    const withDoctype = '<!DOCTYPE x>' + wrapHand('');
    expect(parseHandHistoryXml(withDoctype)).toEqual([]);
    expect(parseXml('<a/>')).not.toBeNull();
  });

  it('reads nothing without an XML parser', () => {
    vi.stubGlobal('DOMParser', undefined);
    expect(parseXml('<a/>')).toBeNull();
    expect(parseHands(handsXml)).toEqual([]);
    expect(parseHands(sessionXml)).toEqual([]);
  });

  it('gives no hands for a session that is not well-formed', () => {
    expect(parseSessionXml('<session><game gamecode="1">')).toEqual([]);
  });
});

describe('value readers', () => {
  it.each([
    ['$1,250.50', 1250.5],
    ['-2.00', -2],
    ['-0', 0],
    ['', 0],
    [null, 0],
    ['abc', 0],
    ['1-2', 1],
    ['--5', 0],
    ['.', 0],
  ])('parseNumberLoose(%j) = %d', (text, expected) => {
    expect(Object.is(parseNumberLoose(text), expected)).toBe(true);
  });

  it.each([
    ['12abc', 0, 12],
    [' 7', 0, 7],
    ['-0', 0, 0],
    ['x', -1, -1],
    [undefined, 5, 5],
    ['1.9', 0, 1],
    ['9'.repeat(30), 3, 3],
  ])('parseIntOr(%j, %i) = %i', (text, fallback, expected) => {
    expect(Object.is(parseIntOr(text, fallback), expected)).toBe(true);
  });

  it.each([
    ['AsKd', ['As', 'Kd']],
    ['As Kd', ['As', 'Kd']],
    ['10s', []],
    ['As!!Kd', ['As', 'Kd']],
    ['', []],
  ])('parsePackedCards(%j)', (text, expected) => {
    expect(parsePackedCards(text)).toEqual(expected);
  });

  it.each([
    ['S10 HA', ['Ts', 'Ah']],
    ['X d9 C2', ['9d', '2c']],
    ['Z9 s', []],
  ])('parseSuitFirstCards(%j)', (text, expected) => {
    expect(parseSuitFirstCards(text)).toEqual(expected);
  });

  it.each([
    ["NL Hold'em $0.25/$0.50", [0.25, 0.5]],
    ['1/2/5', [2, 5]],
    ['Holdem', [0, 0]],
    [null, [0, 0]],
  ])('blindsFromGameType(%j)', (text, expected) => {
    expect(blindsFromGameType(text)).toEqual(expected);
  });

  it.each([
    ['SportsBetting.ag', 'SportsBetting'],
    ['BetOnline', 'BetOnline'],
    ['TigerGaming', 'TigerGaming'],
    ['PokerStars', 'PokerStars'],
    ['coinpoker', 'CoinPoker'],
    ['ClubGG', 'ClubGG'],
    ['Americas Cardroom', 'WPN'],
    ['Winning Poker', 'WPN'],
    ['wpn', 'WPN'],
    ['ACR', 'WPN'],
    [' Some Room ', 'Some Room'],
    ['  ', null],
    [null, null],
  ])('normalizeSiteName(%j) = %j', (text, expected) => {
    expect(normalizeSiteName(text)).toBe(expected);
  });
});
