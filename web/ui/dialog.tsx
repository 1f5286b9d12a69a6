import {
  createContext,
  useContext,
  useEffect,
  useLayoutEffect,
  useMemo,
  useRef,
  type ComponentProps,
  type ReactNode,
  type MouseEvent,
  type FormEvent,
} from 'react';
import { createPortal } from 'react-dom';
import { X } from 'lucide-react';
import { cn } from './cn';
import { Button } from './button';

/**
 * Tokens of the open dialogs of this window, oldest first; the last one is the
 * topmost dialog and the only one that answers Escape.
 */
export const openDialogStack: symbol[] = [];

export const UNSAVED_SELECTOR = '[data-unsaved="true"]';
export const ALERT_DIALOG_SELECTOR = '[data-alert-dialog]';

// The dialog each open dialog was rendered inside, so that a dialog and one
// nested in it that open in the same render still stack parent first.
const parentOf = new Map<symbol, symbol | null>();
const DialogTokenContext = createContext<symbol | null>(null);

function isInside(token: symbol, ancestor: symbol): boolean {
  for (let p = parentOf.get(token) ?? null; p; p = parentOf.get(p) ?? null) if (p === ancestor) return true;
  return false;
}

function pushToken(token: symbol, parent: symbol | null) {
  parentOf.set(token, parent);
  const nested = openDialogStack.findIndex((t) => isInside(t, token));
  if (nested >= 0) openDialogStack.splice(nested, 0, token);
  else openDialogStack.push(token);
}

function removeToken(token: symbol) {
  const i = openDialogStack.indexOf(token);
  if (i >= 0) openDialogStack.splice(i, 1);
  parentOf.delete(token);
}

export interface DialogProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  children?: ReactNode;
}

export function Dialog({ open, onOpenChange, children }: DialogProps) {
  const layerRef = useRef<HTMLDivElement>(null);
  const onOpenChangeRef = useRef(onOpenChange);
  useLayoutEffect(() => {
    onOpenChangeRef.current = onOpenChange;
  });
  // A close by the backdrop needs the press to start there as well, so that a
  // text selection dragged out of the panel does not close the dialog.
  const pressStartedOutside = useRef(false);
  const parent = useContext(DialogTokenContext);
  // eslint-disable-next-line react-hooks/exhaustive-deps
  const token = useMemo(() => Symbol('dialog'), [open]);

  useEffect(() => {
    if (!open) return;
    pushToken(token, parent);
    const onKeyDown = (e: KeyboardEvent) => {
      if (e.key !== 'Escape' || e.defaultPrevented) return;
      if (openDialogStack[openDialogStack.length - 1] !== token) return;
      if (document.querySelector(ALERT_DIALOG_SELECTOR)) return;
      if (layerRef.current?.querySelector(UNSAVED_SELECTOR)) return;
      onOpenChangeRef.current(false);
    };
    document.addEventListener('keydown', onKeyDown);
    return () => {
      document.removeEventListener('keydown', onKeyDown);
      removeToken(token);
    };
  }, [open, token, parent]);

  if (!open || typeof document === 'undefined') return null;

  const isOutside = (e: MouseEvent) => e.target === e.currentTarget;
  const onMouseDown = (e: MouseEvent<HTMLDivElement>) => {
    pressStartedOutside.current = isOutside(e);
  };
  const onClick = (e: MouseEvent<HTMLDivElement>) => {
    const started = pressStartedOutside.current;
    pressStartedOutside.current = false;
    if (!isOutside(e) || !started) return;
    if (layerRef.current?.querySelector(UNSAVED_SELECTOR)) return;
    onOpenChangeRef.current(false);
  };

  return createPortal(
    <div ref={layerRef} className="fixed inset-0 z-50" data-dialog-layer="">
      <div className="fixed inset-0 bg-black/50" aria-hidden="true" />
      <div
        className="fixed inset-0 flex items-center justify-center md:p-4"
        onMouseDown={onMouseDown}
        onClick={onClick}
        data-dialog-backdrop=""
      >
        <DialogTokenContext.Provider value={token}>{children}</DialogTokenContext.Provider>
      </div>
    </div>,
    document.body,
  );
}

