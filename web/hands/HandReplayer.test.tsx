// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { HandReplayLoader } from './HandReplayLoader';
import type { HandNav, KnownPlayer } from './HandReplayLoader';
import { HandReplayer } from './HandReplayer';
import type { ParsedHand } from './types';
import { actions, makeHand, street } from './fixtures/makeHand';
import six from './fixtures/six-handed.txt?raw';
import multi from './fixtures/multi-hand.txt?raw';
import twice from './fixtures/run-twice.txt?raw';

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});
beforeEach(() => window.localStorage.clear());

const loader = (rawText: string | null, extra: { nav?: HandNav | null; focusName?: string | null } = {}) =>
  render(
    <HandReplayLoader
      rawText={rawText}
      loading={false}
      error={null}
      focusName={extra.focusName ?? null}
      nav={extra.nav ?? null}
    />,
  );

/** [index, total] from the status line ("Flop · 9 / 20" → [8, 20]). */
const position = () => {
  const m = / (\d+) \/ (\d+)$/.exec(screen.getByTestId('replay-status').textContent ?? '')!;
  return [Number(m[1]) - 1, Number(m[2])];
};
const button = (name: string) => screen.getByRole('button', { name });
const seat = (name: string) => screen.getAllByTestId('seat').find((el) => el.dataset.name === name)!;
const stackOf = (name: string) => within(seat(name)).getByTestId('seat-stack').textContent;
const badges = () => screen.queryAllByTestId('equity-badge').map((b) => b.textContent);

/** Steps through every frame from the first, collecting what each one shows. */
function walk<T>(read: () => T): T[] {
  fireEvent.click(button('First action (Home)'));
  const [, total] = position();
  const out: T[] = [];
  for (let i = 0; i < total; i++) {
    out.push(read());
    fireEvent.click(button('Next action (→)'));
  }
  return out;
}

/** Two players all-in before the flop; Bob calls off his whole stack and loses. */
function allInHand(fields: Partial<ParsedHand> = {}): ParsedHand {
  return makeHand({
    handNumber: '42',
    currency: 'USD',
    buttonSeat: 1,
    seats: [
      { seat: 1, name: 'Ann', stack: 100 },
      { seat: 2, name: 'Bob', stack: 50 },
    ],
    posts: [
      { player: 'Ann', kind: 'sb', amount: 1 },
      { player: 'Bob', kind: 'bb', amount: 2 },
    ],
    streets: [
      street('preflop', '', actions('Ann raises 49 to 50', 'Bob calls 48 all-in')),
      street('flop', '2c 7d 9h', []),
      street('turn', 'Jc', []),
      street('river', '3s', []),
    ],
    showdowns: [
      { player: 'Ann', cards: ['Ah', 'Ad'] },
      { player: 'Bob', cards: ['Kc', 'Kd'] },
    ],
    awards: [{ player: 'Ann', amount: 100, kind: 'pot' }],
    totalPot: 100,
    board: ['2c', '7d', '9h', 'Jc', '3s'],
    ...fields,
  });
}

