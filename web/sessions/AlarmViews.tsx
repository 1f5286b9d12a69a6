import { useEffect, useMemo, useRef, useState, type FormEvent } from 'react';
import { Bell, BellOff, Plus, Volume2, VolumeX, X } from 'lucide-react';
import { format as formatDate } from 'date-fns';
import { Button, Card, cn, Dialog, DialogContent, DialogHeader, DialogTitle, Input } from '@/ui';
import type { Alarm } from '@/data/liveSession';
import { useUiStore } from '@/data/uiStore';
import { isHostedDesktop, raiseMainWindow } from '@/host/windows';
import {
  ALARM_PRESETS,
  COUNTDOWN_WARNING_MS,
  DEFAULT_ALARM_MINUTES,
  LABEL_MAX,
  SNOOZE_MINUTES,
  alarmFireTime,
  createAlarm,
  defaultAlarmClock,
  formatAlarmTime,
  formatCountdown,
  msUntilAlarm,
  type AlarmMode,
} from './alarms';
import { createAlarmScheduler, type AlarmScheduler } from './alarmScheduler';
import { chimeRinger, testChime, unlockAudio } from './chime';
import { Field } from './widgets';

const DEFAULT_LABEL = 'Late reg reminder';

function useNow(active = true): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    if (!active) return;
    const id = setInterval(() => setNow(Date.now()), 1000);
    return () => clearInterval(id);
  }, [active]);
  return now;
}

export function AlarmListCard({ onAdd }: { onAdd: () => void }) {
  const alarms = useUiStore((s) => s.alarms);
  const sound = useUiStore((s) => s.alarmSoundEnabled);
  const setSound = useUiStore((s) => s.setAlarmSoundEnabled);
  const removeAlarm = useUiStore((s) => s.removeAlarm);
  const now = useNow(alarms.length > 0);
  if (alarms.length === 0) return null;
  return (
    <Card className="p-4" data-testid="alarm-list">
      <div className="flex items-center gap-2">
        <Bell className="h-4 w-4" />
        <span className="font-semibold">Late Reg Alarms ({alarms.length})</span>
        <div className="ml-auto flex gap-1">
          <Button
            variant="ghost"
            size="icon"
            className="h-8 w-8"
            aria-label={sound ? 'Mute alarm sound' : 'Unmute alarm sound'}
            title={sound ? 'Sound on' : 'Sound off — alarms still pop up'}
            onClick={() => {
              if (!sound) unlockAudio();
              setSound(!sound);
            }}
          >
            {sound ? <Volume2 className="h-4 w-4" /> : <VolumeX className="h-4 w-4" />}
          </Button>
          <Button variant="ghost" size="icon" className="h-8 w-8" aria-label="Add alarm" onClick={onAdd}>
            <Plus className="h-4 w-4" />
          </Button>
        </div>
      </div>
      <ul className="mt-2 flex flex-col gap-1 text-sm">
        {alarms.map((a) => {
          const left = msUntilAlarm(a, now);
          return (
            <li key={a.id} className="flex items-center gap-2" data-testid="alarm-item">
              <span className="min-w-0 flex-1 truncate">{a.label || DEFAULT_LABEL}</span>
              <span className="text-muted-foreground">{formatAlarmTime(a.fireAt, new Date(now))}</span>
              <span
                className={cn(
                  'w-16 text-right font-mono tabular-nums',
                  left <= 0
                    ? 'text-destructive'
                    : left <= COUNTDOWN_WARNING_MS
                      ? 'text-warning'
                      : 'text-muted-foreground',
                )}
              >
                {left <= 0 ? '0:00' : formatCountdown(left)}
              </span>
              <Button
                variant="ghost"
                size="icon"
                className="h-7 w-7"
                aria-label="Cancel alarm"
                onClick={() => removeAlarm(a.id)}
              >
                <X className="h-4 w-4" />
              </Button>
            </li>
          );
        })}
      </ul>
    </Card>
  );
}

