import { Button } from '@/ui/button';
import { Dialog, DialogContent, DialogFooter, DialogHeader, DialogTitle } from '@/ui/dialog';
import {
  progressLine,
  updateDialogButtons,
  updateDialogClosable,
  updateDialogTitle,
  type UpdateInfo,
  type UpdateState,
} from './updateState';

export interface UpdateDialogProps {
  open: boolean;
  checking: boolean;
  available: boolean;
  downloading: boolean;
  installing: boolean;
  progress: number;
  error: string | null;
  updateInfo: UpdateInfo | null;
  onUpdate: () => void;
  onSkip: () => void;
  onRetry: () => void;
}

export function UpdateDialog(props: UpdateDialogProps) {
  const { open, available, downloading, installing, progress, error, updateInfo, onUpdate, onSkip, onRetry } = props;
  const state: UpdateState = {
    checking: props.checking,
    available,
    downloading,
    installing,
    progress,
    error,
    updateInfo,
    downloaded: 0,
    totalSize: null,
  };
  const closable = updateDialogClosable(state);
  const buttons = updateDialogButtons(state);
  const notes = available ? (updateInfo?.body ?? '') : '';
  return (
    <Dialog open={open} onOpenChange={(next) => !next && closable && onSkip()}>
      <DialogContent onClose={closable ? onSkip : undefined} data-testid="update-dialog">
        <DialogHeader>
          <DialogTitle>{updateDialogTitle(state)}</DialogTitle>
        </DialogHeader>
        {notes.trim() !== '' && (
          <div className="max-h-48 overflow-y-auto whitespace-pre-wrap rounded-md border bg-muted/40 p-3 text-sm">
            {notes}
          </div>
        )}
        {(downloading || installing) && (
          <div className="mt-4 space-y-2">
            <div
              className="h-2 w-full overflow-hidden rounded-full bg-muted"
              role="progressbar"
              aria-valuemin={0}
              aria-valuemax={100}
              aria-valuenow={progress}
            >
              <div className="h-full bg-primary transition-[width]" style={{ width: `${progress}%` }} />
            </div>
            <p className="text-sm text-muted-foreground" data-testid="update-progress">
              {progressLine(state)}
            </p>
          </div>
        )}
        {error !== null && (
          <p className="mt-3 text-sm text-destructive" data-testid="update-error">
            {error}
          </p>
        )}
        {buttons.length > 0 && (
          <DialogFooter>
            {buttons.includes('dismiss') && (
              <Button variant="outline" onClick={onSkip}>
                Dismiss
              </Button>
            )}
            {buttons.includes('retry') && <Button onClick={onRetry}>Retry</Button>}
            {buttons.includes('skip') && (
              <Button variant="outline" onClick={onSkip}>
                Skip
              </Button>
            )}
            {buttons.includes('update') && <Button onClick={onUpdate}>Update Now</Button>}
          </DialogFooter>
        )}
      </DialogContent>
    </Dialog>
  );
}
