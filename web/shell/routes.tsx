import { createBrowserRouter, type RouteObject } from 'react-router-dom';
import { AppLayout } from './AppLayout';
import { ResetPasswordPage } from '@/auth/ResetPasswordPage';
import { HelpPage } from '@/settings/HelpPage';
import { SettingsPage } from '@/settings/SettingsPage';
import { SitesPage } from '@/bankroll/SitesPage';
import { DashboardPage } from '@/bankroll/DashboardPage';
import { BalanceLogPage } from '@/bankroll/BalanceLogPage';
import { CategoriesPage } from '@/bankroll/CategoriesPage';
import { ReportBuilderPage } from '@/reports/ReportBuilderPage';
import { ReportPage } from '@/reports/ReportPage';
import { ReportsPage } from '@/reports/ReportsPage';
import { SessionsPage } from '@/sessions/SessionsPage';
import { TimeTrackingPage } from '@/sessions/TimeTrackingPage';
import { TimerWindow } from '@/sessions/TimerWindow';
import { AssetsPage } from '@/bankroll/AssetsPage';
import { TransfersPage } from '@/bankroll/TransfersPage';
import { CompanionWindow } from '@/notes/Companion';
import { PlayersPage } from '@/notes/PlayersPage';

/** The pages inside the navigation frame, by path below "/". */
export const layoutRoutes: RouteObject[] = [
  { index: true, element: <DashboardPage /> },
  { path: 'sessions', element: <SessionsPage /> },
  { path: 'sessions/:siteSlug', element: <SessionsPage /> },
  { path: 'balance-log', element: <BalanceLogPage /> },
  { path: 'time-tracking', element: <TimeTrackingPage /> },
  { path: 'assets', element: <AssetsPage /> },
  { path: 'transfers', element: <TransfersPage /> },
  { path: 'players', element: <PlayersPage /> },
  { path: 'players/:playerId', element: <PlayersPage /> },
  { path: 'reports', element: <ReportsPage /> },
  { path: 'reports/new', element: <ReportBuilderPage /> },
  { path: 'reports/:id', element: <ReportPage /> },
  { path: 'sites', element: <SitesPage /> },
  { path: 'categories', element: <CategoriesPage /> },
  { path: 'settings', element: <SettingsPage /> },
  { path: 'help', element: <HelpPage /> },
];

export const appRoutes: RouteObject[] = [
  { path: '/reset-password', element: <ResetPasswordPage /> },
  { path: '/timer', element: <TimerWindow /> },
  { path: '/companion', element: <CompanionWindow /> },
  { path: '/', element: <AppLayout />, children: layoutRoutes },
];

let router: ReturnType<typeof createBrowserRouter> | null = null;

/** The router of this window, made on first use. */
export function appRouter() {
  router ??= createBrowserRouter(appRoutes);
  return router;
}
