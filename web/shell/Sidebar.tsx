import { Fragment, useEffect, useState } from 'react';
import { Link, useLocation } from 'react-router-dom';
import { ChevronDown, ChevronLeft, ChevronRight, Loader2, LogOut, X } from 'lucide-react';
import type { SignOut } from './useSignOut';
import { cn } from '@/ui/cn';
import { Button } from '@/ui/button';
import { NAV_ITEMS, isActivePath, siteTree, type SiteRow } from './navigation';
import { useAuthStore } from '@/data/authStore';
import { useUiStore } from '@/data/uiStore';

function Logo() {
  return <img src="/logo.png" alt="Quillarbent" width={32} height={32} className="h-8 w-8 shrink-0 rounded-md" />;
}

interface NavListProps {
  sites: SiteRow[];
  collapsed: boolean;
  onNavigate?: () => void;
}

function NavList({ sites, collapsed, onNavigate }: NavListProps) {
  const { pathname } = useLocation();
  const tree = siteTree(sites);
  const [sitesOpen, setSitesOpen] = useState(true);
  const [openParents, setOpenParents] = useState<Record<string, boolean>>({});
  return (
    <nav className="flex-1 overflow-y-auto px-2 py-2" aria-label="Main">
      {NAV_ITEMS.map((item, index) => {
        const header = index === 0 || NAV_ITEMS[index - 1].group !== item.group;
        const active = isActivePath(item.path, pathname);
        const Icon = item.icon;
        const showSites = item.siteList && !collapsed && sites.length > 0;
        return (
          <Fragment key={item.path}>
            {header &&
              (collapsed ? (
                index > 0 && <div className="mx-2 my-2 h-px bg-sidebar-border" />
              ) : (
                <div className="px-3 pb-1 pt-3 text-[11px] font-semibold uppercase tracking-wider text-muted-foreground">
                  {item.group}
                </div>
              ))}
            <div className="flex items-center">
              <Link
                to={item.path}
                onClick={onNavigate}
                title={collapsed ? item.label : undefined}
                aria-current={active ? 'page' : undefined}
                className={cn(
                  'flex min-w-0 flex-1 items-center gap-3 rounded-md px-3 py-2 text-sm transition-colors hover:bg-sidebar-accent hover:text-sidebar-accent-foreground',
                  collapsed && 'justify-center px-0',
                  active && 'bg-sidebar-accent font-medium text-primary hover:text-primary',
                )}
              >
                <Icon className="h-4 w-4 shrink-0" />
                {!collapsed && <span className="truncate">{item.label}</span>}
              </Link>
              {showSites && (
                <button
                  type="button"
                  aria-label={sitesOpen ? 'Hide sites' : 'Show sites'}
                  aria-expanded={sitesOpen}
                  className="cursor-pointer rounded-md p-1.5 text-muted-foreground hover:bg-sidebar-accent"
                  onClick={() => setSitesOpen((o) => !o)}
                >
                  {sitesOpen ? <ChevronDown className="h-4 w-4" /> : <ChevronRight className="h-4 w-4" />}
                </button>
              )}
            </div>
            {showSites && sitesOpen && (
              <div className="mb-1 ml-4 flex flex-col" data-testid="site-list">
                {tree.map(({ site, children }) => {
                  const open = openParents[site.id] ?? false;
                  return (
                    <Fragment key={site.id}>
                      <div className="flex items-center">
                        <SiteLink site={site} pathname={pathname} onNavigate={onNavigate} />
                        {children.length > 0 && (
                          <button
                            type="button"
                            aria-label={open ? `Hide ${site.name} sites` : `Show ${site.name} sites`}
                            aria-expanded={open}
                            className="cursor-pointer rounded-md p-1 text-muted-foreground hover:bg-sidebar-accent"
                            onClick={() => setOpenParents((p) => ({ ...p, [site.id]: !open }))}
                          >
                            {open ? <ChevronDown className="h-3.5 w-3.5" /> : <ChevronRight className="h-3.5 w-3.5" />}
                          </button>
                        )}
                      </div>
                      {open && children.length > 0 && (
                        <div className="ml-3 flex flex-col border-l border-sidebar-border pl-1">
                          {children.map((child) => (
                            <SiteLink key={child.id} site={child} pathname={pathname} onNavigate={onNavigate} small />
                          ))}
                        </div>
                      )}
                    </Fragment>
                  );
                })}
              </div>
            )}
          </Fragment>
        );
      })}
    </nav>
  );
}

