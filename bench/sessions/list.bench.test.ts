// The Sessions page's list work on a filter change over 20,000 stored rows,
// 2,000 of them tournament groups of three: the filters, the merge of each
// logical session into one display row, the profit shown, and a column sort;
// against one plain sort of the same rows by date and entry time. Also the
// full-membership map, which the page rebuilds only when the stored rows
// change. Prints medians and their ratios; asserts nothing about time.
import { it } from 'vitest';
import { buildDisplayRows, filterSessionRows, mergeSessionGroup, fullMembership, profitFunction } from '../../web/sessions/sessionList';
import { groupSessions } from '../../web/sessions/balanceRules';
import type { SessionRow, SiteRow } from '../../web/sessions/types';

const ROWS = Number(process.env.QB_BENCH_ROWS ?? 20_000);
const GROUPS = Number(process.env.QB_BENCH_GROUPS ?? 2_000);
const ROUNDS = Number(process.env.QB_BENCH_ROUNDS ?? 15);

const sites: SiteRow[] = Array.from({ length: 8 }, (_, i) => ({
  id: `site-${i}`, name: `Site ${i}`, slug: `site-${i}`, color: '#123456', is_active: true, is_non_play: i === 7, parent_site_id: null,
  bankroll_allocation_pct: 50 + i * 5,
}));

function makeRows(): SessionRow[] {
  const rows: SessionRow[] = [];
  const base = Date.UTC(2024, 0, 1);
  const grouped = GROUPS * 3;
  for (let i = 0; i < ROWS; i++) {
    const inGroup = i < grouped;
    const g = Math.floor(i / 3);
    const day = inGroup ? g % 700 : (i * 7) % 700;
    const created = new Date(base + day * 86_400_000 + (i % 1000) * 1000).toISOString();
    rows.push({
      id: `row-${i}`, user_id: 'u', site_id: sites[(inGroup ? g : i) % sites.length].id,
      session_date: created.slice(0, 10), starting_balance: 100 + (i % 50), ending_balance: 80 + ((i * 13) % 90),
      hands_played: inGroup ? null : 200 + (i % 300), starting_hand_count: null, ending_hand_count: null,
      duration_minutes: inGroup && i % 3 !== 0 ? null : 30 + (i % 120), stake_id: null,
      game_type: inGroup ? 'tournament' : i % 5 === 0 ? 'sit_n_go' : 'cash', notes: i % 11 === 0 ? 'note' : null,
      custom_fields: {}, category_id: i % 4 === 0 ? 'cat-a' : null, session_group_id: inGroup ? `group-${g}` : null,
      session_profit: ((i * 37) % 400) - 200, created_at: created,
    });
  }
  // the stored order of the page: date, then entry time, newest first
  return rows.sort((a, b) => (a.session_date !== b.session_date ? (a.session_date < b.session_date ? 1 : -1) : a.created_at < b.created_at ? 1 : -1));
}

function median(values: number[]): number {
  const s = [...values].sort((a, b) => a - b);
  return s[Math.floor(s.length / 2)];
}

function time(fn: () => unknown): number {
  const t0 = performance.now();
  fn();
  return performance.now() - t0;
}

it('prints the list work against a plain sort', () => {
  const rows = makeRows();
  const filters = { gameType: '', from: '2024-02-01', to: '', site: '', category: '' };
  let sink = 0;
  const page = () => {
    const filtered = filterSessionRows(rows, filters);
    const profitOf = profitFunction(sites, true);
    const display = buildDisplayRows(filtered);
    // a column sort: each row's value read once, then ordered
    const keyed = display.map((r) => ({ r, v: profitOf(r) }));
    keyed.sort((a, b) => b.v - a.v);
    sink += keyed.length;
  };
  const plain = () => {
    const copy = [...rows];
    copy.sort((a, b) => (a.session_date !== b.session_date ? (a.session_date < b.session_date ? -1 : 1) : a.created_at < b.created_at ? -1 : 1));
    sink += copy.length;
  };
  for (let i = 0; i < 3; i++) {
    page();
    plain();
  }
  const pageTimes: number[] = [];
  const plainTimes: number[] = [];
  for (let i = 0; i < ROUNDS; i++) {
    pageTimes.push(time(page));
    plainTimes.push(time(plain));
  }
  if (process.env.QB_BENCH_PARTS) {
    const profitOf = profitFunction(sites, true);
    const filtered = filterSessionRows(rows, filters);
    const display = buildDisplayRows(filtered);
    const grouped = groupSessions(filtered).filter((g) => g.length > 1);
    const parts: Record<string, () => unknown> = {
      filter: () => filterSessionRows(rows, filters),
      membership: () => fullMembership(rows),
      display: () => buildDisplayRows(filtered),
      groups: () => groupSessions(filtered),
      merge: () => grouped.map((g) => mergeSessionGroup(g)),
      profit: () => display.map((r) => profitOf(r)),
    };
    for (const [name, fn] of Object.entries(parts)) console.log(name, median(Array.from({ length: 9 }, () => time(fn))).toFixed(2));
  }
  const membershipTime = median(Array.from({ length: ROUNDS }, () => time(() => (sink += fullMembership(rows).size))));
  const p = median(pageTimes);
  const b = median(plainTimes);
  console.log(
    `sessions list: ${ROWS} rows (${GROUPS} tournament groups): filter + group + sort ${p.toFixed(2)} ms, plain sort ${b.toFixed(2)} ms, ratio ${(p / b).toFixed(2)}x (median of ${ROUNDS}; checksum ${sink})`,
  );
  // kept between filter changes; rebuilt only when the stored rows change
  console.log(`sessions list: full membership of the stored rows ${membershipTime.toFixed(2)} ms, ratio ${(membershipTime / b).toFixed(2)}x the plain sort`);
});