export interface DialogContentProps extends ComponentProps<'div'> {
  onClose?: () => void;
}

export function DialogContent({ className, children, onClose, ...props }: DialogContentProps) {
  return (
    <div
      role="dialog"
      aria-modal="true"
      className={cn(
        'relative flex h-full w-full flex-col overflow-y-auto bg-card p-6 text-card-foreground shadow-lg',
        'md:h-auto md:max-h-[85vh] md:max-w-lg md:rounded-lg md:border',
        className,
      )}
      {...props}
    >
      {children}
      {onClose && (
        <button
          type="button"
          aria-label="Close"
          onClick={onClose}
          className="absolute right-4 top-4 z-20 cursor-pointer rounded-sm opacity-70 transition-opacity hover:opacity-100 focus:outline-none focus-visible:ring-2 focus-visible:ring-ring"
        >
          <X className="h-4 w-4" />
        </button>
      )}
    </div>
  );
}

export function DialogHeader({ className, ...props }: ComponentProps<'div'>) {
  return (
    <div
      className={cn(
        'mb-4 flex flex-col gap-1.5 text-center sm:text-left',
        'max-md:sticky max-md:-top-6 max-md:z-10 max-md:-mx-6 max-md:-mt-6 max-md:border-b max-md:bg-card max-md:px-6 max-md:py-4',
        className,
      )}
      {...props}
    />
  );
}

export function DialogTitle({ className, ...props }: ComponentProps<'h2'>) {
  return <h2 className={cn('text-lg font-semibold leading-none tracking-tight', className)} {...props} />;
}

export function DialogDescription({ className, ...props }: ComponentProps<'p'>) {
  return <p className={cn('text-sm text-muted-foreground', className)} {...props} />;
}

export function DialogFooter({ className, ...props }: ComponentProps<'div'>) {
  return <div className={cn('mt-4 flex flex-col-reverse gap-2 sm:flex-row sm:justify-end', className)} {...props} />;
}

/**
 * A dialog holding one form under a title. While `unsaved`, closing it asks
 * before the typed values are thrown away.
 */
export function FormDialog({
  open = true,
  title,
  description,
  titleId,
  testId,
  unsaved,
  onClose,
  onSubmit,
  className,
  children,
}: {
  open?: boolean;
  title: ReactNode;
  description?: ReactNode;
  titleId: string;
  testId?: string;
  unsaved: boolean;
  onClose: () => void;
  onSubmit: (e: FormEvent<HTMLFormElement>) => void;
  className?: string;
  children: ReactNode;
}) {
  return (
    <Dialog open={open} onOpenChange={(o) => !o && onClose()}>
      <DialogContent onClose={onClose} aria-labelledby={titleId} className={className}>
        <form
          onSubmit={onSubmit}
          className="space-y-4"
          data-testid={testId}
          data-unsaved={unsaved ? 'true' : undefined}
        >
          <DialogHeader>
            <DialogTitle id={titleId}>{title}</DialogTitle>
            {description && <DialogDescription>{description}</DialogDescription>}
          </DialogHeader>
          {children}
        </form>
      </DialogContent>
    </Dialog>
  );
}

/** A form dialog's submit button, with the last error under it. */
export function FormFooter({
  disabled,
  error,
  children,
}: {
  disabled: boolean;
  error: ReactNode;
  children: ReactNode;
}) {
  return (
    <DialogFooter className="flex-col sm:flex-col sm:items-end">
      <Button type="submit" disabled={disabled}>
        {children}
      </Button>
      {error && (
        <p role="alert" className="text-sm text-destructive">
          {error}
        </p>
      )}
    </DialogFooter>
  );
}
