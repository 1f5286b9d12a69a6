// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { HandViewerDialog, type HandViewerDialogProps } from './HandViewerDialog';
import type { PlayerHandRecord, PlayerNoteRecord } from './vocab';

vi.mock('./queries', () => ({
  usePlayerHandRaw: (id: string) => ({ data: `raw text of ${id}`, isLoading: false, isError: false, error: null }),
  useHandImageUrl: () => ({ data: 'blob:shot', isLoading: false, isError: false, error: null }),
}));
vi.mock('@/hands/HandReplayLoader', () => ({
  HandReplayLoader: ({ rawText, nav }: { rawText: string; nav: { index: number; count: number } | null }) => (
    <p data-testid="loader">
      {rawText} {nav ? `${nav.index + 1} of ${nav.count}` : 'alone'}
    </p>
  ),
}));

afterEach(cleanup);

const hand = (id: string, fields: Partial<PlayerHandRecord> = {}): PlayerHandRecord => ({
  id,
  user_id: 'u',
  player_id: 'p',
  note_id: null,
  format: 'image',
  site: null,
  hand_number: null,
  played_at: null,
  stakes_label: null,
  big_blind: null,
  currency: null,
  hero_name: null,
  seat_name: null,
  player_net: null,
  player_cards: null,
  title: null,
  file_name: null,
  image_path: `u/p/${id}.png`,
  created_at: '',
  updated_at: '',
  ...fields,
});
const note: PlayerNoteRecord = {
  id: 'n1',
  user_id: 'u',
  player_id: 'p',
  note_date: '2026-05-06',
  stake_id: null,
  tags: [],
  body: 'Floats wide',
  is_pinned: false,
  pot_type: null,
  line: null,
  created_at: '',
  updated_at: '',
};

function show(overrides: Partial<HandViewerDialogProps>) {
  const props: HandViewerDialogProps = {
    viewer: null,
    notes: [note],
    knownPlayers: new Map(),
    onNavigate: vi.fn(),
    onClose: vi.fn(),
    onDelete: vi.fn(),
    onLinkNote: vi.fn(),
    onSetImage: vi.fn(),
    imageBusy: false,
    imageError: null,
    ...overrides,
  };
  render(<HandViewerDialog {...props} />);
  return props;
}

describe('hand viewer', () => {
  const list = [hand('a'), hand('b', { format: 'pokerstars', image_path: null }), hand('c')];

  it('steps through screenshots with its own buttons, disabled at the ends', () => {
    const props = show({ viewer: { hand: list[2], list } });
    expect(screen.getByText('3 / 3')).toBeTruthy();
    expect((screen.getByRole('button', { name: 'Next hand' }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(screen.getByRole('button', { name: 'Previous hand' }));
    expect(props.onNavigate).toHaveBeenCalledWith(list[1]);
  });

  it('leaves navigation of a text hand to the replayer, with its place in the list', () => {
    show({ viewer: { hand: list[1], list } });
    expect(screen.getByTestId('loader').textContent).toBe('raw text of b 2 of 3');
    expect(screen.queryByRole('button', { name: 'Next hand' })).toBeNull();
    expect(screen.getByRole('button', { name: /Add screenshot/ })).toBeTruthy();
  });

  it('unlinks with "Not linked to a note" and links with a note option', () => {
    const props = show({ viewer: { hand: hand('a', { note_id: 'n1' }), list: [] } });
    const select = screen.getByRole('combobox', { name: 'Linked note' });
    expect(screen.getByRole('option', { name: '📝 2026-05-06 — Floats wide' })).toBeTruthy();
    fireEvent.change(select, { target: { value: '' } });
    expect(props.onLinkNote).toHaveBeenLastCalledWith('a', null);
    fireEvent.change(select, { target: { value: 'n1' } });
    expect(props.onLinkNote).toHaveBeenLastCalledWith('a', 'n1');
  });

  it('hands over the chosen screenshot and clears the picker for the next choice', () => {
    const props = show({ viewer: { hand: list[0], list }, imageError: 'That image is 12.0 MB — the limit is 10 MB.' });
    expect(screen.getByText('That image is 12.0 MB — the limit is 10 MB.')).toBeTruthy();
    const input = screen.getByLabelText('Screenshot for this hand') as HTMLInputElement;
    const file = new File(['x'], 'x.png', { type: 'image/png' });
    fireEvent.change(input, { target: { files: [file] } });
    expect(props.onSetImage).toHaveBeenCalledWith(list[0], file);
    expect(input.value).toBe('');
  });

  it('disables the screenshot button while an upload runs', () => {
    show({ viewer: { hand: list[0], list }, imageBusy: true });
    expect((screen.getByRole('button', { name: /Replace screenshot/ }) as HTMLButtonElement).disabled).toBe(true);
  });
});
