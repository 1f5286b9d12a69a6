// The writes of the session forms. A save that fails part-way keeps what it
// wrote; the dialog keeps one attempt record, so that a retry reuses the ids
// it made and does not write a second row, time entry or extra row.

export interface SessionWriteDeps {
  insert: (table: string, row: Record<string, unknown>) => Promise<unknown>;
  update: (table: string, id: string, changes: Record<string, unknown>) => Promise<void>;
  remove: (table: string, id: string) => Promise<void>;
  countOtherTimeEntries: (userId: string, date: string, excludeId?: string) => Promise<number>;
  findLinkedTimeEntry: (userId: string, sessionId: string) => Promise<string | null>;
}

export interface SaveAttempt {
  rowId: string;
  entryId: string;
  /** Made once, the first time a save needs one. */
  groupId?: string | null;
  entryNumber?: number;
  extraIds: Map<string, string>;
  /** Steps already written, with the payload they wrote. */
  written: Map<string, string>;
}

export function newSaveAttempt(newId: () => string): SaveAttempt {
  return { rowId: newId(), entryId: newId(), extraIds: new Map(), written: new Map() };
}

/** A unique-key refusal: the row with this id is already stored (an earlier try got through). */
export function isDuplicateKey(err: unknown): boolean {
  return typeof err === 'object' && err !== null && (err as { code?: unknown }).code === '23505';
}

/** Inserts a row under a fixed id; when that id is already stored, writes the values over it instead. */
export async function insertOnce(
  w: Pick<SessionWriteDeps, 'insert' | 'update'>,
  table: string,
  row: Record<string, unknown> & { id: string },
): Promise<void> {
  try {
    await w.insert(table, row);
  } catch (err) {
    if (!isDuplicateKey(err)) throw err;
    const { id, ...changes } = row;
    await w.update(table, id, changes);
  }
}

async function step(
  w: SessionWriteDeps,
  attempt: SaveAttempt,
  key: string,
  table: string,
  id: string,
  payload: Record<string, unknown>,
): Promise<void> {
  const text = JSON.stringify(payload);
  const done = attempt.written.get(key);
  if (done === text) return;
  if (done !== undefined) await w.update(table, id, payload);
  else await insertOnce(w, table, { ...payload, id });
  attempt.written.set(key, text);
}

export interface NewSessionPlan {
  userId: string;
  row: Record<string, unknown> & {
    session_date: string;
    site_id: string;
    duration_minutes: number | null;
    category_id: string | null;
  };
  /** Further rows keyed by their form entry id. */
  extras: { entryId: string; row: Record<string, unknown> }[];
  /** Whether this save gives its rows a group id. */
  needsGroup: boolean;
  newId: () => string;
}

/** Writes a new session: the row, its time entry when it has a duration, then the further rows together. */
export async function saveNewSession(w: SessionWriteDeps, attempt: SaveAttempt, plan: NewSessionPlan): Promise<void> {
  if (attempt.groupId === undefined || (plan.needsGroup && !attempt.groupId)) {
    attempt.groupId = plan.needsGroup ? plan.newId() : null;
  }
  const groupId = plan.needsGroup ? attempt.groupId : null;
  await step(w, attempt, 'row', 'sessions', attempt.rowId, { ...plan.row, session_group_id: groupId });

  const duration = plan.row.duration_minutes;
  if (duration !== null && duration > 0) {
    if (attempt.entryNumber === undefined) {
      attempt.entryNumber = (await w.countOtherTimeEntries(plan.userId, plan.row.session_date)) + 1;
    }
    const entry = {
      user_id: plan.userId,
      entry_date: plan.row.session_date,
      session_number: attempt.entryNumber,
      duration_minutes: duration,
      site_id: plan.row.site_id,
      session_id: attempt.rowId,
      category_id: plan.row.category_id,
    };
    await step(w, attempt, 'entry', 'time_entries', attempt.entryId, entry);
  } else if (attempt.written.has('entry')) {
    await w.remove('time_entries', attempt.entryId);
    attempt.written.delete('entry');
  }

  const results = await Promise.allSettled(
    plan.extras.map(({ entryId, row }) => {
      let id = attempt.extraIds.get(entryId);
      if (!id) {
        id = plan.newId();
        attempt.extraIds.set(entryId, id);
      }
      return step(w, attempt, `extra:${entryId}`, 'sessions', id, { ...row, session_group_id: groupId });
    }),
  );
  const failed = results.find((r): r is PromiseRejectedResult => r.status === 'rejected');
  if (failed) throw failed.reason;
}

export interface EditSessionPlan {
  userId: string;
  rowId: string;
  changes: Record<string, unknown> & {
    session_date: string;
    site_id: string;
    duration_minutes: number | null;
    category_id: string | null;
  };
}

/** Writes an edit and brings the linked time entry in line with the row's duration, site and date. */
export async function saveEditedSession(
  w: SessionWriteDeps,
  attempt: SaveAttempt,
  plan: EditSessionPlan,
): Promise<void> {
  const { changes } = plan;
  await w.update('sessions', plan.rowId, changes);
  await syncLinkedEntry(w, attempt, {
    userId: plan.userId,
    sessionId: plan.rowId,
    duration: changes.duration_minutes,
    siteId: changes.site_id,
    date: changes.session_date,
    categoryId: changes.category_id,
  });
}

/** Updates, creates or deletes the time entry that carries a row's duration. */
export async function syncLinkedEntry(
  w: SessionWriteDeps,
  attempt: Pick<SaveAttempt, 'entryId'>,
  p: {
    userId: string;
    sessionId: string;
    duration: number | null;
    siteId: string | null;
    date: string;
    categoryId: string | null;
  },
): Promise<void> {
  const linked = await w.findLinkedTimeEntry(p.userId, p.sessionId);
  if (p.duration !== null && p.duration > 0) {
    if (linked) {
      await w.update('time_entries', linked, { duration_minutes: p.duration, site_id: p.siteId, entry_date: p.date });
      return;
    }
    const number = (await w.countOtherTimeEntries(p.userId, p.date)) + 1;
    await insertOnce(w, 'time_entries', {
      id: attempt.entryId,
      user_id: p.userId,
      entry_date: p.date,
      session_number: number,
      duration_minutes: p.duration,
      site_id: p.siteId,
      session_id: p.sessionId,
      category_id: p.categoryId,
    });
  } else if (linked) {
    await w.remove('time_entries', linked);
  }
}