describe('loading a stored text', () => {
  it('replays only the first hand of a text with several', () => {
    loader(multi);
    expect(screen.getByTestId('hand-title').textContent).toMatch(/^NL Hold'em \$0\.05\/\$0\.1 {3}· {3}/);
    expect(screen.getByText('Hand #RC1000001 · PokerStars-format text')).toBeTruthy();
    expect(screen.queryByText(/254000000078/)).toBeNull();
    expect(seat('Lumen')).toBeTruthy();
  });

  it('shows the original text when no reader understands it', () => {
    const text = 'just some <b>notes</b>\nabout a hand';
    loader(text);
    expect(screen.getByText("This hand couldn't be parsed for the replayer — here is the original text.")).toBeTruthy();
    expect(screen.getByTestId('raw-hand-text').textContent).toBe(text);
    expect(document.querySelector('b')).toBeNull();
  });

  it('shows the raw text of the hand on the Text tab', () => {
    loader(six);
    fireEvent.click(screen.getByRole('tab', { name: 'Text' }));
    expect(screen.getByTestId('raw-hand-text').textContent).toContain('PokerStars Hand #254000000001');
  });
});

describe('autoplay', () => {
  it('advances every 1,100 ms, stops on the last frame, restarts from the first and stops on a seek', () => {
    vi.useFakeTimers();
    loader(six);
    const [, total] = position();
    fireEvent.click(button('Play / pause (Space)'));
    act(() => vi.advanceTimersByTime(1099));
    expect(position()[0]).toBe(0);
    act(() => vi.advanceTimersByTime(1));
    expect(position()[0]).toBe(1);
    act(() => vi.advanceTimersByTime(1100 * total));
    expect(position()[0]).toBe(total - 1);

    fireEvent.click(button('Play / pause (Space)'));
    expect(position()[0]).toBe(0);
    act(() => vi.advanceTimersByTime(2200));
    expect(position()[0]).toBe(2);
    fireEvent.click(button('Next action (→)'));
    expect(position()[0]).toBe(3);
    act(() => vi.advanceTimersByTime(5000));
    expect(position()[0]).toBe(3);

    fireEvent.click(button('Play / pause (Space)'));
    fireEvent.change(screen.getByRole('slider', { name: 'Replay position' }), { target: { value: '1' } });
    act(() => vi.advanceTimersByTime(5000));
    expect(position()[0]).toBe(1);
  });

  it('street buttons jump to their street and are disabled when the hand never got there', () => {
    loader(multi);
    expect((button('FLOP') as HTMLButtonElement).disabled).toBe(true);
    cleanup();
    loader(six);
    fireEvent.click(button('TURN'));
    expect(screen.getByTestId('replay-status').textContent).toMatch(/^Turn · /);
  });
});

describe('keyboard', () => {
  const nav = () => ({ index: 1, count: 3, onPrev: vi.fn(), onNext: vi.fn() });
  it.each([
    // label, tab, in a text box, key, ctrl, with nav, → next hand, previous hand, frame moved, default prevented
    ['Ctrl+→ on Details', 'Details', false, 'ArrowRight', true, true, 1, 0, false, true],
    ['PageUp on Details', 'Details', false, 'PageUp', false, true, 0, 1, false, true],
    ['→ on Details', 'Details', false, 'ArrowRight', false, true, 0, 0, false, false],
    ['→ on Replay', 'Replay', false, 'ArrowRight', false, true, 0, 0, true, true],
    ['Ctrl+← on Replay', 'Replay', false, 'ArrowLeft', true, true, 0, 1, false, true],
    ['PageDown without nav', 'Replay', false, 'PageDown', false, false, 0, 0, false, false],
    ['Ctrl+→ without nav', 'Replay', false, 'ArrowRight', true, false, 0, 0, false, false],
    ['End in a text box', 'Replay', true, 'End', false, true, 0, 0, false, false],
    ['→ in a text box', 'Replay', true, 'ArrowRight', false, true, 0, 0, false, false],
    ['Ctrl+→ in a text box', 'Replay', true, 'ArrowRight', true, true, 0, 0, false, false],
  ])('%s', (_label, tab, inBox, key, ctrlKey, withNav, next, prev, moved, prevented) => {
    const n = nav();
    render(
      <>
        <input aria-label="search" />
        <HandReplayLoader rawText={six} loading={false} error={null} focusName={null} nav={withNav ? n : null} />
      </>,
    );
    fireEvent.click(screen.getByRole('tab', { name: tab }));
    const target = inBox ? screen.getByRole('textbox', { name: 'search' }) : window;
    const notCancelled = fireEvent.keyDown(target, { key, ctrlKey });
    expect(n.onNext).toHaveBeenCalledTimes(next);
    expect(n.onPrev).toHaveBeenCalledTimes(prev);
    expect(!notCancelled).toBe(prevented);
    fireEvent.click(screen.getByRole('tab', { name: 'Replay' }));
    expect(position()[0]).toBe(moved ? 1 : 0);
  });

  it('Home, End and Space move the replay', () => {
    vi.useFakeTimers();
    loader(six);
    const [, total] = position();
    fireEvent.keyDown(window, { key: 'End' });
    expect(position()[0]).toBe(total - 1);
    fireEvent.keyDown(window, { key: 'Home' });
    expect(position()[0]).toBe(0);
    fireEvent.keyDown(window, { key: ' ' });
    act(() => vi.advanceTimersByTime(1100));
    expect(position()[0]).toBe(1);
  });

  it('the hand buttons follow the list', () => {
    const n = { ...nav(), index: 0 };
    loader(six, { nav: n });
    expect(screen.getByText('Hand 1 of 3')).toBeTruthy();
    const prev = screen.getByTitle('Previous hand (PgUp / Ctrl+←)') as HTMLButtonElement;
    const next = screen.getByTitle('Next hand (PgDn / Ctrl+→)') as HTMLButtonElement;
    expect([prev.disabled, next.disabled]).toEqual([true, false]);
    fireEvent.click(next);
    expect(n.onNext).toHaveBeenCalledTimes(1);
  });
});

describe('money and reads toggles', () => {
  it.each([
    ['a euro hand', { currency: 'EUR' }, ['$', 'BB'], '€48'],
    ['a hand in chips', { currency: 'chips' }, ['Chips', 'BB'], '48'],
    ['a tournament hand', { currency: 'USD', tournament: { id: '7' } }, ['Chips', 'BB'], '$48'],
    ['a hand without a big blind', { currency: 'USD', bigBlind: 0 }, ['$'], '$48'],
  ])('%s', (_label, fields, labels, bobStack) => {
    window.localStorage.setItem('quillarbent-hand-bb', '0');
    render(<HandReplayer hand={allInHand(fields)} focusName={null} nav={null} />);
    const money = ['$', 'Chips', 'BB'].filter((name) => screen.queryByRole('button', { name }));
    expect(money).toEqual(labels);
    expect(stackOf('Bob')).toBe(bobStack);
  });

  it('a stored big-blind setting has no effect without a big blind', () => {
    window.localStorage.setItem('quillarbent-hand-bb', '1');
    render(<HandReplayer hand={allInHand({ bigBlind: 0 })} focusName={null} nav={null} />);
    expect(stackOf('Bob')).toBe('$48');
    expect(button('$').getAttribute('aria-pressed')).toBe('true');
  });

  it('stores the toggles as "1" and "0" and reads them back', () => {
    const hand = allInHand();
    render(<HandReplayer hand={hand} focusName={null} nav={null} />);
    expect(screen.getAllByText('No notes')).toHaveLength(2);
    fireEvent.click(button('BB'));
    expect(window.localStorage.getItem('quillarbent-hand-bb')).toBe('1');
    expect(stackOf('Bob')).toBe('24 BB');
    fireEvent.click(button('Reads'));
    expect(window.localStorage.getItem('quillarbent-hand-reads')).toBe('0');
    expect(screen.queryByText('No notes')).toBeNull();
    cleanup();
    render(<HandReplayer hand={hand} focusName={null} nav={null} />);
    expect(stackOf('Bob')).toBe('24 BB');
    expect(screen.queryByText('No notes')).toBeNull();
    fireEvent.click(button('$'));
    fireEvent.click(button('Reads'));
    fireEvent.click(screen.getByRole('tab', { name: 'Details' }));
    expect(screen.queryByRole('button', { name: 'Reads' })).toBeNull();
    expect(window.localStorage.getItem('quillarbent-hand-bb')).toBe('0');
    expect(window.localStorage.getItem('quillarbent-hand-reads')).toBe('1');
  });

  it('works on with defaults when storage fails', () => {
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('blocked');
    });
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new Error('blocked');
    });
    render(<HandReplayer hand={allInHand()} focusName={null} nav={null} />);
    expect(stackOf('Bob')).toBe('$48');
    expect(screen.getAllByText('No notes')).toHaveLength(2);
    fireEvent.click(button('BB'));
    expect(stackOf('Bob')).toBe('24 BB');
  });

  it('shows a read for a noted player by normalised name', () => {
    const known = new Map<string, KnownPlayer>([
      ['bob', { name: 'Bob', type: 'station', color: 'red', tags: ['sticky', 'tilts'], notes: 1 }],
    ]);
    render(<HandReplayer hand={allInHand()} focusName={null} knownPlayers={known} nav={null} />);
    const tag = within(seat('Bob')).getByTestId('read-tag');
    expect(tag.textContent).toBe('Calling Station· 1 note');
    expect(tag.getAttribute('title')).toBe('Calling Station · sticky, tilts');
    expect(within(seat('Ann')).getByText('No notes').getAttribute('title')).toBe('Not in your notes');
  });
});

