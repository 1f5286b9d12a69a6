import { describe, expect, it } from 'vitest';
import {
  INITIAL_UPDATE_STATE,
  INSTALL_LOCK_KEY,
  acquireInstallLock,
  applyDownloadEvent,
  checkFailed,
  checkFinished,
  checkStarted,
  downloadStarted,
  installFailed,
  installFinished,
  readUpdateHandle,
  releaseInstallLock,
  shouldRepaintProgress,
  shouldShowWhatsNew,
  updateDialogButtons,
  updateDialogClosable,
  updateDialogOpen,
  updateDialogTitle,
  type DownloadEvent,
  type UpdateState,
} from './updateState';

const offer = readUpdateHandle({
  rid: 7,
  version: '0.5.0',
  date: '2026-12-01',
  body: '## Notes',
  currentVersion: '0.4.17',
});
const offered = checkFinished(checkStarted(INITIAL_UPDATE_STATE, false), offer);

function progressAfter(events: DownloadEvent[]): number[] {
  let s = downloadStarted(offered);
  return events.map((e) => (s = applyDownloadEvent(s, e)).progress);
}

describe('download progress', () => {
  it.each([
    {
      name: 'three chunks of 1,000 bytes of a 3,000-byte package',
      events: [
        { event: 'Started', data: { contentLength: 3000 } },
        { event: 'Progress', data: { chunkLength: 1000 } },
        { event: 'Progress', data: { chunkLength: 1000 } },
        { event: 'Progress', data: { chunkLength: 1000 } },
        { event: 'Finished' },
      ] as DownloadEvent[],
      shown: [0, 33, 67, 100, 100],
    },
    {
      name: 'a package without an announced size stays at 0 % until finished',
      events: [
        { event: 'Started', data: {} },
        { event: 'Progress', data: { chunkLength: 1000 } },
        { event: 'Progress', data: { chunkLength: 5000 } },
        { event: 'Finished' },
      ] as DownloadEvent[],
      shown: [0, 0, 0, 100],
    },
    {
      name: 'an announced size of 0 counts as unknown',
      events: [
        { event: 'Started', data: { contentLength: 0 } },
        { event: 'Progress', data: { chunkLength: 10 } },
      ] as DownloadEvent[],
      shown: [0, 0],
    },
  ])('$name', ({ events, shown }) => {
    expect(progressAfter(events)).toEqual(shown);
  });

  it('a new download starts from zero', () => {
    const s = downloadStarted({ ...offered, progress: 80, downloaded: 800, totalSize: 1000, error: 'boom' });
    expect(s).toMatchObject({ downloading: true, progress: 0, downloaded: 0, totalSize: null });
  });

  it('repaints when the percentage changes or 100 ms have passed, not on every chunk', () => {
    expect(shouldRepaintProgress({ progress: 10, at: 0 }, { progress: 10, at: 50 })).toBe(false);
    expect(shouldRepaintProgress({ progress: 10, at: 0 }, { progress: 11, at: 1 })).toBe(true);
    expect(shouldRepaintProgress({ progress: 10, at: 0 }, { progress: 10, at: 100 })).toBe(true);
  });
});

