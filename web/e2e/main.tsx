// Entry of the test build (vite --mode e2e): puts the browser tests' handles
// on the window and adds the page of shared widgets, then starts the app.
import { layoutRoutes } from '@/shell/routes';
import './appHooks';

layoutRoutes.push({
  path: 'e2e-kit',
  lazy: async () => {
    const { ShellKitPage } = await import('./ShellKitPage');
    return { Component: ShellKitPage };
  },
});

void import('@/shell/main');
