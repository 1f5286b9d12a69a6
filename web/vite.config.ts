import { defineConfig, type Plugin } from 'vite';
import react from '@vitejs/plugin-react';
import tailwindcss from '@tailwindcss/vite';
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { buildSettings } from './buildSettings.js';

// The version has one home: package.json (the host's build reads it too).
const version = (JSON.parse(readFileSync(new URL('./package.json', import.meta.url), 'utf8')) as { version: string })
  .version;

// The test build starts from the browser tests' entry, which installs their
// handles and then loads the app's own; production modules never import it.
const testEntry = (mode: string): Plugin => ({
  name: 'qb-test-entry',
  transformIndexHtml: {
    order: 'pre',
    handler: (html) => (mode === 'e2e' ? html.replace('/shell/main.tsx', '/e2e/main.tsx') : html),
  },
});

// Backend address, publishable key and the Google callback page are fixed when
// the front end is built; a release build (--mode release) must be given them.
export default defineConfig(({ mode }) => {
  const settings = buildSettings(mode, process.env);
  return {
    plugins: [react(), tailwindcss(), testEntry(mode)],
    resolve: { alias: { '@': fileURLToPath(new URL('.', import.meta.url)) } },
    define: {
      __CLOUD_URL__: JSON.stringify(settings.cloudUrl),
      __CLOUD_PUBLISHABLE_KEY__: JSON.stringify(settings.cloudPublishableKey),
      __APP_VERSION__: JSON.stringify(version),
      ...(settings.authCallbackUrl
        ? { 'import.meta.env.VITE_QB_AUTH_CALLBACK_URL': JSON.stringify(settings.authCallbackUrl) }
        : {}),
    },
    build: { outDir: 'dist', emptyOutDir: true, sourcemap: false, chunkSizeWarningLimit: 4096 },
    server: { port: 5173, strictPort: true },
  };
});
