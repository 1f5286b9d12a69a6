// Find-or-create box for players with a keyboard list.

import { useEffect, useMemo, useRef, useState, type KeyboardEvent, type ReactNode } from 'react';
import { Search, UserPlus, X } from 'lucide-react';
import { cn } from '@/ui/cn';
import { newEntryPlace, searchPlayers, type NotesRow } from './notesData';
import { PlayerRow } from './rows';
import { keepFocus } from './widgets';

export const PAGE_RESULTS = 40;
export const DROPDOWN_RESULTS = 8;

export interface PlayerSearchProps {
  rows: readonly NotesRow[];
  siteId: string;
  onOpen: (row: NotesRow) => void;
  onNew: (name: string) => void;
  variant?: 'page' | 'dropdown';
  autoFocus?: boolean;
  slashToFocus?: boolean;
  action?: ReactNode;
  children?: ReactNode;
}

type Entry = { kind: 'new'; name: string } | { kind: 'row'; row: NotesRow };

function isTypingTarget(el: EventTarget | null): boolean {
  if (!(el instanceof HTMLElement)) return false;
  const tag = el.tagName;
  return tag === 'INPUT' || tag === 'TEXTAREA' || tag === 'SELECT' || el.isContentEditable;
}

export function PlayerSearch({
  rows,
  siteId,
  onOpen,
  onNew,
  variant = 'page',
  autoFocus,
  slashToFocus,
  action,
  children,
}: PlayerSearchProps) {
  const [query, setQueryText] = useState('');
  const [active, setActive] = useState(0);
  // every change of the query makes the first entry active
  const setQuery = (text: string) => {
    setQueryText(text);
    setActive(0);
  };
  const [focused, setFocused] = useState(false);
  const inputRef = useRef<HTMLInputElement>(null);
  const listRef = useRef<HTMLDivElement>(null);
  const trimmed = query.trim();

  const search = useMemo(() => searchPlayers(rows, query, siteId), [rows, query, siteId]);
  const entries = useMemo<Entry[]>(() => {
    const limit = variant === 'page' ? PAGE_RESULTS : DROPDOWN_RESULTS;
    const list: Entry[] = search.results.slice(0, limit).map((row) => ({ kind: 'row', row }));
    const place = newEntryPlace(search.results, search.exact, query);
    if (place === 'first') list.unshift({ kind: 'new', name: trimmed });
    if (place === 'last') list.push({ kind: 'new', name: trimmed });
    return list;
  }, [search, query, trimmed, variant]);

  useEffect(() => {
    const el = listRef.current?.querySelector<HTMLElement>(`[data-entry="${active}"]`);
    el?.scrollIntoView?.({ block: 'nearest' });
  }, [active]);

  useEffect(() => {
    if (!slashToFocus) return;
    const onKey = (e: globalThis.KeyboardEvent) => {
      if (e.key !== '/' || e.ctrlKey || e.metaKey || e.altKey || isTypingTarget(e.target)) return;
      e.preventDefault();
      inputRef.current?.focus();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [slashToFocus]);

  const choose = (entry: Entry | undefined) => {
    if (!entry) return;
    if (entry.kind === 'new') onNew(entry.name);
    else onOpen(entry.row);
    setQuery('');
    setActive(0);
    if (variant === 'dropdown') inputRef.current?.blur();
  };

  const onKeyDown = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === 'ArrowDown') {
      e.preventDefault();
      setActive((i) => Math.min(i + 1, entries.length - 1));
    } else if (e.key === 'ArrowUp') {
      e.preventDefault();
      setActive((i) => Math.max(i - 1, 0));
    } else if (e.key === 'Enter') {
      if (trimmed === '') return;
      e.preventDefault();
      choose(entries[active]);
    } else if (e.key === 'Escape' && query !== '') {
      // clears the box; an enclosing dialog stays open
      e.preventDefault();
      e.stopPropagation();
      e.nativeEvent.stopImmediatePropagation?.();
      setQuery('');
    }
  };

  const showList = trimmed !== '' && (variant === 'page' || focused);
  const count = search.results.length;
  const page = variant === 'page';

  const list = showList && (
    <div
      ref={listRef}
      role="listbox"
      aria-label="Players found"
      className={cn(
        'space-y-0.5',
        page
          ? 'mt-2'
          : 'absolute left-0 right-0 top-full z-40 mt-1 max-h-96 overflow-y-auto rounded-md border bg-popover p-1 shadow-lg',
      )}
    >
      {entries.map((entry, i) => (
        <div
          key={entry.kind === 'new' ? 'new' : entry.row.player.id}
          data-entry={i}
          role="option"
          aria-selected={i === active}
        >
          {entry.kind === 'new' ? (
            <button
              type="button"
              onMouseDown={keepFocus}
              onMouseEnter={() => setActive(i)}
              onClick={() => choose(entry)}
              className={cn(
                'flex w-full cursor-pointer items-center gap-2 rounded-md border border-dashed px-3 py-2 text-left hover:bg-accent/60',
                i === active && 'bg-accent',
              )}
            >
              <UserPlus className="h-4 w-4 shrink-0 text-primary" />
              <span className="min-w-0 flex-1">
                <span className="block truncate text-sm font-medium">New player “{entry.name}”</span>
                <span className="block text-xs text-muted-foreground">Add them and write a note</span>
              </span>
              {i === active && <kbd className="rounded border px-1 text-[10px] text-muted-foreground">Enter</kbd>}
            </button>
          ) : (
            <PlayerRow
              row={entry.row}
              active={i === active}
              compact={!page}
              onClick={() => choose(entry)}
              onHover={() => setActive(i)}
            />
          )}
        </div>
      ))}
    </div>
  );

  return (
    <div className={cn(!page && 'relative')}>
      <div className="flex items-center gap-2">
        <div className="relative flex-1">
          <Search
            className={cn(
              'pointer-events-none absolute top-1/2 -translate-y-1/2 text-muted-foreground',
              page ? 'left-3 h-4 w-4' : 'left-2.5 h-3.5 w-3.5',
            )}
          />
          <input
            ref={inputRef}
            autoFocus={autoFocus}
            value={query}
            onChange={(e) => setQuery(e.target.value)}
            onKeyDown={onKeyDown}
            onFocus={() => setFocused(true)}
            onBlur={() => setFocused(false)}
            placeholder="Find a player or type a new name…"
            aria-label="Find a player"
            className={cn(
              'w-full rounded-md border border-input bg-background pr-9 placeholder:text-muted-foreground focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring',
              page ? 'h-11 pl-9 text-base' : 'h-9 pl-8 text-sm',
            )}
          />
          {query !== '' ? (
            <button
              type="button"
              aria-label="Clear"
              title="Clear"
              onMouseDown={keepFocus}
              onClick={() => setQuery('')}
              className="absolute right-2 top-1/2 -translate-y-1/2 cursor-pointer rounded p-0.5 text-muted-foreground hover:text-foreground"
            >
              <X className="h-4 w-4" />
            </button>
          ) : (
            slashToFocus && (
              <kbd className="pointer-events-none absolute right-2.5 top-1/2 hidden -translate-y-1/2 rounded border px-1.5 text-xs text-muted-foreground md:block">
                /
              </kbd>
            )
          )}
        </div>
        {action}
      </div>
      {page && trimmed !== '' && (
        <p className="mt-2 text-xs text-muted-foreground" data-testid="search-count">
          {count > 0
            ? `${count} ${count === 1 ? 'match' : 'matches'} · ↑↓ to move, Enter to open`
            : 'Nobody in your notes matches'}
        </p>
      )}
      {list}
      {page && trimmed === '' && children}
    </div>
  );
}
