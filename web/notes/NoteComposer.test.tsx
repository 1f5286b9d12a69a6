// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { QueryClient, QueryClientProvider } from '@tanstack/react-query';

const h = vi.hoisted(() => ({ saveNote: vi.fn() }));
vi.mock('./queries', () => ({ saveNote: h.saveNote }));
vi.mock('@/data/authStore', async () => {
  const { create } = await import('zustand');
  return { useAuthStore: create(() => ({ user: { id: 'u' } })) };
});

import { NoteComposer } from './NoteComposer';
import type { PlayerRecord } from './vocab';

const ann = { id: 'p1', name: 'Ann', player_type: null, color: null, stake_id: null } as PlayerRecord;

function renderComposer(props: Partial<Parameters<typeof NoteComposer>[0]> = {}) {
  return render(
    <QueryClientProvider client={new QueryClient()}>
      <NoteComposer
        target={{ kind: 'existing', player: ann }}
        sites={[]}
        stakes={[{ id: 'k', small_blind: 1, big_blind: 2 }]}
        quickTags={['Bluff', 'Tilt']}
        context={{ siteId: '', stakeId: 'k' }}
        draftKey="p1"
        {...props}
      />
    </QueryClientProvider>,
  );
}

const saveButton = () => screen.getByRole('button', { name: /Save note/ }) as HTMLButtonElement;

beforeEach(() => {
  localStorage.clear();
  h.saveNote.mockReset();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('NoteComposer', () => {
  it('a pin alone cannot be saved; one tag can', () => {
    renderComposer();
    fireEvent.click(screen.getByRole('button', { name: 'Pin' }));
    expect(saveButton().disabled).toBe(true);
    fireEvent.click(screen.getByRole('button', { name: '#Bluff' }));
    expect(saveButton().disabled).toBe(false);
  });

  it('after a save the content clears, date and stakes stay, and "Saved" goes after 2.5 s', async () => {
    vi.useFakeTimers();
    h.saveNote.mockResolvedValue({ player: ann, note: { id: 'n' } });
    renderComposer();
    fireEvent.change(screen.getByRole('textbox', { name: 'Note' }), { target: { value: 'bets small with air' } });
    fireEvent.click(screen.getByRole('button', { name: '#Tilt' }));
    expect(JSON.parse(localStorage.getItem('quillarbent-note-drafts')!).p1.body).toBe('bets small with air');
    await act(async () => {
      fireEvent.keyDown(screen.getByRole('textbox', { name: 'Note' }), { key: 'Enter', ctrlKey: true });
    });
    expect(h.saveNote).toHaveBeenCalledTimes(1);
    expect(h.saveNote.mock.calls[0][1].form).toMatchObject({
      body: 'bets small with air',
      tags: ['Tilt'],
      stakeId: 'k',
    });
    expect((screen.getByRole('textbox', { name: 'Note' }) as HTMLTextAreaElement).value).toBe('');
    expect(screen.getByRole('button', { name: '#Tilt' }).getAttribute('aria-pressed')).toBe('false');
    expect(screen.getByTitle('Date and stakes').textContent).toBe('1/2 · today');
    expect(localStorage.getItem('quillarbent-note-drafts')).toBe('{}');
    expect(screen.queryByTestId('saved-mark')).not.toBeNull();
    act(() => vi.advanceTimersByTime(2500));
    expect(screen.queryByTestId('saved-mark')).toBeNull();
  });

  it('after the player was created and the note failed, the retry goes on from that player', async () => {
    h.saveNote.mockImplementationOnce(async (_cache, input) => {
      input.onPlayerCreated(ann);
      throw new Error('network down');
    });
    h.saveNote.mockResolvedValueOnce({ player: ann, note: { id: 'n' } });
    renderComposer({ target: { kind: 'new', name: 'Ann' }, draftKey: 'new:Ann' });
    fireEvent.change(screen.getByRole('textbox', { name: 'Note' }), { target: { value: 'x' } });
    await act(async () => fireEvent.click(saveButton()));
    expect(screen.getByRole('alert').textContent).toBe('network down');
    expect((screen.getByRole('textbox', { name: 'Note' }) as HTMLTextAreaElement).value).toBe('x');
    await act(async () => fireEvent.click(saveButton()));
    expect(h.saveNote.mock.calls[1][1].target).toEqual({ kind: 'existing', player: ann });
  });

  it('restores a draft with its strip, and marks an edit unsaved only when it differs', () => {
    localStorage.setItem(
      'quillarbent-note-drafts',
      JSON.stringify({ p1: { body: 'kept', tags: [], potType: '', line: [], pinned: false, at: Date.now() } }),
    );
    renderComposer({ collapsible: true });
    expect(screen.getByText('Draft restored')).toBeTruthy();
    expect((screen.getByRole('textbox', { name: 'Note' }) as HTMLTextAreaElement).value).toBe('kept');
    cleanup();
    const note = {
      id: 'n',
      player_id: 'p1',
      note_date: '2026-04-01',
      stake_id: null,
      tags: ['a'],
      body: 'b',
      is_pinned: false,
      pot_type: null,
      line: null,
    } as never;
    const { container } = renderComposer({ note });
    const form = container.querySelector('form')!;
    expect(form.getAttribute('data-unsaved')).toBeNull();
    fireEvent.change(screen.getByRole('textbox', { name: 'Note' }), { target: { value: 'b!' } });
    expect(form.getAttribute('data-unsaved')).toBe('true');
  });
});
