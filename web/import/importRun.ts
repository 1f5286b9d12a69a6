// The import run: sites for session sheets, then sessions, snapshots and time
// entries, written straight to the backend in batches, with a running log.
import { makeSlug } from '@/ui/format';
import {
  detectSiteBalanceColumns,
  extractSessionRows,
  extractSnapshotRows,
  extractTimeRows,
  durationUnitOf,
  type SheetAnalysis,
  type WorkbookData,
} from './matching';

export const SESSION_BATCH = 100;
export const SNAPSHOT_BATCH = 50;
export const TIME_BATCH = 100;

const SITE_PALETTE = ['#6366f1', '#22c55e', '#f59e0b', '#3b82f6', '#ec4899', '#14b8a6', '#f97316', '#8b5cf6'];

export function siteColorFromName(name: string): string {
  let h = 0;
  for (let i = 0; i < name.length; i++) h = name.charCodeAt(i) + ((h << 5) - h);
  return SITE_PALETTE[Math.abs(h) % SITE_PALETTE.length];
}

/** A sheet's site slug; a name with no letters or digits gets one from its position. */
export function sheetSlug(sheetName: string, position: number): string {
  return makeSlug(sheetName) || `sheet-${position + 1}`;
}

export function batches<T>(rows: readonly T[], size: number): T[][] {
  const out: T[][] = [];
  for (let i = 0; i < rows.length; i += size) out.push(rows.slice(i, i + size));
  return out;
}

export interface ImportWrites {
  upsertSite(row: { user_id: string; name: string; slug: string; color: string }): Promise<{ id: string }>;
  insertSessions(rows: Record<string, unknown>[]): Promise<void>;
  upsertSnapshots(rows: Record<string, unknown>[]): Promise<void>;
  insertTimeEntries(rows: Record<string, unknown>[]): Promise<void>;
  /** The user's sites; a failed read gives none. */
  listSites(): Promise<{ id: string; name: string }[]>;
}

export interface ImportOutcome {
  extracted: number;
  stored: number;
  failures: number;
}

function messageOf(err: unknown): string {
  return err instanceof Error ? err.message : String(err);
}

/**
 * Runs the import. `log` gets each line; `sheetBoundary` is true for the lines
 * that start or end a sheet (the screen refreshes on those).
 */
