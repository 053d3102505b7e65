// Reads settings/build-settings.json (shared with the host build) for the chosen flavour.
// KORVEN_FLAVOUR picks "production" (default) or "development"; KORVEN_SETTING_<NAME> overrides one value.
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

export type BuildSettings = Record<string, string>;

export function readBuildSettings(): BuildSettings {
  const file = fileURLToPath(new URL('../settings/build-settings.json', import.meta.url));
  const all = JSON.parse(readFileSync(file, 'utf8')) as Record<string, BuildSettings>;
  const flavour = process.env.KORVEN_FLAVOUR ?? 'production';
  if (flavour !== 'production' && flavour !== 'development') {
    throw new Error(`KORVEN_FLAVOUR must be production or development, not '${flavour}'`);
  }
  const settings: BuildSettings = { ...all.production, ...(flavour === 'development' ? all.development : {}) };
  for (const key of Object.keys(settings)) {
    const override = process.env[`KORVEN_SETTING_${key.toUpperCase()}`];
    if (override !== undefined) settings[key] = override;
  }
  return { ...settings, flavour };
}
