// The checker finds what is wrong with an export (and passes a right one);
// the lock file names no download address.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { loadBvh } from '../bvh-check/load.mjs';
import { compareExport, parseAxes } from '../bvh-check/compare.mjs';

const toolsFolder = join(dirname(fileURLToPath(import.meta.url)), '..');
const folder = mkdtempSync(join(tmpdir(), 'bvh-check-'));

// A walker: the root moves one unit a frame along X and sways, the spine
// turns. frames: source frame numbers to write; change(frame, values) may
// alter a row.
function walker({ frames, scale = 1, frameTime = 0.01, spineName = 'Spine', spineOffset = [0, 5, 0], endOffset = [0, 3, 0], change = () => {} }) {
  const f = (value) => (value * scale).toFixed(6);
  const rows = frames.map((frame) => {
    const values = [frame, 10 + Math.sin(frame / 7), 0, 0, 0, frame * 2, 0, 30 * Math.sin(frame / 9), 0];
    change(frame, values);
    return values.map((value, i) => (i < 3 ? f(value) : value.toFixed(6))).join(' ');
  });
  return `HIERARCHY
ROOT Hips
{
\tOFFSET 0 0 0
\tCHANNELS 6 Xposition Yposition Zposition Zrotation Yrotation Xrotation
\tJOINT ${spineName}
\t{
\t\tOFFSET ${spineOffset.map(f).join(' ')}
\t\tCHANNELS 3 Zrotation Yrotation Xrotation
\t\tEnd Site
\t\t{
\t\t\tOFFSET ${endOffset.map(f).join(' ')}
\t\t}
\t}
}
MOTION
Frames: ${rows.length}
Frame Time: ${frameTime}
${rows.join('\n')}
`;
}

let written = 0;
function load(text) {
  const path = join(folder, `file${written++}.bvh`);
  writeFileSync(path, text);
  return loadBvh(path);
}

const range = (from, to, step = 1) => Array.from({ length: Math.floor((to - from) / step) + 1 }, (_, i) => from + i * step);
const source = load(walker({ frames: range(0, 99) }));
const defaults = { scale: 1, unitMm: 10, axes: parseAxes('x,y,z') };

const cases = [
  { name: 'the source itself', exported: walker({ frames: range(0, 99) }), pass: true },
  { name: 'a part of the source', exported: walker({ frames: range(37, 80) }), pass: true },
  { name: 'scaled by the given scale', exported: walker({ frames: range(0, 99), scale: 2.5 }), options: { scale: 2.5 }, pass: true },
  { name: 'scaled by another scale', exported: walker({ frames: range(0, 99), scale: 2.5 }), failure: /mm from the source/ },
  { name: 'every other frame at half the rate', exported: walker({ frames: range(0, 98, 2), frameTime: 0.02 }), pass: true },
  { name: 'every other frame at the full rate', exported: walker({ frames: range(0, 98, 2) }), failure: /mm from the source/ },
  { name: 'a loop of the source', exported: walker({ frames: [...range(90, 99), ...range(0, 20)] }), pass: true },
  { name: 'frames backwards', exported: walker({ frames: range(0, 99).reverse() }), failure: /mm from the source/ },
  { name: 'a frame repeated', exported: walker({ frames: [...range(0, 50), 50, ...range(51, 99)] }), failure: /mm from the source/ },
  {
    name: 'a lost frame held, skipped',
    exported: walker({ frames: [...range(0, 50), 50, ...range(52, 99)] }),
    options: { skip: [51] },
    pass: true,
  },
  {
    name: 'each frame twice at twice the rate, told the recording rate',
    exported: walker({ frames: range(0, 99).flatMap((f) => [f, f]), frameTime: 0.005 }),
    options: { captureRate: 100 },
    pass: true,
  },
  {
    name: 'each frame twice at twice the rate, frame for frame',
    exported: walker({ frames: range(0, 99).flatMap((f) => [f, f]), frameTime: 0.005 }),
    failure: /mm from the source/,
  },
  {
    name: 'one frame 0.02 mm off',
    exported: walker({ frames: range(0, 99), change: (frame, v) => { if (frame === 50) v[2] += 0.002; } }),
    failure: /lies 0.02\d* mm from the source at exported frame 50/,
  },
  {
    name: 'a leaf joint turned 45 degrees in every frame',
    exported: walker({ frames: range(0, 99), change: (_, v) => { v[8] += 45; } }),
    failure: /Spine \(a leaf\) is turned 45/,
  },
  {
    // Every joint's frame turned 90 degrees about X, the root's rotation
    // turning it back: each joint lies and points where it should, but with
    // every rotation at zero the skeleton lies down.
    name: 'a rest pose in other axes than the motion',
    exported: walker({
      frames: range(0, 99),
      spineOffset: [0, 0, 5],
      endOffset: [0, 0, 3],
      change: (_, v) => {
        v[5] = -90;
        [v[6], v[7]] = [v[7], 0];
      },
    }),
    failure: /rest pose is turned 90\.0000 degrees/,
  },
  { name: 'the expected frame count', exported: walker({ frames: range(0, 99) }), options: { frames: 100, frameTime: 0.01 }, pass: true },
  { name: 'another frame count', exported: walker({ frames: range(0, 99) }), options: { frames: 101 }, failure: /100 frames, the recording 101/ },
  { name: 'another frame time', exported: walker({ frames: range(0, 99), frameTime: 0.02 }), options: { frameTime: 0.01 }, failure: /frame time is 0.02 s/ },
  { name: 'a joint of another name', exported: walker({ frames: range(0, 99), spineName: 'Chest' }), failure: /missing from the export: Spine/ },
];

