import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';
import { readBuildSettings } from './build_settings';

const settings = readBuildSettings();

export default defineConfig({
  plugins: [
    react(),
    {
      // The page shell names the web font origins, which are settings of the build.
      name: 'korven-settings-in-html',
      transformIndexHtml: (html) =>
        html
          .replaceAll('%FONT_CSS_ORIGIN%', settings.font_css_origin ?? '')
          .replaceAll('%FONT_FILE_ORIGIN%', settings.font_file_origin ?? ''),
    },
  ],
  define: {
    __KORVEN_SETTINGS__: JSON.stringify(settings),
  },
  build: {
    outDir: '../dist',
    emptyOutDir: true,
    assetsDir: 'assets',
    // The web view loads module preloads itself; the polyfill for browsers that do not is dead weight.
    modulePreload: { polyfill: false },
  },
  test: {
    environment: 'jsdom',
    include: ['tests/unit/**/*.test.{ts,tsx}'],
    setupFiles: ['tests/unit/setup.ts'],
  },
});
