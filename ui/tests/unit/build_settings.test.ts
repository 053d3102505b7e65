import { describe, expect, it } from 'vitest';

describe('build settings', () => {
  it('are injected into the page', () => {
    expect(__KORVEN_SETTINGS__.user_agent).toBe('KORVEN-Windows/1.2.8');
    expect(__KORVEN_SETTINGS__.api_key).toHaveLength(44);
  });
});
