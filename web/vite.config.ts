import { defineConfig, type Plugin } from 'vite';
import react from '@vitejs/plugin-react';
import tailwindcss from '@tailwindcss/vite';
import { fileURLToPath } from 'node:url';

// Backend address and publishable key are fixed when the front end is built.
const cloudUrl = process.env.QB_CLOUD_URL ?? 'http://127.0.0.1:54321';
const cloudKey = process.env.QB_CLOUD_PUBLISHABLE_KEY ?? 'sb_publishable_0000000000000000000000000000000';

// The test build starts from the browser tests' entry, which installs their
// handles and then loads the app's own; production modules never import it.
const testEntry = (mode: string): Plugin => ({
  name: 'qb-test-entry',
  transformIndexHtml: {
    order: 'pre',
    handler: (html) => (mode === 'e2e' ? html.replace('/shell/main.tsx', '/e2e/main.tsx') : html),
  },
});

export default defineConfig(({ mode }) => ({
  plugins: [react(), tailwindcss(), testEntry(mode)],
  resolve: { alias: { '@': fileURLToPath(new URL('.', import.meta.url)) } },
  define: {
    __CLOUD_URL__: JSON.stringify(cloudUrl),
    __CLOUD_PUBLISHABLE_KEY__: JSON.stringify(cloudKey),
    __APP_VERSION__: JSON.stringify(process.env.npm_package_version ?? '0.0.0'),
  },
  build: { outDir: 'dist', emptyOutDir: true, sourcemap: false, chunkSizeWarningLimit: 4096 },
  server: { port: 5173, strictPort: true },
}));