function SiteLink({
  site,
  pathname,
  onNavigate,
  small,
}: {
  site: SiteRow;
  pathname: string;
  onNavigate?: () => void;
  small?: boolean;
}) {
  const path = `/sessions/${site.slug}`;
  const active = pathname === path;
  return (
    <Link
      to={path}
      onClick={onNavigate}
      aria-current={active ? 'page' : undefined}
      className={cn(
        'flex min-w-0 flex-1 items-center gap-2 rounded-md px-2 py-1.5 text-sm text-sidebar-foreground/80 hover:bg-sidebar-accent',
        active && 'bg-sidebar-accent text-primary',
      )}
    >
      <span
        className={cn('shrink-0 rounded-full', small ? 'h-1.5 w-1.5' : 'h-2 w-2')}
        style={{ backgroundColor: site.color || 'currentColor' }}
      />
      <span className="truncate">{site.name}</span>
    </Link>
  );
}

function Footer({
  collapsed,
  onSignOut,
  signingOut,
}: {
  collapsed: boolean;
  onSignOut: () => void;
  signingOut: boolean;
}) {
  const email = useAuthStore((s) => s.user?.email ?? '');
  return (
    <div className={cn('flex items-center gap-2 border-t border-sidebar-border p-3', collapsed && 'justify-center')}>
      {!collapsed && <span className="min-w-0 flex-1 truncate text-xs text-muted-foreground">{email}</span>}
      <Button
        variant="ghost"
        size="icon"
        className="h-8 w-8"
        title={signingOut ? 'Signing out...' : 'Sign out'}
        aria-label="Sign out"
        aria-busy={signingOut}
        disabled={signingOut}
        onClick={onSignOut}
      >
        {signingOut ? <Loader2 className="h-4 w-4 animate-spin" /> : <LogOut className="h-4 w-4" />}
      </Button>
    </div>
  );
}

interface FrameProps {
  sites: SiteRow[];
  signOut: Pick<SignOut, 'run' | 'busy'>;
}

export function Sidebar({ sites, signOut }: FrameProps) {
  const collapsed = useUiStore((s) => s.sidebarCollapsed);
  const toggleSidebar = useUiStore((s) => s.toggleSidebar);
  return (
    <aside
      data-testid="sidebar"
      className={cn(
        'fixed inset-y-0 left-0 z-40 flex flex-col border-r border-sidebar-border bg-sidebar text-sidebar-foreground transition-[width] duration-300',
        collapsed ? 'w-16' : 'w-60',
      )}
    >
      <div
        data-testid="sidebar-header"
        className={cn(
          'flex h-14 items-center gap-2 border-b border-sidebar-border px-3',
          collapsed && 'justify-center gap-0.5 px-1',
        )}
      >
        <Logo />
        {!collapsed && <span className="flex-1 truncate font-semibold">Quillarbent</span>}
        <Button
          variant="ghost"
          size="icon"
          className={cn('h-8', collapsed ? 'w-6' : 'w-8')}
          aria-label={collapsed ? 'Expand sidebar' : 'Collapse sidebar'}
          onClick={toggleSidebar}
        >
          {collapsed ? <ChevronRight className="h-4 w-4" /> : <ChevronLeft className="h-4 w-4" />}
        </Button>
      </div>
      <NavList sites={sites} collapsed={collapsed} />
      <Footer collapsed={collapsed} onSignOut={signOut.run} signingOut={signOut.busy} />
    </aside>
  );
}

export function MobileDrawer({ sites, signOut }: FrameProps) {
  const open = useUiStore((s) => s.mobileDrawerOpen);
  const setOpen = useUiStore((s) => s.setMobileDrawerOpen);

  useEffect(() => {
    if (!open) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') setOpen(false);
    };
    document.addEventListener('keydown', onKey);
    return () => document.removeEventListener('keydown', onKey);
  }, [open, setOpen]);

  if (!open) return null;
  const close = () => setOpen(false);
  return (
    <div className="fixed inset-0 z-50" data-testid="mobile-drawer">
      <div className="absolute inset-0 bg-black/50" onClick={close} data-testid="drawer-backdrop" />
      <aside className="absolute inset-y-0 left-0 flex w-72 flex-col bg-sidebar pb-[env(safe-area-inset-bottom)] pt-[env(safe-area-inset-top)] text-sidebar-foreground shadow-xl">
        <div className="flex h-14 items-center gap-2 border-b border-sidebar-border px-3">
          <Logo />
          <span className="flex-1 truncate font-semibold">Quillarbent</span>
          <Button variant="ghost" size="icon" className="h-8 w-8" aria-label="Close navigation" onClick={close}>
            <X className="h-4 w-4" />
          </Button>
        </div>
        <NavList sites={sites} collapsed={false} onNavigate={close} />
        <Footer
          collapsed={false}
          signingOut={signOut.busy}
          onSignOut={() => {
            close();
            signOut.run();
          }}
        />
      </aside>
    </div>
  );
}
