// The live session (a session being played now, shown in the strip and the
// timer window) and the late-registration alarms: their shapes and the pure
// rules over them. The preferences store holds them; the sessions area
// builds its screens on them.
import { emit, isHosted } from '@/host/bridge';

export type GameType = 'cash' | 'tournament';

export interface LiveTournament {
  id: string;
  siteId: string;
  siteName: string;
  siteColor: string;
  buyIn: number;
  cashOut: number | null;
}

export interface LiveExtraSite {
  siteId: string;
  siteName: string;
  siteColor: string;
  startingBalance: number;
  startingHandCount: number | null;
}

export interface EndSaveState {
  primaryId: string;
  timeEntryId: string;
  sessionsSaved: boolean;
}

export interface LiveSession {
  siteId: string;
  siteName: string;
  siteColor: string;
  startingBalance: number;
  startingHandCount: number | null;
  categoryId: string | null;
  gameType: GameType;
  extraSites?: LiveExtraSite[];
  tournaments?: LiveTournament[];
  nonPlay?: true;
  startTime: string;
  endSave?: EndSaveState;
}

export type LiveSessionFields = Omit<LiveSession, 'startTime'> & { startTime?: string };

export interface Alarm {
  id: string;
  label: string;
  fireAt: string;
  createdAt: string;
}

/** Sent to the other windows whenever the live session starts, changes or ends. */
export const LIVE_SESSION_UPDATE_EVENT = 'live-session-update';

/** Alarms more than this overdue are dropped by `pruneStaleAlarms` (12 hours). */
export const STALE_ALARM_MINUTES = 720;

/** A new live session from its fields, started now. */
export function newLiveSession(fields: LiveSessionFields, now: Date = new Date()): LiveSession {
  return { ...fields, startTime: now.toISOString() };
}

function compareAlarms(a: Alarm, b: Alarm): number {
  return a.fireAt < b.fireAt ? -1 : a.fireAt > b.fireAt ? 1 : 0;
}

/** The alarms with one more, in `fireAt` order. */
export function withAlarm(alarms: readonly Alarm[], alarm: Alarm): Alarm[] {
  return [...alarms, alarm].sort(compareAlarms);
}

/** The alarms with `id` moved to `minutes` from `now`, in `fireAt` order. */
export function snoozedAlarms(
  alarms: readonly Alarm[],
  id: string,
  minutes: number,
  now: number = Date.now(),
): Alarm[] {
  const fireAt = new Date(now + minutes * 60_000).toISOString();
  return alarms.map((a) => (a.id === id ? { ...a, fireAt } : a)).sort(compareAlarms);
}

/** The alarms not more than `STALE_ALARM_MINUTES` overdue (an unreadable time is kept). */
export function freshAlarms(alarms: readonly Alarm[], now: number = Date.now()): Alarm[] {
  const cutoff = now - STALE_ALARM_MINUTES * 60_000;
  return alarms.filter((a) => {
    const due = Date.parse(a.fireAt);
    return Number.isNaN(due) || due >= cutoff;
  });
}

/** Tells the other windows of the host about the live session; nothing in a plain browser. */
export function broadcastLiveSession(value: LiveSession | null): void {
  if (!isHosted()) return;
  emit(LIVE_SESSION_UPDATE_EVENT, value).catch((err) => {
    console.error('Failed to send the live session to the other windows:', err);
  });
}
