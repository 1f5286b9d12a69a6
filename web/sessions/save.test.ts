import { describe, expect, it } from 'vitest';
import { newSaveAttempt, saveEditedSession, saveNewSession, type SessionWriteDeps } from './save';

type Row = Record<string, unknown> & { id: string };

/** Two in-memory tables; `failNext` makes the next write to a table throw once. */
function fakeStore() {
  const tables: Record<string, Map<string, Row>> = { sessions: new Map(), time_entries: new Map() };
  const failNext: Record<string, Error | undefined> = {};
  const check = (table: string) => {
    const err = failNext[table];
    if (err) {
      failNext[table] = undefined;
      throw err;
    }
  };
  const w: SessionWriteDeps = {
    async insert(table, row) {
      check(table);
      const r = row as Row;
      if (tables[table].has(r.id)) throw Object.assign(new Error('duplicate key'), { code: '23505' });
      tables[table].set(r.id, { ...r });
    },
    async update(table, id, changes) {
      check(table);
      const r = tables[table].get(id);
      if (r) tables[table].set(id, { ...r, ...changes });
    },
    async remove(table, id) {
      check(table);
      tables[table].delete(id);
    },
    async countOtherTimeEntries(user, date, ex) {
      return [...tables.time_entries.values()].filter((e) => e.user_id === user && e.entry_date === date && e.id !== ex)
        .length;
    },
    async findLinkedTimeEntry(user, sid) {
      return [...tables.time_entries.values()].find((e) => e.user_id === user && e.session_id === sid)?.id ?? null;
    },
  };
  return { w, tables, failNext };
}

let n = 0;
const newId = () => `id${++n}`;
const row = (over: Record<string, unknown> = {}) => ({
  user_id: 'u',
  site_id: 'a',
  session_date: '2026-03-07',
  duration_minutes: 90 as number | null,
  category_id: 'c',
  game_type: 'cash',
  ...over,
});

describe('saving a new session', () => {
  it('a failed time entry, then a retry: one row, one entry, one of each extra', async () => {
    const { w, tables, failNext } = fakeStore();
    const attempt = newSaveAttempt(newId);
    const plan = {
      userId: 'u',
      row: row(),
      extras: [{ entryId: 'x1', row: row({ site_id: 'b', duration_minutes: null }) }],
      needsGroup: false,
      newId,
    };
    failNext.time_entries = new Error('boom');
    await expect(saveNewSession(w, attempt, plan)).rejects.toThrow('boom');
    expect(tables.sessions.size).toBe(1);
    await saveNewSession(w, attempt, plan);
    expect(tables.sessions.size).toBe(2);
    expect([...tables.time_entries.values()]).toEqual([
      expect.objectContaining({
        session_id: attempt.rowId,
        session_number: 1,
        duration_minutes: 90,
        site_id: 'a',
        category_id: 'c',
      }),
    ]);
  });

  it('a failed extra row, then a retry: the others are not written twice', async () => {
    const { w, tables, failNext } = fakeStore();
    const attempt = newSaveAttempt(newId);
    const extras = ['b', 'c'].map((s) => ({ entryId: `e-${s}`, row: row({ site_id: s, duration_minutes: null }) }));
    const plan = { userId: 'u', row: row({ game_type: 'tournament' }), extras, needsGroup: true, newId };
    let calls = 0;
    const flaky: SessionWriteDeps = {
      ...w,
      insert: async (t, r) => {
        if (t === 'sessions' && (r as Row).site_id === 'c' && calls++ === 0) throw new Error('net');
        return w.insert(t, r);
      },
    };
    await expect(saveNewSession(flaky, attempt, plan)).rejects.toThrow('net');
    await saveNewSession(flaky, attempt, plan);
    const rows = [...tables.sessions.values()];
    expect(rows.map((r) => r.site_id).sort()).toEqual(['a', 'b', 'c']);
    const groups = new Set(rows.map((r) => r.session_group_id));
    expect(groups.size).toBe(1);
    expect(rows.map((r) => r.id)).not.toContain([...groups][0]);
    expect(tables.time_entries.size).toBe(1);
    void failNext;
  });

  it('a write that got through but answered with an error is taken as done on the retry', async () => {
    const { w, tables } = fakeStore();
    const attempt = newSaveAttempt(newId);
    let first = true;
    const lost: SessionWriteDeps = {
      ...w,
      insert: async (t, r) => {
        await w.insert(t, r);
        if (t === 'sessions' && first) {
          first = false;
          throw new Error('connection reset');
        }
      },
    };
    const plan = { userId: 'u', row: row({ duration_minutes: null }), extras: [], needsGroup: false, newId };
    await expect(saveNewSession(lost, attempt, plan)).rejects.toThrow();
    await saveNewSession(lost, attempt, plan);
    expect(tables.sessions.size).toBe(1);
  });

  it('changes typed between the failure and the retry reach the written row', async () => {
    const { w, tables, failNext } = fakeStore();
    const attempt = newSaveAttempt(newId);
    failNext.time_entries = new Error('boom');
    await expect(
      saveNewSession(w, attempt, { userId: 'u', row: row(), extras: [], needsGroup: false, newId }),
    ).rejects.toThrow();
    await saveNewSession(w, attempt, {
      userId: 'u',
      row: row({ notes: 'fixed', duration_minutes: 60 }),
      extras: [],
      needsGroup: false,
      newId,
    });
    expect(tables.sessions.get(attempt.rowId)).toMatchObject({ notes: 'fixed' });
    expect(tables.time_entries.get(attempt.entryId)).toMatchObject({ duration_minutes: 60, session_number: 1 });
  });

  it('a second log on the same date gets number 2; a duration of 0 makes no entry', async () => {
    const { w, tables } = fakeStore();
    await saveNewSession(w, newSaveAttempt(newId), { userId: 'u', row: row(), extras: [], needsGroup: false, newId });
    await saveNewSession(w, newSaveAttempt(newId), { userId: 'u', row: row(), extras: [], needsGroup: false, newId });
    await saveNewSession(w, newSaveAttempt(newId), {
      userId: 'u',
      row: row({ duration_minutes: 0 }),
      extras: [],
      needsGroup: false,
      newId,
    });
    expect([...tables.time_entries.values()].map((e) => e.session_number)).toEqual([1, 2]);
    expect(tables.sessions.size).toBe(3);
  });
});

