import '@testing-library/jest-dom/vitest';
import { beforeEach, vi } from 'vitest';

// The model's developer console lines are checked where they matter; elsewhere they are noise.
beforeEach(() => {
  if (process.env.KORVEN_TEST_VERBOSE) return;
  vi.spyOn(console, 'info').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});
