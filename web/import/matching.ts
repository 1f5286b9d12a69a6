// Reading a spreadsheet someone kept before: which sheet is a session log, a
// balance log or a time log, which column holds which field, whether
// durations are hours or minutes, and the rows turned into import rows.
//
// Sheets arrive as plain arrays (a header row and data rows of cell values);
// header text never becomes an object key that could change behaviour.
import { isValid, parse } from 'date-fns';

export type Cell = string | number | boolean | null;

/** One worksheet as plain arrays: the column names and the non-blank data rows. */
export interface SheetData {
  name: string;
  columns: string[];
  rows: Cell[][];
}

export interface WorkbookData {
  sheets: SheetData[];
  /** The workbook counts serial days from 1904 rather than 1900. */
  date1904: boolean;
}

export type SheetType = 'session' | 'snapshot' | 'time' | 'skip';
export type DurationUnit = 'minutes' | 'hours';

export type ImportField =
  | 'date'
  | 'starting_balance'
  | 'ending_balance'
  | 'hands_played'
  | 'duration_minutes'
  | 'game_type'
  | 'notes'
  | 'bank_balance'
  | 'crypto_balance'
  | 'total_bankroll'
  | 'site_name';

export interface FieldSpec {
  field: ImportField;
  label: string;
  required: boolean;
}

export const SESSION_IMPORT_FIELDS: readonly FieldSpec[] = [
  { field: 'date', label: 'Date', required: true },
  { field: 'starting_balance', label: 'Starting Balance', required: true },
  { field: 'ending_balance', label: 'Ending Balance', required: true },
  { field: 'hands_played', label: 'Hands Played', required: false },
  { field: 'duration_minutes', label: 'Duration', required: false },
  { field: 'game_type', label: 'Game Type', required: false },
  { field: 'notes', label: 'Notes', required: false },
];

export const SNAPSHOT_IMPORT_FIELDS: readonly FieldSpec[] = [
  { field: 'date', label: 'Date', required: true },
  { field: 'bank_balance', label: 'Bank Balance', required: false },
  { field: 'crypto_balance', label: 'Crypto Balance', required: false },
  { field: 'total_bankroll', label: 'Total Bankroll', required: false },
];

export const TIME_IMPORT_FIELDS: readonly FieldSpec[] = [
  { field: 'date', label: 'Date', required: true },
  { field: 'duration_minutes', label: 'Duration', required: true },
  { field: 'site_name', label: 'Site', required: false },
];

export function fieldsOfType(type: SheetType): readonly FieldSpec[] {
  if (type === 'session') return SESSION_IMPORT_FIELDS;
  if (type === 'snapshot') return SNAPSHOT_IMPORT_FIELDS;
  if (type === 'time') return TIME_IMPORT_FIELDS;
  return [];
}

/** For each field, in matching priority, the normalised header texts that name it. */
export const IMPORT_COLUMN_SYNONYMS: readonly (readonly [ImportField, readonly string[]])[] = [
  ['date', ['date', 'sessiondate', 'sesdate', 'playdate', 'gamedate', 'entrydate', 'snapshotdate']],
  [
    'starting_balance',
    [
      'startingbr',
      'startingbalance',
      'startbal',
      'startbr',
      'openbalance',
      'openingbalance',
      'openingbr',
      'beginbalance',
      'initialbr',
      'initialbalance',
      'openbal',
    ],
  ],
  [
    'ending_balance',
    [
      'endingbr',
      'endingbalance',
      'endbal',
      'endbr',
      'closebalance',
      'closingbalance',
      'finalbr',
      'finalbalance',
      'closingbr',
    ],
  ],
  ['hands_played', ['hands', 'handsplayed', 'totalhands', 'numhands', 'handcount', 'hh', 'handsdealt']],
  [
    'duration_minutes',
    [
      'duration',
      'durationminutes',
      'durationmins',
      'timeplayed',
      'sessiontime',
      'sessionlength',
      'minutesplayed',
      'mins',
      'minutes',
      'time',
      'hoursplayed',
      'hours',
      'sessionduration',
    ],
  ],
  ['game_type', ['gametype', 'game', 'variant', 'format', 'type', 'gameformat', 'pokergame']],
  ['notes', ['notes', 'note', 'comments', 'comment', 'memo', 'remarks', 'description']],
  ['bank_balance', ['bank', 'bankbalance', 'brinbank', 'cashinbank', 'bankfunds']],
  ['crypto_balance', ['crypto', 'cryptobalance', 'cryptoinwallet', 'btc', 'eth', 'cryptowallet', 'cryptofunds']],
  ['total_bankroll', ['total', 'totalbankroll', 'totalbr', 'grandtotal', 'allbr', 'combinedtotal']],
  ['site_name', ['site', 'sitename', 'room', 'pokerroom', 'pokersite']],
];