describe('saving an edit', () => {
  async function setup() {
    const s = fakeStore();
    const attempt = newSaveAttempt(newId);
    await saveNewSession(s.w, attempt, { userId: 'u', row: row(), extras: [], needsGroup: false, newId });
    await s.w.insert('time_entries', { id: 'other', user_id: 'u', entry_date: '2026-03-09' });
    return { ...s, id: attempt.rowId, entryId: attempt.entryId };
  }
  const edit = (over: Record<string, unknown>) =>
    ({ ...row(), ...over }) as ReturnType<typeof row> & {
      session_date: string;
      site_id: string;
      duration_minutes: number | null;
      category_id: string | null;
    };

  it.each([
    [
      'a date-only change moves the entry and keeps its number',
      { session_date: '2026-03-09' },
      { entry_date: '2026-03-09', session_number: 1, duration_minutes: 90 },
    ],
    [
      'a site change moves the entry to the site, the category stays',
      { site_id: 'b', category_id: 'z' },
      { site_id: 'b', category_id: 'c' },
    ],
  ])('%s', async (_, over, expected) => {
    const { w, tables, id, entryId } = await setup();
    await saveEditedSession(w, newSaveAttempt(newId), { userId: 'u', rowId: id, changes: edit(over) });
    expect(tables.time_entries.get(entryId)).toMatchObject(expected);
  });

  it("clearing the duration deletes the entry; adding one back makes an entry numbered after the date's others", async () => {
    const { w, tables, id, entryId } = await setup();
    await saveEditedSession(w, newSaveAttempt(newId), {
      userId: 'u',
      rowId: id,
      changes: edit({ duration_minutes: null }),
    });
    expect(tables.time_entries.has(entryId)).toBe(false);
    await saveEditedSession(w, newSaveAttempt(newId), {
      userId: 'u',
      rowId: id,
      changes: edit({ duration_minutes: 30, session_date: '2026-03-09' }),
    });
    const linked = [...tables.time_entries.values()].filter((e) => e.session_id === id);
    expect(linked).toEqual([
      expect.objectContaining({ session_number: 2, duration_minutes: 30, entry_date: '2026-03-09', category_id: 'c' }),
    ]);
  });
});
