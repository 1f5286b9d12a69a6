// Decides when a late-registration alarm rings: checks at once, every five
// seconds, when the window comes back or gets the focus, and at the soonest
// fire time. Everything it touches is passed in, so it runs under test clocks.
import type { Alarm } from '@/data/liveSession';
import { ALARM_CHECK_MS, ALARM_RING_MS, nextWakeDelay, pickRingingAlarm } from './alarms';

export interface Ringer {
  start: (durationMs: number) => void;
  stop: () => void;
}

export interface SchedulerDeps {
  getAlarms: () => readonly Alarm[];
  /** Called on every change of the alarm list; returns the unsubscribe. */
  subscribe: (listener: () => void) => () => void;
  prune: () => void;
  remove: (id: string) => void;
  snooze: (id: string, minutes: number) => void;
  soundEnabled: () => boolean;
  ringer: Ringer;
  focusWindow: () => void;
  onRingingChange: (alarm: Alarm | null) => void;
  now?: () => number;
  /** Registers the window's visibility and focus events; returns the removal. */
  onWake?: (listener: () => void) => () => void;
  timers?: Pick<typeof globalThis, 'setTimeout' | 'clearTimeout' | 'setInterval' | 'clearInterval'>;
}

export interface AlarmScheduler {
  start: () => void;
  stop: () => void;
  check: () => void;
  dismiss: () => void;
  snooze: (minutes: number) => void;
  ringing: () => Alarm | null;
}

export function createAlarmScheduler(deps: SchedulerDeps): AlarmScheduler {
  const now = deps.now ?? (() => Date.now());
  const timers = deps.timers ?? globalThis;
  let ringing: Alarm | null = null;
  let interval: ReturnType<typeof setInterval> | null = null;
  let oneShot: ReturnType<typeof setTimeout> | null = null;
  const cleanups: (() => void)[] = [];

  const setRinging = (alarm: Alarm | null) => {
    ringing = alarm;
    deps.onRingingChange(alarm);
  };

  function check() {
    const alarms = deps.getAlarms();
    if (ringing) {
      const id = ringing.id;
      if (alarms.some((a) => a.id === id)) return;
      deps.ringer.stop();
      setRinging(null);
    }
    const due = pickRingingAlarm(alarms, now());
    if (!due) return;
    setRinging(due);
    if (deps.soundEnabled()) deps.ringer.start(ALARM_RING_MS);
    deps.focusWindow();
  }

  function arm() {
    if (oneShot !== null) timers.clearTimeout(oneShot);
    oneShot = null;
    const delay = nextWakeDelay(deps.getAlarms(), now());
    if (delay !== null) oneShot = timers.setTimeout(check, delay);
  }

  function finish(action: (id: string) => void) {
    if (!ringing) return;
    const id = ringing.id;
    deps.ringer.stop();
    setRinging(null);
    action(id);
  }

  return {
    start() {
      deps.prune();
      check();
      interval = timers.setInterval(check, ALARM_CHECK_MS);
      cleanups.push(deps.subscribe(arm));
      if (deps.onWake) cleanups.push(deps.onWake(check));
      arm();
    },
    stop() {
      if (interval !== null) timers.clearInterval(interval);
      if (oneShot !== null) timers.clearTimeout(oneShot);
      interval = oneShot = null;
      while (cleanups.length) cleanups.pop()!();
      deps.ringer.stop();
      ringing = null;
    },
    check,
    dismiss: () => finish(deps.remove),
    snooze: (minutes) => finish((id) => deps.snooze(id, minutes)),
    ringing: () => ringing,
  };
}

/** A chime now and every `repeatMs` until stopped or `durationMs` has passed. */
export function createRinger(
  playChime: () => void,
  repeatMs: number,
  timers: Pick<typeof globalThis, 'setTimeout' | 'clearTimeout' | 'setInterval' | 'clearInterval'> = globalThis,
): Ringer {
  let repeat: ReturnType<typeof setInterval> | null = null;
  let limit: ReturnType<typeof setTimeout> | null = null;
  const stop = () => {
    if (repeat !== null) timers.clearInterval(repeat);
    if (limit !== null) timers.clearTimeout(limit);
    repeat = limit = null;
  };
  return {
    start(durationMs) {
      stop();
      playChime();
      repeat = timers.setInterval(playChime, repeatMs);
      limit = timers.setTimeout(stop, durationMs);
    },
    stop,
  };
}
