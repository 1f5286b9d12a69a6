import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import {
  analyzeSheet,
  autoMapColumns,
  classifySheet,
  detectDurationUnit,
  detectSiteBalanceColumns,
  excelSerialToDate,
  extractSessionRows,
  extractSnapshotRows,
  extractTimeRows,
  levenshteinDistance,
  matchImportColumn,
  missingRequiredFields,
  normalizeHeader,
  parseImportDate,
  parseImportNumber,
  type Cell,
  type SheetData,
} from './matching';

function sheet(name: string, columns: string[], rows: Cell[][]): SheetData {
  return { name, columns, rows };
}

describe('header matching', () => {
  it.each([
    ['Start BR', 'startbr'],
    ['# Hands', 'hands'],
    ['  Date ', 'date'],
    ['日付', ''],
  ])('normalises %j to %j', (header, text) => {
    expect(normalizeHeader(header)).toBe(text);
  });

  it.each([
    ['Start BR', 'starting_balance', 'high'],
    ['# Hands', 'hands_played', 'high'],
    ['Room', 'site_name', 'high'],
    ['Type', 'game_type', 'high'],
    ['Total', 'total_bankroll', 'high'],
    ['Bank', 'bank_balance', 'high'],
    ['Dates', 'date', 'low'],
    ['Net', 'notes', 'low'],
    ['Rake', 'date', 'low'],
    ['ID', 'hands_played', 'low'],
    ['GG', 'hands_played', 'low'],
    ['Hrs', 'hands_played', 'low'],
    ['Sites', 'site_name', 'low'],
  ])('%s → %s (%s)', (header, field, confidence) => {
    expect(matchImportColumn(header)).toEqual({ field, confidence });
  });

  it.each(['Profit', 'Buy-in', 'Stakes', 'PokerStars', '日付', '!!!', 'x'.repeat(40_000)])(
    '%s matches nothing',
    (header) => {
      expect(matchImportColumn(header)).toBeNull();
    },
  );

  it('compares only the start of a long header, and gives up on lengths more than two apart', () => {
    expect(matchImportColumn('date' + ' '.repeat(10) + 'x'.repeat(100))).toBeNull();
    expect(levenshteinDistance('abcdefgh', 'ab', 2)).toBe(3);
    expect(levenshteinDistance('kitten', 'sitting')).toBe(3);
  });

  it('the first of two headers naming one field takes it; fuzzy matches come second and are marked', () => {
    expect(autoMapColumns(['Date', 'date', 'Dates', 'Start BR', 'End BR'])).toEqual({
      mappings: { date: 'Date', starting_balance: 'Start BR', ending_balance: 'End BR' },
      lowConfidence: [],
    });
    expect(autoMapColumns(['Dates', 'Notes', 'Net'])).toEqual({
      mappings: { date: 'Dates', notes: 'Notes' },
      lowConfidence: ['date'],
    });
  });

  it('header text never changes how records behave', () => {
    const m = autoMapColumns(['__proto__', 'constructor', 'Date']);
    expect(m.mappings).toEqual({ date: 'Date' });
    expect(({} as Record<string, unknown>).polluted).toBeUndefined();
  });
});

describe('sheet classification', () => {
  const two = (...row: Cell[]) => [row, row];
  it.each([
    {
      name: 'Log',
      cols: ['Date', 'Bank', 'PokerStars', 'GGPoker'],
      rows: two(45292, 10, 20, 30),
      type: 'snapshot',
      ambiguous: false,
    },
    { name: 'Sheet1', cols: ['Date', 'Notes'], rows: two(45292, 'x'), type: 'snapshot', ambiguous: true },
    { name: 'Sheet2', cols: ['Date', 'Duration'], rows: two(45292, 60), type: 'time', ambiguous: false },
    { name: 'Time Log', cols: ['Date', 'Duration'], rows: two(45292, 60), type: 'time', ambiguous: false },
    { name: 'Stars', cols: ['Date', 'Start BR', 'End BR'], rows: two(45292, 1, 2), type: 'session', ambiguous: false },
    { name: 'Summary', cols: ['Date', 'Start BR', 'End BR'], rows: two(45292, 1, 2), type: 'skip', ambiguous: false },
    { name: 'Read Me', cols: ['Date', 'Start BR', 'End BR'], rows: two(45292, 1, 2), type: 'skip', ambiguous: false },
    { name: 'Stars', cols: ['Date', 'Start BR', 'End BR'], rows: [[45292, 1, 2]], type: 'skip', ambiguous: false },
    { name: 'Misc', cols: ['Profit', 'Stakes'], rows: two(1, 2), type: 'skip', ambiguous: false },
  ])('$name $cols → $type', ({ name, cols, rows, type, ambiguous }) => {
    expect(classifySheet(name, cols, rows)).toEqual({ type, ambiguous });
  });
});

describe('durations', () => {
  it.each([
    [[1.5, 2, 3.25], 'hours'],
    [[45, 120], 'minutes'],
    [[], 'minutes'],
    [[0, null], 'minutes'],
  ])('%j → %s', (values, unit) => {
    expect(detectDurationUnit(values)).toBe(unit);
  });
});

