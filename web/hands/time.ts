// Turning the times written in hand histories into absolute instants.

/** Zone abbreviation → minutes east of UTC. */
export const TZ_OFFSETS: Readonly<Record<string, number>> = Object.freeze({
  UTC: 0,
  GMT: 0,
  WET: 0,
  Z: 0,
  BST: 60,
  CET: 60,
  WEST: 60,
  CEST: 120,
  EET: 120,
  EEST: 180,
  MSK: 180,
  EST: -300,
  EDT: -240,
  CST: -360,
  CDT: -300,
  MST: -420,
  MDT: -360,
  PST: -480,
  PDT: -420,
  AEST: 600,
  AEDT: 660,
});

/** Zones that follow United States daylight saving time: standard offset, 60 more in summer. */
export const US_TZ_OFFSETS: Readonly<Record<string, number>> = Object.freeze({
  ET: -300,
  CT: -360,
  MT: -420,
  PT: -480,
});

const own = (table: Readonly<Record<string, number>>, key: string) => Object.prototype.hasOwnProperty.call(table, key);

/** Day of month of the n-th Sunday of month m (0-11), weekdays taken on the UTC calendar. */
export function nthSundayOfMonth(year: number, monthIndex: number, n: number): number {
  const weekday = new Date(Date.UTC(year, monthIndex, 1)).getUTCDay();
  return 1 + ((7 - weekday) % 7) + (n - 1) * 7;
}

/**
 * Whether US daylight time is in force at the given wall-clock date and hour. The repeated
 * hour on the November change day counts as daylight time.
 */
export function isUsDaylightTime(year: number, monthIndex: number, day: number, hour: number): boolean {
  if (monthIndex < 2 || monthIndex > 10) return false;
  if (monthIndex > 2 && monthIndex < 10) return true;
  if (monthIndex === 2) {
    const change = nthSundayOfMonth(year, 2, 2);
    return day > change || (day === change && hour >= 2);
  }
  const change = nthSundayOfMonth(year, 10, 1);
  return day < change || (day === change && hour < 2);
}

function toIso(ms: number): string | null {
  if (!Number.isFinite(ms)) return null;
  const d = new Date(ms);
  return Number.isNaN(d.getTime()) ? null : d.toISOString();
}

const DATE_TIME = /^(\d{4})[/-](\d{1,2})[/-](\d{1,2})[ T](\d{1,2}):(\d{2})(?::(\d{2}))?/;

/**
 * The instant of a header's date and time ("2026/11/09 20:15:00") in the given zone, as an ISO
 * UTC text; a zone that is absent or unknown reads the time in the machine's local zone.
 */
export function parseHandTimestamp(dateTimeText: string | null | undefined, zoneText?: string | null): string | null {
  const m = DATE_TIME.exec((dateTimeText ?? '').trim());
  if (!m) return null;
  const year = Number(m[1]);
  const month = Number(m[2]);
  const day = Number(m[3]);
  const hour = Number(m[4]);
  const minute = Number(m[5]);
  const second = m[6] ? Number(m[6]) : 0;
  const zone = (zoneText ?? '').trim().toUpperCase();
  let offset: number | null = null;
  if (zone && own(TZ_OFFSETS, zone)) offset = TZ_OFFSETS[zone];
  else if (zone && own(US_TZ_OFFSETS, zone)) {
    offset = US_TZ_OFFSETS[zone] + (isUsDaylightTime(year, month - 1, day, hour) ? 60 : 0);
  }
  // setFullYear keeps years below 100 as written (the Date constructor would add 1900).
  const d = new Date(0);
  if (offset !== null) {
    d.setUTCFullYear(year, month - 1, day);
    d.setUTCHours(hour, minute, second, 0);
    return toIso(d.getTime() - offset * 60_000);
  }
  d.setFullYear(year, month - 1, day);
  d.setHours(hour, minute, second, 0);
  return toIso(d.getTime());
}

const HAS_OFFSET = /(?:Z|[+-]\d{2}:?\d{2})$/i;

/** An XML time as an ISO UTC text; a time written without an offset is read as UTC. */
export function parseIsoTimestamp(text: string | null | undefined): string | null {
  if (!text) return null;
  let t = text.trim();
  if (!t) return null;
  if (!HAS_OFFSET.test(t)) t = t.replace(' ', 'T') + 'Z';
  t = t.replace(/(\.\d{3})\d+/, '$1');
  return toIso(Date.parse(t));
}
