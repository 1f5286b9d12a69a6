import {
  ArrowLeftRight,
  ChartColumn,
  FolderKanban,
  Gamepad2,
  Globe,
  LayoutDashboard,
  NotebookPen,
  ScrollText,
  Settings,
  Wallet,
  type LucideIcon,
} from 'lucide-react';

export interface NavItem {
  path: string;
  label: string;
  group: 'Play' | 'Money' | 'Analysis' | 'Setup';
  icon: LucideIcon;
  siteList?: boolean;
}

export const NAV_ITEMS: NavItem[] = [
  { path: '/', label: 'Dashboard', group: 'Play', icon: LayoutDashboard },
  { path: '/sessions', label: 'Sessions', group: 'Play', icon: Gamepad2, siteList: true },
  { path: '/players', label: 'Player Notes', group: 'Play', icon: NotebookPen },
  { path: '/assets', label: 'Assets', group: 'Money', icon: Wallet },
  { path: '/transfers', label: 'Transfers', group: 'Money', icon: ArrowLeftRight },
  { path: '/balance-log', label: 'Balance Log', group: 'Money', icon: ScrollText },
  { path: '/reports', label: 'Reports', group: 'Analysis', icon: ChartColumn },
  { path: '/sites', label: 'Sites', group: 'Setup', icon: Globe },
  { path: '/categories', label: 'Categories', group: 'Setup', icon: FolderKanban },
  { path: '/settings', label: 'Settings', group: 'Setup', icon: Settings },
];

export const MOBILE_TABS: NavItem[] = ['/', '/sessions', '/players', '/reports'].map((path) => {
  const item = NAV_ITEMS.find((i) => i.path === path)!;
  return path === '/players' ? { ...item, label: 'Players' } : item;
});

/** A link is active on its own path and below it; the dashboard only on "/" itself. */
export function isActivePath(linkPath: string, currentPath: string): boolean {
  if (linkPath === '/') return currentPath === '/';
  return currentPath === linkPath || currentPath.startsWith(`${linkPath}/`);
}

export interface SiteRow {
  id: string;
  name: string;
  slug: string;
  color: string | null;
  is_active: boolean;
  parent_site_id: string | null;
  sort_order?: number | null;
}

export interface SiteTreeEntry {
  site: SiteRow;
  children: SiteRow[];
}

/**
 * The active top-level sites in query order, each with its active children.
 * A child whose parent is inactive (or missing) is not listed at all.
 */
export function siteTree(sites: SiteRow[]): SiteTreeEntry[] {
  const active = sites.filter((s) => s.is_active);
  return active
    .filter((s) => !s.parent_site_id)
    .map((site) => ({ site, children: active.filter((c) => c.parent_site_id === site.id) }));
}
