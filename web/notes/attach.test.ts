import { describe, expect, it } from 'vitest';
import { makeHand } from '@/hands/fixtures/makeHand';
import type { ParsedHand } from '@/hands/index';
import {
  attachedText,
  chunk,
  collectHands,
  duplicateAttachName,
  handImagePath,
  handRow,
  isOwnHandImagePath,
  imageSizeMessage,
  matchSite,
  opponentsOf,
  sniffImageType,
  validateHandImage,
} from './attach';
import type { PlayerRecord } from './vocab';
import { playerRecord } from './testRecords';

const seats = (...names: string[]) => names.map((name, i) => ({ seat: i + 1, name, stack: 100 }));
const hand = (n: string, fields: Partial<ParsedHand> = {}) => makeHand({ handNumber: n, ...fields });
const player = (name: string, aliases: string[] = []): PlayerRecord => playerRecord({ id: name, name, aliases });

describe('reading hands', () => {
  it('lists a hand found in two files once, latest first, undated last', () => {
    const a = hand('1', { playedAt: '2026-01-01T10:00:00Z' });
    const b = hand('2', { playedAt: null });
    const c = hand('3', { playedAt: '2026-02-01T10:00:00Z' });
    const xmlSameNumber = hand('1', { format: 'drivehud-xml', playedAt: '2025-01-01T00:00:00Z' });
    const read = collectHands([
      { hands: [a, b], fileName: 'one.txt' },
      { hands: [hand('1', { playedAt: '2026-01-01T10:00:00Z' }), c, xmlSameNumber], fileName: 'two.txt' },
    ]);
    expect(read.map((r) => [r.hand.format, r.hand.handNumber, r.fileName])).toEqual([
      ['pokerstars', '3', 'two.txt'],
      ['pokerstars', '1', 'one.txt'],
      ['drivehud-xml', '1', 'two.txt'],
      ['pokerstars', '2', 'one.txt'],
    ]);
  });

  it('groups opponents by screen name, matched ones first, then by hands', () => {
    const read = collectHands([
      {
        hands: [
          hand('1', { seats: seats('Hero', 'Zed', 'Bob_ggcl'), hero: 'Hero', site: 'GG' }),
          hand('2', { seats: seats('Hero', 'zed', 'Amy'), hero: 'Hero', site: 'Stars' }),
          hand('3', { seats: seats('Hero', 'ZED'), hero: 'Hero', site: 'GG' }),
        ],
        fileName: null,
      },
    ]);
    const found = opponentsOf(read, [player('bob'), player('Other', ['amy'])]);
    expect(found.map((o) => [o.name, o.hands, o.player?.name ?? null])).toEqual([
      ['Bob_ggcl', 1, 'bob'],
      ['Amy', 1, 'Other'],
      ['Zed', 3, null],
    ]);
    expect(found[2].sites).toEqual(['GG', 'Stars']);
  });

  const sites = [
    { id: 'gg', name: 'GGPoker', color: null },
    { id: 'blank', name: '  ', color: null },
    { id: 'stars', name: 'PokerStars', color: null },
  ];
  it.each([
    [['pokerstars'], 'stars'],
    [['GG'], 'gg'],
    [['PokerStars.it'], 'stars'],
    [['', '  '], null],
    [['Unknown', 'GGPoker'], 'gg'],
    [[], null],
  ])('site of a new player from %j → %j', (names, id) => {
    expect(matchSite(names, sites)).toBe(id);
  });

  it.each([
    [0, []],
    [200, [200]],
    [201, [200, 1]],
    [450, [200, 200, 50]],
  ])('%j rows go in requests of %j', (n, sizes) => {
    expect(chunk(Array.from({ length: n }, (_, i) => i)).map((c) => c.length)).toEqual(sizes);
  });
});

