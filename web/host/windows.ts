// Window helpers on top of the host bridge. Every helper does nothing outside
// the desktop host.
import { emit, getAllWindows, invoke, isHostedDesktop, windowLabel, MAIN_LABEL } from './bridge';
import { createWindowOptions, WINDOWS } from './windowTable';

export {
  isHosted,
  isHostedMobile,
  isHostedDesktop,
  isTouchDevice,
  openCompanionWindow,
  openPlayerInMainWindow,
  setWindowAlwaysOnTop,
  rehydrateOnStorage,
  windowLabel,
  COMPANION_LABEL,
  MAIN_LABEL,
  MOBILE_UA_PATTERN,
  OPEN_COMPANION_EVENT,
  OPEN_PLAYER_EVENT,
} from './bridge';

export const TIMER_LABEL = WINDOWS.timer.label;
export const OPEN_END_SESSION_EVENT = 'open-end-session';
export const OPEN_MANAGE_TOURNAMENTS_EVENT = 'open-manage-tournaments';

/** Focuses the live-session timer window, creating it when needed. Hosted desktop only. */
export async function openTimerWindow(): Promise<void> {
  if (!isHostedDesktop()) return;
  try {
    const labels = await getAllWindows();
    if (labels.includes(TIMER_LABEL)) {
      await invoke('plugin:window|set_focus', { label: TIMER_LABEL });
      return;
    }
    try {
      await invoke('plugin:webview|create_webview_window', {
        options: createWindowOptions('timer'),
      });
    } catch (err) {
      console.error('Timer window error:', err);
    }
  } catch (err) {
    console.error('Failed to open timer pop-out:', err);
  }
}

/** Shows, restores and focuses the main window; failures are ignored. */
export async function raiseMainWindow(): Promise<void> {
  if (!isHostedDesktop()) return;
  try {
    const labels = await getAllWindows();
    if (!labels.includes(MAIN_LABEL)) return;
    await invoke('plugin:window|show', { label: MAIN_LABEL });
    await invoke('plugin:window|unminimize', { label: MAIN_LABEL });
    await invoke('plugin:window|set_focus', { label: MAIN_LABEL });
  } catch {
    // best effort: the request that follows still reaches the main window
  }
}

/** Raises the main window, then sends it an event (payload {}). */
export async function raiseMainAndEmit(event: string): Promise<void> {
  if (!isHostedDesktop()) return;
  await raiseMainWindow();
  try {
    await emit(event, {});
  } catch (err) {
    console.error(`Failed to send ${event}:`, err);
  }
}

/** Closes the calling window (the timer or companion window closing itself). */
export async function closeCurrentWindow(): Promise<void> {
  const label = windowLabel();
  if (!label) return;
  try {
    await invoke('plugin:window|close', { label });
  } catch (err) {
    console.error('Failed to close the window:', err);
  }
}
