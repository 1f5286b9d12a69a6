// Every site's balance over many rows, against one summing pass over the
// same rows in the same run. Prints ratios; no figure is asserted.
import {
  bucketBySite,
  computeSiteBalance,
  computeSiteBalanceByDate,
  cumulativeSiteBalance,
  toAmount,
} from '../../web/bankroll/balance';
import type { BalanceSession, BalanceSite, BalanceTransaction } from '../../web/bankroll/types';

const SESSIONS = Number(process.env.QB_BENCH_SESSIONS ?? 50_000);
const TRANSACTIONS = Number(process.env.QB_BENCH_TRANSACTIONS ?? 10_000);
const SITES = Number(process.env.QB_BENCH_SITES ?? 40);
const ROUNDS = Number(process.env.QB_BENCH_ROUNDS ?? 15);

let seed = 20261218;
function rand(): number {
  // xorshift32
  seed ^= seed << 13;
  seed ^= seed >>> 17;
  seed ^= seed << 5;
  return (seed >>> 0) / 4294967296;
}
const pick = <T>(list: readonly T[]): T => list[Math.floor(rand() * list.length)];

const siteIds = Array.from({ length: SITES }, (_, i) => `00000000-0000-4000-8000-${String(i).padStart(12, '0')}`);
const sites: BalanceSite[] = siteIds.map((id, i) => ({ id, starting_balance: 100 * i, bankroll_allocation_pct: 100 }));
const start = Date.UTC(2023, 0, 1);
const day = 86_400_000;

// backend-written rows: "+00:00" with microseconds, as the table API returns them
const iso = (ms: number) => new Date(ms).toISOString().replace('Z', '000+00:00');
const dateKey = (ms: number) => new Date(ms).toISOString().slice(0, 10);

const generated: BalanceSession[] = [];
for (let i = 0; i < SESSIONS; i++) {
  const at = start + Math.floor((i / SESSIONS) * 1000 * day) + Math.floor(rand() * 3_600_000);
  const game = pick(['cash', 'cash', 'tournament', 'tournament', 'sit_n_go', null] as const);
  const startBal = game === 'tournament' ? 11 : Math.round(rand() * 200_000) / 100;
  const profit = Math.round((rand() - 0.48) * 20_000) / 100;
  generated.push({
    site_id: pick(siteIds),
    session_date: dateKey(at - Math.floor(rand() * 2) * day),
    created_at: iso(at),
    game_type: game,
    starting_balance: startBal,
    ending_balance: startBal + profit,
    session_profit: profit,
    duration_minutes: 60,
    session_group_id: null,
  });
}
// the page's read order: date descending, then entry time descending
generated.sort((a, b) => (a.session_date! < b.session_date! ? 1 : a.session_date! > b.session_date! ? -1 : a.created_at! < b.created_at! ? 1 : -1));

const generatedTxs: BalanceTransaction[] = [];
for (let i = 0; i < TRANSACTIONS; i++) {
  const at = start + Math.floor(rand() * 1000 * day);
  const a = pick(siteIds);
  const b = pick(siteIds);
  const kind = Math.floor(rand() * 4);
  const amount = Math.round((rand() - 0.3) * 50_000) / 100;
  generatedTxs.push({
    amount,
    created_at: iso(at),
    transaction_date: dateKey(at),
    site_id: kind === 3 ? null : a,
    destination_site_id: kind === 0 || kind === 2 ? a : null,
    source_site_id: kind === 1 ? a : kind === 2 ? b : null,
  });
}

// rows as the page receives them: parsed from the backend's JSON answer
const sessions: BalanceSession[] = JSON.parse(JSON.stringify(generated));
const transactions: BalanceTransaction[] = JSON.parse(JSON.stringify(generatedTxs));

/**
 * The baseline: one pass that sums every row into the sites it names (session
 * results per site, transaction amounts per site), the least any per-site
 * figure costs.
 */
function summingPass(): number {
  const totals = new Map<string, number>();
  const add = (id: string | null | undefined, v: number) => {
    if (id) totals.set(id, (totals.get(id) ?? 0) + v);
  };
  for (const s of sessions) add(s.site_id, toAmount(s.session_profit));
  for (const t of transactions) {
    const v = toAmount(t.amount);
    add(t.site_id, v);
    if (t.source_site_id !== t.site_id) add(t.source_site_id, v);
    if (t.destination_site_id !== t.site_id && t.destination_site_id !== t.source_site_id) add(t.destination_site_id, v);
  }
  let total = 0;
  for (const v of totals.values()) total += v;
  return total;
}

function absolute(): number {
  let total = 0;
  const buckets = bucketBySite(sessions, transactions);
  for (const site of sites) {
    const rows = buckets.get(site.id) ?? { sessions: [], transactions: [] };
    total += computeSiteBalance(site.id, toAmount(site.starting_balance), rows.sessions, rows.transactions).currentBalance;
  }
  return total;
}

function byDate(): number {
  let total = 0;
  const buckets = bucketBySite(sessions, transactions);
  for (const site of sites) {
    const rows = buckets.get(site.id) ?? { sessions: [], transactions: [] };
    total += computeSiteBalanceByDate(site, rows.sessions, rows.transactions);
  }
  return total;
}

function cumulative(): number {
  let total = 0;
  const buckets = bucketBySite(sessions, transactions);
  for (const site of sites) {
    const rows = buckets.get(site.id) ?? { sessions: [], transactions: [] };
    total += cumulativeSiteBalance(site, rows.sessions, rows.transactions);
  }
  return total;
}

/** Without buckets: each site filters the sessions and scans every transaction. */
function unbucketed(): number {
  let total = 0;
  for (const site of sites) {
    const own = sessions.filter((s) => s.site_id === site.id);
    total += computeSiteBalance(site.id, toAmount(site.starting_balance), own, transactions).currentBalance;
  }
  return total;
}

function median(fn: () => number): { ms: number; value: number } {
  let value = 0;
  for (let i = 0; i < 3; i++) value = fn();
  const times: number[] = [];
  for (let i = 0; i < ROUNDS; i++) {
    const t0 = process.hrtime.bigint();
    value = fn();
    times.push(Number(process.hrtime.bigint() - t0) / 1e6);
  }
  times.sort((a, b) => a - b);
  return { ms: times[Math.floor(times.length / 2)], value };
}

const base = median(summingPass);
const a = median(absolute);
if (Math.abs(a.value - unbucketed()) > 1e-6) throw new Error('bucketed and unbucketed balances differ');
console.log(`bankroll: ${SITES} sites, ${SESSIONS} sessions, ${TRANSACTIONS} transactions; one pass summing rows per site ${base.ms.toFixed(2)} ms (median of ${ROUNDS})`);
for (const [name, fn] of [
  ['every site, anchor rule', absolute],
  ['every site, date anchor rule', byDate],
  ['every site, cumulative rule', cumulative],
  ['every site, anchor rule without buckets', unbucketed],
] as const) {
  const m = name === 'every site, anchor rule' ? a : median(fn);
  console.log(`bankroll: ${name} / per-site summing pass = ${(m.ms / base.ms).toFixed(2)}x (${m.ms.toFixed(2)} ms)`);
}
