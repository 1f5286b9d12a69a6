import { fileURLToPath } from 'node:url';

// The benchmark's own imports come from the front end's installed packages.
const web = (p: string) => fileURLToPath(new URL(`../../web/${p}`, import.meta.url));

export default {
  resolve: {
    alias: {
      '@/': web(''),
    },
  },
  test: {
    root: fileURLToPath(new URL('.', import.meta.url)),
    include: ['*.bench.test.ts'],
    environment: 'node',
    testTimeout: 600_000,
  },
};
