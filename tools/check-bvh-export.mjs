#!/usr/bin/env node
// Checks an exported BVH take against the BVH file it was streamed from, with
// three's BVHLoader as the reader. Exit code 0: the export agrees; 1: a check
// failed (the worst joints and frames are printed); 2: wrong arguments or a
// file that cannot be read.
import { parseArgs } from 'node:util';
import { loadBvh } from './bvh-check/load.mjs';
import { compareExport, parseAxes, TOLERANCE_MM, TOLERANCE_DEGREES } from './bvh-check/compare.mjs';

const USAGE = `Usage: node check-bvh-export.mjs --source SOURCE.bvh --export EXPORT.bvh --scale S
       [--axes X,Y,Z] [--unit-mm U] [--capture-rate R] [--frames N] [--frame-time T]
       [--tolerance-mm D] [--tolerance-deg A] [--skip I,J,...] [--worst K]

Loads both files with three's BVHLoader and poses both skeletons by forward
kinematics. Each exported frame lies one frame time after the one before; the
source is sampled at the same moments (looping, between its frames as the
stream server samples a clip: positions linearly, rotations spherically),
from the moment that fits the first frames best. At every exported frame
every joint, leaf joints included, must lie within D mm (default
${TOLERANCE_MM}) of the source and be turned within A degrees (default
${TOLERANCE_DEGREES}) of it. The joint frames must be the source's in the
export's axes: with every rotation at zero the export's skeleton stands as
the source's does (its OFFSETs in the axes of its motion). Joints are matched
by name. An
export at the rate of its recording agrees frame for frame; one at another
rate holds at each frame the recorded frame nearest to it (--capture-rate).

  --scale S          export units per source unit (the one uniform scale)
  --axes X,Y,Z       the source axis that each export axis equals, with a sign
                     (default x,y,z); for example z,x,y
  --unit-mm U        millimetres per export unit (default 10: centimetres)
  --capture-rate R   frames a second of the recording that was exported
                     (default: the export's own rate)
  --frames N, --frame-time T   the export must have N frames of T seconds
  --skip I,J,...     exported frames (from 0) that hold no recorded frame, since
                     the recording lost them: they are not compared
  --worst K          how many worst joints and frames to print on failure (default 5)`;

function fail(message) {
  console.error(`check-bvh-export: ${message}\n\n${USAGE}`);
  process.exit(2);
}

function positiveNumber(values, name, fallback) {
  const text = values[name];
  if (text === undefined) {
    if (fallback === undefined) fail(`--${name} is required`);
    return fallback;
  }
  const value = Number(text);
  if (!Number.isFinite(value) || value <= 0) fail(`--${name} ${text} is not a positive number`);
  return value;
}

let values;
try {
  ({ values } = parseArgs({
    options: {
      source: { type: 'string' },
      export: { type: 'string' },
      scale: { type: 'string' },
      'capture-rate': { type: 'string' },
      'tolerance-mm': { type: 'string' },
      'tolerance-deg': { type: 'string' },
      skip: { type: 'string' },
      axes: { type: 'string' },
      'unit-mm': { type: 'string' },
      frames: { type: 'string' },
      'frame-time': { type: 'string' },
      worst: { type: 'string' },
      help: { type: 'boolean' },
    },
  }));
} catch (error) {
  fail(error.message);
}
if (values.help) {
  console.log(USAGE);
  process.exit(0);
}
if (!values.source) fail('--source is required');
if (!values.export) fail('--export is required');
const frames = values.frames === undefined ? undefined : positiveNumber(values, 'frames');
if (frames !== undefined && !Number.isInteger(frames)) fail(`--frames ${values.frames} is not a whole number`);
const worst = positiveNumber(values, 'worst', 5);
let axes;
try {
  axes = parseAxes(values.axes ?? 'x,y,z');
} catch (error) {
  fail(error.message);
}
const skip = (values.skip ?? '').split(',').filter((part) => part.trim() !== '').map((part) => {
  const frame = Number(part);
  if (!Number.isInteger(frame) || frame < 0) fail(`--skip ${values.skip}: "${part}" is not a frame number`);
  return frame;
});
const options = {
  skip,
  scale: positiveNumber(values, 'scale'),
  captureRate: values['capture-rate'] === undefined ? undefined : positiveNumber(values, 'capture-rate'),
  toleranceMm: positiveNumber(values, 'tolerance-mm', TOLERANCE_MM),
  toleranceDegrees: positiveNumber(values, 'tolerance-deg', TOLERANCE_DEGREES),
  unitMm: positiveNumber(values, 'unit-mm', 10),
  axes,
  frames,
  frameTime: values['frame-time'] === undefined ? undefined : positiveNumber(values, 'frame-time'),
};

let source;
let exported;
try {
  source = loadBvh(values.source);
  exported = loadBvh(values.export);
} catch (error) {
  console.error(`check-bvh-export: ${error.message}`);
  process.exit(2);
}

const result = compareExport(source, exported, options);
if (result.summary) console.log(result.summary);
if (result.failures.length === 0) {
  console.log('check-bvh-export: the export agrees with the source');
  process.exit(0);
}
for (const failure of result.failures) console.log(`FAILED: ${failure}`);
if (result.worstJoints.length > 0) {
  console.log('worst joints:');
  for (const joint of result.worstJoints.slice(0, worst)) {
    console.log(`  ${joint.name}${joint.leaf ? ' (leaf)' : ''}: ${joint.worstMm.toFixed(4)} mm, ${joint.worstDegrees.toFixed(4)} degrees (worst at exported frame ${joint.frame})`);
  }
  console.log('worst frames:');
  for (const frame of result.worstFrames.slice(0, worst)) {
    console.log(`  exported frame ${frame.frame}: ${frame.worstMm.toFixed(4)} mm, ${frame.worstDegrees.toFixed(4)} degrees (${frame.joint})`);
  }
}
process.exit(1);
