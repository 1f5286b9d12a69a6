// The update flow as plain state: what a check, the download events and an
// install failure do to what the user sees, and the texts and buttons that
// follow from it. The hook in useUpdater.ts drives the host; this module only
// decides.

export interface UpdateInfo {
  version: string;
  /** Release notes in Markdown. */
  body: string;
  date: string;
}

export interface UpdateState {
  checking: boolean;
  available: boolean;
  downloading: boolean;
  installing: boolean;
  progress: number;
  downloaded: number;
  totalSize: number | null;
  error: string | null;
  updateInfo: UpdateInfo | null;
}

export const INITIAL_UPDATE_STATE: UpdateState = Object.freeze({
  checking: false,
  available: false,
  downloading: false,
  installing: false,
  progress: 0,
  downloaded: 0,
  totalSize: null,
  error: null,
  updateInfo: null,
});

/** What `plugin:updater|check` answers when a newer version exists. */
export interface UpdateHandle {
  rid: number;
  version: string;
  date: string;
  body: string;
  currentVersion: string;
}

/** Messages of the download channel, as the host sends them. */
export type DownloadEvent =
  | { event: 'Started'; data?: { contentLength?: number | null } }
  | { event: 'Progress'; data: { chunkLength: number } }
  | { event: 'Finished' };

export const RESTART_DELAY_MS = 1_500;

function text(value: unknown): string {
  return typeof value === 'string' ? value : '';
}

/** Reads the check's answer; anything that is not an offer counts as none. */
export function readUpdateHandle(value: unknown): UpdateHandle | null {
  if (!value || typeof value !== 'object') return null;
  const v = value as Record<string, unknown>;
  if (typeof v.version !== 'string' || v.version === '') return null;
  return {
    rid: typeof v.rid === 'number' ? v.rid : 0,
    version: v.version,
    date: text(v.date),
    body: text(v.body),
    currentVersion: text(v.currentVersion),
  };
}

export function errorText(err: unknown): string {
  if (err instanceof Error) return err.message;
  if (typeof err === 'string') return err;
  return String(err);
}

export function checkStarted(state: UpdateState, silent: boolean): UpdateState {
  return { ...state, checking: silent ? state.checking : true, error: null };
}

export function checkFinished(state: UpdateState, handle: UpdateHandle | null): UpdateState {
  if (!handle) return { ...state, checking: false, available: false };
  return {
    ...state,
    checking: false,
    available: true,
    updateInfo: { version: handle.version, body: handle.body, date: handle.date },
  };
}

export function checkFailed(state: UpdateState, silent: boolean, err: unknown): UpdateState {
  return silent ? { ...state, checking: false } : { ...state, checking: false, error: errorText(err) };
}

export function downloadStarted(state: UpdateState): UpdateState {
  return { ...state, downloading: true, progress: 0, downloaded: 0, totalSize: null, error: null };
}

export function applyDownloadEvent(state: UpdateState, message: DownloadEvent): UpdateState {
  switch (message.event) {
    case 'Started': {
      const length = message.data?.contentLength;
      return { ...state, totalSize: typeof length === 'number' && Number.isFinite(length) ? length : null };
    }
    case 'Progress': {
      const chunk = Number(message.data?.chunkLength);
      const downloaded = state.downloaded + (Number.isFinite(chunk) && chunk > 0 ? chunk : 0);
      const total = state.totalSize;
      const progress = total !== null && total > 0 ? Math.min(100, Math.round((downloaded / total) * 100)) : 0;
      return { ...state, downloaded, progress };
    }
    case 'Finished':
      return { ...state, progress: 100 };
    default:
      return state;
  }
}

export function installFinished(state: UpdateState): UpdateState {
  return { ...state, installing: true };
}

export function installFailed(state: UpdateState, err: unknown): UpdateState {
  return { ...state, downloading: false, installing: false, error: errorText(err) };
}

/** The dialog is open while a visible check runs, an offer stands or an error is shown. */
export function updateDialogOpen(state: UpdateState): boolean {
  return state.checking || state.available || state.error !== null;
}

export function updateDialogTitle(state: UpdateState): string {
  if (state.installing) return 'Installing Update...';
  if (state.checking) return 'Checking for Updates...';
  if (state.error !== null && !state.available) return 'Update Check Failed';
  return `Update Available — v${state.updateInfo?.version ?? ''}`;
}

export type UpdateButton = 'dismiss' | 'retry' | 'skip' | 'update';

export function updateDialogButtons(state: UpdateState): UpdateButton[] {
  if (state.checking || state.downloading || state.installing) return [];
  if (state.error !== null && !state.available) return ['dismiss', 'retry'];
  return ['skip', 'update'];
}

/** While the package is on its way or installing, the dialog cannot be closed. */
export function updateDialogClosable(state: UpdateState): boolean {
  return !state.downloading && !state.installing;
}

export function progressLine(state: UpdateState): string {
  return state.installing ? 'Restarting shortly...' : `${state.progress}% downloaded`;
}

/** Release notes wait for a restart that changed the running version. */
export function shouldShowWhatsNew(input: {
  pendingPatchNotes: string | null;
  lastSeenVersion: string | null;
  version: string | null;
}): boolean {
  return Boolean(input.pendingPatchNotes) && input.version !== null && input.version !== input.lastSeenVersion;
}

/**
 * Progress events arrive once per received chunk; the screen follows them at
 * most every `intervalMs`, or when the shown percentage changes.
 */
export function shouldRepaintProgress(
  shown: { progress: number; at: number },
  next: { progress: number; at: number },
  intervalMs = 100,
): boolean {
  return next.progress !== shown.progress || next.at - shown.at >= intervalMs;
}

// --- One install at a time, over every window of the program ----------------

export const INSTALL_LOCK_KEY = 'quillarbent-update-install';
/** A lock older than this is left over from a window that died mid-install. */
export const INSTALL_LOCK_STALE_MS = 10 * 60_000;

interface LockStorage {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
  removeItem(key: string): void;
}

/**
 * Takes the install lock; false when another window of the same running
 * version holds a fresh one. A lock taken by an older version belongs to an
 * install that already restarted the program.
 */
export function acquireInstallLock(storage: LockStorage, owner: string, now: number, version: string): boolean {
  const held = storage.getItem(INSTALL_LOCK_KEY);
  if (held) {
    try {
      const lock = JSON.parse(held) as { owner?: unknown; at?: unknown; version?: unknown };
      const at = typeof lock.at === 'number' ? lock.at : 0;
      const fresh = now - at < INSTALL_LOCK_STALE_MS && at <= now;
      if (lock.owner !== owner && lock.version === version && fresh) return false;
    } catch {
      // unreadable: take it over
    }
  }
  storage.setItem(INSTALL_LOCK_KEY, JSON.stringify({ owner, at: now, version }));
  return true;
}

export function releaseInstallLock(storage: LockStorage, owner: string): void {
  const held = storage.getItem(INSTALL_LOCK_KEY);
  if (!held) return;
  try {
    if ((JSON.parse(held) as { owner?: unknown }).owner !== owner) return;
  } catch {
    // unreadable: clear it
  }
  storage.removeItem(INSTALL_LOCK_KEY);
}

export const INSTALL_BUSY_TEXT = 'An update is already being installed in another window.';
