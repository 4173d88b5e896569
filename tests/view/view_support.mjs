// What the browser tests of the view share: the built programs run as a user
// runs them, headless Chromium through the pinned puppeteer-core (pointed at
// the system browser, downloading nothing), PNG pixels, and waiting with a
// generous deadline.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';

export const binaryDir = process.env.RAVLO_BINARY_DIR;
const toolsDir = process.env.RAVLO_TOOLS_DIR;
export const pluginDir = process.env.RAVLO_PLUGIN_DIR;
export const artefactDir = path.join(binaryDir, 'view-screenshots');
const puppeteer = createRequire(path.join(toolsDir, 'package.json'))('puppeteer-core');

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// A folder of this test's own, removed when the test's process ends.
export function temporaryFolder(name) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), `${name}-`));
  process.on('exit', () => fs.rmSync(folder, { recursive: true, force: true }));
  return folder;
}

function findChromium() {
  if (process.env.RAVLO_CHROMIUM) return process.env.RAVLO_CHROMIUM;
  for (const folder of (process.env.PATH || '/usr/bin:/bin').split(':')) {
    for (const name of ['chromium', 'chromium-browser']) {
      const candidate = path.join(folder, name);
      try {
        fs.accessSync(candidate, fs.constants.X_OK);
        return candidate;
      } catch {
        // not here
      }
    }
  }
  throw new Error('no Chromium on PATH (scripts/setup installs it; RAVLO_CHROMIUM names another)');
}

export async function launchBrowser(folder) {
  const args = ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--enable-unsafe-swiftshader',
    // Pages in the background are not slowed down: the tests watch several at once.
    '--disable-background-timer-throttling', '--disable-renderer-backgrounding',
    '--disable-backgrounding-occluded-windows'];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  return puppeteer.launch({
    // Through a wrapper that ties the browser's life to this process's.
    executablePath: path.join(toolsDir, 'chromium-with-parent'),
    env: { ...process.env, RAVLO_CHROMIUM_BINARY: findChromium() },
    headless: true,
    args,
    userDataDir: fs.mkdtempSync(path.join(folder, 'profile-')),
  });
}

// A page of the view at url, ready (its data read, or its stream open).
export async function openView(browser, url, width = 1000, height = 650) {
  const page = await browser.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  page.errors = errors;
  await page.setViewport({ width, height });
  await page.goto(url);
  await page.waitForFunction(() => window.ravloView && window.ravloView.ready, { timeout: 60000 });
  return page;
}

// Runs a built program (bin/NAME), its output kept; resolves once a line of
// its standard output or error matches pattern, with the match.
export function startProgram(name, args, { env = {}, pattern = null, timeoutMs = 60000 } = {}) {
  const child = spawn(path.join(binaryDir, 'bin', name), args, {
    env: { ...process.env, ...env },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let output = '';
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
  child.output = () => output;
  child.exited = exited;
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`${name} did not say ${pattern} in time:\n${output}`)), timeoutMs);
    const look = (chunk) => {
      output += chunk;
      const match = pattern && output.match(pattern);
      if (match) {
        clearTimeout(timer);
        resolve({ child, match });
      }
    };
    child.stdout.on('data', look);
    child.stderr.on('data', look);
    exited.then(({ code, signal }) => {
      clearTimeout(timer);
      if (!pattern) resolve({ child, match: null });
      else reject(new Error(`${name} ended (${code ?? signal}) before saying ${pattern}:\n${output}`));
    });
  });
}

export async function stopProgram(child, signal = 'SIGTERM') {
  if (child.exitCode === null && child.signalCode === null) child.kill(signal);
  return child.exited;
}

// The stream server with subjects built-in humanoids and unlabelled markers,
// on port (0: a free one), with timecode of that standard.
export function startServer({ subjects = 2, unlabelled = 4, port = 0, timecode = 'none' } = {}) {
  return startProgram('ravlo-stream-server',
    ['--port', String(port), '--procedural', String(subjects), '--unlabeled', String(unlabelled),
      '--timecode', timecode],
    { pattern: /listening on 127\.0\.0\.1:(\d+)/ });
}

