import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';
import { fileURLToPath } from 'node:url';
import { readBuildSettings } from './build_settings';

const settings = readBuildSettings();

export default defineConfig({
  plugins: [
    // JSX compiles against views/jsx/, which hands React's runtime on as plain bindings.
    react({ jsxImportSource: 'korven-jsx' }),
    {
      // The page shell names the web font origins, which are settings of the build.
      name: 'korven-settings-in-html',
      transformIndexHtml: (html) =>
        html
          .replaceAll('%FONT_CSS_ORIGIN%', settings.font_css_origin ?? '')
          .replaceAll('%FONT_FILE_ORIGIN%', settings.font_file_origin ?? ''),
    },
  ],
  resolve: {
    alias: {
      'korven-jsx/jsx-runtime': fileURLToPath(new URL('./views/jsx/runtime.ts', import.meta.url)),
      'korven-jsx/jsx-dev-runtime': fileURLToPath(new URL('./views/jsx/devRuntime.ts', import.meta.url)),
    },
  },
  define: {
    __KORVEN_SETTINGS__: JSON.stringify(settings),
  },
  css: {
    // Class names shorter than the default (no line number); still `_name_` inside for selectors.
    modules: { generateScopedName: '_[local]_[hash:base64:5]' },
  },
  build: {
    outDir: '../dist',
    emptyOutDir: true,
    assetsDir: 'assets',
    // Every script comes from inside the program, so preloading the imports of later scripts gains
    // nothing, and one style sheet for all views leaves the preload helper out of the main script.
    modulePreload: false,
    cssCodeSplit: false,
  },
  test: {
    environment: 'jsdom',
    include: ['tests/unit/**/*.test.{ts,tsx}'],
    setupFiles: ['tests/unit/setup.ts'],
  },
});
