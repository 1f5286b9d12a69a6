import { useLayoutEffect } from 'react';
import { QueryClientProvider } from '@tanstack/react-query';
import { RouterProvider } from 'react-router-dom';
import { IS_AUX_WINDOW, queryClient } from './appConfig';
import { appRouter } from './routes';
import { useSeedDefaultStakes } from './useSeedDefaultStakes';
import { UpdaterProvider } from '@/settings/UpdaterProvider';
import { useAutoSnapshot } from '@/bankroll/autoSnapshot';
import { AuthGate } from '@/auth/AuthGate';
import { DeepLinkListener } from '@/auth/deepLinks';
import { useUiStore } from '@/data/uiStore';
import { applyTheme } from '@/ui/applyTheme';

export function ThemedApp() {
  const theme = useUiStore((s) => s.theme);
  const customTheme = useUiStore((s) => s.customTheme);
  useLayoutEffect(() => applyTheme(theme, customTheme), [theme, customTheme]);
  return <AppProviders />;
}

export function StartupTasks() {
  useSeedDefaultStakes();
  useAutoSnapshot();
  return null;
}

export function AppRouter() {
  return <RouterProvider router={appRouter()} />;
}

export function AppProviders() {
  return (
    <QueryClientProvider client={queryClient}>
      <DeepLinkListener />
      <AuthGate>
        <UpdaterProvider>
          {!IS_AUX_WINDOW && <StartupTasks />}
          <AppRouter />
        </UpdaterProvider>
      </AuthGate>
    </QueryClientProvider>
  );
}
