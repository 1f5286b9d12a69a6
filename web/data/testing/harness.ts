// Builds "windows" of the data layer over a shared fake database and fake
// backend, for unit tests.
import { QuillarbentDb } from '../localDb';
import { createLocalFirstWrites } from '../localFirst';
import { createSyncEngine, inProcessLock, type ExclusiveLock } from '../syncEngine';
import { FakeTableApi } from './fakeTableApi';

let dbCount = 0;

/** A fresh, empty mirror database (needs `fake-indexeddb/auto`). */
export function freshDb(): QuillarbentDb {
  return new QuillarbentDb(`quillarbent-test-${++dbCount}-${Math.random().toString(36).slice(2)}`);
}

export interface Net {
  online: boolean;
}

export function makeWindow(
  api: FakeTableApi,
  db: QuillarbentDb,
  net: Net,
  options: { lock?: ExclusiveLock; pageSize?: number } = {},
) {
  let clock = Date.UTC(2026, 5, 1, 12);
  const now = () => new Date(clock++);
  const client = api.asClient();
  const intervals: Array<() => void> = [];
  const engine = createSyncEngine({
    db,
    client,
    now,
    isOnline: () => net.online,
    lock: options.lock ?? inProcessLock(`lock-${Math.random()}`),
    timers: { setInterval: (fn) => intervals.push(fn), clearInterval: () => {} },
    onOnline: () => () => {},
    pageSize: options.pageSize,
  });
  let ids = 0;
  const writes = createLocalFirstWrites({
    db,
    client,
    queue: engine,
    now,
    isOnline: () => net.online,
    newId: () => `00000000-0000-4000-8000-${String(++ids).padStart(12, '0')}`,
  });
  return { engine, writes, db, intervals };
}

/** Lets queued microtasks and started-but-not-awaited runs settle. */
export async function settle(rounds = 20): Promise<void> {
  for (let i = 0; i < rounds; i++) await new Promise((r) => setTimeout(r, 0));
}
