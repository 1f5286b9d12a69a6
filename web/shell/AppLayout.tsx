import { useEffect, useRef, useState } from 'react';
import { Outlet, useLocation, useNavigate } from 'react-router-dom';
import { useQuery } from '@tanstack/react-query';
import { cn } from '@/ui/cn';
import { useIsMobile } from '@/ui/useIsMobile';
import { hostListeners, isHosted, listen } from '@/host/bridge';
import {
  OPEN_COMPANION_EVENT,
  OPEN_END_SESSION_EVENT,
  OPEN_MANAGE_TOURNAMENTS_EVENT,
  OPEN_PLAYER_EVENT,
  openCompanionWindow,
} from '@/host/windows';
import { BottomNav, LiveSessionBar } from './BottomNav';
import { AlarmHost } from '@/sessions/AlarmViews';
import { MobileDrawer, Sidebar } from './Sidebar';
import { useSignOut } from './useSignOut';
import type { SiteRow } from './navigation';
import { listOwnRows } from '@/data/rows';
import { tableKey } from '@/data/queryKeys';
import { getUiStoreUserId, useUiStore } from '@/data/uiStore';
import { useAuthStore } from '@/data/authStore';
import { useCrossWindowSync } from '@/data/crossWindow';
import { QuickNoteHost } from '@/notes/QuickNote';
import { isPlayerId } from '@/notes/vocab';

export { useIsMobile } from '@/ui/useIsMobile';

/**
 * Back on the dashboard stays on the dashboard, and on a phone back first
 * closes an open drawer. The dashboard's own history entry is put down only
 * once `ready` (after the first-run visit to Help has been decided, so that
 * Help can take the place of the landing entry).
 */
export function useBackButtonGuard(ready = true): void {
  const { pathname } = useLocation();
  const navigate = useNavigate();
  const drawerOpen = useUiStore((s) => s.mobileDrawerOpen);
  // The address on which the drawer was opened, to return to when a back step only closes it.
  const drawerPageRef = useRef('');

  useEffect(() => {
    if (drawerOpen) drawerPageRef.current = window.location.pathname + window.location.search + window.location.hash;
  }, [drawerOpen]);

  useEffect(() => {
    // The router's own address can trail the real one by a render (its updates
    // are transitions); the entry goes down only where the dashboard really is.
    if (ready && pathname === '/' && window.location.pathname === '/') {
      window.history.pushState({ sentinel: true }, '', window.location.href);
    }
  }, [pathname, ready]);

  useEffect(() => {
    const onPop = (e: PopStateEvent) => {
      const ui = useUiStore.getState();
      if (ui.mobileDrawerOpen) {
        ui.setMobileDrawerOpen(false);
        const page = drawerPageRef.current;
        const reached = window.location.pathname + window.location.search + window.location.hash;
        // after the router has taken the step, return to the page the drawer was opened on
        if (page && page !== reached) setTimeout(() => navigate(page), 0);
        else window.history.pushState(null, '', window.location.href);
        return;
      }
      const state = e.state as { sentinel?: boolean } | null;
      if (state?.sentinel && window.location.pathname === '/') {
        window.history.pushState({ sentinel: true }, '', window.location.href);
      }
    };
    window.addEventListener('popstate', onPop);
    return () => window.removeEventListener('popstate', onPop);
  }, [navigate]);
}

/** Requests that other windows and the host send to the main window. */
function useMainWindowEvents(): void {
  const navigate = useNavigate();
  useEffect(() => {
    if (!isHosted()) return;
    const { keep, dispose } = hostListeners((err) => console.error('Failed to listen for a window request:', err));
    keep(listen(OPEN_END_SESSION_EVENT, () => navigate('/sessions', { state: { endSession: true } })));
    keep(listen(OPEN_MANAGE_TOURNAMENTS_EVENT, () => navigate('/sessions', { state: { manageTournaments: true } })));
    keep(
      listen<{ playerId?: unknown } | null>(OPEN_PLAYER_EVENT, (event) => {
        const id = event.payload?.playerId;
        // another window's payload: only a player id opens a page
        if (isPlayerId(id)) navigate(`/players/${encodeURIComponent(id)}`);
      }),
    );
    keep(listen(OPEN_COMPANION_EVENT, () => void openCompanionWindow()));
    return dispose;
  }, [navigate]);
}

/**
 * The first time a user reaches the layout, open Help in place of the current
 * entry. The flag is read once the preferences are those of the signed-in
 * user (they are bound just after the sign-in is known). Returns true once
 * that has been decided.
 */
function useFirstRunHelp(): boolean {
  const navigate = useNavigate();
  const [decided, setDecided] = useState(false);
  const redirecting = useRef(false);
  useEffect(() => {
    let done = false;
    const check = () => {
      if (done) return;
      const userId = useAuthStore.getState().user?.id;
      if (!userId || getUiStoreUserId() !== userId) return;
      done = true;
      const ui = useUiStore.getState();
      if (ui.hasSeenHelp) {
        // (a second run of this effect while the redirect is under way waits for it)
        if (!redirecting.current) setDecided(true);
        return;
      }
      ui.setHasSeenHelp(true);
      // decided once Help has taken the landing entry's place, so that the
      // dashboard's own entry is not put down first
      redirecting.current = true;
      void Promise.resolve(navigate('/help', { replace: true })).then(() => {
        redirecting.current = false;
        setDecided(true);
      });
    };
    check();
    const unsubscribe = useUiStore.subscribe(check);
    return () => {
      done = true;
      unsubscribe();
    };
    // only at mount
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);
  return decided;
}

export function usePokerSites() {
  const userId = useAuthStore((s) => s.user?.id ?? null);
  return useQuery({
    queryKey: tableKey('poker_sites', userId),
    enabled: Boolean(userId),
    queryFn: (): Promise<SiteRow[]> => listOwnRows('poker_sites', userId!, [{ column: 'sort_order' }]),
  });
}

export function AppLayout() {
  const isMobile = useIsMobile();
  const collapsed = useUiStore((s) => s.sidebarCollapsed);
  const firstRunDecided = useFirstRunHelp();
  useBackButtonGuard(firstRunDecided);
  useCrossWindowSync({ followLiveSession: false });
  useMainWindowEvents();
  const sites = usePokerSites().data ?? [];
  const signOut = useSignOut();

  if (isMobile) {
    return (
      <div
        data-testid="app-layout"
        data-frame="narrow"
        className="flex h-dvh flex-col bg-background pl-[env(safe-area-inset-left)] pr-[env(safe-area-inset-right)] pt-[env(safe-area-inset-top)]"
      >
        <MobileDrawer sites={sites} signOut={signOut} />
        <signOut.ConfirmDialog />
        <main className="min-h-0 flex-1 overflow-y-auto">
          <Outlet />
        </main>
        <LiveSessionBar />
        <BottomNav />
        <AlarmHost />
        <QuickNoteHost />
      </div>
    );
  }
  return (
    <div data-testid="app-layout" data-frame="wide" className="min-h-dvh bg-background">
      <Sidebar sites={sites} signOut={signOut} />
      <signOut.ConfirmDialog />
      <main className={cn('min-h-dvh min-w-0 transition-[padding] duration-300', collapsed ? 'pl-16' : 'pl-60')}>
        <Outlet />
      </main>
      <AlarmHost />
      <QuickNoteHost />
    </div>
  );
}
