// @vitest-environment node
// Compared with what the build reads from settings/build-settings.json, not with values of its own.
import { describe, expect, it } from 'vitest';
import { readBuildSettings } from '../../build_settings';

describe('build settings', () => {
  it('are injected into the page', () => {
    expect(__KORVEN_SETTINGS__).toEqual(readBuildSettings());
    expect(__KORVEN_SETTINGS__.user_agent).toMatch(/^KORVEN-Windows\/\d+\.\d+\.\d+$/);
    expect(__KORVEN_SETTINGS__.api_key).toHaveLength(44);
  });
});
