import { useEffect, useLayoutEffect, useRef, type ReactNode, type RefObject } from 'react';
import { cn } from './cn';

/** Calls `handler` on a mouse or touch press anywhere outside the referenced element. */
export function useClickOutside(
  ref: RefObject<HTMLElement | null>,
  handler: (event: MouseEvent | TouchEvent) => void,
  enabled = true,
): void {
  const handlerRef = useRef(handler);
  useLayoutEffect(() => {
    handlerRef.current = handler;
  });
  useEffect(() => {
    if (!enabled) return;
    const onPress = (e: MouseEvent | TouchEvent) => {
      const el = ref.current;
      if (el && e.target instanceof Node && el.contains(e.target)) return;
      handlerRef.current(e);
    };
    document.addEventListener('mousedown', onPress);
    document.addEventListener('touchstart', onPress);
    return () => {
      document.removeEventListener('mousedown', onPress);
      document.removeEventListener('touchstart', onPress);
    };
  }, [ref, enabled]);
}

export const POPOVER_WIDTHS = {
  auto: '',
  trigger: 'min-w-full',
  sm: 'w-56',
  md: 'w-64',
  lg: 'w-80',
} as const;

export type PopoverWidth = keyof typeof POPOVER_WIDTHS;

export interface PopoverProps {
  open: boolean;
  onClose: () => void;
  trigger: ReactNode;
  children?: ReactNode;
  align?: 'start' | 'end';
  className?: string;
  width?: PopoverWidth;
}

export function Popover({ open, onClose, trigger, children, align = 'start', className, width = 'sm' }: PopoverProps) {
  const wrapperRef = useRef<HTMLDivElement>(null);
  useClickOutside(wrapperRef, onClose, open);
  return (
    <div ref={wrapperRef} className="relative inline-block">
      {trigger}
      {open && (
        <div
          role="dialog"
          className={cn(
            'absolute top-full z-50 mt-1.5 rounded-md border bg-popover p-1 text-popover-foreground shadow-lg',
            align === 'end' ? 'right-0' : 'left-0',
            POPOVER_WIDTHS[width],
            className,
          )}
        >
          {children}
        </div>
      )}
    </div>
  );
}