export const SKIP_SHEET_NAMES: readonly string[] = [
  'monthly',
  'timeplayed',
  'assets',
  'taxes',
  'summary',
  'overview',
  'instructions',
  'readme',
  'template',
  'main',
];
export const SNAPSHOT_SHEET_NAMES: readonly string[] = ['mainlog', 'log', 'snapshot', 'daily'];

/** Column choice per field; an empty text means not mapped. */
export type ColumnMappings = Partial<Record<ImportField, string>>;

export interface SheetAnalysis {
  sheetName: string;
  type: SheetType;
  ambiguous: boolean;
  allColumns: string[];
  columnMappings: ColumnMappings;
  lowConfidenceFields: ImportField[];
  durationUnit: DurationUnit;
  rowCount: number;
}

export function normalizeHeader(header: unknown): string {
  return String(header ?? '')
    .trim()
    .toLowerCase()
    .replace(/[^a-z0-9]/g, '');
}

/** The longest header text compared; a sheet can hold huge header cells. */
export const MAX_HEADER_COMPARED = 64;
const FUZZY_LIMIT = 2;

/**
 * Edit distance with unit costs. `limit` stops early: when the lengths differ
 * by more than it, the distance exceeds it and `limit + 1` is returned.
 */
export function levenshteinDistance(a: string, b: string, limit = Infinity): number {
  if (Math.abs(a.length - b.length) > limit) return limit + 1;
  if (a === b) return 0;
  if (a.length === 0) return b.length;
  if (b.length === 0) return a.length;
  let prev = Array.from({ length: b.length + 1 }, (_, j) => j);
  let cur = new Array<number>(b.length + 1);
  for (let i = 1; i <= a.length; i++) {
    cur[0] = i;
    for (let j = 1; j <= b.length; j++) {
      const cost = a.charCodeAt(i - 1) === b.charCodeAt(j - 1) ? 0 : 1;
      cur[j] = Math.min(prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + cost);
    }
    [prev, cur] = [cur, prev];
  }
  return prev[b.length];
}

export interface ColumnMatch {
  field: ImportField;
  confidence: 'high' | 'low';
}

/**
 * The field a header names: an exact synonym first (field order), else the
 * closest synonym within two edits (ties by field order, then synonym order).
 * A header with nothing left after normalising names no field.
 */
export function matchImportColumn(header: unknown): ColumnMatch | null {
  const text = normalizeHeader(header).slice(0, MAX_HEADER_COMPARED);
  if (text === '') return null;
  for (const [field, synonyms] of IMPORT_COLUMN_SYNONYMS) {
    if (synonyms.includes(text)) return { field, confidence: 'high' };
  }
  let best: ImportField | null = null;
  let bestDistance = FUZZY_LIMIT + 1;
  for (const [field, synonyms] of IMPORT_COLUMN_SYNONYMS) {
    for (const synonym of synonyms) {
      const d = levenshteinDistance(text, synonym, FUZZY_LIMIT);
      if (d < bestDistance) {
        bestDistance = d;
        best = field;
      }
    }
  }
  return best ? { field: best, confidence: 'low' } : null;
}

export function autoMapColumns(headers: readonly string[]): { mappings: ColumnMappings; lowConfidence: ImportField[] } {
  const mappings: ColumnMappings = {};
  const lowConfidence: ImportField[] = [];
  const matches = headers.map((h) => matchImportColumn(h));
  const used = new Set<number>();
  matches.forEach((m, i) => {
    if (m?.confidence === 'high' && !mappings[m.field]) {
      mappings[m.field] = headers[i];
      used.add(i);
    }
  });
  matches.forEach((m, i) => {
    if (m?.confidence === 'low' && !used.has(i) && !mappings[m.field]) {
      mappings[m.field] = headers[i];
      lowConfidence.push(m.field);
      used.add(i);
    }
  });
  return { mappings, lowConfidence };
}

