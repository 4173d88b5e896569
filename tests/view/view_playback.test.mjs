// animhost view on a take recorded through the device: what the page draws
// at three key times is where the take's keys put every joint and marker.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { after, before, test } from 'node:test';

import {
  binaryDir, drawnPixels, keepScreenshot, launchBrowser, openView, pluginDir, recordScene, sleep, startProgram,
  stopProgram, temporaryFolder,
} from './view_support.mjs';

// Scene units are centimetres: 0.01 mm.
const TOLERANCE = 0.001;
const BACKGROUND = [0x1d, 0x21, 0x26];

let folder, scene, expected, view, browser, page;

before(async () => {
  folder = temporaryFolder('view-playback');
  // Z-Up: the view takes the axis from the scene's device record.
  scene = await recordScene(folder, { AxisMapping: 1 });
  expected = JSON.parse(execFileSync(path.join(binaryDir, 'bin', 'view_take_values'), [scene, pluginDir]));
  ({ child: view } = await startProgram('animhost', ['view', scene, '--port', '0', '--plugin-dir', pluginDir],
    { pattern: /view: (http:\S+)/ }).then(({ child, match }) => ({ child: Object.assign(child, { url: match[1] }) })));
  browser = await launchBrowser(folder);
  page = await openView(browser, view.url);
});

after(async () => {
  await browser?.close();
  if (view) await stopProgram(view);
});

test('the page lists the take and every subject, in the Z-up axis the device used', async () => {
  const shown = await page.evaluate(() => ({
    mode: window.ravloView.mode,
    up: window.ravloView.structure.up,
    takes: window.ravloView.takes.map((take) => take.name),
    subjects: [...document.querySelectorAll('#subjects label')].map((label) => label.textContent),
  }));
  assert.equal(shown.mode, 'playback');
  assert.equal(shown.up, 'z');
  assert.deepEqual(shown.takes, ['Take 001']);
  assert.deepEqual(shown.subjects.map((text) => text.replace(/ \(\d+\)$/, '')).sort(),
    ['Actor1', 'Actor2', 'Unlabeled']);
});

test('at three times the drawn joints and markers are where the keys put them', async () => {
  const names = await page.evaluate(() => window.ravloView.pointNames());
  assert.equal(names.length, Object.keys(expected.points).length);
  for (let t = 0; t < expected.times.length; ++t) {
    const { time, positions } = await page.evaluate((seconds) => {
      const shownTime = window.ravloView.seek(seconds);
      return { time: shownTime, positions: window.ravloView.drawnPositions() };
    }, expected.times[t]);
    assert.ok(Math.abs(time - expected.times[t]) < 1e-6, `seek to ${expected.times[t]} s showed ${time} s`);
    let worst = { difference: 0 };
    names.forEach((name, i) => {
      const want = expected.points[name][t];
      for (let axis = 0; axis < 3; ++axis) {
        const difference = Math.abs(positions[i * 3 + axis] - want[axis]);
        if (difference > worst.difference) worst = { difference, name, axis, drawn: positions[i * 3 + axis], want };
      }
    });
    assert.ok(worst.difference <= TOLERANCE, `at ${time} s: ${JSON.stringify(worst)}`);
    // Standing up along Z: the highest joint well above the lowest.
    const heights = names.map((name, i) => positions[i * 3 + 2]);
    assert.ok(Math.max(...heights) - Math.min(...heights) > 100, `heights ${Math.min(...heights)}..${Math.max(...heights)}`);
  }
});

test('playing shows the frames at the times they were captured', async () => {
  await page.evaluate(() => { window.ravloView.seek(0); window.ravloView.play(); });
  const started = Date.now();
  await sleep(1000);
  const { time, playing } = await page.evaluate(() => ({ time: window.ravloView.drawnTime, playing: window.ravloView.playing }));
  const elapsed = (Date.now() - started) / 1000;
  await page.evaluate(() => window.ravloView.pause());
  assert.ok(playing, 'still playing after a second of a two-second take');
  assert.ok(time > elapsed * 0.5 && time <= elapsed + 0.05, `after ${elapsed} s the take is at ${time} s`);
});

test('the screenshot shows the skeletons in the middle of the view', async () => {
  await page.evaluate((seconds) => window.ravloView.seek(seconds), expected.times[1]);
  const png = await keepScreenshot(page, 'view-playback.png');
  // The 3D view is left of the 220 px side bar and above the 28 px status bar.
  const region = { left: 100, right: 680, top: 80, bottom: 560 };
  assert.ok(drawnPixels(png, region, BACKGROUND) > 150, 'skeleton pixels in the middle of the view');
  assert.deepEqual(page.errors, []);
});