describe.each(['America/Los_Angeles', 'Pacific/Auckland'])('dates and numbers in %s', (zone) => {
  let saved: string | undefined;
  beforeAll(() => {
    saved = process.env.TZ;
    process.env.TZ = zone;
  });
  afterAll(() => {
    if (saved === undefined) delete process.env.TZ;
    else process.env.TZ = saved;
  });

  it.each([
    [45292, false, '2024-01-01'],
    [45292.75, false, '2024-01-01'],
    [43830, true, '2024-01-01'],
    [0.5, false, null],
    [-3, false, null],
    [9_999_999, false, null],
  ])('serial %d (1904: %s) → %s', (serial, date1904, day) => {
    expect(excelSerialToDate(serial, date1904)).toBe(day);
  });

  it.each([
    ['1/15/2024', '2024-01-15'],
    ['2024-01-15', '2024-01-15'],
    ['2024/1/5', '2024-01-05'],
    ['1/15/24', '2024-01-15'],
    ['Jan 15, 2024', '2024-01-15'],
    ['15 Jan 2024', '2024-01-15'],
    ['2024-01-15 22:30', '2024-01-15'],
    ['2024-01-15T23:30:00Z', '2024-01-15'],
    ['abc', null],
    ['Week 12', null],
    ['Session 3', null],
    ['1.5', null],
    ['45292', null],
    ['2/30/2024', null],
    [null, null],
    [0, null],
    ['', null],
    [true, null],
  ])('%j → %s', (cell, day) => {
    expect(parseImportDate(cell)).toBe(day);
  });

  it.each([
    ['$1,234.50', 1234.5],
    ['(50)', 0],
    ['-$20', -20],
    ['12abc', 12],
    [7, 7],
    [true, 0],
    [null, 0],
  ])('number %j → %d', (cell, n) => {
    expect(parseImportNumber(cell)).toBe(n);
  });
});

describe('row extraction', () => {
  const sessions = sheet(
    'Stars',
    ['Date', 'Start BR', 'End BR', 'Hands', 'Hours', 'Game', 'Notes'],
    [
      [45292, '$1,000', 1050, 99.6, 1.5, 'NLH', 'good'],
      ['Week 12', 1, 2, null, null, null, null],
      ['1/2/2024', null, '', null, 2.25, '', '  '],
    ],
  );

  it('session rows: hours to minutes, dropped dateless rows, empty balances as 0', () => {
    const a = analyzeSheet(sessions);
    expect(a.durationUnit).toBe('hours');
    expect(extractSessionRows(sessions, a.columnMappings, a.durationUnit)).toEqual([
      {
        date: '2024-01-01',
        startingBalance: 1000,
        endingBalance: 1050,
        handsPlayed: 100,
        durationMinutes: 90,
        gameType: 'nlh',
        notes: 'good',
      },
      {
        date: '2024-01-02',
        startingBalance: 0,
        endingBalance: 0,
        handsPlayed: null,
        durationMinutes: 135,
        gameType: null,
        notes: null,
      },
    ]);
    expect(extractSessionRows(sessions, { date: 'Date' }, 'minutes')).toEqual([]);
  });

  it('snapshot rows: site columns, total from the parts when the stated total is 0, a fuzzily matched site column left out', () => {
    const log = sheet(
      'Log',
      ['Date', 'Bank', 'PokerStars', 'GG', 'Party', 'Total'],
      [
        [45292, 25, 100, 7, 50, 0],
        [45293, 25, 100, 7, null, 999],
      ],
    );
    const a = analyzeSheet(log);
    expect(a.type).toBe('snapshot');
    const sites = detectSiteBalanceColumns(a, log);
    expect(sites).toEqual(['PokerStars', 'Party']);
    const rows = extractSnapshotRows(log, a.columnMappings, sites);
    expect(rows.map((r) => ({ ...r, siteBalances: { ...r.siteBalances } }))).toEqual([
      {
        date: '2024-01-01',
        siteBalances: { PokerStars: 100, Party: 50 },
        bankBalance: 25,
        cryptoBalance: 0,
        totalBankroll: 175,
        notes: null,
      },
      {
        date: '2024-01-02',
        siteBalances: { PokerStars: 100 },
        bankBalance: 25,
        cryptoBalance: 0,
        totalBankroll: 999,
        notes: null,
      },
    ]);
  });

  it('a "__proto__" site column is an ordinary key', () => {
    const log = sheet(
      'Log',
      ['Date', '__proto__', 'Other'],
      [
        [45292, 5, 6],
        [45293, 5, 6],
      ],
    );
    const rows = extractSnapshotRows(log, { date: 'Date' }, ['__proto__', 'Other']);
    expect(Object.keys(rows[0].siteBalances)).toEqual(['__proto__', 'Other']);
    expect(({} as Record<string, unknown>).polluted).toBeUndefined();
  });

  it('time rows need a date and a duration cell', () => {
    const t = sheet(
      'Time',
      ['Date', 'Duration', 'Site'],
      [
        [45292, 90, 'pokerstars'],
        [45293, null, 'x'],
        ['bad', 30, null],
        [45294, 30, ''],
      ],
    );
    expect(extractTimeRows(t, { date: 'Date', duration_minutes: 'Duration', site_name: 'Site' }, 'minutes')).toEqual([
      { date: '2024-01-01', durationMinutes: 90, siteColumnValue: 'pokerstars' },
      { date: '2024-01-03', durationMinutes: 30, siteColumnValue: null },
    ]);
  });

  it('lists the required fields a sheet still lacks', () => {
    expect(missingRequiredFields({ type: 'session', columnMappings: { date: 'D', ending_balance: '' } })).toEqual([
      'starting_balance',
      'ending_balance',
    ]);
    expect(missingRequiredFields({ type: 'skip', columnMappings: {} })).toEqual([]);
  });
});
