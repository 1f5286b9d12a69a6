// An in-memory stand-in for the backend's table API, shaped like the
// client's query builder, for unit tests of the data layer. It keeps rows
// per table, stamps `updated_at` on every write like the backend, computes
// `sessions.session_profit`, refuses unknown or computed columns, enforces
// the unique (user, date) of snapshots and cuts answers at `maxRows`.
import type { SupabaseClient } from '@supabase/supabase-js';
import { WRITABLE_COLUMNS } from '../tableColumns';

type Row = Record<string, unknown>;
type Op = 'select' | 'insert' | 'upsert' | 'update' | 'delete';
export interface FakeRequest {
  table: string;
  op: Op;
  payload?: Row | Row[];
  filters: string[];
  onConflict?: string;
}
export interface FakeResponse {
  data: unknown;
  count?: number | null;
  error: { message: string; code?: string } | null;
  status: number;
}
/** Return a response to answer a request instead of the store, throw to fail it, or nothing. */
export type Fault = (req: FakeRequest) => FakeResponse | undefined | void;

export const NETWORK_DOWN: FakeResponse = {
  data: null,
  error: { message: 'TypeError: fetch failed', code: '' },
  status: 0,
};

export function backendError(message: string, code = 'P0001', status = 400): FakeResponse {
  return { data: null, error: { message, code }, status };
}

export class FakeTableApi {
  readonly tables = new Map<string, Map<string, Row>>();
  readonly requests: FakeRequest[] = [];
  faults: Fault[] = [];
  /** Requests it matches wait for the promise it returns before they are answered. */
  hold: (req: FakeRequest) => Promise<void> | undefined = () => undefined;
  /** Requests it matches are carried out, but their answer is lost on the way back. */
  loseAnswer: (req: FakeRequest) => boolean = () => false;
  maxRows = Infinity;
  private tick = 0;
  /** The time written into `updated_at`; default a clock that rises 1 ms per write. */
  stamp: () => string = () => new Date(Date.UTC(2026, 0, 1) + ++this.tick).toISOString();

  rows(table: string): Row[] {
    return [...(this.tables.get(table)?.values() ?? [])];
  }

  seed(table: string, rows: Row[]): void {
    const t = this.table(table);
    for (const r of rows) t.set(String(r.id), this.withComputed(table, { updated_at: this.stamp(), ...r }));
  }

  asClient(): SupabaseClient {
    return { from: (table: string) => new Builder(this, table) } as unknown as SupabaseClient;
  }

  private table(name: string): Map<string, Row> {
    let t = this.tables.get(name);
    if (!t) this.tables.set(name, (t = new Map()));
    return t;
  }

  private withComputed(table: string, row: Row): Row {
    if (table === 'sessions') row.session_profit = Number(row.ending_balance ?? 0) - Number(row.starting_balance ?? 0);
    return row;
  }

  private checkColumns(table: string, row: Row): FakeResponse | null {
    const allowed = WRITABLE_COLUMNS[table];
    for (const key of Object.keys(row)) {
      if (table === 'sessions' && key === 'session_profit')
        return backendError('cannot insert a non-DEFAULT value into column "session_profit"', '428C9');
      if (allowed && !allowed.has(key))
        return backendError(`Could not find the '${key}' column of '${table}' in the schema cache`, 'PGRST204');
    }
    return null;
  }

  private uniqueClash(table: string, row: Row, exceptId: string): boolean {
    if (table !== 'daily_snapshots') return false;
    return this.rows(table).some(
      (r) => r.id !== exceptId && r.user_id === row.user_id && r.snapshot_date === row.snapshot_date,
    );
  }

  request(b: Builder): FakeRequest {
    return {
      table: b.tableName,
      op: b.op,
      payload: b.payload,
      filters: b.filters.map((f) => f.text),
      onConflict: b.onConflict,
    };
  }

  async answer(b: Builder): Promise<FakeResponse> {
    await this.hold(this.request(b));
    const res = this.execute(b);
    return this.loseAnswer(this.request(b)) ? NETWORK_DOWN : res;
  }

