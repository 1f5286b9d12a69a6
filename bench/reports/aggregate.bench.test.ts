// runReport over 20,000 session rows (loaders injected, no backend) into five
// series grouped by week, against one pass over the same rows that buckets
// each by week and sums its profit, in the same run. Prints medians and their
// ratio; asserts nothing about time.
import { it } from 'vitest';
import { defaultReportConfig, type ReportConfig } from '../../web/reports/config';
import { runReportWith } from '../../web/reports/engine';
import { markSessionLeaders } from '../../web/reports/loaders';
import { bucketDate, buildReportLookups, num, type SourceRow } from '../../web/reports/sources';

const ROWS = Number(process.env.QB_BENCH_ROWS ?? 20_000);
const ROUNDS = Number(process.env.QB_BENCH_ROUNDS ?? 15);

function makeRows(n: number): SourceRow[] {
  const base = Date.UTC(2021, 0, 1);
  const rows: SourceRow[] = [];
  for (let i = 0; i < n; i++) {
    // about 11 rows a day over five years; every 20th row joins a three-row group
    const day = new Date(base + Math.floor((i * 5 * 365) / n) * 86_400_000).toISOString().slice(0, 10);
    rows.push({
      site_id: `site-${i % 7}`,
      session_date: day,
      session_profit: ((i * 7) % 900) - 450,
      hands_played: 300 + (i % 200),
      duration_minutes: 60 + (i % 120),
      stake_id: `stake-${i % 11}`,
      game_type: i % 4 === 0 ? 'tournament' : 'cash',
      category_id: null,
      starting_balance: 1000,
      ending_balance: 1000 + ((i * 7) % 900) - 450,
      session_group_id: i % 20 < 3 ? `group-${Math.floor(i / 20)}` : null,
    });
  }
  return markSessionLeaders(rows);
}

const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

it(`runReport over ${ROWS} sessions, 5 series by week`, async () => {
  const rows = makeRows(ROWS);
  const lookups = buildReportLookups([], [], []);
  const series = [
    ['profit', 'sum'],
    ['hands', 'sum'],
    ['hours', 'avg'],
    ['count', 'sum'],
    ['profit', 'cumsum'],
  ].map(([metric, aggregation], i) => ({ id: `s${i}`, dataSource: 'sessions', metric, aggregation, color: '', label: '' }));
  const config: ReportConfig = {
    ...defaultReportConfig(),
    xAxisGrouping: 'week',
    series,
    filters: { ...defaultReportConfig().filters, dateFrom: '2021-01-01', dateTo: '2025-12-31' },
  };
  const loaders = { sessions: async () => rows };

  const baseline = () => {
    const sums = new Map<string, number>();
    for (const row of rows) {
      const key = bucketDate(String(row.session_date), 'week');
      sums.set(key, (sums.get(key) ?? 0) + num(row.session_profit));
    }
    return sums.size;
  };

  // warm both paths first
  const groups = baseline();
  const result = await runReportWith(loaders, config, 'u', lookups);
  if (result.length !== groups) throw new Error(`runReport gave ${result.length} groups, the baseline ${groups}`);

  const base: number[] = [];
  const run: number[] = [];
  for (let round = 0; round < ROUNDS; round++) {
    let t0 = performance.now();
    baseline();
    base.push(performance.now() - t0);
    t0 = performance.now();
    await runReportWith(loaders, config, 'u', lookups);
    run.push(performance.now() - t0);
  }
  const b = median(base);
  const r = median(run);
  console.log(
    `[bench reports] rows=${ROWS} groups=${groups} rounds=${ROUNDS} medians: grouped summing pass=${b.toFixed(2)} ms, ` +
      `runReport 5 series=${r.toFixed(2)} ms; ratio runReport/pass=${(r / b).toFixed(2)}`,
  );
}, 600_000);
