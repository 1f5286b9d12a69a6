// The sync engine on a bad day: windows closed mid-push, answers lost,
// triggers arriving while another window pushes, rows committed late, rows
// deleted elsewhere.
import 'fake-indexeddb/auto';
import { describe, expect, it, vi } from 'vitest';
import { inProcessLock, PULL_OVERLAP_MS, ROW_NOT_FOUND } from './syncEngine';
import { backendError, FakeTableApi, NETWORK_DOWN, type FakeRequest } from './testing/fakeTableApi';
import { freshDb, makeWindow, settle, type Net } from './testing/harness';

const U = 'user-a';

const session = (id: string, extra: Record<string, unknown> = {}) => ({
  id,
  user_id: U,
  site_id: 'site-1',
  session_date: '2026-06-01',
  starting_balance: 100,
  ending_balance: 150,
  notes: null,
  custom_fields: {},
  ...extra,
});

/** One backend and one shared database; windows open over them on demand. */
function world() {
  const api = new FakeTableApi();
  const db = freshDb();
  const net: Net = { online: true };
  const lock = inProcessLock(`world-${Math.random()}`);
  const open = async () => {
    const w = makeWindow(api, db, net, { lock });
    await w.engine.startSync(U);
    return w;
  };
  /** Another device: writes straight to the backend. */
  const elsewhere = api.asClient();
  return { api, db, net, open, elsewhere };
}

const notesOnBackend = (api: FakeTableApi, id: string) => api.rows('sessions').find((r) => r.id === id)?.notes;

describe('a pull and the rows with queued changes', () => {
  it.each([
    ['delete', undefined],
    ['update', 'edited offline'],
  ] as const)(
    'an offline %s of a row written online survives the next start-up pull and is pushed',
    async (change, notes) => {
      const { api, db, net, open } = world();
      const main = await open();
      const row = await main.writes.insertLocalFirst('sessions', session(''));
      net.online = false;
      if (change === 'delete') await main.writes.deleteLocalFirst('sessions', row.id as string);
      else await main.writes.updateLocalFirst('sessions', row.id as string, { notes: 'edited offline' });
      main.engine.stopSync();

      // The window reopens online: its start-up pull sees the row on the backend.
      net.online = true;
      const reopened = await open();
      expect((await db.sessions.get(row.id as string))?.notes).toBe(notes);
      expect(await db._sync_queue.count()).toBe(1);

      await reopened.engine.processSyncQueue();
      expect(await db._sync_queue.count()).toBe(0);
      expect((await db.sessions.get(row.id as string))?.notes).toBe(notes);
      expect(notesOnBackend(api, row.id as string)).toBe(notes);
      if (notes) expect(await db.sessions.get(row.id as string)).toMatchObject({ session_profit: 50 });
    },
  );

  it('a pending insert is not replaced by the backend’s copy of an earlier send', async () => {
    const { api, db, net, open } = world();
    const main = await open();
    net.online = false;
    const row = await main.writes.insertLocalFirst('sessions', session('', { notes: 'latest' }));
    api.seed('sessions', [{ ...row, notes: 'first send', updated_at: '2027-01-01T00:00:00.000Z' }]);
    net.online = true;
    await main.engine.hydrateAll(U);
    expect((await db.sessions.get(row.id as string))?.notes).toBe('latest');
  });
});

describe('rows deleted or missed elsewhere', () => {
  it('a pull drops rows the backend no longer has, keeps pending inserts and fetches rows it lacks', async () => {
    const { api, db, net, open, elsewhere } = world();
    api.seed('sessions', [session('gone'), session('kept'), session('missed')]);
    const main = await open();
    expect(await db.sessions.count()).toBe(3);
    await elsewhere.from('sessions').delete().eq('id', 'gone');
    await db.sessions.delete('missed');
    net.online = false;
    const local = await main.writes.insertLocalFirst('sessions', session(''));
    net.online = true;
    await main.engine.hydrateAll(U);
    expect((await db.sessions.toArray()).map((r) => r.id).sort()).toEqual(['kept', 'missed', local.id].sort());
    expect(main.engine.getSyncStatus()).toMatchObject({ status: 'idle', lastError: null });
  });

  it('a mirror in step with the backend costs one count per table and no id reads', async () => {
    const { api, open } = world();
    api.seed('sessions', [session('a'), session('b')]);
    const main = await open();
    api.requests.length = 0;
    await main.engine.hydrateAll(U);
    const beyondPages = api.requests.filter(
      (r) => r.table === 'sessions' && !r.filters.some((f) => f.startsWith('updated_at=') || f.startsWith('or=')),
    );
    expect(beyondPages).toEqual([expect.objectContaining({ filters: [`user_id=eq.${U}`] })]); // the count
  });
});

