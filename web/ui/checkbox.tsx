import type { MouseEvent } from 'react';
import { Check, Minus } from 'lucide-react';
import { cn } from './cn';

export interface CheckboxChangeEvent {
  target: { checked: boolean };
}

export interface CheckboxProps {
  checked?: boolean;
  indeterminate?: boolean;
  onChange?: (event: CheckboxChangeEvent) => void;
  onClick?: (event: MouseEvent<HTMLButtonElement>) => void;
  size?: 'sm' | 'md';
  className?: string;
  'aria-label'?: string;
  disabled?: boolean;
}

/** Tri-state check box; an indeterminate box clears when clicked. */
export function Checkbox({
  checked = false,
  indeterminate = false,
  onChange,
  onClick,
  size = 'md',
  className,
  disabled,
  ...rest
}: CheckboxProps) {
  const on = checked || indeterminate;
  const box = size === 'sm' ? 'h-3.5 w-3.5' : 'h-4 w-4';
  const mark = size === 'sm' ? 'h-2.5 w-2.5' : 'h-3 w-3';
  return (
    <button
      type="button"
      role="checkbox"
      aria-checked={indeterminate ? 'mixed' : checked}
      aria-label={rest['aria-label']}
      disabled={disabled}
      onClick={(e) => {
        onClick?.(e);
        onChange?.({ target: { checked: indeterminate ? false : !checked } });
      }}
      className={cn(
        'inline-flex shrink-0 cursor-pointer items-center justify-center rounded-sm border transition-colors focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring disabled:cursor-not-allowed disabled:opacity-50',
        box,
        on ? 'border-primary bg-primary text-primary-foreground' : 'border-primary/40 bg-primary/15',
        className,
      )}
    >
      {indeterminate ? (
        <Minus className={mark} strokeWidth={3} />
      ) : checked ? (
        <Check className={mark} strokeWidth={3} />
      ) : null}
    </button>
  );
}
