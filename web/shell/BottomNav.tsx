import { useEffect, useState, type MouseEvent } from 'react';
import { Link, useLocation, useNavigate } from 'react-router-dom';
import { NotebookPen, Square, Trophy } from 'lucide-react';
import { cn } from '@/ui/cn';
import { formatClock } from '@/ui/format';
import { MOBILE_TABS, isActivePath, type NavItem } from './navigation';
import { useUiStore } from '@/data/uiStore';
import { openQuickNote } from '@/notes/quickNoteStore';

export function BottomNavTab({ tab }: { tab: NavItem }) {
  const { pathname } = useLocation();
  const active = isActivePath(tab.path, pathname);
  const Icon = tab.icon;
  return (
    <Link
      to={tab.path}
      aria-current={active ? 'page' : undefined}
      className={cn(
        'flex flex-1 flex-col items-center justify-center gap-0.5 text-[11px] text-muted-foreground',
        active && 'text-primary',
      )}
    >
      <Icon className="h-5 w-5" />
      {tab.label}
    </Link>
  );
}

export function BottomNav() {
  const half = Math.ceil(MOBILE_TABS.length / 2);
  return (
    <nav
      data-testid="bottom-nav"
      aria-label="Tabs"
      className="relative flex h-14 shrink-0 items-stretch border-t bg-background pb-[env(safe-area-inset-bottom)]"
    >
      {MOBILE_TABS.slice(0, half).map((tab) => (
        <BottomNavTab key={tab.path} tab={tab} />
      ))}
      <div className="flex flex-1 justify-center">
        <button
          type="button"
          aria-label="New player note"
          onClick={() => openQuickNote()}
          className="-mt-5 flex h-14 w-14 cursor-pointer flex-col items-center justify-center rounded-full bg-primary text-[10px] font-medium text-primary-foreground shadow-lg"
        >
          <NotebookPen className="h-5 w-5" />
          Note
        </button>
      </div>
      {MOBILE_TABS.slice(half).map((tab) => (
        <BottomNavTab key={tab.path} tab={tab} />
      ))}
    </nav>
  );
}

function elapsedSeconds(startTime: string): number {
  const start = Date.parse(startTime);
  if (Number.isNaN(start)) return 0;
  return Math.floor((Date.now() - start) / 1000);
}

export function LiveSessionBar() {
  const liveSession = useUiStore((s) => s.liveSession);
  const navigate = useNavigate();
  const [, setTick] = useState(0);
  useEffect(() => {
    if (!liveSession) return;
    const id = setInterval(() => setTick((t) => t + 1), 1000);
    return () => clearInterval(id);
  }, [liveSession]);
  if (!liveSession) return null;
  const stop = (fn: () => void) => (e: MouseEvent) => {
    e.stopPropagation();
    fn();
  };
  const iconButton = 'flex h-8 w-8 cursor-pointer items-center justify-center rounded-md hover:bg-accent';
  return (
    <div
      data-testid="live-session-bar"
      role="button"
      tabIndex={0}
      onClick={() => navigate('/sessions')}
      onKeyDown={(e) => e.key === 'Enter' && navigate('/sessions')}
      className="flex h-10 shrink-0 cursor-pointer items-center gap-2 border-t bg-card px-3 text-sm"
    >
      <span className="h-2 w-2 shrink-0 animate-pulse rounded-full bg-red-500" />
      <span className="min-w-0 truncate font-medium">{liveSession.siteName}</span>
      {liveSession.gameType === 'tournament' && (
        <span className="rounded bg-primary/15 px-1 text-[10px] font-semibold text-primary">T</span>
      )}
      <span className="font-mono tabular-nums text-muted-foreground">
        {formatClock(elapsedSeconds(liveSession.startTime))}
      </span>
      <div className="ml-auto flex items-center gap-1">
        {!liveSession.nonPlay && (
          <>
            <button
              type="button"
              aria-label="Write a player note"
              className={iconButton}
              onClick={stop(() => openQuickNote())}
            >
              <NotebookPen className="h-4 w-4" />
            </button>
            <button
              type="button"
              aria-label="Add or report tournament"
              className={iconButton}
              onClick={stop(() => navigate('/sessions', { state: { manageTournaments: true } }))}
            >
              <Trophy className="h-4 w-4" />
            </button>
          </>
        )}
        <button
          type="button"
          aria-label="End session"
          className={cn(iconButton, 'bg-destructive/15 text-destructive hover:bg-destructive/25')}
          onClick={stop(() => navigate('/sessions', { state: { endSession: true } }))}
        >
          <Square className="h-4 w-4" />
        </button>
      </div>
    </div>
  );
}
