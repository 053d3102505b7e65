import { defineConfig } from 'vitest/config';
import { fileURLToPath } from 'node:url';

// Screens run in Debian's Chromium against the built page; one browser at a time (2 cores).
export default defineConfig({
  root: fileURLToPath(new URL('../..', import.meta.url)),
  test: {
    environment: 'node',
    include: ['tests/screens/**/*.test.ts'],
    fileParallelism: false,
    testTimeout: 60_000,
    hookTimeout: 60_000,
  },
});