describe('the table', () => {
  it('shows equity from the all-in frame through the run-out and none on the result frames', () => {
    loader(six);
    const frames = walk(() => ({
      narrative: screen.getByTestId('replay-narrative').textContent ?? '',
      street: screen.getByTestId('replay-status').textContent!.split(' · ')[0],
      badges: badges(),
      sevens: within(seat('mossgrove')).queryByTestId('equity-badge')?.textContent,
      kings: within(seat('quietfern')).queryByTestId('equity-badge')?.textContent,
    }));
    const allIn = frames.findIndex((f) => f.narrative.startsWith('All-in — '));
    const result = frames.findIndex((f) => f.street === 'Result');
    expect(allIn).toBeGreaterThan(0);
    expect(result).toBeGreaterThan(allIn + 2);
    frames.forEach((f, i) => expect(f.badges.length, f.narrative).toBe(i >= allIn && i < result ? 2 : 0));
    // On the river the sevens have won: exactly 100 % and 0 %.
    expect([frames[result - 1].sevens, frames[result - 1].kings]).toEqual(['100%', '0%']);
    expect(frames[allIn].badges.every((b) => /^\d+\.\d%$/.test(b!))).toBe(true);
  });

  it('never shows equity for an Omaha hand, on the table or in the details', () => {
    const hand = allInHand({
      game: 'Omaha Pot Limit',
      showdowns: [
        { player: 'Ann', cards: ['Ah', 'Ad', '5s', '6s'] },
        { player: 'Bob', cards: ['Kc', 'Kd', '8h', '8s'] },
      ],
    });
    render(<HandReplayer hand={hand} focusName={null} nav={null} />);
    expect(walk(badges).flat()).toEqual([]);
    fireEvent.click(screen.getByRole('tab', { name: 'Details' }));
    expect(screen.queryByText('Equity Win')).toBeNull();
  });

  it('shows "All-in" on an empty stack until the result frame', () => {
    render(<HandReplayer hand={allInHand()} focusName={null} nav={null} />);
    const seen = walk(() => [screen.getByTestId('replay-status').textContent!.split(' · ')[0], stackOf('Bob')]);
    const call = seen.findIndex(([, stack]) => stack === 'All-in');
    expect(call).toBe(2);
    seen.slice(call).forEach(([street, stack]) => expect(stack).toBe(street === 'Result' ? '$0' : 'All-in'));
    expect(seen[seen.length - 1]).toEqual(['Result', '$0']);
  });

  it.each([
    ['no hero and no focus: the lowest seat', null, null, 'Ann'],
    ['the focus player', null, 'Cy', 'Cy'],
    ['the hero before the focus player', 'Bob', 'Cy', 'Bob'],
  ])('puts %s at the bottom', (_label, hero, focus, bottom) => {
    const hand = makeHand({
      hero,
      seats: [
        { seat: 7, name: 'Cy', stack: 10 },
        { seat: 2, name: 'Ann', stack: 10 },
        { seat: 4, name: 'Bob', stack: 10 },
      ],
    });
    render(<HandReplayer hand={hand} focusName={focus} nav={null} />);
    const plate = seat(bottom);
    expect([parseFloat(plate.style.left), parseFloat(plate.style.top)]).toEqual([50, 87]);
  });

  it('puts the result, else the last action, under each seat on the last frame', () => {
    render(<HandReplayer hand={allInHand()} focusName={null} nav={null} />);
    fireEvent.click(button('Last action (End)'));
    expect(within(seat('Ann')).getByTestId('seat-below').textContent).toBe('+$50');
    expect(within(seat('Bob')).getByTestId('seat-below').textContent).toBe('-$50');
    cleanup();
    loader(six);
    fireEvent.click(button('Last action (End)'));
    expect(within(seat('Tiller Ann')).getByTestId('seat-below').textContent).toBe('Fold');
  });
});