function firstValue(rows: readonly Cell[][], column: number, limit: number): Cell {
  for (const row of rows.slice(0, limit)) {
    const v = row[column];
    if (v !== null && v !== undefined) return v;
  }
  return null;
}

export function classifySheet(
  sheetName: string,
  headers: readonly string[],
  rows: readonly Cell[][],
): { type: SheetType; ambiguous: boolean } {
  const skip = { type: 'skip' as const, ambiguous: false };
  const name = normalizeHeader(sheetName);
  if (SKIP_SHEET_NAMES.includes(name) || rows.length < 2) return skip;
  const matched = new Set<ImportField>();
  let freeNumeric = 0;
  headers.forEach((h, i) => {
    const m = matchImportColumn(h);
    if (m) matched.add(m.field);
    else if (typeof firstValue(rows, i, 5) === 'number') freeNumeric++;
  });
  if (matched.size === 0) return skip;
  const has = (f: ImportField) => matched.has(f);
  const bothBalances = has('starting_balance') && has('ending_balance');
  const anyBalance = has('starting_balance') || has('ending_balance');
  const session = (has('date') ? 3 : 0) + (bothBalances ? 4 : 0) - (!anyBalance && has('notes') ? 2 : 0);
  const snapshot =
    (has('date') ? 2 : 0) +
    (SNAPSHOT_SHEET_NAMES.includes(name) ? 3 : 0) +
    (has('bank_balance') || has('total_bankroll') ? 3 : 0) +
    (freeNumeric >= 2 ? freeNumeric : 0);
  const time =
    (has('date') && has('duration_minutes') && !anyBalance ? 6 : 0) +
    (name.includes('time') || name.includes('hours') ? 2 : 0);
  const ranked = (
    [
      ['session', session],
      ['snapshot', snapshot],
      ['time', time],
    ] as const
  )
    .map(([type, score], order) => ({ type, score, order }))
    .sort((a, b) => b.score - a.score || a.order - b.order);
  if (ranked[0].score <= 0) return skip;
  return { type: ranked[0].type, ambiguous: ranked[0].score - ranked[1].score <= 1 };
}

export function detectDurationUnit(values: readonly unknown[]): DurationUnit {
  const numbers = values.filter((v): v is number => typeof v === 'number' && v > 0);
  if (numbers.length === 0) return 'minutes';
  return Math.max(...numbers) < 24 ? 'hours' : 'minutes';
}

const DAY_MS = 86_400_000;
/** Serial day of 1970-01-01 in the 1900 date system. */
const UNIX_EPOCH_SERIAL = 25569;
/** Days between the 1900 and 1904 date systems' day 0. */
const DATE_1904_OFFSET = 1462;
/** Serials beyond this (9999-12-31) name no date. */
const MAX_SERIAL = 2958465;

function pad(n: number, width = 2): string {
  return String(n).padStart(width, '0');
}

/** The calendar date of a serial day number, as a date key; null when out of range. */
export function excelSerialToDate(serial: number, date1904 = false): string | null {
  if (!Number.isFinite(serial)) return null;
  const days = Math.floor(serial) + (date1904 ? DATE_1904_OFFSET : 0);
  if (days < 1 || days > MAX_SERIAL) return null;
  const d = new Date((days - UNIX_EPOCH_SERIAL) * DAY_MS);
  return `${pad(d.getUTCFullYear(), 4)}-${pad(d.getUTCMonth() + 1)}-${pad(d.getUTCDate())}`;
}

// Date texts are read in these forms only: anything else (week numbers,
// session numbers, bare numbers) is not a date.
const DATE_FORMATS = ['yyyy-MM-dd', 'yyyy/M/d', 'M/d/yyyy', 'M/d/yy', 'MMM d, yyyy', 'd MMM yyyy'];
const TIME_FORMATS = ['', ' HH:mm', ' HH:mm:ss', ' h:mm a', ' h:mm:ss a', "'T'HH:mm", "'T'HH:mm:ss"];
const REFERENCE = new Date(2000, 0, 1);

