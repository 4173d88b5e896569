// animhost run --view against the stream server: frames arrive and move the
// skeletons, the status bar follows the device, a page that stops reading
// costs the host no memory and the other pages no time, and requests from
// other sites are refused.
import assert from 'node:assert/strict';
import http from 'node:http';
import path from 'node:path';
import { after, before, test } from 'node:test';

import {
  deviceArguments, measure, measurePlainReader, openStreamSocket, spread, summary, drawnPixels, keepScreenshot, launchBrowser, openView, percentile, residentKilobytes, sleep,
  startProgram, startServer, stopProgram, temporaryFolder, waitInPage,
} from './view_support.mjs';

const BACKGROUND = [0x1d, 0x21, 0x26];
const SCENE_RATE = 60;

let folder, server, serverPort, animhost, url, browser, page;

// AddressSanitizer keeps freed memory out of use for a while, so that the
// host's memory grows with whatever it allocates and frees; with a small
// quarantine its memory says what the program holds.
function hostMemoryEnvironment() {
  if (process.env.RAVLO_SANITIZE !== 'address') return {};
  return { ASAN_OPTIONS: `${process.env.ASAN_OPTIONS ?? ''}:quarantine_size_mb=1` };
}

function statusBar() {
  return page.evaluate(() => Object.fromEntries(['device', 'rate', 'connection', 'missing', 'timecode']
    .map((field) => [field, document.getElementById(`status-${field}`).textContent])));
}

function request(port, headers, upgrade = false) {
  return new Promise((resolve, reject) => {
    const extra = upgrade ? { Connection: 'Upgrade', Upgrade: 'websocket', 'Sec-WebSocket-Version': '13',
      'Sec-WebSocket-Key': 'dGhlIHNhbXBsZSBub25jZQ==' } : {};
    const sent = http.request({ host: '127.0.0.1', port, path: upgrade ? '/view/stream' : '/',
      headers: { ...extra, ...headers } });
    sent.on('response', (response) => { response.resume(); resolve(response.statusCode); });
    sent.on('upgrade', (response, socket) => { socket.destroy(); resolve(response.statusCode); });
    sent.on('error', reject);
    sent.end();
  });
}

before(async () => {
  folder = temporaryFolder('view-live');
  let match;
  // PAL timecode, and a device set to Z-Up that uses it: the view takes both from the device.
  ({ child: server, match } = await startServer({ timecode: 'pal' }));
  serverPort = match[1];
  ({ child: animhost, match: [, url] } = await startProgram('animhost',
    [...deviceArguments(serverPort, 4, { AxisMapping: 1, UseTimecode: 1 }), '--view', '0', '--seconds', '600',
      '--scene-rate', String(SCENE_RATE)],
    { env: { ANIMHOST_CONFIG_DIR: path.join(folder, 'config'), ...hostMemoryEnvironment() },
      pattern: /view: (http:\S+)/ }));
  browser = await launchBrowser(folder);
  page = await openView(browser, url);
  await waitInPage(page, () => window.ravloView.framesDrawn > 60);
});

after(async () => {
  await browser?.close();
  if (animhost) await stopProgram(animhost);
  if (server) await stopProgram(server);
});

test('frames arrive, the skeletons move and the status bar shows the device\'s rate, axis and timecode', async () => {
  await waitInPage(page, () => window.ravloView.status && window.ravloView.status.sampleRate > 0);
  const before = await page.evaluate(() => window.ravloView.drawnPositions());
  await sleep(500);
  const later = await page.evaluate(() => window.ravloView.drawnPositions());
  const moved = before.filter((value, i) => Math.abs(value - later[i]) > 1).length;
  assert.ok(moved > before.length / 10, `${moved} of ${before.length} coordinates moved more than 1 cm in 0.5 s`);
  const bar = await statusBar();
  assert.equal(bar.device, 'Ravlo Stream Device');
  assert.match(bar.rate, /^[1-9]\d*\.\d Hz$/);
  assert.equal(bar.connection, 'receiving');
  assert.match(bar.missing, /^\d+ frames missing$/);
  assert.match(bar.timecode, /^timecode \d\d:\d\d:\d\d:\d\d$/);
  assert.equal(await page.evaluate(() => window.ravloView.structure.up), 'z');
  const png = await keepScreenshot(page, 'view-live.png');
  assert.ok(drawnPixels(png, { left: 100, right: 680, top: 80, bottom: 560 }, BACKGROUND) > 150);
});

