// A screenshot of animhost's browser view: headless Chromium (the system's,
// through puppeteer-core, downloading nothing) opens the page, waits until
// it has drawn, shows the middle of the take when it plays a saved scene,
// and saves the picture.
//   node tools/view-screenshot.mjs URL OUTPUT.png [WIDTH HEIGHT]
import fs from 'node:fs';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const [url, output, width = '1000', height = '650'] = process.argv.slice(2);
if (!url || !output) {
  console.error('usage: node tools/view-screenshot.mjs URL OUTPUT.png [WIDTH HEIGHT]');
  process.exit(2);
}
const puppeteer = createRequire(import.meta.url)('puppeteer-core');

function findChromium() {
  if (process.env.RAVLO_CHROMIUM) return process.env.RAVLO_CHROMIUM;
  for (const folder of (process.env.PATH || '/usr/bin:/bin').split(':')) {
    for (const name of ['chromium', 'chromium-browser']) {
      const candidate = path.join(folder, name);
      if (fs.existsSync(candidate)) return candidate;
    }
  }
  throw new Error('no Chromium on PATH (scripts/setup installs it; RAVLO_CHROMIUM names another)');
}

const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'view-screenshot-'));
const args = ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync', '--enable-unsafe-swiftshader'];
if (process.getuid?.() === 0) args.push('--no-sandbox');
// Through a wrapper that has the browser end when this script does, however it ends.
const browser = await puppeteer.launch({
  executablePath: path.join(path.dirname(fileURLToPath(import.meta.url)), 'chromium-with-parent'),
  env: { ...process.env, RAVLO_CHROMIUM_BINARY: findChromium() },
  headless: true,
  args,
  userDataDir: profile,
});
try {
  const page = await browser.newPage();
  await page.setViewport({ width: Number(width), height: Number(height) });
  await page.goto(url);
  await page.waitForFunction(() => window.ravloView && window.ravloView.ready && window.ravloView.framesDrawn > 0,
    { timeout: 60000 });
  await page.evaluate(() => {
    const view = window.ravloView;
    if (view.mode === 'playback' && view.takes.length > 0) view.seek(view.takes[Math.max(view.take, 0)].seconds / 2);
  });
  await page.screenshot({ path: output });
} finally {
  await browser.close();
  fs.rmSync(profile, { recursive: true, force: true });
}