  execute(b: Builder): FakeResponse {
    const req = this.request(b);
    this.requests.push(req);
    for (const fault of this.faults) {
      const answer = fault(req);
      if (answer) return answer;
    }
    const t = this.table(b.tableName);
    const matches = (r: Row) => b.filters.every((f) => f.test(r));
    const project = (rows: Row[]) => (b.returning ? rows.map((r) => ({ ...r })) : null);
    switch (b.op) {
      case 'select': {
        let rows = [...t.values()].filter(matches);
        rows.sort((x, y) => {
          for (const [col, asc] of b.orders) {
            const a = String(x[col] ?? ''),
              c = String(y[col] ?? '');
            if (a !== c) return (a < c ? -1 : 1) * (asc ? 1 : -1);
          }
          return 0;
        });
        if (b.head) return { data: null, count: rows.length, error: null, status: 200 };
        const from = b.rangeFrom ?? 0;
        const count = Math.min(b.rangeTo === undefined ? Infinity : b.rangeTo - from + 1, this.maxRows);
        rows = rows.slice(from, from + count);
        return { data: rows.map((r) => ({ ...r })), error: null, status: 200 };
      }
      case 'insert':
      case 'upsert': {
        const list = Array.isArray(b.payload) ? b.payload : [b.payload ?? {}];
        const written: Row[] = [];
        for (const input of list) {
          const bad = this.checkColumns(b.tableName, input);
          if (bad) return bad;
          let target: Row | undefined;
          if (b.op === 'upsert' && b.onConflict && b.onConflict !== 'id') {
            const cols = b.onConflict.split(',');
            target = [...t.values()].find((r) => cols.every((c) => r[c] === input[c]));
          } else if (input.id !== undefined) target = t.get(String(input.id));
          if (target && b.op === 'insert')
            return backendError('duplicate key value violates unique constraint', '23505', 409);
          const id = String(target?.id ?? input.id ?? `srv-${++this.tick}`);
          const row: Row = { ...(target ?? {}), ...input, id };
          if (this.uniqueClash(b.tableName, row, id))
            return backendError(
              'duplicate key value violates unique constraint "daily_snapshots_user_id_snapshot_date_key"',
              '23505',
              409,
            );
          row.created_at ??= this.stamp();
          row.updated_at = this.stamp();
          t.set(id, this.withComputed(b.tableName, row));
          written.push(row);
        }
        return { data: project(written), error: null, status: 201 };
      }
      case 'update': {
        const patch = (b.payload ?? {}) as Row;
        const bad = this.checkColumns(b.tableName, patch);
        if (bad) return bad;
        const hit = [...t.values()].filter(matches);
        for (const r of hit) {
          Object.assign(r, patch);
          r.updated_at = this.stamp();
          this.withComputed(b.tableName, r);
        }
        return { data: project(hit), error: null, status: b.returning ? 200 : 204 };
      }
      case 'delete': {
        const hit = [...t.values()].filter(matches);
        for (const r of hit) t.delete(String(r.id));
        return { data: project(hit), error: null, status: 204 };
      }
    }
  }
}

interface Filter {
  text: string;
  test: (row: Row) => boolean;
}

class Builder implements PromiseLike<FakeResponse> {
  op: Op = 'select';
  payload?: Row | Row[];
  onConflict?: string;
  returning = false;
  head = false;
  filters: Filter[] = [];
  orders: Array<[string, boolean]> = [];
  rangeFrom?: number;
  rangeTo?: number;

  constructor(
    private readonly api: FakeTableApi,
    readonly tableName: string,
  ) {}

  select(_cols = '*', options: { head?: boolean } = {}) {
    if (this.op !== 'select') this.returning = true;
    this.head = options.head ?? false;
    return this;
  }
  insert(payload: Row | Row[]) {
    this.op = 'insert';
    this.payload = structuredClone(payload);
    return this;
  }
  upsert(payload: Row | Row[], options: { onConflict?: string } = {}) {
    this.op = 'upsert';
    this.payload = structuredClone(payload);
    this.onConflict = options.onConflict;
    return this;
  }
  update(payload: Row) {
    this.op = 'update';
    this.payload = structuredClone(payload);
    return this;
  }
  delete() {
    this.op = 'delete';
    return this;
  }
  eq(col: string, v: unknown) {
    this.filters.push({ text: `${col}=eq.${v}`, test: (r) => r[col] === v });
    return this;
  }
  gte(col: string, v: string) {
    this.filters.push({ text: `${col}=gte.${v}`, test: (r) => String(r[col]) >= v });
    return this;
  }
  in(col: string, vs: unknown[]) {
    this.filters.push({ text: `${col}=in.(${vs.join(',')})`, test: (r) => vs.includes(r[col]) });
    return this;
  }
  or(expr: string) {
    // A list of equalities (col.eq.v,col.eq.v,...) or the pull cursor:
    // updated_at.gt.W,and(updated_at.eq.W,id.gt.I)
    const eqs = expr.split(',').map((atom) => /^(\w+)\.eq\.([^,()]+)$/.exec(atom));
    if (eqs.every(Boolean)) {
      const pairs = eqs.map((m) => [m![1], m![2]] as const);
      this.filters.push({ text: `or=(${expr})`, test: (r) => pairs.some(([col, v]) => String(r[col]) === v) });
      return this;
    }
    const m = /^updated_at\.gt\.(.+),and\(updated_at\.eq\.(.+),id\.gt\.(.+)\)$/.exec(expr);
    if (!m) throw new Error(`fake: unsupported or=${expr}`);
    const [, w, , id] = m;
    this.filters.push({
      text: `or=(${expr})`,
      test: (r) => String(r.updated_at) > w || (r.updated_at === w && String(r.id) > id),
    });
    return this;
  }
  order(col: string, opts: { ascending?: boolean } = {}) {
    this.orders.push([col, opts.ascending ?? true]);
    return this;
  }
  limit(count: number) {
    this.rangeFrom ??= 0;
    this.rangeTo ??= this.rangeFrom + count - 1;
    return this;
  }
  range(from: number, to: number) {
    this.rangeFrom = from;
    this.rangeTo = to;
    return this;
  }
  then<A = FakeResponse, B = never>(
    ok?: ((v: FakeResponse) => A | PromiseLike<A>) | null,
    bad?: ((e: unknown) => B | PromiseLike<B>) | null,
  ): PromiseLike<A | B> {
    return this.api.answer(this).then(ok, bad);
  }
}
