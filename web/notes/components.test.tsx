// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { Dialog, DialogContent } from '@/ui/dialog';
import { PlayerSearch } from './PlayerSearch';
import { CompanionPlayer } from './Companion';
import { PlayingCard } from './cards';
import { ColorPicker, SpotPicker, TagInput } from './widgets';
import type { NotesRow } from './notesData';
import type { PlayerNoteRecord, PlayerRecord } from './vocab';
import { noteRecord, playerRecord } from './testRecords';

vi.mock('./queries', () => ({ useUpdatePlayerLook: () => ({ mutate: vi.fn() }) }));

afterEach(cleanup);

const player = (name: string): PlayerRecord => playerRecord({ id: name, name });
const row = (p: PlayerRecord, notes: PlayerNoteRecord[] = []): NotesRow => ({
  player: p,
  site: null,
  stake: null,
  stakeBb: null,
  notes,
  hands: [],
  lastNoteDate: null,
  lastActivity: '',
  matchSnippet: null,
});

describe('PlayerSearch in a dialog', () => {
  it('Escape with text clears the box and leaves the dialog open; on an empty box it closes the dialog', () => {
    const onOpenChange = vi.fn();
    render(
      <Dialog open onOpenChange={onOpenChange}>
        <DialogContent>
          <PlayerSearch rows={[row(player('John'))]} siteId="" onOpen={vi.fn()} onNew={vi.fn()} />
        </DialogContent>
      </Dialog>,
    );
    const box = screen.getByRole('textbox', { name: 'Find a player' }) as HTMLInputElement;
    fireEvent.change(box, { target: { value: 'jo' } });
    const entries = screen.getAllByRole('option').map((o) => o.textContent ?? '');
    expect(entries[entries.length - 1]).toContain('New player “jo”');
    fireEvent.keyDown(box, { key: 'Escape' });
    expect(box.value).toBe('');
    expect(onOpenChange).not.toHaveBeenCalled();
    fireEvent.keyDown(box, { key: 'Escape' });
    expect(onOpenChange).toHaveBeenCalledWith(false);
  });

  it('arrows move the active entry and Enter chooses it', () => {
    const onOpen = vi.fn();
    const onNew = vi.fn();
    render(<PlayerSearch rows={[row(player('John')), row(player('Joan'))]} siteId="" onOpen={onOpen} onNew={onNew} />);
    const box = screen.getByRole('textbox', { name: 'Find a player' });
    fireEvent.change(box, { target: { value: 'jo' } });
    fireEvent.keyDown(box, { key: 'ArrowDown' });
    fireEvent.keyDown(box, { key: 'ArrowDown' });
    fireEvent.keyDown(box, { key: 'Enter' });
    expect(onNew).toHaveBeenCalledWith('jo');
    expect((box as HTMLInputElement).value).toBe('');
  });
});

describe('companion player', () => {
  it('shows the pinned notes, five recent ones and a button for the rest', () => {
    let n = 0;
    const note = (pinned: boolean): PlayerNoteRecord =>
      noteRecord({ id: `n${++n}`, body: `note ${n}`, is_pinned: pinned });
    const notes = [note(true), note(true), ...Array.from({ length: 7 }, () => note(false))];
    render(<CompanionPlayer row={row(player('Vera'), notes)} />);
    expect(screen.getAllByTestId('companion-note')).toHaveLength(7);
    expect(screen.getByText('Pinned')).toBeTruthy();
    expect(screen.getByText('Recent')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Show 2 more' }));
    expect(screen.getAllByTestId('companion-note')).toHaveLength(9);
    expect(screen.getByRole('button', { name: 'Show fewer' })).toBeTruthy();
  });
});

describe('widgets', () => {
  it.each([
    ['10h', 'T', 'rgb(171, 58, 63)', 'T♥', 'T of hearts'],
    ['Xz', 'X', 'rgb(75, 82, 94)', 'Xz', 'X of z'],
    [null, '', '', null, 'face-down card'],
  ])('PlayingCard %j', (card, text, background, title, name) => {
    render(<PlayingCard card={card} />);
    const el = screen.getByRole('img', { name });
    expect(el.textContent).toBe(text);
    if (background) expect(el.style.background).toBe(background);
    expect(el.getAttribute('title')).toBe(title);
  });

  it('ColorPicker: clicking the chosen colour clears it; "No colour" only while one is set', () => {
    const onChange = vi.fn();
    const { rerender } = render(<ColorPicker value={null} onChange={onChange} />);
    expect(screen.queryByRole('button', { name: 'No colour' })).toBeNull();
    rerender(<ColorPicker value="red" onChange={onChange} />);
    fireEvent.click(screen.getByRole('radio', { name: 'Red' }));
    expect(onChange).toHaveBeenLastCalledWith(null);
    fireEvent.click(screen.getByRole('radio', { name: 'Blue' }));
    expect(onChange).toHaveBeenLastCalledWith('blue');
    expect(screen.getByRole('button', { name: 'No colour' })).toBeTruthy();
  });

  it('SpotPicker X-B: a slot cuts the line back; actions stop at three steps', () => {
    const onLine = vi.fn();
    const { rerender } = render(<SpotPicker potType="" line={['X', 'B']} onPotType={vi.fn()} onLine={onLine} />);
    fireEvent.click(screen.getByTitle('Flop: tap to redo from here'));
    expect(onLine).toHaveBeenLastCalledWith([]);
    fireEvent.click(screen.getByTitle('Turn: tap to redo from here'));
    expect(onLine).toHaveBeenLastCalledWith(['X']);
    expect((screen.getByTitle('Check-raise') as HTMLButtonElement).disabled).toBe(false);
    rerender(<SpotPicker potType="" line={['X', 'B', 'B']} onPotType={vi.fn()} onLine={onLine} />);
    expect((screen.getByTitle('Check-raise') as HTMLButtonElement).disabled).toBe(true);
  });

  it('TagInput: ignores a duplicate written with "#", adds on a trailing comma', () => {
    const onChange = vi.fn();
    render(<TagInput value={['bluff']} onChange={onChange} />);
    const field = screen.getByRole('textbox');
    fireEvent.change(field, { target: { value: '#Bluff' } });
    fireEvent.keyDown(field, { key: 'Enter' });
    expect(onChange).not.toHaveBeenCalled();
    fireEvent.change(field, { target: { value: '#Tilt,' } });
    expect(onChange).toHaveBeenCalledWith(['bluff', 'Tilt']);
  });
});