describe('online writes to rows with queued changes', () => {
  it('go behind the queued entries, also after the backend was down', async () => {
    const { api, db, net, open } = world();
    api.seed('sessions', [session('e', { notes: 'original' })]);
    const main = await open();
    net.online = false;
    const n = await main.writes.insertLocalFirst('sessions', session('', { notes: 'n offline' }));
    await main.writes.updateLocalFirst('sessions', 'e', { notes: 'e offline' });
    // Online with the backend down: the run fails, both entries stay pending.
    api.faults.push(() => NETWORK_DOWN);
    net.online = true;
    await main.engine.processSyncQueue();
    expect(await db._sync_queue.where('status').equals('pending').count()).toBe(2);
    api.faults = [];

    await main.writes.updateLocalFirst('sessions', n.id as string, { notes: 'n online' });
    await main.writes.updateLocalFirst('sessions', 'e', { notes: 'e online' });
    await settle();
    await main.engine.processSyncQueue();
    expect(await db._sync_queue.count()).toBe(0);
    expect(notesOnBackend(api, n.id as string)).toBe('n online');
    expect(notesOnBackend(api, 'e')).toBe('e online');
    expect((await db.sessions.get('e'))?.notes).toBe('e online');
  });

  type Writes = Awaited<ReturnType<ReturnType<typeof world>['open']>>['writes'];
  it.each([
    ['update', (w: Writes) => w.updateLocalFirst('sessions', 'x', { notes: 'a' })],
    ['delete', (w: Writes) => w.deleteLocalFirst('sessions', 'x')],
    ['bulk update', (w: Writes) => w.bulkUpdateLocalFirst('sessions', ['y', 'x'], { notes: 'a' })],
    ['bulk delete', (w: Writes) => w.bulkDeleteLocalFirst('sessions', ['y', 'x'])],
  ])('an online %s that matches no row fails with "Row not found"', async (_name, write) => {
    const { api, db, open } = world();
    api.seed('sessions', [session('y')]);
    const main = await open();
    await db.sessions.put(session('x'));
    await expect(write(main.writes)).rejects.toThrow(ROW_NOT_FOUND);
    // The mirror follows the backend: the missing row is gone, the other row changed as asked.
    expect(await db.sessions.get('x')).toBeUndefined();
    expect(await db._sync_queue.count()).toBe(0);
  });
});

describe('a row’s queued changes in order', () => {
  it('a later change waits while an earlier one fails, so the earlier one never lands over it', async () => {
    const { api, db, net, open } = world();
    api.seed('sessions', [session('r', { notes: 'original' })]);
    const main = await open();
    net.online = false;
    await main.engine.enqueueSync('sessions', 'r', 'update', session('r', { notes: 'first' }));
    // A change made while the first was being pushed is an entry of its own.
    const [first] = await db._sync_queue.toArray();
    await db._sync_queue.update(first.id!, { status: 'syncing' });
    await main.engine.enqueueSync('sessions', 'r', 'update', session('r', { notes: 'second' }));
    await db._sync_queue.update(first.id!, { status: 'pending' });
    let refusals = 1;
    api.faults.push((req) =>
      req.op === 'update' && refusals-- > 0 ? backendError('deadlock detected', '40P01') : undefined,
    );
    net.online = true;
    await main.engine.processSyncQueue();
    expect(notesOnBackend(api, 'r')).toBe('original');
    await main.engine.processSyncQueue();
    expect(await db._sync_queue.count()).toBe(0);
    expect(notesOnBackend(api, 'r')).toBe('second');
  });
});

describe('a trigger while another window pushes', () => {
  it('is run after the holder instead of waiting for the timer', async () => {
    const { api, db, net, open } = world();
    const main = await open();
    const timer = await open();
    net.online = false;
    await main.engine.enqueueSync('sessions', 'a', 'insert', session('a'));
    let release!: () => void;
    const held = new Promise<void>((ok) => (release = ok));
    let pushing = false;
    api.hold = (req: FakeRequest) => {
      if (req.op !== 'upsert') return undefined;
      pushing = true;
      return held;
    };
    net.online = true;
    const running = main.engine.processSyncQueue();
    await vi.waitFor(() => expect(pushing).toBe(true));
    // While main pushes, the other window queues a change and the browser reports online.
    net.online = false;
    await timer.engine.enqueueSync('sessions', 'b', 'insert', session('b'));
    net.online = true;
    timer.engine.handleOnline();
    await settle();
    api.hold = () => undefined;
    release();
    await running;
    await vi.waitFor(async () => expect(await db._sync_queue.count()).toBe(0));
    // No timer tick was fired: the online trigger itself pushed 'b'.
    expect(
      api
        .rows('sessions')
        .map((r) => r.id)
        .sort(),
    ).toEqual(['a', 'b']);
  });
});

