import { useEffect, useLayoutEffect, useRef, type ComponentProps, type ReactNode } from 'react';
import { createPortal } from 'react-dom';
import { cn } from './cn';
import { Button } from './button';

export interface AlertDialogProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  children?: ReactNode;
}

/** A confirmation layer: Escape closes it, the backdrop does not. */
export function AlertDialog({ open, onOpenChange, children }: AlertDialogProps) {
  const onOpenChangeRef = useRef(onOpenChange);
  useLayoutEffect(() => {
    onOpenChangeRef.current = onOpenChange;
  });
  useEffect(() => {
    if (!open) return;
    const onKeyDown = (e: KeyboardEvent) => {
      if (e.key !== 'Escape' || e.defaultPrevented) return;
      e.preventDefault();
      onOpenChangeRef.current(false);
    };
    document.addEventListener('keydown', onKeyDown);
    return () => document.removeEventListener('keydown', onKeyDown);
  }, [open]);
  if (!open || typeof document === 'undefined') return null;
  return createPortal(
    <div className="fixed inset-0 z-[60] flex items-center justify-center" data-alert-dialog="">
      <div className="fixed inset-0 bg-black/50" aria-hidden="true" />
      <div className="relative m-4 flex w-full justify-center">{children}</div>
    </div>,
    document.body,
  );
}

export function AlertDialogContent({ className, ...props }: ComponentProps<'div'>) {
  return (
    <div
      role="alertdialog"
      aria-modal="true"
      className={cn('w-full max-w-md rounded-lg border bg-card p-6 text-card-foreground shadow-lg', className)}
      {...props}
    />
  );
}

export function AlertDialogHeader({ className, ...props }: ComponentProps<'div'>) {
  return <div className={cn('flex flex-col gap-2 text-center sm:text-left', className)} {...props} />;
}

export function AlertDialogTitle({ className, ...props }: ComponentProps<'h2'>) {
  return <h2 className={cn('text-lg font-semibold', className)} {...props} />;
}

export function AlertDialogDescription({ className, ...props }: ComponentProps<'p'>) {
  return <p className={cn('text-sm text-muted-foreground', className)} {...props} />;
}

export function AlertDialogFooter({ className, ...props }: ComponentProps<'div'>) {
  return <div className={cn('mt-4 flex flex-col-reverse gap-2 sm:flex-row sm:justify-end', className)} {...props} />;
}

export function AlertDialogAction({
  className,
  variant = 'default',
  ...props
}: ComponentProps<'button'> & { variant?: 'default' | 'destructive' }) {
  return <Button variant={variant === 'destructive' ? 'destructive' : 'default'} className={className} {...props} />;
}

export function AlertDialogCancel({ className, ...props }: ComponentProps<'button'>) {
  return <Button variant="outline" className={className} {...props} />;
}