describe('details', () => {
  it.each([
    [
      'a flop all-in',
      six,
      [
        'BLINDS & ANTES',
        'SB posts SB $0.5, BB posts BB $1',
        'FLOP  $19.5',
        'HJ checks, Hero bets $12, HJ raises $91 all-in, Hero calls $79',
        'TURN  $201.5',
        '(no action)',
        'Equity Win',
        'HJ won $198.5',
        'Total pot $201.5 · Rake $3',
      ],
      ['preflop pot', 'Uncalled', 'RAN IT'],
    ],
    [
      'an uncalled raise',
      multi,
      ['PREFLOP  $0', 'Hero raises $0.3, SB folds, BB folds', 'Uncalled $0.2 returned to Hero', 'Hero won $0.25'],
      ['Equity Win', 'Rake'],
    ],
    [
      'a hand run twice',
      twice,
      ['RAN IT 2 TIMES', 'Run 1', 'Hero wins $149', 'Run 2', 'BB wins $149', 'Total pot $300 · Rake $'],
      ['TURN'],
    ],
  ])('%s', (_label, text, present, absent) => {
    loader(text);
    fireEvent.click(screen.getByRole('tab', { name: 'Details' }));
    const shown = screen.getByTestId('hand-details').textContent ?? '';
    for (const part of present) expect(shown).toContain(part);
    for (const part of absent) expect(shown).not.toContain(part);
  });

  it('orders the seats by position and marks the hero', () => {
    loader(six, { focusName: 'mossgrove' });
    fireEvent.click(screen.getByRole('tab', { name: 'Details' }));
    const rows = [...screen.getByTestId('hand-details').querySelectorAll('tr')];
    expect(rows.map((r) => r.querySelector('td')?.textContent)).toEqual(['UTG', 'HJ', 'CO', 'BTN', 'SB', 'BB']);
    expect(rows[3].textContent).toBe('BTNquietfern (Hero)$120120BB-$100');
    expect(rows[1].textContent).toBe('HJmossgrove$100100BB+$98.5');
  });
});