test('latency from the evaluation to the page, and the share of frames drawn', async () => {
  const [figures, plain] = await Promise.all([measure(page, 5000), measurePlainReader(url, 5000)]);
  const { received, drawn } = figures;
  console.log(`view figures: ${summary(figures, 5)}; a plain socket reader beside it: ${spread(plain)}`);
  assert.ok(received > SCENE_RATE * 5 * 0.5, `${received} frames in 5 s`);
  assert.ok(drawn >= received * 0.5, `${drawn} of ${received} frames drawn`);
});

test('a page that stops reading leaves the host\'s memory flat and the other pages on time', async () => {
  const pages = [page];
  // Small pages: one browser draws all eight in software.
  for (let i = 1; i < 8; ++i) pages.push(await openView(browser, url, 480, 320));
  await Promise.all(pages.map((other) => waitInPage(other, () => window.ravloView.framesDrawn > 10)));
  // A WebSocket client that reads nothing after its handshake.
  const port = new URL(url).port;
  const stalled = await openStreamSocket(port);
  await new Promise((resolve) => stalled.once('data', resolve));
  stalled.pause();
  await sleep(1000);
  const memoryBefore = residentKilobytes(animhost.pid);
  const windows = await Promise.all(pages.map((other) => measure(other, 10000)));
  const memoryAfter = residentKilobytes(animhost.pid);
  stalled.destroy();
  for (const other of pages.slice(1)) await other.close();
  const all = windows.flatMap((window) => window.latencies);
  console.log(`view figures: 8 pages and a stalled one for 10 s: host memory ${memoryBefore} -> ${memoryAfter} kB, ` +
    `frames per page ${windows.map((window) => window.received).join(' ')}, latency p99 ${percentile(all, 0.99).toFixed(2)} ms`);
  assert.ok(memoryAfter - memoryBefore < 8 * 1024, `host memory grew ${memoryAfter - memoryBefore} kB`);
  for (const window of windows) assert.ok(window.received > SCENE_RATE * 10 * 0.5, `${window.received} frames in 10 s`);
});

test('requests whose Host or Origin is another site\'s get 403', async () => {
  const port = Number(new URL(url).port);
  const own = `127.0.0.1:${port}`;
  assert.equal(await request(port, { Host: own }), 200);
  assert.equal(await request(port, { Host: own, Origin: `http://${own}` }), 200);
  assert.equal(await request(port, { Host: `evil.example:${port}` }), 403);
  assert.equal(await request(port, { Host: own, Origin: 'http://evil.example' }), 403);
  assert.equal(await request(port, { Host: own, Origin: 'http://evil.example' }, true), 403);
  assert.equal(await request(port, { Host: `evil.example:${port}`, Origin: `http://evil.example:${port}` }, true), 403);
});

test('after the server is killed the status bar shows the connection lost, and after its restart frames again', async () => {
  await stopProgram(server, 'SIGKILL');
  server = null;
  await waitInPage(page, () => /lost/i.test(document.getElementById('status-connection').textContent), null, 60000);
  await keepScreenshot(page, 'view-live-lost.png');
  const lost = await statusBar();
  assert.match(lost.timecode, /^host time \d\d:\d\d:\d\d\.\d\d\d$/);
  assert.match(lost.missing, /^\d+ frames missing$/);

  ({ child: server } = await startServer({ timecode: 'pal', port: serverPort }));
  await waitInPage(page, () => document.getElementById('status-connection').textContent === 'receiving', null, 60000);
  const drawn = await page.evaluate(() => window.ravloView.framesDrawn);
  await waitInPage(page, (before) => window.ravloView.framesDrawn > before + 30, drawn);
  assert.match((await statusBar()).timecode, /^timecode /);
  assert.deepEqual(page.errors, []);
});