export function SetAlarmForm({ onDone }: { onDone: () => void }) {
  const addAlarm = useUiStore((s) => s.addAlarm);
  const [mode, setMode] = useState<AlarmMode>('in');
  const [minutes, setMinutes] = useState(String(DEFAULT_ALARM_MINUTES));
  const [clock, setClock] = useState(() => defaultAlarmClock(new Date()));
  const [label, setLabel] = useState('');
  const [error, setError] = useState<string | null>(null);
  const now = useNow();
  const choice = useMemo(() => alarmFireTime(mode, minutes, clock, new Date(now)), [mode, minutes, clock, now]);
  const fireAt = 'fireAt' in choice ? choice.fireAt : null;

  const submit = (e: FormEvent) => {
    e.preventDefault();
    const result = alarmFireTime(mode, minutes, clock, new Date());
    if ('error' in result) {
      setError(result.error);
      return;
    }
    unlockAudio();
    addAlarm(createAlarm(label, result.fireAt, Date.now()));
    onDone();
  };

  return (
    <form onSubmit={submit} className="flex flex-col gap-4" data-testid="set-alarm-form">
      <DialogHeader>
        <DialogTitle>Set Late Reg Alarm</DialogTitle>
        <p className="text-sm text-muted-foreground">
          Rings and pops up a reminder — set it for when late registration closes.
        </p>
      </DialogHeader>
      <div className="grid grid-cols-2 gap-1 rounded-md bg-muted p-1" role="group" aria-label="Alarm mode">
        {(['in', 'at'] as const).map((m) => (
          <button
            key={m}
            type="button"
            aria-pressed={mode === m}
            onClick={() => {
              setMode(m);
              setError(null);
            }}
            className={cn(
              'h-8 cursor-pointer rounded text-sm font-medium',
              mode === m ? 'bg-primary text-primary-foreground shadow' : 'text-muted-foreground',
            )}
          >
            {m === 'in' ? 'Ring in…' : 'Ring at…'}
          </button>
        ))}
      </div>
      {mode === 'in' ? (
        <Field label="Minutes from now" htmlFor="alarm-minutes">
          <Input
            id="alarm-minutes"
            type="number"
            min={1}
            step={1}
            inputMode="numeric"
            value={minutes}
            onChange={(e) => setMinutes(e.target.value)}
          />
          <div className="flex flex-wrap gap-1">
            {ALARM_PRESETS.map((p) => (
              <Button
                key={p}
                size="sm"
                variant={Number(minutes) === p ? 'default' : 'outline'}
                className="h-7 px-2"
                onClick={() => setMinutes(String(p))}
              >
                {p}m
              </Button>
            ))}
          </div>
        </Field>
      ) : (
        <Field label="Time of day" htmlFor="alarm-clock">
          <Input id="alarm-clock" value={clock} placeholder="HH:MM" onChange={(e) => setClock(e.target.value)} />
          <p className="text-xs text-muted-foreground">A time that has already passed rings tomorrow.</p>
        </Field>
      )}
      <Field label="Label" note="(optional)" htmlFor="alarm-label">
        <Input
          id="alarm-label"
          maxLength={LABEL_MAX}
          placeholder="e.g. Sunday Million late reg closes"
          value={label}
          onChange={(e) => setLabel(e.target.value)}
        />
      </Field>
      {fireAt !== null && (
        <p className="text-sm text-muted-foreground" data-testid="alarm-preview">
          Rings at {formatDate(new Date(fireAt), 'HH:mm')} · in {formatCountdown(fireAt - now)}
        </p>
      )}
      {error && (
        <p className="text-sm text-destructive" role="alert">
          {error}
        </p>
      )}
      <div className="flex justify-between gap-2">
        <Button
          variant="outline"
          onClick={() => {
            unlockAudio();
            testChime();
          }}
        >
          Test sound
        </Button>
        <Button type="submit" disabled={fireAt === null}>
          Set Alarm
        </Button>
      </div>
    </form>
  );
}

export function AlarmDialog({
  alarm,
  onSnooze,
  onDismiss,
}: {
  alarm: Alarm;
  onSnooze: () => void;
  onDismiss: () => void;
}) {
  const now = useNow();
  const sound = useUiStore((s) => s.alarmSoundEnabled);
  const over = now - Date.parse(alarm.fireAt);
  return (
    <Dialog open onOpenChange={() => {}}>
      <DialogContent
        className="md:max-w-sm"
        data-testid="alarm-dialog"
        onKeyDown={(e) => e.key === 'Escape' && e.preventDefault()}
      >
        <div className="flex flex-col items-center gap-3 text-center">
          <Bell className="h-10 w-10 animate-bounce text-primary" />
          <h2 className="text-lg font-semibold">{alarm.label || DEFAULT_LABEL}</h2>
          <p className="text-sm text-muted-foreground">Set for {formatAlarmTime(alarm.fireAt, new Date(now))}</p>
          {over >= 1000 && <p className="font-mono text-destructive">{formatCountdown(over)} ago</p>}
          {!sound && (
            <p className="flex items-center gap-1 text-xs text-muted-foreground">
              <BellOff className="h-3.5 w-3.5" /> Alarm sound is muted
            </p>
          )}
          <div className="mt-2 flex gap-2">
            <Button variant="outline" onClick={onSnooze}>
              Snooze {SNOOZE_MINUTES} min
            </Button>
            <Button autoFocus onClick={onDismiss}>
              Dismiss
            </Button>
          </div>
        </div>
      </DialogContent>
    </Dialog>
  );
}

/** Runs the alarm scheduler of the main window and shows the ringing alarm. */
export function AlarmHost() {
  const [ringing, setRinging] = useState<Alarm | null>(null);
  const scheduler = useRef<AlarmScheduler | null>(null);
  useEffect(() => {
    const store = useUiStore;
    const s = createAlarmScheduler({
      getAlarms: () => store.getState().alarms,
      subscribe: (listener) => {
        let last = store.getState().alarms;
        return store.subscribe((state) => {
          if (state.alarms !== last) {
            last = state.alarms;
            listener();
          }
        });
      },
      prune: () => store.getState().pruneStaleAlarms(),
      remove: (id) => store.getState().removeAlarm(id),
      snooze: (id, m) => store.getState().snoozeAlarm(id, m),
      soundEnabled: () => store.getState().alarmSoundEnabled,
      ringer: chimeRinger,
      focusWindow: () => {
        if (isHostedDesktop()) void raiseMainWindow();
      },
      onRingingChange: setRinging,
      onWake: (listener) => {
        const onVisible = () => document.visibilityState === 'visible' && listener();
        document.addEventListener('visibilitychange', onVisible);
        window.addEventListener('focus', listener);
        return () => {
          document.removeEventListener('visibilitychange', onVisible);
          window.removeEventListener('focus', listener);
        };
      },
    });
    scheduler.current = s;
    s.start();
    return () => {
      s.stop();
      scheduler.current = null;
    };
  }, []);
  if (!ringing) return null;
  return (
    <AlarmDialog
      alarm={ringing}
      onSnooze={() => scheduler.current?.snooze(SNOOZE_MINUTES)}
      onDismiss={() => scheduler.current?.dismiss()}
    />
  );
}
