import { beforeEach, describe, expect, it, vi } from 'vitest';
import { QueryClient } from '@tanstack/react-query';

// A stand-in for the table API: records each write and answers from a script.
const h = vi.hoisted(() => {
  type Answer = { data?: unknown; error?: { message: string; code?: string } | null };
  const calls: { table: string; op: string; payload: unknown; filters: [string, unknown][] }[] = [];
  const answers: Answer[] = [];
  function from(table: string) {
    const call = { table, op: '', payload: undefined as unknown, filters: [] as [string, unknown][] };
    const chain = {
      insert(payload: unknown) {
        call.op = 'insert';
        call.payload = payload;
        return chain;
      },
      update(payload: unknown) {
        call.op = 'update';
        call.payload = payload;
        return chain;
      },
      eq(col: string, value: unknown) {
        call.filters.push([col, value]);
        return chain;
      },
      select() {
        return chain;
      },
      single() {
        calls.push(call);
        const a = answers.shift() ?? { data: { id: 'x' } };
        return Promise.resolve({ data: a.data ?? null, error: a.error ?? null, status: a.error ? 409 : 200 });
      },
    };
    return chain;
  }
  return { calls, answers, client: { from } };
});

vi.mock('@/data/cloudClient', () => ({ cloudClient: h.client }));
vi.mock('@/data/sync', () => ({ cacheResults: vi.fn() }));
vi.mock('./roster', () => ({ addToRoster: vi.fn() }));

import { saveNote } from './queries';
import type { ComposerForm } from './composerRules';
import type { PlayerRecord } from './vocab';

const form: ComposerForm = {
  name: ' Ann ',
  siteId: '',
  playerType: '',
  color: null,
  body: 'x',
  tags: [],
  stakeId: '',
  date: '2026-04-10',
  pinned: false,
  potType: '',
  line: [],
};
const ann = { id: 'p1', name: 'Ann', player_type: null, color: null } as PlayerRecord;

beforeEach(() => {
  h.calls.length = 0;
  h.answers.length = 0;
});

describe('saveNote', () => {
  it('on an existing player with its look unchanged: one update with only the time, then one insert', async () => {
    h.answers.push({ data: ann }, { data: { id: 'n1' } });
    await saveNote(new QueryClient(), { userId: 'u', target: { kind: 'existing', player: ann }, form });
    expect(h.calls.map((c) => [c.table, c.op])).toEqual([
      ['players', 'update'],
      ['player_notes', 'insert'],
    ]);
    expect(Object.keys(h.calls[0].payload as object)).toEqual(['updated_at']);
    expect(h.calls[0].filters).toEqual([
      ['id', 'p1'],
      ['user_id', 'u'],
    ]);
    expect(h.calls[1].payload).toMatchObject({ user_id: 'u', player_id: 'p1', body: 'x' });
  });

  it('turns a duplicate new name into its message and writes no note', async () => {
    h.answers.push({ error: { message: 'duplicate key', code: '23505' } });
    await expect(
      saveNote(new QueryClient(), { userId: 'u', target: { kind: 'new', name: 'Ann' }, form }),
    ).rejects.toThrow('"Ann" is already in your notes for that site — search for them instead.');
    expect(h.calls.map((c) => c.table)).toEqual(['players']);
  });

  it('reports a new player as soon as it exists, so a retry after a failed note writes only the note', async () => {
    h.answers.push({ data: ann }, { error: { message: 'network down' } });
    const created: PlayerRecord[] = [];
    await expect(
      saveNote(new QueryClient(), {
        userId: 'u',
        target: { kind: 'new', name: 'Ann' },
        form,
        onPlayerCreated: (p) => created.push(p),
      }),
    ).rejects.toThrow('network down');
    expect(created).toEqual([ann]);
    h.calls.length = 0;
    h.answers.push({ data: ann }, { data: { id: 'n1' } });
    await saveNote(new QueryClient(), { userId: 'u', target: { kind: 'existing', player: created[0] }, form });
    expect(h.calls.map((c) => [c.table, c.op])).toEqual([
      ['players', 'update'],
      ['player_notes', 'insert'],
    ]);
  });

  it('an edit updates the note by id and user', async () => {
    h.answers.push({ data: ann }, { data: { id: 'n1' } });
    const note = { id: 'n1' } as never;
    await saveNote(new QueryClient(), { userId: 'u', target: { kind: 'existing', player: ann }, form, note });
    expect(h.calls[1]).toMatchObject({
      table: 'player_notes',
      op: 'update',
      filters: [
        ['id', 'n1'],
        ['user_id', 'u'],
      ],
    });
  });
});
