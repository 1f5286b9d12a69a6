import { useEffect, useMemo, useSyncExternalStore, type ComponentType } from 'react';
import {
  AlertDialog,
  AlertDialogAction,
  AlertDialogCancel,
  AlertDialogContent,
  AlertDialogDescription,
  AlertDialogFooter,
  AlertDialogHeader,
  AlertDialogTitle,
} from './alert-dialog';

export interface ConfirmOptions {
  title: string;
  description?: string;
  confirmLabel?: string;
  cancelLabel?: string;
  variant?: 'default' | 'destructive';
}

interface ConfirmState {
  options: ConfirmOptions | null;
}

/**
 * One pending question per hook. Every promise settles: a second ask answers
 * the first with false, and so does closing or unmounting the dialog.
 */
function createConfirmController() {
  let state: ConfirmState = { options: null };
  let resolver: ((value: boolean) => void) | null = null;
  const listeners = new Set<() => void>();
  const set = (next: ConfirmState) => {
    state = next;
    listeners.forEach((l) => l());
  };
  const settle = (value: boolean) => {
    const r = resolver;
    resolver = null;
    set({ options: null });
    r?.(value);
  };
  return {
    subscribe(l: () => void) {
      listeners.add(l);
      return () => listeners.delete(l);
    },
    getState: () => state,
    confirm(options: ConfirmOptions): Promise<boolean> {
      if (resolver) settle(false);
      return new Promise<boolean>((resolve) => {
        resolver = resolve;
        set({ options });
      });
    },
    settle,
  };
}

export function useConfirmDialog(): {
  confirm: (options: ConfirmOptions) => Promise<boolean>;
  ConfirmDialog: ComponentType;
} {
  const controller = useMemo(() => createConfirmController(), []);

  useEffect(() => () => controller.settle(false), [controller]);

  const ConfirmDialog = useMemo(() => {
    function ConfirmDialogView() {
      const { options } = useSyncExternalStore(controller.subscribe, controller.getState, controller.getState);
      // If the rendered dialog goes away while a question is pending, answer it.
      useEffect(() => () => controller.settle(false), []);
      return (
        <AlertDialog open={options !== null} onOpenChange={(open) => !open && controller.settle(false)}>
          {options && (
            <AlertDialogContent>
              <AlertDialogHeader>
                <AlertDialogTitle>{options.title}</AlertDialogTitle>
                {options.description && <AlertDialogDescription>{options.description}</AlertDialogDescription>}
              </AlertDialogHeader>
              <AlertDialogFooter>
                <AlertDialogCancel onClick={() => controller.settle(false)}>
                  {options.cancelLabel ?? 'Cancel'}
                </AlertDialogCancel>
                <AlertDialogAction
                  variant={options.variant ?? 'default'}
                  onClick={() => controller.settle(true)}
                  autoFocus
                >
                  {options.confirmLabel ?? 'Confirm'}
                </AlertDialogAction>
              </AlertDialogFooter>
            </AlertDialogContent>
          )}
        </AlertDialog>
      );
    }
    return ConfirmDialogView;
  }, [controller]);

  return { confirm: controller.confirm, ConfirmDialog };
}
