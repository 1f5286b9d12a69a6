// Lint rules of the front end: TypeScript and React hooks rules, and the
// layering of the folders. Each folder imports only from the folders to its
// left: host ← data ← ui ← areas ← shell. Nothing outside the tests imports
// the browser-test code in e2e/.
import js from '@eslint/js';
import tseslint from 'typescript-eslint';
import reactHooks from 'eslint-plugin-react-hooks';

const AREAS = ['auth', 'sessions', 'bankroll', 'hands', 'notes', 'reports', 'settings', 'import'];

// An import path that reaches `folder` through the `@/` alias or a relative path.
const into = (folders) => `^(@/|(\\.\\./)+|\\./)(${folders.join('|')})(/|$)`;

function layer(files, forbidden, message) {
  return {
    files,
    ignores: ['**/*.test.ts', '**/*.test.tsx', '**/testing/**'],
    rules: {
      'no-restricted-imports': ['error', { patterns: [{ regex: into(forbidden), message }] }],
    },
  };
}

export default tseslint.config(
  { ignores: ['dist/**', 'node_modules/**', '**/*.d.ts'] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    files: ['**/*.{ts,tsx}'],
    plugins: { 'react-hooks': reactHooks },
    rules: {
      ...reactHooks.configs['recommended-latest'].rules,
      'react-hooks/exhaustive-deps': 'error',
      '@typescript-eslint/no-unused-vars': [
        'error',
        { argsIgnorePattern: '^_', varsIgnorePattern: '^_', caughtErrors: 'none' },
      ],
    },
  },
  {
    // Tests and the browser-test code: helpers named use… are not React hooks
    // there, test components may hand values out, and JSON answers are loosely typed.
    files: ['**/*.test.{ts,tsx}', 'e2e/**/*.ts', 'contract/**', 'data/testing/**'],
    rules: {
      'react-hooks/rules-of-hooks': 'off',
      'react-hooks/globals': 'off',
      '@typescript-eslint/no-explicit-any': 'off',
    },
  },
  layer(['host/**'], ['data', 'ui', ...AREAS, 'shell', 'e2e'], 'host is the bottom layer: it imports no other folder.'),
  layer(['data/**'], ['ui', ...AREAS, 'shell', 'e2e'], 'data imports only host.'),
  layer(['ui/**'], [...AREAS, 'shell', 'e2e'], 'ui imports only host and data.'),
  layer(
    AREAS.map((a) => `${a}/**`),
    ['shell', 'e2e'],
    'An area imports host, data, ui and other areas, never the shell or test code.',
  ),
  {
    // The shell imports every folder but the test code, and it reads and
    // writes tables through the data layer's functions. and writes tables through the data layer's functions.
    files: ['shell/**'],
    ignores: ['**/*.test.ts', '**/*.test.tsx'],
    rules: {
      'no-restricted-imports': [
        'error',
        {
          patterns: [
            { regex: into(['e2e']), message: 'Production code never imports the browser-test code.' },
            {
              regex: '^@/data/cloudClient$',
              message: 'The shell reads and writes tables through the data layer (rows.ts, sync.ts).',
            },
          ],
        },
      ],
    },
  },
);