export async function runImport(
  workbook: WorkbookData,
  analyses: readonly SheetAnalysis[],
  userId: string,
  writes: ImportWrites,
  log: (line: string, sheetBoundary: boolean) => void,
): Promise<ImportOutcome> {
  const outcome: ImportOutcome = { extracted: 0, stored: 0, failures: 0 };
  const sheetOf = (name: string) => workbook.sheets.find((s) => s.name === name);
  const typed = (type: SheetAnalysis['type']) =>
    analyses
      .map((a, position) => ({ a, position, sheet: sheetOf(a.sheetName) }))
      .filter((x) => x.a.type === type && x.sheet);

  const writeBatches = async (
    rows: Record<string, unknown>[],
    size: number,
    write: (b: Record<string, unknown>[]) => Promise<void>,
    failure: string,
  ) => {
    outcome.extracted += rows.length;
    for (const batch of batches(rows, size)) {
      try {
        await write(batch);
        outcome.stored += batch.length;
      } catch (err) {
        outcome.failures++;
        log(`${failure}${messageOf(err)}`, false);
      }
    }
  };

  for (const { a, position, sheet } of typed('session')) {
    log(`Creating site: ${a.sheetName}`, true);
    let siteId: string;
    try {
      const site = await writes.upsertSite({
        user_id: userId,
        name: a.sheetName,
        slug: sheetSlug(a.sheetName, position),
        color: siteColorFromName(a.sheetName),
      });
      siteId = site.id;
    } catch (err) {
      outcome.failures++;
      log(`  ✗ Error: ${messageOf(err)}`, true);
      continue;
    }
    const unit = durationUnitOf(sheet!, a.columnMappings.duration_minutes ?? '');
    const rows = extractSessionRows(sheet!, a.columnMappings, unit, workbook.date1904).map((r) => ({
      user_id: userId,
      site_id: siteId,
      session_date: r.date,
      starting_balance: r.startingBalance,
      ending_balance: r.endingBalance,
      hands_played: r.handsPlayed,
      duration_minutes: r.durationMinutes,
      game_type: r.gameType,
      notes: r.notes,
      custom_fields: {},
    }));
    await writeBatches(rows, SESSION_BATCH, (b) => writes.insertSessions(b), '  ✗ Session batch error: ');
    log(`  ✓ Imported ${rows.length} sessions`, true);
  }

  for (const { a, sheet } of typed('snapshot')) {
    log(`Importing snapshots from: ${a.sheetName}`, true);
    const siteColumns = detectSiteBalanceColumns(a, sheet!);
    const sites = await writes.listSites().catch(() => []);
    const idByName = new Map(sites.map((s) => [s.name, s.id]));
    const rows = extractSnapshotRows(sheet!, a.columnMappings, siteColumns, workbook.date1904).map((r) => {
      const balances: Record<string, number> = {};
      for (const [header, value] of Object.entries(r.siteBalances)) {
        Object.defineProperty(balances, idByName.get(header) ?? header, {
          value,
          enumerable: true,
          writable: true,
          configurable: true,
        });
      }
      return {
        user_id: userId,
        snapshot_date: r.date,
        site_balances: balances,
        bank_balance: r.bankBalance,
        crypto_balance: r.cryptoBalance,
        total_bankroll: r.totalBankroll,
        notes: r.notes,
      };
    });
    await writeBatches(rows, SNAPSHOT_BATCH, (b) => writes.upsertSnapshots(b), '  ✗ Snapshot error: ');
    log(`  ✓ Imported ${rows.length} snapshots`, true);
  }

  for (const { a, sheet } of typed('time')) {
    log(`Importing time entries from: ${a.sheetName}`, true);
    const sites = await writes.listSites().catch(() => []);
    const idByLowerName = new Map(sites.map((s) => [s.name.toLowerCase(), s.id]));
    const unit = durationUnitOf(sheet!, a.columnMappings.duration_minutes ?? '');
    const rows = extractTimeRows(sheet!, a.columnMappings, unit, workbook.date1904).map((r) => ({
      user_id: userId,
      entry_date: r.date,
      duration_minutes: r.durationMinutes,
      site_id: r.siteColumnValue ? (idByLowerName.get(r.siteColumnValue.toLowerCase()) ?? null) : null,
    }));
    await writeBatches(rows, TIME_BATCH, (b) => writes.insertTimeEntries(b), '  ✗ Time entry error: ');
    log(`  ✓ Imported ${rows.length} time entries`, true);
  }

  log('Import complete!', true);
  return outcome;
}

// --- Review step texts and rules ---------------------------------------------

const plural = (n: number, word: string) => `${n} ${word}${n === 1 ? '' : 's'}`;

export function importableRecordCount(analyses: readonly SheetAnalysis[]): number {
  return analyses.filter((a) => a.type !== 'skip').reduce((sum, a) => sum + a.rowCount, 0);
}

export function sheetCounts(analyses: readonly SheetAnalysis[]): Record<'session' | 'snapshot' | 'time', number> {
  const count = (t: SheetAnalysis['type']) => analyses.filter((a) => a.type === t).length;
  return { session: count('session'), snapshot: count('snapshot'), time: count('time') };
}

/** What follows the bold session count in "Will import: ...", up to the record total. */
export function willImportRest(analyses: readonly SheetAnalysis[]): string {
  const c = sheetCounts(analyses);
  let text = ` session sheet${c.session === 1 ? '' : 's'}`;
  if (c.snapshot) text += `, ${plural(c.snapshot, 'snapshot sheet')}`;
  if (c.time) text += `, ${plural(c.time, 'time sheet')}`;
  return text;
}

export function detectedLine(sheetCount: number): string {
  return `Detected ${plural(sheetCount, 'sheet')}. Review and adjust column mappings below, then import.`;
}
