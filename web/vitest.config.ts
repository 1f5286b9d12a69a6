import { defineConfig } from 'vitest/config';
import { fileURLToPath } from 'node:url';

const alias = { '@': fileURLToPath(new URL('.', import.meta.url)) };
const define = {
  __CLOUD_URL__: JSON.stringify('http://127.0.0.1:54321'),
  __CLOUD_PUBLISHABLE_KEY__: JSON.stringify('sb_publishable_0000000000000000000000000000000'),
  __APP_VERSION__: JSON.stringify('0.4.17'),
};

export default defineConfig({
  test: {
    projects: [
      {
        resolve: { alias },
        define,
        test: {
          name: 'unit',
          include: ['**/*.test.{ts,tsx}'],
          exclude: ['node_modules/**', 'contract/**', 'e2e/**', 'dist/**'],
          environment: 'node',
        },
      },
      {
        resolve: { alias },
        define,
        test: {
          name: 'contract',
          include: ['contract/**/*.test.ts'],
          environment: 'node',
          testTimeout: 30000,
          hookTimeout: 30000,
          fileParallelism: true,
        },
      },
      {
        resolve: { alias },
        define,
        test: {
          name: 'e2e',
          include: ['e2e/**/*.e2e.ts'],
          environment: 'node',
          // A real browser against real servers on a shared machine: a test
          // that fails from a stall gets one more try; a real fault fails both.
          retry: 1,
          testTimeout: 120000,
          hookTimeout: 120000,
          // a busy machine can take a while to settle what a poll waits for
          expect: { poll: { timeout: 15000 } },
          fileParallelism: false,
        },
      },
    ],
  },
});