describe('a pull and rows committed late', () => {
  it.each([
    ['600 ms', 600, true],
    ['just inside the overlap', PULL_OVERLAP_MS - 1, true],
    ['beyond the overlap', PULL_OVERLAP_MS + 1000, false],
  ])(
    'a row stamped %s below the watermark that commits after the pull is fetched: %s',
    async (_name, behind, fetched) => {
      const { api, db, open } = world();
      const t = Date.UTC(2026, 6, 1, 12);
      api.seed('sessions', [session('early', { updated_at: new Date(t).toISOString() })]);
      const main = await open();
      // Its transaction stamped it before 'early' but committed only now.
      api.seed('sessions', [session('late', { updated_at: new Date(t - behind).toISOString() })]);
      api.requests.length = 0;
      await main.engine.hydrateTable('sessions', U);
      expect(!!(await db.sessions.get('late'))).toBe(fetched);
      expect(await db._sync_meta.get('sessions')).toMatchObject({
        lastSyncedAt: new Date(t).toISOString(),
        lastSyncedId: 'early',
      });
    },
  );

  it('a row read again does not replace a newer copy in the mirror', async () => {
    const { api, db, open } = world();
    api.seed('sessions', [session('r', { notes: 'old', updated_at: '2026-07-01T12:00:00.000Z' })]);
    const main = await open();
    await db.sessions.put(session('r', { notes: 'newer', updated_at: '2026-07-01T12:00:00.500Z' }));
    await main.engine.hydrateTable('sessions', U);
    expect((await db.sessions.get('r'))?.notes).toBe('newer');
  });
});

describe('a change sent again after its answer was lost', () => {
  type Road = 'answer lost' | 'never arrived' | 'window closed mid-push';
  const cases: Array<[Road, boolean, string]> = [
    ['answer lost', false, 'mine'],
    ['answer lost', true, 'theirs'],
    ['never arrived', false, 'mine'],
    ['never arrived', true, 'theirs'],
    ['window closed mid-push', true, 'theirs'],
  ];
  it.each(cases)(
    '%s, another device changed the row since: %s → backend keeps "%s"',
    async (road, changedElsewhere, final) => {
      const { api, db, net, open, elsewhere } = world();
      api.seed('sessions', [session('e', { notes: 'original', updated_at: '2026-07-01T12:00:00.000Z' })]);
      const main = await open();
      net.online = false;
      await main.writes.updateLocalFirst('sessions', 'e', { notes: 'mine' });
      net.online = true;
      if (road === 'window closed mid-push') {
        // The push reached the backend; the window closed before the answer.
        const entry = (await db._sync_queue.toArray())[0];
        await elsewhere.from('sessions').update({ notes: 'mine' }).eq('id', 'e');
        await db._sync_queue.update(entry.id!, { status: 'syncing' });
      } else {
        if (road === 'answer lost') api.loseAnswer = (req) => req.op === 'update';
        else api.faults.push((req) => (req.op === 'update' ? NETWORK_DOWN : undefined));
        await main.engine.processSyncQueue();
        api.loseAnswer = () => false;
        api.faults = [];
        expect(await db._sync_queue.where('status').equals('pending').count()).toBe(1);
      }
      if (changedElsewhere) await elsewhere.from('sessions').update({ notes: 'theirs' }).eq('id', 'e');
      const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
      const other = await open();
      await other.engine.processSyncQueue();
      warn.mockRestore();
      expect(await db._sync_queue.count()).toBe(0);
      expect(notesOnBackend(api, 'e')).toBe(final);
      expect((await db.sessions.get('e'))?.notes).toBe(final);
    },
  );

  it('a change made after the lost answer still goes out', async () => {
    const { api, db, net, open } = world();
    api.seed('sessions', [session('e', { notes: 'original' })]);
    const main = await open();
    net.online = false;
    await main.writes.updateLocalFirst('sessions', 'e', { notes: 'first' });
    net.online = true;
    api.loseAnswer = (req) => req.op === 'update';
    await main.engine.processSyncQueue();
    api.loseAnswer = () => false;
    net.online = false;
    await main.writes.updateLocalFirst('sessions', 'e', { notes: 'second' });
    net.online = true;
    await main.engine.processSyncQueue();
    expect(await db._sync_queue.count()).toBe(0);
    expect(notesOnBackend(api, 'e')).toBe('second');
  });

  it('an insert whose answer was lost is not sent over a later change', async () => {
    const { api, db, net, open, elsewhere } = world();
    const main = await open();
    net.online = false;
    const row = await main.writes.insertLocalFirst('sessions', session('', { notes: 'created' }));
    net.online = true;
    api.loseAnswer = (req) => req.op === 'upsert';
    await main.engine.processSyncQueue();
    api.loseAnswer = () => false;
    await elsewhere.from('sessions').update({ notes: 'theirs' }).eq('id', row.id);
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    await main.engine.processSyncQueue();
    warn.mockRestore();
    expect(await db._sync_queue.count()).toBe(0);
    expect(notesOnBackend(api, row.id as string)).toBe('theirs');
  });
});
