import '@testing-library/jest-dom/vitest';
import { beforeEach, vi } from 'vitest';

// The model's developer console lines are checked where they matter; elsewhere they are noise.
beforeEach(() => {
  if (process.env.KORVEN_TEST_VERBOSE) return;
  vi.spyOn(console, 'info').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});

// The store loads these model parts on first use. Loaded once here, a first use under fake timers
// does not wait on the test runner's transform of the module, which real time alone ends.
await import('../../model/payments');
await import('../../model/accountForms');
