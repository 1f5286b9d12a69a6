import { useEffect, useState, type ReactNode } from 'react';
import { Link } from 'react-router-dom';
import { ArrowLeft, CircleQuestionMark, Menu, NotebookPen } from 'lucide-react';
import { cn } from './cn';
import { Button } from './button';
import { useIsMobile } from './useIsMobile';
import { isHostedDesktop, openCompanionWindow } from '@/host/windows';
import { retryFailedSync, useSyncStatus } from '@/data/sync';
import { useUiStore } from '@/data/uiStore';
import { type SyncStatus } from '@/data/syncEngine';

/** The browser's online flag, following its online and offline events. */
export function useOnlineStatus(): boolean {
  const [online, setOnline] = useState(() => (typeof navigator === 'undefined' ? true : navigator.onLine !== false));
  useEffect(() => {
    const up = () => setOnline(true);
    const down = () => setOnline(false);
    window.addEventListener('online', up);
    window.addEventListener('offline', down);
    return () => {
      window.removeEventListener('online', up);
      window.removeEventListener('offline', down);
    };
  }, []);
  return online;
}

export type SyncDot = 'syncing' | 'error' | 'pending' | 'synced' | 'offline';

export interface SyncBadgeState {
  dot: SyncDot;
  text: string;
  retry: boolean;
}

/** What the sync badge shows for the browser's online flag and the engine's status. */
export function syncBadgeState(
  online: boolean,
  sync: Pick<SyncStatus, 'status' | 'pendingCount' | 'lastError'>,
): SyncBadgeState {
  const pending = Number(sync.pendingCount) > 0 ? Number(sync.pendingCount) : 0;
  const retry = sync.status === 'error';
  if (!online) return { dot: 'offline', text: pending > 0 ? `Offline (${pending} pending)` : 'Offline', retry };
  if (sync.status === 'syncing') return { dot: 'syncing', text: 'Syncing...', retry };
  if (sync.status === 'error') return { dot: 'error', text: sync.lastError || 'Sync error', retry };
  if (pending > 0) return { dot: 'pending', text: `${pending} pending`, retry };
  return { dot: 'synced', text: 'Synced', retry };
}

const DOT_CLASS: Record<SyncDot, string> = {
  syncing: 'bg-blue-500 animate-pulse',
  error: 'bg-destructive',
  pending: 'bg-yellow-500',
  synced: 'bg-success',
  offline: 'bg-yellow-500',
};

export function SyncBadge() {
  const online = useOnlineStatus();
  const sync = useSyncStatus();
  const state = syncBadgeState(online, sync);
  return (
    <button
      type="button"
      data-testid="sync-badge"
      data-state={state.dot}
      title={state.retry ? 'Click to retry' : undefined}
      aria-label={state.text}
      onClick={state.retry ? () => void retryFailedSync() : undefined}
      className={cn(
        'inline-flex max-w-48 items-center gap-1.5 rounded-md px-2 py-1 text-xs text-muted-foreground',
        state.retry ? 'cursor-pointer hover:bg-accent' : 'cursor-default',
      )}
    >
      <span className={cn('h-2 w-2 shrink-0 rounded-full', DOT_CLASS[state.dot])} />
      <span className="hidden truncate sm:inline">{state.text}</span>
    </button>
  );
}

export interface PageHeaderProps {
  title?: string;
  headerExtra?: ReactNode;
  backTo?: string;
  backLabel?: string;
}

export function PageHeader({ title, headerExtra, backTo, backLabel }: PageHeaderProps) {
  const isMobile = useIsMobile();
  const setMobileDrawerOpen = useUiStore((s) => s.setMobileDrawerOpen);
  const hostedDesktop = isHostedDesktop();
  return (
    <header className={cn('z-30 border-b bg-background', !isMobile && 'sticky top-0')} data-testid="page-header">
      <div className="flex h-14 items-center gap-2 px-3 md:px-6">
        {isMobile && (
          <Button variant="ghost" size="icon" aria-label="Open navigation" onClick={() => setMobileDrawerOpen(true)}>
            <Menu className="h-5 w-5" />
          </Button>
        )}
        {backTo && (
          <Link
            to={backTo}
            className="inline-flex items-center gap-1 text-sm text-muted-foreground hover:text-foreground"
          >
            <ArrowLeft className="h-4 w-4" />
            {backLabel || 'Back'}
          </Link>
        )}
        <h1 className="min-w-0 flex-1 truncate text-lg font-semibold">{title}</h1>
        <div className="flex shrink-0 items-center gap-1">
          {!isMobile && headerExtra}
          {hostedDesktop && (
            <Button
              variant="ghost"
              size="sm"
              title="Player Notes companion — a small window that stays on top of your tables"
              onClick={() => void openCompanionWindow()}
            >
              <NotebookPen className="h-4 w-4" />
              <span className="hidden sm:inline">Notes companion</span>
            </Button>
          )}
          <SyncBadge />
          <Link
            to="/help"
            aria-label="Help"
            className="inline-flex h-9 items-center gap-1.5 rounded-md px-2 text-sm text-muted-foreground hover:bg-accent hover:text-accent-foreground"
          >
            <CircleQuestionMark className="h-4 w-4" />
            <span className="hidden sm:inline">Help</span>
          </Link>
        </div>
      </div>
      {isMobile && headerExtra && <div className="flex flex-wrap items-center gap-2 px-3 pb-2">{headerExtra}</div>}
    </header>
  );
}
