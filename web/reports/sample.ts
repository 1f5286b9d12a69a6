// Made-up but repeatable numbers the builder shows until a report is run.
import type { ReportConfig, ReportRow } from './config';
import { applyCumulativeSums } from './engine';

/** A generator of numbers in [0, 1) in steps of 0.0001, seeded by a text's 32-bit hash. */
export function seededRandom(text: string): () => number {
  let s = 0;
  for (let i = 0; i < text.length; i++) s = (Math.imul(31, s) + text.charCodeAt(i)) | 0;
  return () => {
    s = Math.imul(s ^ (s >>> 16), 0x45d9f3b);
    s = Math.imul(s ^ (s >>> 13), 0x45d9f3b);
    s = (s ^ (s >>> 16)) >>> 0;
    return (s % 10000) / 10000;
  };
}

const pad2 = (n: number) => String(n).padStart(2, '0');
const dateKey = (d: Date) => `${d.getFullYear()}-${pad2(d.getMonth() + 1)}-${pad2(d.getDate())}`;

const FIXED_LABELS: Record<string, string[]> = {
  site: ['Site A', 'Site B', 'Site C', 'Site D', 'Site E'],
  stakes: ['1/2', '2/5', '5/10', '10/20', '25/50'],
  game_type: ['NLH', 'PLO', 'Mixed', 'Tournament'],
  category: ['Main', 'Side', 'Staking', 'Other'],
  day_of_week: ['Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat', 'Sun'],
  source_site: ['Site A', 'Site B', 'Site C'],
  dest_site: ['Site A', 'Site B', 'Site C'],
};

export function sampleGroupCount(grouping: string): number {
  if (grouping === 'day_of_week') return 7;
  if (['date', 'week', 'month', 'quarter', 'year'].includes(grouping)) return 8;
  return 5;
}

/** Placeholder group keys, oldest first where they have an order. */
export function sampleGroupLabels(grouping: string, count: number, now: Date = new Date()): string[] {
  const out: string[] = [];
  const y = now.getFullYear();
  const m = now.getMonth();
  switch (grouping) {
    case 'month':
      // Counted from the first of the month, so 31 March never lands on a short month twice.
      for (let i = count - 1; i >= 0; i--) {
        const d = new Date(y, m - i, 1);
        out.push(`${d.getFullYear()}-${pad2(d.getMonth() + 1)}`);
      }
      return out;
    case 'date':
    case 'week': {
      const step = grouping === 'date' ? 1 : 7;
      for (let i = count - 1; i >= 0; i--) out.push(dateKey(new Date(y, m, now.getDate() - i * step)));
      return out;
    }
    case 'quarter':
      for (let i = count - 1; i >= 0; i--) {
        const d = new Date(y, m - 3 * i, 1);
        out.push(`${d.getFullYear()}-Q${Math.floor(d.getMonth() / 3) + 1}`);
      }
      return out;
    case 'year':
      for (let i = count - 1; i >= 0; i--) out.push(String(y - i));
      return out;
    default: {
      const fixed = Object.prototype.hasOwnProperty.call(FIXED_LABELS, grouping) ? FIXED_LABELS[grouping] : null;
      if (fixed) return fixed.slice(0, count);
      for (let i = 1; i <= count; i++) out.push(`Group ${i}`);
      return out;
    }
  }
}

const BALANCES = new Set(['total_bankroll', 'starting_balance', 'ending_balance', 'bank_balance', 'crypto_balance']);

function sampleValue(metric: string, aggregation: string, r: number): number {
  let v: number;
  if (metric === 'profit' || metric === 'amount') v = Math.round((r * 2000 - 400) * 100) / 100;
  else if (BALANCES.has(metric)) v = Math.round((5000 + r * 15000) * 100) / 100;
  else if (metric === 'hours') v = Math.round((r * 8 + 1) * 10) / 10;
  else if (metric === 'hands') v = Math.round(r * 500 + 50);
  else if (metric === 'bb_per_100') v = Math.round((r * 20 - 5) * 100) / 100;
  else v = Math.round(r * 20 + 1);
  switch (aggregation) {
    case 'avg':
      return Math.round((v / 3) * 100) / 100;
    case 'min':
      return Math.round(Math.abs(v) * 0.3 * 100) / 100;
    case 'max':
      return Math.round(Math.abs(v) * 1.5 * 100) / 100;
    default:
      return v;
  }
}

/** Sample rows: one per placeholder label, each series' value fixed by its id and the label. */
export function generateSampleData(
  config: Pick<ReportConfig, 'series' | 'xAxisGrouping'>,
  now: Date = new Date(),
): ReportRow[] {
  const labels = sampleGroupLabels(config.xAxisGrouping, sampleGroupCount(config.xAxisGrouping), now);
  const rows = labels.map((label) => {
    const row: ReportRow = { xLabel: label };
    for (const s of config.series) row[s.id] = sampleValue(s.metric, s.aggregation, seededRandom(s.id + label)());
    return row;
  });
  return applyCumulativeSums(rows, config);
}