describe('rows', () => {
  const seated = hand('9', {
    seats: seats('Hero', 'Villain'),
    hero: 'Hero',
    knownCards: Object.assign(Object.create(null), { Villain: ['Ah', 'Kd'] }),
    bigBlind: 0,
    currency: 'USD',
    rawText: 'raw',
  });
  const input = { userId: 'u', playerId: 'p', noteId: null, names: ['villain'], title: ' Big bluff ', count: 1 };
  it('fills seat, cards and net for the player, the title only for a single hand', () => {
    const row = handRow({ hand: seated, fileName: 'a.txt' }, input);
    expect(row).toMatchObject({
      seat_name: 'Villain',
      player_cards: 'Ah Kd',
      player_net: 0,
      title: 'Big bluff',
      big_blind: null,
      file_name: 'a.txt',
      raw_text: 'raw',
    });
    expect(handRow({ hand: seated, fileName: null }, { ...input, count: 2 }).title).toBeNull();
  });

  it('a hand without the player has no seat, net or cards', () => {
    expect(handRow({ hand: seated, fileName: null }, { ...input, names: ['nobody'] })).toMatchObject({
      seat_name: null,
      player_net: null,
      player_cards: null,
    });
  });

  it.each([
    [3, 1, 'Attached 3 hands; 1 already attached was skipped.'],
    [1, 2, 'Attached 1 hand; 2 already attached were skipped.'],
  ])('done text %j %j', (added, skipped, text) => {
    expect(attachedText(added, skipped)).toBe(text);
  });

  it('duplicate name text keeps the name as typed', () => {
    expect(duplicateAttachName(' Bob ')).toBe('A player named " Bob " already exists for that site.');
  });
});

describe('screenshots', () => {
  const bytes = (...b: (number | string)[]) =>
    new Uint8Array(b.flatMap((x) => (typeof x === 'string' ? [...x].map((c) => c.charCodeAt(0)) : [x])));
  it.each([
    ['PNG', bytes(0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0), 'png'],
    ['JPEG', bytes(0xff, 0xd8, 0xff, 0xe0), 'jpg'],
    ['WebP', bytes('RIFF', 0, 0, 0, 0, 'WEBP'), 'webp'],
    ['GIF', bytes('GIF89a'), 'gif'],
    ['BMP', bytes('BM', 0, 0), null],
    ['SVG named .png', bytes('<svg xmlns='), null],
    ['HTML', bytes('<!doctype html>'), null],
    ['empty', bytes(), null],
  ])('%s → %j', (_, head, ext) => {
    expect(sniffImageType(head)?.ext ?? null).toBe(ext);
  });

  it.each([
    [10_485_760, null],
    [10_485_761, 'That image is 10.0 MB — the limit is 10 MB.'],
    [12_000_000, 'That image is 11.4 MB — the limit is 10 MB.'],
  ])('size %j', (n, message) => {
    expect(imageSizeMessage(n)).toBe(message);
  });

  it('refuses a disguised file whatever its name and stated type, and never reads a big one', async () => {
    const svg = new File(['<svg xmlns="http://www.w3.org/2000/svg"/>'], 'shot.png', { type: 'image/png' });
    expect(await validateHandImage(svg)).toBe('Use a PNG, JPEG, WebP or GIF image.');
    const png = new File([bytes(0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a)], 'x.bmp', { type: 'image/bmp' });
    expect(await validateHandImage(png)).toBeNull();
    const big = {
      size: 12_000_000,
      slice: () => {
        throw new Error('read');
      },
    } as unknown as Blob;
    expect(await validateHandImage(big)).toBe('That image is 11.4 MB — the limit is 10 MB.');
  });

  const user = '11111111-1111-4111-8111-111111111111';
  const playerId = '22222222-2222-4222-8222-222222222222';
  it('paths come from ids only, each upload its own', () => {
    const ids = ['a0000000-0000-4000-8000-000000000001', 'a0000000-0000-4000-8000-000000000002'];
    const next = () => ids.shift()!;
    expect(handImagePath(user, playerId, 'jpg', next)).toBe(
      `${user}/${playerId}/a0000000-0000-4000-8000-000000000001.jpg`,
    );
    expect(handImagePath(user, playerId, 'exe', next)).toBe(
      `${user}/${playerId}/a0000000-0000-4000-8000-000000000002.png`,
    );
    expect(handImagePath(user, playerId, 'png')).not.toBe(handImagePath(user, playerId, 'png'));
    expect(() => handImagePath(user, '../other', 'png')).toThrow();
  });
});

describe('removing screenshots', () => {
  const user = '11111111-1111-4111-8111-111111111111';
  const good = `${user}/22222222-2222-4222-8222-222222222222/33333333-3333-4333-8333-333333333333.webp`;
  it.each([
    [good, true],
    [good.replace('.webp', '.svg'), false],
    [
      `99999999-9999-4999-8999-999999999999/22222222-2222-4222-8222-222222222222/33333333-3333-4333-8333-333333333333.png`,
      false,
    ],
    [`${user}/../../other/x.png`, false],
    [`${user}/22222222-2222-4222-8222-222222222222/33333333-3333-4333-8333-333333333333.png/extra`, false],
    ['', false],
  ])('%j → %j', (path, ok) => {
    expect(isOwnHandImagePath(user, path)).toBe(ok);
  });
});
