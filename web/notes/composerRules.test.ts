import { describe, expect, it } from 'vitest';
import {
  canSave,
  duplicateNameMessage,
  isUnsaved,
  newPlayerRow,
  noteFieldsFor,
  parseAliases,
  playerUpdateFor,
  tagToAdd,
  toggleTag,
  type ComposerForm,
  type ComposerTarget,
} from './composerRules';
import type { PlayerNoteRecord, PlayerRecord } from './vocab';
import { playerRecord } from './testRecords';

const form = (fields: Partial<ComposerForm> = {}): ComposerForm => ({
  name: '',
  siteId: '',
  playerType: '',
  color: null,
  body: '',
  tags: [],
  stakeId: '',
  date: '2026-04-10',
  pinned: false,
  potType: '',
  line: [],
  ...fields,
});

const player = (fields: Partial<PlayerRecord> = {}): PlayerRecord => playerRecord({ ...fields });

const existing: ComposerTarget = { kind: 'existing', player: player() };
const fresh: ComposerTarget = { kind: 'new', name: 'Ann' };

describe('canSave', () => {
  it.each([
    ['pin only', existing, form({ pinned: true }), false, false],
    ['one tag', existing, form({ pinned: true, tags: ['x'] }), false, true],
    ['blank body', existing, form({ body: '  \n' }), false, false],
    ['a body', existing, form({ body: 'x' }), false, true],
    ['a pot type', existing, form({ potType: 'srp' }), false, true],
    ['a line step', existing, form({ line: ['X'] }), false, true],
    ['no date', existing, form({ body: 'x', date: '' }), false, false],
    ['while saving', existing, form({ body: 'x' }), true, false],
    ['new player without a name', fresh, form({ body: 'x', name: '  ' }), false, false],
    ['new player with a name', fresh, form({ body: 'x', name: 'Ann' }), false, true],
  ])('%s → %j', (_, target, f, saving, expected) => {
    expect(canSave(f, target, saving)).toBe(expected);
  });
});

describe('isUnsaved', () => {
  const note: PlayerNoteRecord = {
    id: 'n',
    user_id: 'u',
    player_id: 'p',
    note_date: '2026-04-01',
    stake_id: null,
    tags: ['a', 'b'],
    body: 'Body',
    is_pinned: false,
    pot_type: '3bp',
    line: 'X-B',
    created_at: '',
    updated_at: '',
  };
  const same = form({ body: 'Body', tags: ['a', 'b'], potType: '3bp', line: ['X', 'B'], date: '2026-04-01' });
  it.each([
    ['unchanged', same, false],
    ['body differs by a trailing blank', { ...same, body: 'Body ' }, true],
    ['tags in another order', { ...same, tags: ['b', 'a'] }, true],
    ['pot type', { ...same, potType: '' }, true],
    ['line', { ...same, line: ['X'] }, true],
    ['pin', { ...same, pinned: true }, true],
    ['date', { ...same, date: '2026-04-02' }, true],
    ['stakes', { ...same, stakeId: 's' }, true],
  ])('editing, %s → %j', (_, f, expected) => {
    expect(isUnsaved(f, note, 'ignored')).toBe(expected);
  });

  it.each([
    ['with a draft key: never', form({ body: 'x' }), 'p', false],
    ['without a draft key, with content', form({ body: 'x' }), null, true],
    ['without a draft key, pin only', form({ pinned: true }), null, false],
  ])('a new note %s', (_, f, key, expected) => {
    expect(isUnsaved(f, null, key)).toBe(expected);
  });
});

describe('save payloads', () => {
  const now = '2026-04-10T12:00:00.000Z';
  it.each([
    [
      'unchanged look: only the time',
      player({ player_type: 'fish', color: 'red' }),
      { playerType: 'fish', color: 'red' },
      { updated_at: now },
    ],
    ['stored null equals empty', player(), { playerType: '', color: null }, { updated_at: now }],
    [
      'type to none sends null, colour kept is absent',
      player({ player_type: 'fish', color: 'red' }),
      { playerType: '', color: 'red' },
      { updated_at: now, player_type: null },
    ],
    ['colour cleared', player({ color: 'red' }), { playerType: '', color: null }, { updated_at: now, color: null }],
    [
      'both changed',
      player(),
      { playerType: 'nit', color: 'blue' },
      { updated_at: now, player_type: 'nit', color: 'blue' },
    ],
  ])('player update: %s', (_, p, look, expected) => {
    expect(playerUpdateFor(p, look, now)).toEqual(expected);
  });

  it('a new player carries the trimmed name and nulls for empty choices', () => {
    expect(newPlayerRow('u', form({ name: '  Ann ', playerType: '', color: null }))).toEqual({
      user_id: 'u',
      name: 'Ann',
      site_id: null,
      stake_id: null,
      player_type: null,
      color: null,
    });
    expect(
      newPlayerRow('u', form({ name: 'Ann', siteId: 's', stakeId: 'k', playerType: 'fish', color: 'red' })),
    ).toMatchObject({
      site_id: 's',
      stake_id: 'k',
      player_type: 'fish',
      color: 'red',
    });
  });

  it('note fields: trimmed body, joined line, nulls for none', () => {
    expect(
      noteFieldsFor(
        form({ body: ' hi \n', tags: ['B', 'a'], line: ['X', 'B'], potType: '3bp', pinned: true, stakeId: 'k' }),
      ),
    ).toEqual({
      note_date: '2026-04-10',
      stake_id: 'k',
      tags: ['B', 'a'],
      body: 'hi',
      is_pinned: true,
      pot_type: '3bp',
      line: 'X-B',
    });
    expect(noteFieldsFor(form({ tags: ['x'] }))).toMatchObject({ stake_id: null, pot_type: null, line: null });
  });

  it('the duplicate-name message quotes the trimmed name', () => {
    expect(duplicateNameMessage(' Ann ')).toBe(
      '"Ann" is already in your notes for that site — search for them instead.',
    );
  });
});

describe('tags and aliases', () => {
  it.each([
    ['#Bluff', ['bluff'], false, null],
    ['  #Tilt ', [], false, 'Tilt'],
    ['#Tilt,', [], true, 'Tilt'],
    ['#Tilt,', [], false, 'Tilt,'],
    ['#', [], false, null],
    ['   ', [], false, null],
    ['##x', [], false, '#x'],
    ['constructor', ['__proto__'], false, 'constructor'],
  ])('tagToAdd(%j, %j, comma %j) = %j', (text, tags, comma, expected) => {
    expect(tagToAdd(text, tags, comma)).toBe(expected);
  });

  it.each([
    [['a', 'B'], 'b', ['a']],
    [['a'], 'C', ['a', 'C']],
  ])('toggleTag(%j, %j)', (tags, tag, expected) => {
    expect(toggleTag(tags, tag)).toEqual(expected);
  });

  it.each([
    [',a, ,b', ['a', 'b']],
    ['', []],
    [' x ,y,, ', ['x', 'y']],
  ])('parseAliases(%j)', (text, expected) => {
    expect(parseAliases(text)).toEqual(expected);
  });
});