for (const { name, exported, options = {}, pass, failure } of cases) {
  test(`checker: ${name}`, () => {
    const result = compareExport(source, load(exported), { ...defaults, ...options });
    if (pass) {
      assert.deepEqual(result.failures, []);
    } else {
      assert.ok(result.failures.some((text) => failure.test(text)), `expected ${failure}, got ${JSON.stringify(result.failures)}`);
    }
  });
}

test('checker: axes of the export map onto the source', () => {
  // Without rotation, positions permute with the axes.
  const still = (order, spineOffset) =>
    walker({
      frames: range(0, 49),
      spineOffset,
      change: (_, v) => {
        const p = v.slice(0, 3);
        [v[0], v[1], v[2]] = order.map((i) => p[i]);
        v.fill(0, 3);
      },
    });
  const straight = load(still([0, 1, 2], [5, 0, 0]));
  const turned = load(still([2, 0, 1], [0, 5, 0]));  // export X, Y, Z = source Z, X, Y
  assert.deepEqual(compareExport(straight, turned, { ...defaults, axes: parseAxes('z,x,y') }).failures, []);
  assert.ok(compareExport(straight, turned, defaults).failures.length > 0);
  assert.throws(() => parseAxes('x,x,y'), /three source axes/);
  assert.throws(() => parseAxes('y,x,z'), /mirrors/);
});

test('loader: a cut-off file is refused with its name', () => {
  const text = walker({ frames: range(0, 9) });
  assert.throws(() => load(text.slice(0, text.lastIndexOf('\n', text.length - 2))), /file\d+\.bvh: not a BVH file that three reads/);
});

test('lock file: three and puppeteer-core pinned, and no download address', () => {
  const manifest = JSON.parse(readFileSync(join(toolsFolder, 'package.json'), 'utf8'));
  assert.equal(manifest.dependencies.three, '0.187.0');
  assert.match(manifest.dependencies['puppeteer-core'], /^\d+\.\d+\.\d+$/);
  const lockText = readFileSync(join(toolsFolder, 'package-lock.json'), 'utf8');
  const lock = JSON.parse(lockText);
  assert.equal(lock.packages['node_modules/three'].version, '0.187.0');
  assert.ok(lock.packages['node_modules/three'].integrity);
  for (const [name, entry] of Object.entries(lock.packages)) assert.equal(entry.resolved, undefined, name);
  assert.doesNotMatch(lockText, /:\/\//);
});