export function parseImportDate(cell: unknown, date1904 = false): string | null {
  if (cell === null || cell === undefined || cell === 0 || cell === '') return null;
  if (typeof cell === 'number') return excelSerialToDate(cell, date1904);
  if (typeof cell !== 'string') return null;
  const text = cell.trim().replace(/\.\d+Z?$|Z$/, '');
  if (text === '' || text.length > 40) return null;
  for (const dateFormat of DATE_FORMATS) {
    for (const timeFormat of TIME_FORMATS) {
      const d = parse(text, dateFormat + timeFormat, REFERENCE);
      if (isValid(d) && d.getFullYear() >= 1000 && d.getFullYear() <= 9999) {
        return `${pad(d.getFullYear(), 4)}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
      }
    }
  }
  return null;
}

export function parseImportNumber(cell: unknown): number {
  if (typeof cell === 'number') return Number.isFinite(cell) ? cell : 0;
  if (typeof cell !== 'string') return 0;
  const n = Number.parseFloat(cell.replace(/[$,]/g, ''));
  return Number.isFinite(n) ? n : 0;
}

function cellText(cell: Cell | undefined): string | null {
  if (cell === null || cell === undefined) return null;
  const text = String(cell).trim();
  return text === '' ? null : text;
}

function isEmpty(cell: Cell | undefined): boolean {
  return cell === null || cell === undefined || cell === '';
}

/** Index of the column a field is mapped to, or -1. */
function columnOf(sheet: SheetData, mappings: ColumnMappings, field: ImportField): number {
  const header = mappings[field];
  return header ? sheet.columns.indexOf(header) : -1;
}

function minutesOf(cell: Cell | undefined, unit: DurationUnit): number {
  const n = parseImportNumber(cell);
  return Math.round(unit === 'hours' ? n * 60 : n);
}

export function analyzeSheet(sheet: SheetData): SheetAnalysis {
  const { type, ambiguous } = classifySheet(sheet.name, sheet.columns, sheet.rows);
  const { mappings, lowConfidence } = autoMapColumns(sheet.columns);
  return {
    sheetName: sheet.name,
    type,
    ambiguous,
    allColumns: [...sheet.columns],
    columnMappings: mappings,
    lowConfidenceFields: lowConfidence,
    durationUnit: durationUnitOf(sheet, mappings.duration_minutes ?? ''),
    rowCount: sheet.rows.length,
  };
}

/** The unit of a duration column, judged by its first ten rows; minutes when none is chosen. */
export function durationUnitOf(sheet: SheetData, header: string): DurationUnit {
  const i = header ? sheet.columns.indexOf(header) : -1;
  if (i < 0) return 'minutes';
  return detectDurationUnit(
    sheet.rows
      .slice(0, 10)
      .map((r) => r[i])
      .filter((v) => v !== null && v !== undefined),
  );
}

export function analyzeWorkbook(workbook: WorkbookData): SheetAnalysis[] {
  return workbook.sheets.map(analyzeSheet);
}

export interface SessionImportRow {
  date: string;
  startingBalance: number;
  endingBalance: number;
  handsPlayed: number | null;
  durationMinutes: number | null;
  gameType: string | null;
  notes: string | null;
}

export function extractSessionRows(
  sheet: SheetData,
  mappings: ColumnMappings,
  unit: DurationUnit,
  date1904 = false,
): SessionImportRow[] {
  const date = columnOf(sheet, mappings, 'date');
  const start = columnOf(sheet, mappings, 'starting_balance');
  const end = columnOf(sheet, mappings, 'ending_balance');
  if (date < 0 || start < 0 || end < 0) return [];
  const hands = columnOf(sheet, mappings, 'hands_played');
  const duration = columnOf(sheet, mappings, 'duration_minutes');
  const game = columnOf(sheet, mappings, 'game_type');
  const notes = columnOf(sheet, mappings, 'notes');
  const out: SessionImportRow[] = [];
  for (const row of sheet.rows) {
    const day = parseImportDate(row[date], date1904);
    if (!day) continue;
    out.push({
      date: day,
      startingBalance: parseImportNumber(row[start]),
      endingBalance: parseImportNumber(row[end]),
      handsPlayed:
        hands >= 0 && row[hands] !== null && row[hands] !== undefined
          ? Math.round(parseImportNumber(row[hands]))
          : null,
      durationMinutes: duration >= 0 && !isEmpty(row[duration]) ? minutesOf(row[duration], unit) : null,
      gameType: game >= 0 ? (cellText(row[game])?.toLowerCase() ?? null) : null,
      notes: notes >= 0 ? cellText(row[notes]) : null,
    });
  }
  return out;
}

/** Columns chosen for no field whose first value within five rows is a number: site balances. */
export function detectSiteBalanceColumns(analysis: SheetAnalysis, sheet: SheetData): string[] {
  const chosen = new Set(Object.values(analysis.columnMappings).filter((h): h is string => Boolean(h)));
  return sheet.columns.filter((h, i) => !chosen.has(h) && typeof firstValue(sheet.rows, i, 5) === 'number');
}

export interface SnapshotImportRow {
  date: string;
  /** Header text to balance; prototype-free. */
  siteBalances: Record<string, number>;
  bankBalance: number;
  cryptoBalance: number;
  totalBankroll: number;
  notes: string | null;
}

export function extractSnapshotRows(
  sheet: SheetData,
  mappings: ColumnMappings,
  siteColumns: readonly string[],
  date1904 = false,
): SnapshotImportRow[] {
  const date = columnOf(sheet, mappings, 'date');
  if (date < 0) return [];
  const bank = columnOf(sheet, mappings, 'bank_balance');
  const crypto = columnOf(sheet, mappings, 'crypto_balance');
  const total = columnOf(sheet, mappings, 'total_bankroll');
  const notes = columnOf(sheet, mappings, 'notes');
  const sites = siteColumns.map((h) => [h, sheet.columns.indexOf(h)] as const).filter(([, i]) => i >= 0);
  const out: SnapshotImportRow[] = [];
  for (const row of sheet.rows) {
    const day = parseImportDate(row[date], date1904);
    if (!day) continue;
    const siteBalances = Object.create(null) as Record<string, number>;
    let siteSum = 0;
    for (const [header, i] of sites) {
      if (row[i] === null || row[i] === undefined) continue;
      const n = parseImportNumber(row[i]);
      siteBalances[header] = n;
      siteSum += n;
    }
    const bankBalance = bank >= 0 ? parseImportNumber(row[bank]) : 0;
    const cryptoBalance = crypto >= 0 ? parseImportNumber(row[crypto]) : 0;
    const stated = total >= 0 ? parseImportNumber(row[total]) : 0;
    out.push({
      date: day,
      siteBalances,
      bankBalance,
      cryptoBalance,
      totalBankroll: stated !== 0 ? stated : siteSum + bankBalance + cryptoBalance,
      notes: notes >= 0 ? cellText(row[notes]) : null,
    });
  }
  return out;
}

export interface TimeImportRow {
  date: string;
  durationMinutes: number;
  siteColumnValue: string | null;
}

export function extractTimeRows(
  sheet: SheetData,
  mappings: ColumnMappings,
  unit: DurationUnit,
  date1904 = false,
): TimeImportRow[] {
  const date = columnOf(sheet, mappings, 'date');
  const duration = columnOf(sheet, mappings, 'duration_minutes');
  if (date < 0 || duration < 0) return [];
  const site = columnOf(sheet, mappings, 'site_name');
  const out: TimeImportRow[] = [];
  for (const row of sheet.rows) {
    const day = parseImportDate(row[date], date1904);
    if (!day || row[duration] === null || row[duration] === undefined) continue;
    out.push({
      date: day,
      durationMinutes: minutesOf(row[duration], unit),
      siteColumnValue: site >= 0 ? cellText(row[site]) : null,
    });
  }
  return out;
}

/** Required fields of the sheet's type that have no column. */
export function missingRequiredFields(sheet: Pick<SheetAnalysis, 'type' | 'columnMappings'>): ImportField[] {
  return fieldsOfType(sheet.type)
    .filter((f) => f.required && !sheet.columnMappings[f.field])
    .map((f) => f.field);
}
