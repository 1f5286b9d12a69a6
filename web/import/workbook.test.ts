import { describe, expect, it } from 'vitest';
import * as XLSX from '@e965/xlsx';
import {
  columnNames,
  readAndAnalyze,
  MAX_WORKBOOK_BYTES,
  NOT_A_WORKBOOK,
  WORKBOOK_TOO_LARGE,
  workbookProblem,
} from './workbook';
import { extractSessionRows, extractTimeRows, parseImportDate } from './matching';

function workbookBytes(
  sheets: Record<string, unknown[][]>,
  options: { date1904?: boolean; bookType?: XLSX.BookType } = {},
): Uint8Array {
  const book = XLSX.utils.book_new();
  for (const [name, rows] of Object.entries(sheets))
    XLSX.utils.book_append_sheet(book, XLSX.utils.aoa_to_sheet(rows), name);
  if (options.date1904) book.Workbook = { ...(book.Workbook ?? {}), WBProps: { date1904: true } };
  return new Uint8Array(XLSX.write(book, { type: 'array', bookType: options.bookType ?? 'xlsx' }) as ArrayBuffer);
}

describe('reading workbooks', () => {
  it('tells each sheet kind, its columns, unit and rows', () => {
    const bytes = workbookBytes({
      Stars: [
        ['Date', 'Start BR', 'End BR', 'Hands', 'Duration'],
        [45292, 100, 150, 500, 120],
        [45293, 150, 120, 400, 90],
        [45294, 120, 180, 300, 60],
      ],
      Log: [
        ['Date', 'Bank', 'PokerStars', 'GGPoker'],
        [45292, 1000, 100, 50],
        [45293, 1000, 150, 40],
      ],
      'Time Log': [
        ['Date', 'Hours'],
        [45292, 1.5],
        [45293, 2],
      ],
      Summary: [
        ['Date', 'Start BR', 'End BR'],
        [45292, 1, 2],
        [45293, 2, 3],
      ],
    });
    const { workbook, analyses } = readAndAnalyze(bytes);
    expect(analyses.map((a) => [a.sheetName, a.type, a.durationUnit, a.rowCount])).toEqual([
      ['Stars', 'session', 'minutes', 3],
      ['Log', 'snapshot', 'minutes', 2],
      ['Time Log', 'time', 'hours', 2],
      ['Summary', 'skip', 'minutes', 2],
    ]);
    expect(analyses[0].columnMappings).toEqual({
      date: 'Date',
      starting_balance: 'Start BR',
      ending_balance: 'End BR',
      hands_played: 'Hands',
      duration_minutes: 'Duration',
    });
    const time = workbook.sheets[2];
    expect(
      extractTimeRows(time, analyses[2].columnMappings, analyses[2].durationUnit).map((r) => r.durationMinutes),
    ).toEqual([90, 120]);
    expect(extractSessionRows(workbook.sheets[0], analyses[0].columnMappings, 'minutes')).toHaveLength(3);
  });

  it('reads serial days of a 1904 workbook as their own dates', () => {
    const bytes = workbookBytes(
      {
        S: [
          ['Date', 'Start BR', 'End BR'],
          [43830, 1, 2],
          [43831, 2, 3],
        ],
      },
      { date1904: true },
    );
    const { workbook } = readAndAnalyze(bytes);
    expect(workbook.date1904).toBe(true);
    expect(workbook.sheets[0].rows.map((r) => parseImportDate(r[0], workbook.date1904))).toEqual([
      '2024-01-01',
      '2024-01-02',
    ]);
  });

  it('an old-format .xls workbook is read too', () => {
    const bytes = workbookBytes(
      {
        S: [
          ['Date', 'Start BR', 'End BR'],
          [45292, 1, 2],
          [45293, 2, 3],
        ],
      },
      { bookType: 'biff8' },
    );
    expect(readAndAnalyze(bytes).analyses[0].type).toBe('session');
  });

  it('a "__proto__" header stays a column name and pollutes nothing', () => {
    const bytes = workbookBytes({
      S: [
        ['Date', '__proto__', 'constructor'],
        [45292, '{"polluted":1}', 'x'],
        [45293, 1, 2],
      ],
    });
    const { workbook } = readAndAnalyze(bytes);
    expect(workbook.sheets[0].columns).toEqual(['Date', '__proto__', 'constructor']);
    expect(({} as Record<string, unknown>).polluted).toBeUndefined();
  });

  it('names blank and repeated headers as object rows would', () => {
    expect(columnNames(['Date', null, 'Date', '', 'Date'], 6)).toEqual([
      'Date',
      '__EMPTY',
      'Date_1',
      '__EMPTY_1',
      'Date_2',
      '__EMPTY_2',
    ]);
  });

  it.each([
    ['a text file', new TextEncoder().encode('Date,Start\n1,2'), NOT_A_WORKBOOK],
    ['an empty file', new Uint8Array(0), NOT_A_WORKBOOK],
    ['a zip that is no workbook', new Uint8Array([0x50, 0x4b, 0x03, 0x04, 1, 2, 3]), NOT_A_WORKBOOK],
  ])('refuses %s with a clear message', (_name, bytes, message) => {
    expect(() => readAndAnalyze(bytes)).toThrow(message);
  });

  it('refuses a file over the size cap before parsing', () => {
    const big = new Uint8Array(MAX_WORKBOOK_BYTES + 1);
    big.set([0x50, 0x4b, 0x03, 0x04]);
    expect(workbookProblem(big)).toBe(WORKBOOK_TOO_LARGE);
  });
});
