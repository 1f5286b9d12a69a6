// First pull of 50,000 session rows into an empty mirror, against one raw
// bulkPut of the same rows into another empty mirror, in the same run.
// Prints medians and their ratio; asserts nothing about time.
import 'fake-indexeddb/auto';
import type { SupabaseClient } from '@supabase/supabase-js';
import { it } from 'vitest';
import { QuillarbentDb } from '../../web/data/localDb';
import { createSyncEngine, inProcessLock } from '../../web/data/syncEngine';

const ROWS = Number(process.env.QB_BENCH_ROWS ?? 50_000);
const ROUNDS = Number(process.env.QB_BENCH_ROUNDS ?? 3);
const USER = '7d3f6a52-4d4c-4b7e-9a55-0f2e7c1b9a10';

type Row = Record<string, unknown> & { id: string; updated_at: string };

function makeRows(n: number): Row[] {
  const base = Date.UTC(2025, 0, 1);
  const rows: Row[] = [];
  for (let i = 0; i < n; i++) {
    const t = new Date(base + Math.floor(i / 3) * 1000).toISOString().replace('Z', '+00:00');
    rows.push({
      id: `00000000-0000-4000-8000-${String(i).padStart(12, '0')}`,
      user_id: USER,
      site_id: `site-${i % 7}`,
      session_date: t.slice(0, 10),
      starting_balance: 1000 + (i % 500),
      ending_balance: 1000 + ((i * 7) % 900),
      hands_played: 300 + (i % 200),
      starting_hand_count: null,
      ending_hand_count: null,
      duration_minutes: 60 + (i % 120),
      stake_id: `stake-${i % 11}`,
      game_type: 'cash',
      notes: i % 10 === 0 ? 'table was soft' : null,
      custom_fields: {},
      category_id: null,
      session_group_id: null,
      session_profit: ((i * 7) % 900) - (i % 500),
      created_at: t,
      updated_at: t,
    });
  }
  return rows;
}

/** Serves pages of pre-sorted rows the way the table API answers the pull. */
function pagedClient(rows: Row[]): SupabaseClient {
  const after = (at: string, id: string) => {
    let lo = 0,
      hi = rows.length;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      const r = rows[mid];
      if (r.updated_at < at || (r.updated_at === at && r.id <= id)) lo = mid + 1;
      else hi = mid;
    }
    return lo;
  };
  const query = () => {
    let start = 0;
    let limit = Infinity;
    const q = {
      select: () => q,
      eq: () => q,
      order: () => q,
      gte: () => q,
      or: (expr: string) => {
        const m = /^updated_at\.gt\.(.+),and\(updated_at\.eq\.(.+),id\.gt\.(.+)\)$/.exec(expr)!;
        start = after(m[2], m[3]);
        return q;
      },
      range: (from: number, to: number) => {
        start += from;
        limit = to - from + 1;
        return q;
      },
      then: (ok: (v: unknown) => unknown) =>
        Promise.resolve({ data: rows.slice(start, start + limit), error: null, status: 200 }).then(ok),
    };
    return q;
  };
  return { from: () => query() } as unknown as SupabaseClient;
}

let dbs = 0;
const freshDb = () => new QuillarbentDb(`bench-${++dbs}`);

async function timeIt(fn: () => Promise<void>): Promise<number> {
  const t0 = performance.now();
  await fn();
  return performance.now() - t0;
}

const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

it(`first pull of ${ROWS} session rows`, async () => {
  const rows = makeRows(ROWS);
  const raw: number[] = [];
  const chunked: number[] = [];
  const pull: number[] = [];
  for (let round = 0; round < ROUNDS; round++) {
    const a = freshDb();
    await a.open();
    raw.push(await timeIt(() => a.sessions.bulkPut(rows).then(() => undefined)));
    a.close();

    const c = freshDb();
    await c.open();
    chunked.push(
      await timeIt(async () => {
        for (let i = 0; i < rows.length; i += 1000) await c.sessions.bulkPut(rows.slice(i, i + 1000));
      }),
    );
    c.close();

    const b = freshDb();
    await b.open();
    const engine = createSyncEngine({ db: b, client: pagedClient(rows), isOnline: () => true, lock: inProcessLock(`bench-${round}`) });
    pull.push(await timeIt(() => engine.hydrateTable('sessions', USER)));
    const count = await b.sessions.count();
    if (count !== ROWS) throw new Error(`pull stored ${count} of ${ROWS} rows`);
    b.close();
  }
  const r = median(raw);
  const k = median(chunked);
  const p = median(pull);
  console.log(
    `[bench data] rows=${ROWS} rounds=${ROUNDS} medians: raw bulkPut (one call)=${r.toFixed(0)} ms, ` +
      `raw bulkPut (1,000-row calls)=${k.toFixed(0)} ms, first pull=${p.toFixed(0)} ms; ` +
      `ratio pull/raw=${(p / r).toFixed(2)}, pull/raw-chunked=${(p / k).toFixed(2)}`,
  );
}, 600_000);