// animhost run's arguments for the device streaming bones, labelled and
// unlabelled markers from the server on port, with more device settings
// (key: value) beside.
export function deviceArguments(port, unlabelled = 4, settings = {}) {
  const setting = (key, value) => ['--config', `RavloOpticalDevice.txt:DataStream:${key}=${value}`];
  return ['run', '--device', 'Ravlo Stream Device', '--plugin-dir', pluginDir, ...setting('HostPort', port),
    ...setting('StreamBones', 1), ...setting('StreamMarkers', 1), ...setting('StreamUnlabeledMarkers', 1),
    ...setting('UnlabeledMarkerCount', unlabelled),
    ...Object.entries(settings).flatMap(([key, value]) => setting(key, value))];
}

// A scene with a take of the server's built-in subjects, recorded through
// the device with these settings; answers its path.
export async function recordScene(folder, settings = {}) {
  const scene = path.join(folder, 'scene.json');
  const { child: server, match } = await startServer();
  try {
    const { child } = await startProgram('animhost',
      [...deviceArguments(match[1], 4, settings), '--record', '1.5:3.5', '--seconds', '4', '--save', scene],
      { env: { ANIMHOST_CONFIG_DIR: path.join(folder, 'config') } });
    const { code } = await child.exited;
    if (code !== 0) throw new Error(`animhost run failed (${code}):\n${child.output()}`);
  } finally {
    await stopProgram(server);
  }
  return scene;
}

// The pixels of a PNG as RGBA rows; only the 8-bit RGB and RGBA kinds that
// Chromium writes.
export function decodePng(buffer) {
  const width = buffer.readUInt32BE(16), height = buffer.readUInt32BE(20);
  const depth = buffer[24], colour = buffer[25];
  const channels = { 2: 3, 6: 4 }[colour];
  if (depth !== 8 || !channels || buffer[28] !== 0) throw new Error(`PNG kind ${depth}/${colour} not read here`);
  const chunks = [];
  for (let at = 8; at < buffer.length;) {
    const length = buffer.readUInt32BE(at);
    const type = buffer.toString('latin1', at + 4, at + 8);
    if (type === 'IDAT') chunks.push(buffer.subarray(at + 8, at + 8 + length));
    at += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(chunks));
  const stride = width * channels;
  const rows = Buffer.alloc(height * stride);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; ++x) {
      const left = x >= channels ? rows[y * stride + x - channels] : 0;
      const up = y > 0 ? rows[(y - 1) * stride + x] : 0;
      const corner = x >= channels && y > 0 ? rows[(y - 1) * stride + x - channels] : 0;
      let value = line[x];
      if (filter === 1) value += left;
      else if (filter === 2) value += up;
      else if (filter === 3) value += (left + up) >> 1;
      else if (filter === 4) {
        const p = left + up - corner;
        const [pa, pb, pc] = [Math.abs(p - left), Math.abs(p - up), Math.abs(p - corner)];
        value += pa <= pb && pa <= pc ? left : pb <= pc ? up : corner;
      }
      rows[y * stride + x] = value & 0xff;
    }
  }
  const pixel = (x, y) => {
    const at = y * stride + x * channels;
    return [rows[at], rows[at + 1], rows[at + 2]];
  };
  return { width, height, pixel };
}

// How many pixels of the region differ clearly from the background colour
// (more than the floor grid does).
export function drawnPixels(png, region, background) {
  let count = 0;
  for (let y = region.top; y < region.bottom; ++y) {
    for (let x = region.left; x < region.right; ++x) {
      const [r, g, b] = png.pixel(x, y);
      const distance = Math.abs(r - background[0]) + Math.abs(g - background[1]) + Math.abs(b - background[2]);
      if (distance > 250) count += 1;
    }
  }
  return count;
}

// A screenshot of the page's 3D view kept as a test artefact; answers its pixels.
export async function keepScreenshot(page, name) {
  fs.mkdirSync(artefactDir, { recursive: true });
  const file = path.join(artefactDir, name);
  await page.screenshot({ path: file });
  return decodePng(fs.readFileSync(file));
}

export function percentile(values, fraction) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * fraction))];
}

export async function waitInPage(target, check, argument, timeout = 30000) {
  await target.waitForFunction(check, { timeout, polling: 50 }, argument);
}

