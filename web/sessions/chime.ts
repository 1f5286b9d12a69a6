// The alarm chime, made with the web view's audio context.
import { CHIME_REPEAT_MS } from './alarms';
import { createRinger } from './alarmScheduler';

type AudioCtor = typeof AudioContext;
let shared: AudioContext | null = null;

/** The one audio context of this window, made on first use; null when there is none. */
export function getAudioContext(): AudioContext | null {
  if (shared) return shared;
  try {
    const w = globalThis as unknown as { AudioContext?: AudioCtor; webkitAudioContext?: AudioCtor };
    const Ctor = w.AudioContext ?? w.webkitAudioContext;
    if (!Ctor) return null;
    shared = new Ctor();
  } catch {
    shared = null;
  }
  return shared;
}

/** Resumes a suspended context; called from the user's own clicks. */
export function unlockAudio(): void {
  const ctx = getAudioContext();
  if (ctx && ctx.state === 'suspended') void ctx.resume().catch(() => {});
}

export function playTone(ctx: AudioContext, t: number, frequency: number, duration: number, peak = 0.25): void {
  const osc = ctx.createOscillator();
  const gain = ctx.createGain();
  osc.type = 'sine';
  osc.frequency.setValueAtTime(frequency, t);
  gain.gain.setValueAtTime(0.0001, t);
  gain.gain.exponentialRampToValueAtTime(peak, t + 0.02);
  gain.gain.exponentialRampToValueAtTime(0.0001, t + duration);
  osc.connect(gain);
  gain.connect(ctx.destination);
  osc.start(t);
  osc.stop(t + duration + 0.05);
}

export function playChime(): void {
  const ctx = getAudioContext();
  if (!ctx) return;
  try {
    const t = ctx.currentTime;
    playTone(ctx, t, 880, 0.18);
    playTone(ctx, t + 0.22, 1174.7, 0.28);
  } catch {
    // no sound; the alarm still shows
  }
}

export const testChime = playChime;

export const chimeRinger = createRinger(playChime, CHIME_REPEAT_MS);
