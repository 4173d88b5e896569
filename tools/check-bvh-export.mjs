#!/usr/bin/env node
// Checks an exported BVH take against the BVH file it was streamed from, with
// three's BVHLoader as the reader. Exit code 0: the export agrees; 1: a check
// failed (the worst joints and frames are printed); 2: wrong arguments or a
// file that cannot be read.
import { parseArgs } from 'node:util';
import { loadBvh } from './bvh-check/load.mjs';
import { compareExport, parseAxes, NEAR_MM, NEAR_SHARE, FAR_MM } from './bvh-check/compare.mjs';

const USAGE = `Usage: node check-bvh-export.mjs --source SOURCE.bvh --export EXPORT.bvh --scale S --rate-ratio R
       [--axes X,Y,Z] [--unit-mm U] [--frames N] [--frame-time T] [--worst K]

Loads both files with three's BVHLoader, computes every joint's world position
by forward kinematics, matches each exported frame with the source frame whose
pose is nearest and checks that
  - at least ${NEAR_SHARE * 100}% of joint-frames lie within ${NEAR_MM} mm of the source and all within ${FAR_MM} mm,
  - the matched source frames move forward (the source may loop), a source frame
    matching at most ceil(1 / R) exported frames in a row, R frames a step on average,
  - the export has N frames of T seconds, when given.
Joints are matched by name.

  --scale S        export units per source unit (the one uniform scale)
  --rate-ratio R   source frames per exported frame (source rate / export rate,
                   or the recording's sample rate / export rate when lower)
  --axes X,Y,Z     the source axis that each export axis equals, with a sign
                   (default x,y,z); for example z,x,y
  --unit-mm U      millimetres per export unit (default 10: centimetres)
  --worst K        how many worst joints and frames to print on failure (default 5)`;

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
      'rate-ratio': { type: 'string' },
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
const options = {
  scale: positiveNumber(values, 'scale'),
  rateRatio: positiveNumber(values, 'rate-ratio'),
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
    console.log(`  ${joint.name}: ${joint.worstMm.toFixed(3)} mm at exported frame ${joint.frame} (source frame ${joint.sourceFrame})`);
  }
  console.log('worst frames:');
  for (const frame of result.worstFrames.slice(0, worst)) {
    console.log(`  exported frame ${frame.frame} (source frame ${frame.sourceFrame}): ${frame.worstMm.toFixed(3)} mm at ${frame.joint}`);
  }
}
process.exit(1);
