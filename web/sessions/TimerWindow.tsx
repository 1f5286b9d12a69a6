// The pop-out timer window: the live session's clock, always on top. It only
// reads the live session (the store, then each broadcast); the main window
// does every write.
import { useEffect, useRef, useState } from 'react';
import { format as formatDate } from 'date-fns';
import { formatClock, formatCurrency, Button } from '@/ui';
import type { LiveSession } from '@/data/liveSession';
import { LIVE_SESSION_UPDATE_EVENT } from '@/data/liveSession';
import { useUiStore } from '@/data/uiStore';
import { hostListeners, isHosted, listen } from '@/host/bridge';
import {
  closeCurrentWindow,
  OPEN_COMPANION_EVENT,
  OPEN_END_SESSION_EVENT,
  OPEN_MANAGE_TOURNAMENTS_EVENT,
  raiseMainAndEmit,
} from '@/host/windows';
import { emit } from '@/host/bridge';
import { elapsedSeconds } from './live';
import { useNow } from './useAutoFill';

/** A broadcast payload the timer accepts: null, or a record with a start time. */
export function readLivePayload(payload: unknown): LiveSession | null | undefined {
  if (payload === null) return null;
  if (payload && typeof payload === 'object' && typeof (payload as { startTime?: unknown }).startTime === 'string')
    return payload as LiveSession;
  return undefined;
}

export function TimerWindow() {
  const stored = useUiStore((s) => s.liveSession);
  // A broadcast stands until the stored record itself changes.
  const [broadcast, setBroadcast] = useState<{ base: LiveSession | null; session: LiveSession | null } | null>(null);
  const storedRef = useRef(stored);
  useEffect(() => {
    storedRef.current = stored;
  });
  const session = broadcast && broadcast.base === stored ? broadcast.session : stored;
  const now = useNow();

  useEffect(() => {
    if (!isHosted()) return;
    const listeners = hostListeners();
    listeners.keep(
      listen(LIVE_SESSION_UPDATE_EVENT, (event) => {
        const next = readLivePayload(event.payload);
        if (next !== undefined) setBroadcast({ base: storedRef.current, session: next });
      }),
    );
    return listeners.dispose;
  }, []);
  useEffect(() => {
    if (!session && isHosted()) void closeCurrentWindow();
  }, [session]);

  if (!session) {
    return (
      <main className="flex min-h-dvh items-center justify-center p-4" data-testid="timer-window">
        <p className="text-sm text-muted-foreground">No active session</p>
      </main>
    );
  }
  const sites = [
    { siteName: session.siteName, siteColor: session.siteColor, startingBalance: session.startingBalance },
    ...(session.extraSites ?? []),
  ];
  return (
    <main
      data-qb-drag-region=""
      className="flex min-h-dvh select-none flex-col justify-between gap-2 bg-background p-3"
      data-testid="timer-window"
    >
      <div data-qb-drag-region="" className="flex min-w-0 flex-col gap-1">
        <div data-qb-drag-region="" className="max-w-[200px] truncate text-sm font-medium">
          {sites.map((s, i) => (
            <span key={i} style={{ color: s.siteColor || undefined }}>
              {i > 0 && <span className="text-muted-foreground"> · </span>}
              {s.siteName}
            </span>
          ))}
        </div>
        <div data-qb-drag-region="" className="font-mono text-3xl font-semibold tabular-nums" data-testid="timer-clock">
          {formatClock(elapsedSeconds(session.startTime, now))}
        </div>
        <div data-qb-drag-region="" className="text-xs text-muted-foreground">
          Started {formatDate(new Date(session.startTime), 'HH:mm')}
          {!session.nonPlay && ` · ${sites.map((s) => formatCurrency(s.startingBalance)).join(' + ')}`}
        </div>
      </div>
      <div className="flex flex-wrap gap-1">
        {!session.nonPlay && (
          <>
            <Button size="sm" variant="outline" onClick={() => void raiseMainAndEmit(OPEN_MANAGE_TOURNAMENTS_EVENT)}>
              Add/Report
            </Button>
            <Button
              size="sm"
              variant="outline"
              title="Player Notes companion"
              onClick={() => void emit(OPEN_COMPANION_EVENT, {}).catch(() => {})}
            >
              Notes
            </Button>
          </>
        )}
        <Button
          size="sm"
          variant="destructive"
          className="ml-auto"
          onClick={() => void raiseMainAndEmit(OPEN_END_SESSION_EVENT)}
        >
          End Session
        </Button>
      </div>
    </main>
  );
}
