// Persistence for a zustand store whose saved value belongs to the signed-in
// user and that several windows share: local storage under `<base>-<userId>`,
// with a merge of what other windows saved meanwhile.
//
// Every window holds its own copy in memory and saves its whole state. To keep
// one window from overwriting what another saved meanwhile (an alarm set in
// the main window, say, while the timer window changes the live session), the
// storage remembers the text it last read or wrote per key. When the stored
// text has changed since then, fields that another window changed and this
// window did not are taken from storage, both into the saved value and into
// memory.

import type { StoreApi } from 'zustand';
import type { PersistOptions, PersistStorage, StorageValue } from 'zustand/middleware';

type Persisted<S, P> = StoreApi<S> & {
  persist: {
    setOptions: (options: Partial<PersistOptions<S, Partial<P>>>) => void;
    rehydrate: () => Promise<void> | void;
  };
};

export interface PerUserPersistence<S extends P, P extends object> {
  /** Pass to `persist` as `storage`. */
  readonly storage: PersistStorage<Partial<P>>;
  /** Pass to `persist` as `partialize`: the saved fields (those of the defaults). */
  readonly partialize: (state: S) => Partial<P>;
  /** Connects the created store; call once, right after `create`. */
  attach(store: Persisted<S, P>): void;
  /** The user the store is bound to, or null. */
  userId(): string | null;
  /** The storage key of a user (the shared key for null). */
  key(userId?: string | null): string;
  /**
   * Points the store at the user's key. A value saved while nobody was bound
   * moves to a user who has none yet. Memory left over from another user is
   * dropped before that user's saved value is read.
   */
  bind(userId: string): void;
  /** Puts every saved field back to its default in memory, without saving. */
  resetMemory(): void;
  /** Sign-out: forget the values in memory and remove the stored copies. */
  unbindAtSignOut(userId: string | null): void;
}

function localStore(): Storage | null {
  try {
    return typeof window !== 'undefined' && window.localStorage ? window.localStorage : null;
  } catch {
    return null;
  }
}

function same(a: unknown, b: unknown): boolean {
  return JSON.stringify(a) === JSON.stringify(b);
}

/**
 * Three-way merge of saved objects: `mine` wins for every field it changed
 * since `base`; other fields changed in `theirs` are taken from there.
 * Returns the merged state and the fields adopted from `theirs`.
 */
export function mergeForeignSave<P extends object>(
  keys: readonly (keyof P)[],
  base: Partial<P>,
  theirs: Partial<P>,
  mine: Partial<P>,
): { merged: Partial<P>; adopted: Partial<P> } {
  const merged: Partial<P> = { ...mine };
  const adopted: Partial<P> = {};
  for (const key of keys) {
    if (!(key in theirs)) continue;
    const theirValue = theirs[key];
    const mineChanged = !same(mine[key], base[key]);
    const theirsChanged = !same(theirValue, base[key]);
    if (theirsChanged && !mineChanged && !same(theirValue, mine[key])) {
      merged[key] = theirValue;
      adopted[key] = theirValue;
    }
  }
  return { merged, adopted };
}

export function perUserPersistence<S extends P, P extends object>(options: {
  baseKey: string;
  version: number;
  defaults: () => P;
}): PerUserPersistence<S, P> {
  const { baseKey, version, defaults } = options;
  const fields = Object.keys(defaults()) as (keyof P)[];
  const lastSeen = new Map<string, { raw: string | null; state: Partial<P> }>();
  let store: Persisted<S, P> | null = null;
  let boundUser: string | null = null;
  let adopting = false;

  const key = (userId: string | null = boundUser) => (userId === null ? baseKey : `${baseKey}-${userId}`);

  const partialize = (state: S): Partial<P> => {
    const out: Partial<P> = {};
    for (const f of fields) out[f] = state[f];
    return out;
  };

  const memory = (): Partial<P> => (store ? partialize(store.getState()) : defaults());

  function parseStored(raw: string | null): StorageValue<Partial<P>> | null {
    if (raw === null) return null;
    try {
      const value = JSON.parse(raw) as StorageValue<Partial<P>>;
      if (!value || typeof value !== 'object' || typeof value.state !== 'object' || value.state === null) return null;
      return value;
    } catch {
      return null;
    }
  }

  function setQuietly(state: Partial<P>): void {
    adopting = true;
    try {
      store?.setState(state as Partial<S>);
    } finally {
      adopting = false;
    }
  }

  const storage: PersistStorage<Partial<P>> = {
    getItem() {
      const ls = localStore();
      if (!ls) return null;
      const k = key();
      const raw = ls.getItem(k);
      const value = parseStored(raw);
      // A value written by another version of the store is left alone.
      const usable = value && value.version === version ? value : null;
      // What memory will hold once this read is merged in: the base against
      // which later saves by other windows are compared.
      lastSeen.set(k, { raw, state: { ...memory(), ...(usable ? usable.state : {}) } });
      return usable;
    },
    setItem(_name, value) {
      if (adopting) return;
      const ls = localStore();
      if (!ls) return;
      const k = key();
      let toWrite = value;
      let adopted: Partial<P> = {};
      const raw = ls.getItem(k);
      const seen = lastSeen.get(k);
      if (raw !== null && seen && raw !== seen.raw) {
        const theirs = parseStored(raw);
        if (theirs && theirs.version === version) {
          const result = mergeForeignSave(fields, seen.state, theirs.state, value.state);
          toWrite = { ...value, state: result.merged };
          adopted = result.adopted;
        }
      }
      const text = JSON.stringify(toWrite);
      try {
        ls.setItem(k, text);
        lastSeen.set(k, { raw: text, state: toWrite.state });
      } catch (err) {
        console.error('Failed to save preferences:', err);
      }
      if (Object.keys(adopted).length > 0) setQuietly(adopted);
    },
    removeItem() {
      const ls = localStore();
      if (!ls) return;
      const k = key();
      ls.removeItem(k);
      lastSeen.delete(k);
    },
  };

  function resetMemory(): void {
    setQuietly(defaults());
  }

  return {
    storage,
    partialize,
    attach(created) {
      store = created;
      // Another window saved: take its state before this one saves again.
      if (typeof window !== 'undefined' && typeof window.addEventListener === 'function') {
        window.addEventListener('storage', (e: StorageEvent) => {
          if (e.key === key() && e.newValue !== null) void created.persist.rehydrate();
        });
      }
    },
    userId: () => boundUser,
    key,
    bind(userId) {
      const ls = localStore();
      const userKey = key(userId);
      if (ls && ls.getItem(userKey) === null) {
        const shared = ls.getItem(baseKey);
        if (shared !== null) {
          ls.setItem(userKey, shared);
          ls.removeItem(baseKey);
        }
      }
      if (boundUser !== null && boundUser !== userId) resetMemory();
      boundUser = userId;
      store?.persist.setOptions({ name: userKey });
      void store?.persist.rehydrate();
    },
    resetMemory,
    unbindAtSignOut(userId) {
      resetMemory();
      boundUser = null;
      store?.persist.setOptions({ name: baseKey });
      const ls = localStore();
      if (!ls) return;
      if (userId) {
        ls.removeItem(key(userId));
        lastSeen.delete(key(userId));
      }
      ls.removeItem(baseKey);
      lastSeen.delete(baseKey);
    },
  };
}
