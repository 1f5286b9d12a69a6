// The update flow of one window: a silent check when the window loads, the
// offer dialog, and the release notes once after a restart into a new version.
import { createContext, useContext, useEffect, useState, type ReactNode } from 'react';
import { invoke, isHosted } from '@/host/bridge';
import { useUiStore } from '@/data/uiStore';
import { useUpdater, type Updater } from './useUpdater';
import { UpdateDialog } from './UpdateDialog';
import { WhatsNewDialog } from './WhatsNewDialog';
import { shouldShowWhatsNew, updateDialogOpen } from './updateState';

export const UpdaterContext = createContext<Updater | null>(null);

export function useUpdaterContext(): Updater {
  const updater = useContext(UpdaterContext);
  if (!updater) throw new Error('useUpdaterContext must be used within UpdaterProvider');
  return updater;
}

export function UpdaterProvider({ children }: { children?: ReactNode }) {
  const updater = useUpdater();
  const { checkForUpdate } = updater;
  const [version, setVersion] = useState<string | null>(null);
  const [whatsNewOpen, setWhatsNewOpen] = useState(false);
  const pendingPatchNotes = useUiStore((s) => s.pendingPatchNotes);

  useEffect(() => {
    void checkForUpdate({ silent: true });
  }, [checkForUpdate]);

  useEffect(() => {
    if (!isHosted()) return;
    let live = true;
    invoke<string>('plugin:app|version')
      .then((v) => {
        if (!live || typeof v !== 'string') return;
        setVersion(v);
        const ui = useUiStore.getState();
        if (
          shouldShowWhatsNew({
            pendingPatchNotes: ui.pendingPatchNotes,
            lastSeenVersion: ui.lastSeenVersion,
            version: v,
          })
        ) {
          setWhatsNewOpen(true);
        }
      })
      .catch(() => {
        // no version, no release notes
      });
    return () => {
      live = false;
    };
  }, []);

  const closeWhatsNew = () => {
    setWhatsNewOpen(false);
    const ui = useUiStore.getState();
    ui.clearPendingPatchNotes();
    if (version) ui.setLastSeenVersion(version);
  };

  return (
    <UpdaterContext.Provider value={updater}>
      {children}
      <UpdateDialog
        open={updateDialogOpen(updater)}
        checking={updater.checking}
        available={updater.available}
        downloading={updater.downloading}
        installing={updater.installing}
        progress={updater.progress}
        error={updater.error}
        updateInfo={updater.updateInfo}
        onUpdate={() => void updater.downloadAndInstall()}
        onSkip={updater.dismiss}
        onRetry={() => void updater.checkForUpdate()}
      />
      <WhatsNewDialog
        open={whatsNewOpen && Boolean(pendingPatchNotes) && version !== null}
        version={version}
        notes={pendingPatchNotes}
        onDismiss={closeWhatsNew}
      />
    </UpdaterContext.Provider>
  );
}
