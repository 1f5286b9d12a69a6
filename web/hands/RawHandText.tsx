// A hand history as plain text, with a copy button.

import { useEffect, useRef, useState } from 'react';
import { cn } from '@/ui/cn';

export function RawHandText({ text, dark = false }: { text: string; dark?: boolean }) {
  const [copied, setCopied] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);
  const copy = () => {
    navigator.clipboard
      ?.writeText(text)
      .then(() => {
        setCopied(true);
        clearTimeout(timer.current);
        timer.current = setTimeout(() => setCopied(false), 1500);
      })
      .catch(() => {});
  };
  return (
    <div className="relative">
      <button
        type="button"
        onClick={copy}
        className={cn(
          'absolute right-2 top-2 rounded px-2 py-1 text-xs',
          dark ? 'bg-[#1B2233] text-[#E6EAF2] hover:bg-[#243049]' : 'border bg-background hover:bg-accent',
        )}
      >
        {copied ? 'Copied' : 'Copy'}
      </button>
      <pre
        data-testid="raw-hand-text"
        className={cn(
          'max-h-[60vh] overflow-auto whitespace-pre-wrap break-words rounded-md p-3 pr-16 font-mono text-xs',
          dark ? 'bg-[#0D1322] text-[#E6EAF2]' : 'bg-muted text-foreground',
        )}
      >
        {text}
      </pre>
    </div>
  );
}
