import { afterEach, describe, expect, it, vi } from 'vitest';
import * as XLSX from '@e965/xlsx';
import {
  buildCsv,
  buildXlsx,
  exportFileName,
  formatExportCell,
  neutraliseCsvText,
  safeSheetNames,
  XLSX_CELL_LIMIT,
  XLSX_CUT_MARKER,
  type ExportSheet,
} from './export';

afterEach(() => {
  vi.useRealTimers();
});

/** Minimal RFC 4180 reader: every field quoted, as the writer makes them. */
function readCsv(text: string): string[][] {
  const rows: string[][] = [];
  let row: string[] = [];
  let i = 0;
  while (i < text.length) {
    if (text[i] === '\n') {
      rows.push(row);
      row = [];
      i++;
      continue;
    }
    expect(text[i]).toBe('"');
    let j = i + 1;
    let field = '';
    for (;;) {
      if (text[j] === '"' && text[j + 1] === '"') {
        field += '"';
        j += 2;
      } else if (text[j] === '"') {
        j++;
        break;
      } else {
        field += text[j++];
      }
    }
    row.push(field);
    i = j;
    if (text[i] === ',') i++;
  }
  rows.push(row);
  return rows;
}

const sessions: ExportSheet = {
  name: 'Sessions',
  columns: [
    { key: 'date', header: 'Date', format: 'date' },
    { key: 'site', header: 'Site, name' },
    { key: 'profit', header: 'Profit', format: 'currency' },
    { key: 'hands', header: 'Hands', format: 'number' },
    { key: 'hours', header: 'Hours', format: 'hours' },
    { key: 'roi', header: 'ROI', format: 'percent' },
    { key: 'notes', header: 'Notes' },
  ],
  rows: [
    {
      date: '2025-01-09',
      site: 'Poker "Stars"',
      profit: -1234.5,
      hands: 250,
      hours: 2.5,
      roi: 12.345,
      notes: 'line one\nline two',
    },
    { date: '2025-01-10', site: 'GG', profit: 0, hands: '', hours: 3, roi: null, notes: '=HYPERLINK("http://x","y")' },
    { date: '2025-01-11', site: 'ACR', profit: 'n/a', hours: 'long', notes: '-5' },
  ],
};

describe('formatExportCell', () => {
  it.each([
    [-1234.5, 'currency', '$-1,234.50'],
    [0, 'currency', '$0.00'],
    ['12.5', 'currency', '$12.50'],
    ['n/a', 'currency', 'n/a'],
    [null, 'currency', ''],
    ['', 'number', ''],
    [1234.5, 'number', 1234.5],
    ['7', 'number', 7],
    [12.345, 'percent', '12.3%'],
    [2.5, 'hours', '2h 30m'],
    [3, 'hours', '3h'],
    ['2025-01-09', 'date', '2025-01-09'],
    [undefined, 'text', ''],
    [true, undefined, 'true'],
  ])('%j as %s → %j', (value, format, expected) => {
    expect(formatExportCell(value, format as never)).toBe(expected);
  });
});

describe('exportFileName', () => {
  it.each([
    [
      'sessions',
      { site: 'Poker Stars', from: '2025-01-01', to: '2025-01-31' },
      'sessions-Poker Stars-2025-01-01-2025-01-31-2025-03-07',
    ],
    ['P/L: Jan', undefined, 'PL Jan-2025-03-07'],
    ['dashboard', { site: '', category: 'Cash' }, 'dashboard-Cash-2025-03-07'],
    ['report', { a: '../../etc' }, 'report-etc-2025-03-07'],
    ['???', undefined, 'export-2025-03-07'],
    ['  ', { site: 'GG' }, 'export-GG-2025-03-07'],
  ])('%j %j → %j', (base, filters, expected) => {
    vi.useFakeTimers();
    vi.setSystemTime(new Date(2025, 2, 7, 23, 50));
    expect(exportFileName(base, filters)).toBe(expected);
  });

  it("a base that strips to nothing takes the screen's default name", () => {
    vi.useFakeTimers();
    vi.setSystemTime(new Date(2025, 2, 7, 12, 0));
    expect(exportFileName('¿¡!', undefined, 'report')).toBe('report-2025-03-07');
    expect(exportFileName('Q1 / review', undefined, 'report')).toBe('Q1  review-2025-03-07');
  });
});

