import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import {
  analyticsExportSheets,
  computeSessionAnalytics,
  streakText,
  type AnalyticsSession,
  type AnalyticsSite,
} from './sessionAnalytics';

const originalTz = process.env.TZ;
afterAll(() => {
  process.env.TZ = originalTz;
});

const SITES: AnalyticsSite[] = [
  { id: 'a', name: 'Alpha', bankroll_allocation_pct: 50 },
  { id: 'study', name: 'Study', is_non_play: true },
];

let seq = 0;
const sess = (profit: number, f: Partial<AnalyticsSession> = {}): AnalyticsSession => ({
  id: `s${++seq}`,
  site_id: 'a',
  session_date: '2026-03-02', // a Monday
  session_profit: profit,
  hands_played: null,
  session_group_id: null,
  ...f,
});

describe.each(['America/Los_Angeles', 'Pacific/Auckland'])('Session Analytics in %s', (tz) => {
  beforeAll(() => {
    process.env.TZ = tz;
  });

  it('+5, 0, −3, −1, +2: best win 2, worst loss 2, current 1 Win; Monday counted on Mon', () => {
    const a = computeSessionAnalytics(
      [5, 0, -3, -1, 2].map((p) => sess(p)),
      SITES,
      '',
      false,
    );
    expect([a.bestWin, a.worstLoss, streakText(a.current)]).toEqual([2, 2, '1 Win']);
    expect(a.byWeekday.find((d) => d.day === 'Mon')).toEqual({ day: 'Mon', profit: 3, sessions: 5 });
    expect(a.best.map((e) => e.result)).toEqual([5, 2, 0]);
    expect(a.worst.map((e) => e.result)).toEqual([-3, -1]);
  });

  it('a three-row tournament is one entry with the summed profit; non-play sites are left out', () => {
    const rows = [
      sess(-10, { session_group_id: 'g' }),
      sess(-10, { session_group_id: 'g' }),
      sess(50, { session_group_id: 'g' }),
      sess(999, { site_id: 'study' }),
    ];
    const a = computeSessionAnalytics(rows, SITES, '', false);
    expect(a.entries.map((e) => e.result)).toEqual([30]);
  });

  it('all losses: Best empty, Worst the five worst; Adjusted halves results without changing kinds', () => {
    const rows = [-1, -6, -2, -5, -3, -4].map((p) => sess(p));
    const a = computeSessionAnalytics(rows, SITES, '', true);
    expect(a.best).toEqual([]);
    expect(a.worst.map((e) => e.result)).toEqual([-3, -2.5, -2, -1.5, -1]);
    expect(streakText(a.current)).toBe('6 Loss');
  });

  it('no entries: streak 0, empty lists; a deleted site exports an empty name', () => {
    const a = computeSessionAnalytics([], SITES, '', false);
    expect([streakText(a.current), a.best, a.worst]).toEqual(['0', [], []]);
    const b = computeSessionAnalytics([sess(7, { site_id: 'gone' })], SITES, '', false);
    const sheets = analyticsExportSheets(b, SITES);
    expect(sheets.map((s) => s.name)).toEqual(['Streaks', 'Profit by Day of Week', 'Best Sessions', 'Worst Sessions']);
    expect(sheets[2].rows).toEqual([{ site: '', date: '2026-03-02', profit: 7 }]);
    expect(sheets[1].rows.map((r) => r.day)).toEqual(['Sun', 'Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat']);
  });
});