// Latency and drawing over a window of the run, on one page.
export async function measure(target, milliseconds) {
  await target.evaluate(() => {
    const view = window.ravloView;
    view.latenciesMs.length = 0;
    view.hostLatenciesMs.length = 0;
    view.pageThreadLatenciesMs.length = 0;
    view.windowStart = { received: view.framesReceived, drawn: view.framesDrawn };
  });
  await sleep(milliseconds);
  return target.evaluate(() => {
    const view = window.ravloView;
    return {
      latencies: [...view.latenciesMs],
      hostLatencies: [...view.hostLatenciesMs],
      pageThreadLatencies: [...view.pageThreadLatenciesMs],
      received: view.framesReceived - view.windowStart.received,
      drawn: view.framesDrawn - view.windowStart.drawn,
    };
  });
}

// A bare socket to the view's stream on port, its WebSocket handshake sent.
export async function openStreamSocket(port) {
  const socket = net.connect(Number(port), '127.0.0.1');
  await new Promise((resolve, reject) => { socket.once('connect', resolve); socket.once('error', reject); });
  socket.write(`GET /view/stream HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\nOrigin: http://127.0.0.1:${port}\r\n` +
    'Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n' +
    'Sec-WebSocket-Version: 13\r\n\r\n');
  return socket;
}

// The latencies of the stream's frames over milliseconds as a plain reader
// beside the browser sees them: a WebSocket client on a bare socket that
// times each binary message when its last byte is in. What the browser adds
// to the way is the rest.
export async function measurePlainReader(url, milliseconds) {
  const socket = await openStreamSocket(new URL(url).port);
  socket.setNoDelay(true);
  const latencies = [];
  let pending = Buffer.alloc(0), upgraded = false;
  socket.on('data', (chunk) => {
    const now = performance.timeOrigin + performance.now();
    pending = Buffer.concat([pending, chunk]);
    if (!upgraded) {
      const end = pending.indexOf('\r\n\r\n');
      if (end < 0) return;
      upgraded = true;
      pending = pending.subarray(end + 4);
    }
    // Server frames are unmasked: opcode, length (7 bits, or 16 or 64 after), payload.
    for (;;) {
      if (pending.length < 2) return;
      const short = pending[1] & 0x7f;
      const headerBytes = short === 126 ? 4 : short === 127 ? 10 : 2;
      if (pending.length < headerBytes) return;
      const length = short === 126 ? pending.readUInt16BE(2) : short === 127 ? Number(pending.readBigUInt64BE(2)) : short;
      if (pending.length < headerBytes + length) return;
      const payload = pending.subarray(headerBytes, headerBytes + length);
      if ((pending[0] & 0x0f) === 2 && payload.length >= 24) latencies.push(now - payload.readDoubleLE(16));
      pending = pending.subarray(headerBytes + length);
    }
  });
  await sleep(milliseconds);
  socket.destroy();
  return latencies;
}

// The figures of a window of frames (measure's), as the tests print them:
// the latency whole, then its two stages, in the host (evaluation to the
// write) and from the write to the page.
export function spread(values) {
  return `p50 ${percentile(values, 0.5).toFixed(2)} ms, p99 ${percentile(values, 0.99).toFixed(2)} ms`;
}

export function summary({ latencies, hostLatencies, pageThreadLatencies, received, drawn }, seconds) {
  const onTheWay = latencies.map((latency, i) => latency - hostLatencies[i]);
  return `${received} frames in ${seconds} s, ${drawn} drawn (${(100 * drawn / received).toFixed(1)}%), latency ` +
    `${spread(latencies)} (host ${spread(hostLatencies)}; socket to page ${spread(onTheWay)}; to the page's own ` +
    `thread ${spread(pageThreadLatencies)}) ` +
    `(machine load ${os.loadavg()[0].toFixed(1)} on ${os.cpus().length} cores)`;
}

// The host's resident memory in kB.
export function residentKilobytes(pid) {
  const status = fs.readFileSync(`/proc/${pid}/status`, 'utf8');
  return Number(status.match(/VmRSS:\s+(\d+)/)[1]);
}
