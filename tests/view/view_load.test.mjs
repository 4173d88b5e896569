// The goal scene's size live: 8 subjects with 480 unlabelled markers beside
// them (960 drawn points) at 60 Hz. Prints how many of the frames a page
// receives it draws and how late they come.
import assert from 'node:assert/strict';
import path from 'node:path';
import { after, before, test } from 'node:test';

import {
  deviceArguments, launchBrowser, measure, measurePlainReader, openView, spread, startProgram, startServer, stopProgram,
  summary, temporaryFolder, waitInPage,
} from './view_support.mjs';

const UNLABELLED = 480;
let server, animhost, browser;

before(async () => {
  const folder = temporaryFolder('view-load');
  let match;
  ({ child: server, match } = await startServer({ subjects: 8, unlabelled: UNLABELLED }));
  let url;
  ({ child: animhost, match: [, url] } = await startProgram('animhost',
    [...deviceArguments(match[1], UNLABELLED), '--view', '0', '--seconds', '600'],
    { env: { ANIMHOST_CONFIG_DIR: path.join(folder, 'config') }, pattern: /view: (http:\S+)/ }));
  browser = await launchBrowser(folder);
  browser.url = url;
});

after(async () => {
  await browser?.close();
  if (animhost) await stopProgram(animhost);
  if (server) await stopProgram(server);
});

test('a page draws the frames of 960 points at 60 Hz', async () => {
  const page = await openView(browser, browser.url);
  await waitInPage(page, () => window.ravloView.structure && window.ravloView.structure.points.length >= 900 &&
    window.ravloView.framesDrawn > 60, null, 60000);
  const points = await page.evaluate(() => window.ravloView.structure.points.length);
  const [figures, plain] = await Promise.all([measure(page, 10000), measurePlainReader(browser.url, 10000)]);
  const { received, drawn } = figures;
  console.log(`view figures, ${points} points: ${summary(figures, 10)}; a plain socket reader beside it: ${spread(plain)}`);
  assert.ok(received > 60 * 10 * 0.5, `${received} frames in 10 s`);
  assert.ok(drawn >= received * 0.5, `${drawn} of ${received} frames drawn`);
  assert.deepEqual(page.errors, []);
});
