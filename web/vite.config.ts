import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';
import tailwindcss from '@tailwindcss/vite';
import { fileURLToPath } from 'node:url';

// Backend address and publishable key are fixed when the front end is built.
const cloudUrl = process.env.QB_CLOUD_URL ?? 'http://127.0.0.1:54321';
const cloudKey = process.env.QB_CLOUD_PUBLISHABLE_KEY ?? 'sb_publishable_0000000000000000000000000000000';

export default defineConfig({
  plugins: [react(), tailwindcss()],
  resolve: { alias: { '@': fileURLToPath(new URL('.', import.meta.url)) } },
  define: {
    __CLOUD_URL__: JSON.stringify(cloudUrl),
    __CLOUD_PUBLISHABLE_KEY__: JSON.stringify(cloudKey),
    __APP_VERSION__: JSON.stringify(process.env.npm_package_version ?? '0.0.0'),
  },
  build: { outDir: 'dist', emptyOutDir: true, sourcemap: false, chunkSizeWarningLimit: 4096 },
  server: { port: 5173, strictPort: true },
});