describe('CSV', () => {
  it('reads back the same cells, quotes kept in one field', () => {
    const rows = readCsv(buildCsv([sessions]));
    expect(rows).toEqual([
      ['Date', 'Site, name', 'Profit', 'Hands', 'Hours', 'ROI', 'Notes'],
      ['2025-01-09', 'Poker "Stars"', '$-1,234.50', '250', '2h 30m', '12.3%', 'line one\nline two'],
      ['2025-01-10', 'GG', '$0.00', '', '3h', '', `'=HYPERLINK("http://x","y")`],
      ['2025-01-11', 'ACR', 'n/a', '', 'long', '', '-5'],
    ]);
  });

  it('writes no name line for one sheet and name blocks for several', () => {
    const small: ExportSheet = { name: 'A', columns: [{ key: 'x', header: 'X' }], rows: [{ x: 1 }] };
    expect(buildCsv([small])).toBe('"X"\n"1"');
    expect(buildCsv([small, { ...small, name: 'B' }])).toBe('"A"\n\n"X"\n"1"\n\n"B"\n\n"X"\n"1"');
  });

  it.each([
    ['=1+2', "'=1+2"],
    ['+cmd|x', "'+cmd|x"],
    ['-2+3', "'-2+3"],
    ['@SUM(A1)', "'@SUM(A1)"],
    ['\tx', "'\tx"],
    ['\rx', "'\rx"],
    ['-5', '-5'],
    ['+1.5', '+1.5'],
    ['plain', 'plain'],
    ['$-1,234.50', '$-1,234.50'],
  ])('a cell %j is written as %j', (text, expected) => {
    expect(neutraliseCsvText(text)).toBe(expected);
  });

  it('guards text cells only: cells of the numeric formats made from numbers are written as they are', () => {
    const sheet: ExportSheet = {
      name: 'S',
      columns: [
        { key: 'v', header: 'Percent', format: 'percent' },
        { key: 'h', header: 'Hours', format: 'hours' },
        { key: 'c', header: 'Currency', format: 'currency' },
        { key: 'n', header: 'Number', format: 'number' },
        { key: 't', header: 'Text' },
      ],
      rows: [
        { v: -12.345, h: -2.5, c: -3, n: -7.5, t: '-2h 30m' },
        { v: '=1+1', h: '+cmd|x', c: '@SUM(A1)', n: '-1+1', t: '-12' },
      ],
    };
    expect(readCsv(buildCsv([sheet])).slice(1)).toEqual([
      ['-12.3%', '-2h 30m', '$-3.00', '-7.5', "'-2h 30m"],
      // text that is not a number passes through a numeric column and is guarded like any text
      ["'=1+1", "'+cmd|x", "'@SUM(A1)", "'-1+1", '-12'],
    ]);
  });

  it('neutralises a header that would run as a formula', () => {
    const sheet: ExportSheet = { name: 'S', columns: [{ key: 'a', header: '=evil()' }], rows: [] };
    expect(buildCsv([sheet])).toBe(`"'=evil()"`);
  });
});

describe('XLSX', () => {
  it('reads back the same cells, numbers as numbers, with column widths', async () => {
    const wb = XLSX.read(await buildXlsx([sessions]), { type: 'array' });
    expect(wb.SheetNames).toEqual(['Sessions']);
    const ws = wb.Sheets.Sessions;
    const aoa = XLSX.utils.sheet_to_json<unknown[]>(ws, { header: 1, defval: '' });
    expect(aoa).toEqual([
      ['Date', 'Site, name', 'Profit', 'Hands', 'Hours', 'ROI', 'Notes'],
      ['2025-01-09', 'Poker "Stars"', '$-1,234.50', 250, '2h 30m', '12.3%', 'line one\nline two'],
      ['2025-01-10', 'GG', '$0.00', '', '3h', '', '=HYPERLINK("http://x","y")'],
      ['2025-01-11', 'ACR', 'n/a', '', 'long', '', '-5'],
    ]);
    // a text that looks like a formula stays a text cell
    expect(ws.G3.t).toBe('s');
    expect(ws.G3.f).toBeUndefined();
    expect(ws.D2.t).toBe('n');
  });

  it('sizes columns from the longest text, plus 2, at most 40', async () => {
    const sheet: ExportSheet = {
      name: 'W',
      columns: [
        { key: 'a', header: 'A', format: 'number' },
        { key: 'b', header: 'B' },
      ],
      rows: [{ a: 12, b: 'x'.repeat(60) }],
    };
    const wb = XLSX.read(await buildXlsx([sheet]), { type: 'array', cellStyles: true });
    const cols = wb.Sheets.W['!cols']!;
    expect(cols[0].wch ?? Math.round(cols[0].width ?? 0)).toBe(4);
    expect(cols[1].wch ?? Math.round(cols[1].width ?? 0)).toBe(40);
  });

  it("cuts a cell over the format's limit, with a marker, and still writes the workbook", async () => {
    const long = 'x'.repeat(40000);
    const sheet: ExportSheet = {
      name: 'Notes',
      columns: [{ key: 'n', header: 'Notes' }],
      rows: [{ n: long }, { n: 'short' }],
    };
    const wb = XLSX.read(await buildXlsx([sheet]), { type: 'array' });
    const cells = XLSX.utils.sheet_to_json<string[]>(wb.Sheets.Notes, { header: 1 });
    expect(cells[1][0]).toHaveLength(XLSX_CELL_LIMIT);
    expect(cells[1][0].endsWith(XLSX_CUT_MARKER)).toBe(true);
    expect(cells[1][0].startsWith('x'.repeat(1000))).toBe(true);
    expect(cells[2][0]).toBe('short');
  });

  it('makes sheet names a workbook accepts', async () => {
    const long = 'A monthly summary report of 2025 results';
    const names = ['Summary', 'P/L: Jan [draft]?', long, long, '', "'quoted'", 'summary'];
    const safe = safeSheetNames(names);
    expect(safe[0]).toBe('Summary');
    expect(safe[1]).toBe('P L  Jan  draft');
    expect(safe[2]).toBe(long.slice(0, 31));
    expect(safe[3]).toBe(`${long.slice(0, 27)} (2)`);
    expect(safe[4]).toBe('Sheet5');
    expect(safe[5]).toBe('quoted');
    expect(safe[6]).toBe('summary (2)');
    for (const n of safe) {
      expect(n.length).toBeLessThanOrEqual(31);
      expect(n).not.toMatch(/[[\]:*?/\\]/);
    }
    const sheets = names.map((name) => ({ name, columns: [{ key: 'a', header: 'A' }], rows: [{ a: name }] }));
    const wb = XLSX.read(await buildXlsx(sheets), { type: 'array' });
    expect(wb.SheetNames).toEqual(safe);
  });
});
