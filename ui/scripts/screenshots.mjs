// Retakes the README's pictures: every screen in Debian's Chromium at 380 × 600 against the built
// page and the screen tests' fake host. Run through `npm run screenshots`, which builds the page first.
import { runnerImport } from 'vite';
import { fileURLToPath } from 'node:url';

const scenes = fileURLToPath(new URL('../tests/screens/screenshots.ts', import.meta.url));
const { module } = await runnerImport(scenes);
await module.takeScreenshots();
