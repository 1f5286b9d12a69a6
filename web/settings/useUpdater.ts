// Drives the host's update commands: silent and visible checks, the download
// with its progress, the install and the restart that follows.
import { useCallback, useEffect, useRef, useState } from 'react';
import { Channel, invoke, isHostedDesktop } from '@/host/bridge';
import { windowInstanceId } from '@/data/crossWindow';
import { useUiStore } from '@/data/uiStore';
import {
  INITIAL_UPDATE_STATE,
  INSTALL_BUSY_TEXT,
  RESTART_DELAY_MS,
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
  type DownloadEvent,
  type UpdateHandle,
  type UpdateState,
} from './updateState';

export interface Updater extends UpdateState {
  checkForUpdate: (options?: { silent?: boolean }) => Promise<void>;
  downloadAndInstall: () => Promise<void>;
  dismiss: () => void;
}

export function useUpdater(): Updater {
  const [state, setState] = useState<UpdateState>(INITIAL_UPDATE_STATE);
  // The latest state, also between repaints while progress events stream in.
  const current = useRef<UpdateState>(INITIAL_UPDATE_STATE);
  const shown = useRef({ progress: 0, at: 0 });
  const handle = useRef<UpdateHandle | null>(null);
  const mounted = useRef(true);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const commit = useCallback((next: UpdateState) => {
    current.current = next;
    shown.current = { progress: next.progress, at: Date.now() };
    if (mounted.current) setState(next);
  }, []);

  const checkForUpdate = useCallback(
    async ({ silent = false }: { silent?: boolean } = {}) => {
      if (!isHostedDesktop()) return;
      commit(checkStarted(current.current, silent));
      try {
        const found = readUpdateHandle(await invoke('plugin:updater|check'));
        handle.current = found;
        commit(checkFinished(current.current, found));
      } catch (err) {
        commit(checkFailed(current.current, silent, err));
      }
    },
    [commit],
  );

  const downloadAndInstall = useCallback(async () => {
    const offer = handle.current;
    if (!offer) return;
    const storage = window.localStorage;
    if (!acquireInstallLock(storage, windowInstanceId, Date.now(), offer.currentVersion)) {
      commit(installFailed(current.current, INSTALL_BUSY_TEXT));
      return;
    }
    commit(downloadStarted(current.current));
    const channel = new Channel<DownloadEvent>((message) => {
      const next = applyDownloadEvent(current.current, message);
      current.current = next;
      const at = Date.now();
      if (shouldRepaintProgress(shown.current, { progress: next.progress, at })) commit(next);
    });
    try {
      await invoke('plugin:updater|download_and_install', { rid: offer.rid, onEvent: channel });
      commit(installFinished(current.current));
      if (offer.body.trim() !== '') useUiStore.getState().setPendingPatchNotes(offer.body);
      window.setTimeout(() => {
        invoke('plugin:process|restart').catch((err: unknown) => {
          releaseInstallLock(storage, windowInstanceId);
          commit(installFailed(current.current, err));
        });
      }, RESTART_DELAY_MS);
    } catch (err) {
      releaseInstallLock(storage, windowInstanceId);
      commit(installFailed(current.current, err));
    } finally {
      channel.close();
    }
  }, [commit]);

  const dismiss = useCallback(() => {
    handle.current = null;
    commit(INITIAL_UPDATE_STATE);
  }, [commit]);

  return { ...state, checkForUpdate, downloadAndInstall, dismiss };
}