describe('the update dialog per state', () => {
  const checking = checkStarted(INITIAL_UPDATE_STATE, false);
  const failed = checkFailed(checking, false, new Error('network down'));
  const downloading = downloadStarted(offered);
  const installing = installFinished(downloading);
  const installError = installFailed(downloading, 'signature mismatch');
  const cases: {
    name: string;
    state: UpdateState;
    title: string;
    buttons: string[];
    open: boolean;
    closable: boolean;
  }[] = [
    {
      name: 'idle',
      state: INITIAL_UPDATE_STATE,
      title: 'Update Available — v',
      buttons: ['skip', 'update'],
      open: false,
      closable: true,
    },
    { name: 'checking', state: checking, title: 'Checking for Updates...', buttons: [], open: true, closable: true },
    {
      name: 'check failed',
      state: failed,
      title: 'Update Check Failed',
      buttons: ['dismiss', 'retry'],
      open: true,
      closable: true,
    },
    {
      name: 'offered',
      state: offered,
      title: 'Update Available — v0.5.0',
      buttons: ['skip', 'update'],
      open: true,
      closable: true,
    },
    {
      name: 'downloading',
      state: downloading,
      title: 'Update Available — v0.5.0',
      buttons: [],
      open: true,
      closable: false,
    },
    { name: 'installing', state: installing, title: 'Installing Update...', buttons: [], open: true, closable: false },
    {
      name: 'install failed keeps the offer',
      state: installError,
      title: 'Update Available — v0.5.0',
      buttons: ['skip', 'update'],
      open: true,
      closable: true,
    },
  ];
  it.each(cases)('$name', ({ state, title, buttons, open, closable }) => {
    expect(updateDialogTitle(state)).toBe(title);
    expect(updateDialogButtons(state)).toEqual(buttons);
    expect(updateDialogOpen(state)).toBe(open);
    expect(updateDialogClosable(state)).toBe(closable);
  });

  it('installing wins over checking, checking over an error', () => {
    expect(updateDialogTitle({ ...failed, checking: true })).toBe('Checking for Updates...');
    expect(updateDialogTitle({ ...failed, checking: true, installing: true })).toBe('Installing Update...');
  });

  it('a silent check that fails shows nothing; a visible one shows the failure', () => {
    expect(checkFailed(checkStarted(INITIAL_UPDATE_STATE, true), true, new Error('x'))).toEqual(INITIAL_UPDATE_STATE);
    expect(checkFailed(checking, false, new Error('x')).error).toBe('x');
  });

  it('an install failure keeps the offer with the error text', () => {
    expect(installError).toMatchObject({
      available: true,
      downloading: false,
      installing: false,
      error: 'signature mismatch',
    });
  });

  it('no newer version closes the check without a message', () => {
    expect(checkFinished(checking, null)).toEqual(INITIAL_UPDATE_STATE);
  });
});

describe('reading the check answer', () => {
  it.each([null, undefined, 'x', 3, {}, { version: '' }, { version: 5 }])('%j is no offer', (value) => {
    expect(readUpdateHandle(value)).toBeNull();
  });
  it('missing texts become empty', () => {
    expect(readUpdateHandle({ rid: 1, version: '1.0.0' })).toEqual({
      rid: 1,
      version: '1.0.0',
      date: '',
      body: '',
      currentVersion: '',
    });
  });
});

describe("What's New after a restart", () => {
  it.each([
    { notes: null, last: null, version: '0.5.0', show: false },
    { notes: '', last: null, version: '0.5.0', show: false },
    { notes: '## x', last: '0.5.0', version: '0.5.0', show: false },
    { notes: '## x', last: '0.4.17', version: '0.5.0', show: true },
    { notes: '## x', last: null, version: '0.5.0', show: true },
    { notes: '## x', last: null, version: null, show: false },
  ])('notes $notes, last seen $last, running $version → $show', ({ notes, last, version, show }) => {
    expect(shouldShowWhatsNew({ pendingPatchNotes: notes, lastSeenVersion: last, version })).toBe(show);
  });
});

describe('one install at a time across windows', () => {
  function memoryStorage() {
    const m = new Map<string, string>();
    return {
      getItem: (k: string) => m.get(k) ?? null,
      setItem: (k: string, v: string) => void m.set(k, v),
      removeItem: (k: string) => void m.delete(k),
      map: m,
    };
  }

  it('a second window is refused while the first installs, and may go once it failed', () => {
    const s = memoryStorage();
    expect(acquireInstallLock(s, 'a', 1000, '0.4.17')).toBe(true);
    expect(acquireInstallLock(s, 'b', 2000, '0.4.17')).toBe(false);
    releaseInstallLock(s, 'b');
    expect(s.map.has(INSTALL_LOCK_KEY)).toBe(true);
    releaseInstallLock(s, 'a');
    expect(acquireInstallLock(s, 'b', 3000, '0.4.17')).toBe(true);
  });

  it('a lock left by a window that died long ago, by the version before a restart, or an unreadable one is taken over', () => {
    const s = memoryStorage();
    acquireInstallLock(s, 'a', 0, '0.4.17');
    expect(acquireInstallLock(s, 'b', 11 * 60_000, '0.4.17')).toBe(true);
    expect(acquireInstallLock(s, 'c', 11 * 60_000 + 1, '0.5.0')).toBe(true);
    s.setItem(INSTALL_LOCK_KEY, '{not json');
    expect(acquireInstallLock(s, 'd', 11 * 60_000, '0.5.0')).toBe(true);
  });
});
