import { describe, expect, it } from 'vitest';
import {
  batches,
  detectedLine,
  importableRecordCount,
  runImport,
  sheetSlug,
  siteColorFromName,
  willImportRest,
  type ImportWrites,
} from './importRun';
import { analyzeSheet, type Cell, type SheetData, type WorkbookData } from './matching';

function sessionSheet(name: string, rows: number): SheetData {
  const data: Cell[][] = Array.from({ length: rows }, (_, i) => [45292 + i, 100, 110, 1.5]);
  return { name, columns: ['Date', 'Start BR', 'End BR', 'Hours Played'], rows: data };
}

function fakeWrites(options: { failSessionBatch?: number; failSite?: string } = {}) {
  const calls: { kind: string; rows: Record<string, unknown>[] }[] = [];
  const slugs = new Map<string, string>();
  let sessionBatches = 0;
  const writes: ImportWrites = {
    async upsertSite(row) {
      if (row.name === options.failSite) throw new Error('site refused');
      calls.push({ kind: 'site', rows: [row] });
      if (!slugs.has(row.slug)) slugs.set(row.slug, `site-${slugs.size + 1}`);
      return { id: slugs.get(row.slug)! };
    },
    async insertSessions(rows) {
      if (++sessionBatches === options.failSessionBatch) throw new Error('batch refused');
      calls.push({ kind: 'sessions', rows });
    },
    async upsertSnapshots(rows) {
      calls.push({ kind: 'snapshots', rows });
    },
    async insertTimeEntries(rows) {
      calls.push({ kind: 'time', rows });
    },
    async listSites() {
      return [
        { id: 'ps-id', name: 'PokerStars' },
        { id: 'gg-id', name: 'GGPoker' },
      ];
    },
  };
  return { writes, calls };
}

async function run(sheets: SheetData[], writes: ImportWrites) {
  const workbook: WorkbookData = { sheets, date1904: false };
  const analyses = sheets.map(analyzeSheet);
  const log: string[] = [];
  const outcome = await runImport(workbook, analyses, 'u1', writes, (line) => log.push(line));
  return { log, outcome };
}

describe('the import run', () => {
  it("writes sessions in batches of 100 under the sheet's site, durations in minutes", async () => {
    const { writes, calls } = fakeWrites();
    const { log, outcome } = await run([sessionSheet('Stars', 250)], writes);
    expect(calls.map((c) => [c.kind, c.rows.length])).toEqual([
      ['site', 1],
      ['sessions', 100],
      ['sessions', 100],
      ['sessions', 50],
    ]);
    expect(calls[0].rows[0]).toEqual({
      user_id: 'u1',
      name: 'Stars',
      slug: 'stars',
      color: siteColorFromName('Stars'),
    });
    expect(calls[1].rows[0]).toMatchObject({
      site_id: 'site-1',
      session_date: '2024-01-01',
      duration_minutes: 90,
      custom_fields: {},
    });
    expect(log).toEqual(['Creating site: Stars', '  ✓ Imported 250 sessions', 'Import complete!']);
    expect(outcome).toEqual({ extracted: 250, stored: 250, failures: 0 });
  });

  it('logs a failed batch, goes on, and counts only what was stored', async () => {
    const { writes } = fakeWrites({ failSessionBatch: 2 });
    const { log, outcome } = await run([sessionSheet('Stars', 250)], writes);
    expect(log).toContain('  ✗ Session batch error: batch refused');
    expect(log).toContain('  ✓ Imported 250 sessions');
    expect(outcome).toEqual({ extracted: 250, stored: 150, failures: 1 });
  });

  it('a refused site skips its sheet; the next sheet still imports', async () => {
    const { writes } = fakeWrites({ failSite: 'Bad' });
    const { log, outcome } = await run([sessionSheet('Bad', 3), sessionSheet('Good', 2)], writes);
    expect(log).toEqual([
      'Creating site: Bad',
      '  ✗ Error: site refused',
      'Creating site: Good',
      '  ✓ Imported 2 sessions',
      'Import complete!',
    ]);
    expect(outcome.failures).toBe(1);
  });

  it('Stars and stars share one site; a name without letters gets its own slug', async () => {
    const { writes, calls } = fakeWrites();
    await run([sessionSheet('Stars', 2), sessionSheet('stars', 2), sessionSheet('!!!', 2)], writes);
    const sites = calls.filter((c) => c.kind === 'site').map((c) => c.rows[0].slug);
    expect(sites).toEqual(['stars', 'stars', 'sheet-3']);
    const siteIds = calls.filter((c) => c.kind === 'sessions').map((c) => c.rows[0].site_id);
    expect(siteIds).toEqual(['site-1', 'site-1', 'site-2']);
  });

  it('snapshot site columns naming a site are stored by its id, others by their header', async () => {
    const { writes, calls } = fakeWrites();
    const log: SheetData = {
      name: 'Log',
      columns: ['Date', 'PokerStars', 'Party'],
      rows: [
        [45292, 100, 50],
        [45293, 120, 40],
      ],
    };
    await run([log], writes);
    const snap = calls.find((c) => c.kind === 'snapshots')!;
    expect(snap.rows.map((r) => r.site_balances)).toEqual([
      { 'ps-id': 100, Party: 50 },
      { 'ps-id': 120, Party: 40 },
    ]);
    expect(snap.rows[0]).toMatchObject({ snapshot_date: '2024-01-01', total_bankroll: 150 });
  });

  it('time entries match sites by lower-cased name', async () => {
    const { writes, calls } = fakeWrites();
    const time: SheetData = {
      name: 'Time Log',
      columns: ['Date', 'Duration', 'Site'],
      rows: [
        [45292, 60, 'pokerstars'],
        [45293, 30, 'Nowhere'],
      ],
    };
    const { log } = await run([time], writes);
    expect(calls.find((c) => c.kind === 'time')!.rows.map((r) => r.site_id)).toEqual(['ps-id', null]);
    expect(log).toContain('  ✓ Imported 2 time entries');
  });
});

describe('import texts and helpers', () => {
  it.each([
    ['abc', '#f59e0b'],
    ['', '#6366f1'],
  ])('site colour of %j is %s', (name, color) => {
    expect(siteColorFromName(name)).toBe(color);
  });

  it('slugs and batches', () => {
    expect(sheetSlug('Poker Stars', 0)).toBe('poker-stars');
    expect(sheetSlug('日付', 4)).toBe('sheet-5');
    expect(batches([1, 2, 3], 2)).toEqual([[1, 2], [3]]);
    expect(batches([], 2)).toEqual([]);
  });

  it('review lines count sheets and records, skipped sheets excluded', () => {
    const analyses = [sessionSheet('A', 3), sessionSheet('Summary', 5)].map(analyzeSheet);
    expect(detectedLine(1)).toBe('Detected 1 sheet. Review and adjust column mappings below, then import.');
    expect(detectedLine(2)).toBe('Detected 2 sheets. Review and adjust column mappings below, then import.');
    expect(importableRecordCount(analyses)).toBe(3);
    expect(willImportRest(analyses)).toBe(' session sheet');
    expect(importableRecordCount(analyses.map((a) => ({ ...a, type: 'skip' as const })))).toBe(0);
  });
});
