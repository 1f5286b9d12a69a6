// Turning workbook bytes into plain arrays. Runs inside the import worker, so
// whatever a crafted file does to the spreadsheet library stays in there.
import * as XLSX from '@e965/xlsx';
import { analyzeWorkbook, type Cell, type SheetAnalysis, type SheetData, type WorkbookData } from './matching';

export const MAX_WORKBOOK_BYTES = 25 * 1024 * 1024;
export const NOT_A_WORKBOOK = 'This file is not an Excel workbook (.xlsx or .xls).';
export const WORKBOOK_TOO_LARGE = 'This file is larger than 25 MB and cannot be imported.';

const ZIP = [0x50, 0x4b, 0x03, 0x04];
const OLE = [0xd0, 0xcf, 0x11, 0xe0, 0xa1, 0xb1, 0x1a, 0xe1];

function startsWith(bytes: Uint8Array, signature: readonly number[]): boolean {
  return bytes.length >= signature.length && signature.every((b, i) => bytes[i] === b);
}

/** Null when the bytes may be a workbook, else the reason they cannot be imported. */
export function workbookProblem(bytes: Uint8Array): string | null {
  if (bytes.length > MAX_WORKBOOK_BYTES) return WORKBOOK_TOO_LARGE;
  if (!startsWith(bytes, ZIP) && !startsWith(bytes, OLE)) return NOT_A_WORKBOOK;
  return null;
}

function plainCell(v: unknown): Cell {
  if (v === null || v === undefined) return null;
  if (typeof v === 'number') return Number.isFinite(v) ? v : null;
  if (typeof v === 'string' || typeof v === 'boolean') return v;
  if (v instanceof Date) return Number.isNaN(v.getTime()) ? null : v.toISOString();
  return String(v);
}

/**
 * Column names as the spreadsheet library gives them to object rows: the
 * header text, "__EMPTY" (then "__EMPTY_1", ...) for a blank header, and
 * "_1", "_2" ... after a repeated one.
 */
export function columnNames(headerRow: readonly unknown[], width: number): string[] {
  const seen = new Set<string>();
  const names: string[] = [];
  let blanks = 0;
  for (let i = 0; i < width; i++) {
    const raw = headerRow[i];
    let name =
      raw === null || raw === undefined || String(raw) === ''
        ? `__EMPTY${blanks++ ? `_${blanks - 1}` : ''}`
        : String(raw);
    if (seen.has(name)) {
      let n = 1;
      while (seen.has(`${name}_${n}`)) n++;
      name = `${name}_${n}`;
    }
    seen.add(name);
    names.push(name);
  }
  return names;
}

export function sheetData(name: string, sheet: XLSX.WorkSheet): SheetData {
  const grid = XLSX.utils.sheet_to_json<unknown[]>(sheet, { header: 1, defval: null, blankrows: false, raw: true });
  if (grid.length === 0) return { name, columns: [], rows: [] };
  const width = grid.reduce((w, r) => Math.max(w, r.length), 0);
  const columns = columnNames(grid[0], width);
  const rows: Cell[][] = [];
  for (const r of grid.slice(1)) {
    const row = columns.map((_, i) => plainCell(r[i]));
    if (row.some((c) => c !== null && c !== '')) rows.push(row);
  }
  return { name, columns, rows };
}

export function readWorkbook(bytes: Uint8Array): WorkbookData {
  const problem = workbookProblem(bytes);
  if (problem) throw new Error(problem);
  let book: XLSX.WorkBook;
  try {
    book = XLSX.read(bytes, {
      type: 'array',
      dense: true,
      cellFormula: false,
      cellHTML: false,
      cellStyles: false,
      cellDates: false,
      bookVBA: false,
    });
  } catch {
    throw new Error(NOT_A_WORKBOOK);
  }
  const sheets = book.SheetNames.filter((n) => book.Sheets[n]).map((n) => sheetData(n, book.Sheets[n]));
  return { sheets, date1904: Boolean(book.Workbook?.WBProps?.date1904) };
}

export interface AnalyzedWorkbook {
  workbook: WorkbookData;
  analyses: SheetAnalysis[];
}

/** What the worker sends back: the sheets as plain arrays and their analyses. */
export function readAndAnalyze(bytes: Uint8Array): AnalyzedWorkbook {
  const workbook = readWorkbook(bytes);
  return { workbook, analyses: analyzeWorkbook(workbook) };
}
