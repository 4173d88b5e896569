// Compares an exported BVH with its source at the export's own frame times:
// each exported frame lies one frame time after the one before, and the
// source is sampled at the same moments, between its frames as the stream
// server samples a clip. Every joint, leaf joints included, must agree in
// world position and in world orientation.
import { Matrix4, Quaternion } from 'three';

export const TOLERANCE_MM = 0.01;
export const TOLERANCE_DEGREES = 0.01;
// Export frames over which the start in the source is fitted.
const FIT_FRAMES = 8;
// A moment this close to a frame's time, in frames, is that frame (as the server has it).
const ON_FRAME = 1e-6;

// "z,x,y" or "-z,y,x": for each axis of the export (X, Y, Z), the source axis
// it equals, with its sign.
export function parseAxes(text) {
  const parts = text.split(',').map((part) => part.trim().toLowerCase());
  const axes = parts.map((part) => {
    const match = part.match(/^([+-]?)([xyz])$/);
    return match ? { index: 'xyz'.indexOf(match[2]), sign: match[1] === '-' ? -1 : 1 } : null;
  });
  if (axes.length !== 3 || axes.includes(null) || new Set(axes.map((axis) => axis.index)).size !== 3) {
    throw new Error(`--axes "${text}" is not three source axes such as "x,y,z" or "z,x,-y"`);
  }
  const rows = axes.map(({ index, sign }) => [0, 1, 2].map((column) => (column === index ? sign : 0)));
  const m = new Matrix4().set(...rows[0], 0, ...rows[1], 0, ...rows[2], 0, 0, 0, 0, 1);
  if (m.determinant() < 0) throw new Error(`--axes "${text}" mirrors the source: not a rotation`);
  axes.rotation = new Quaternion().setFromRotationMatrix(m);
  return axes;
}

// A rate a rounding error away from a whole number is that number, as the server reads a clip's.
function snappedRate(rate) {
  const whole = Math.round(rate);
  return whole >= 1 && Math.abs(rate - whole) <= 1e-4 * whole ? whole : rate;
}

// Where the looping source is at a moment: as the server samples a clip that
// is not a cycle (its last frame holds until frame 0 comes round).
function sourceFrameAt(source, seconds) {
  const count = source.frameCount;
  let position = (seconds * source.rate) % count;
  if (position < 0) position += count;
  let whole = Math.floor(position);
  let fraction = position - whole;
  if (fraction < ON_FRAME) fraction = 0;
  else if (fraction > 1 - ON_FRAME) {
    fraction = 0;
    whole += 1;
  }
  const frame = whole >= count ? 0 : whole;
  return frame + 1 < count ? { frame, next: frame + 1, fraction } : { frame, next: frame, fraction: 0 };
}

// The turn from one orientation to the other. Not from their dot product:
// near 1 its arc cosine turns a rounding error of the (single precision)
// quaternions into hundredths of a degree.
function angleDegrees(a, b) {
  const d = a.clone().normalize().conjugate().multiply(b.clone().normalize());
  return (2 * Math.atan2(Math.hypot(d.x, d.y, d.z), Math.abs(d.w)) * 180) / Math.PI;
}

// options: { scale, axes, unitMm, captureRate, frames, frameTime, toleranceMm,
// toleranceDegrees, skip }. skip: exported frames that hold no captured frame
// (the recording lost them), which are not compared. captureRate: the rate of the recording whose frames the
// export holds (default the export's own: frame for frame); an export at
// another rate holds at each frame the captured frame nearest to it. Returns
// { failures: [text], summary, worstJoints, worstFrames, start }.
export function compareExport(source, exported, options) {
  const failures = [];
  const result = { failures, summary: '', worstJoints: [], worstFrames: [], start: 0 };
  const missing = source.joints.filter((name) => !exported.joints.includes(name));
  const extra = exported.joints.filter((name) => !source.joints.includes(name));
  if (missing.length > 0) failures.push(`joints of the source missing from the export: ${missing.join(', ')}`);
  if (extra.length > 0) failures.push(`joints of the export that the source does not have: ${extra.join(', ')}`);
  if (options.frames !== undefined && exported.frameCount !== options.frames) {
    failures.push(`the export has ${exported.frameCount} frames, the recording ${options.frames}`);
  }
  if (options.frameTime !== undefined && Math.abs(exported.frameTime - options.frameTime) > 1e-6) {
    failures.push(`the export's frame time is ${exported.frameTime} s, the recording's ${options.frameTime} s`);
  }
  const joints = exported.joints.filter((name) => source.joints.includes(name));
  if (joints.length === 0 || exported.frameCount === 0 || source.frameCount === 0) {
    failures.push('nothing to compare: no common joints or no frames');
    return result;
  }
  const toleranceMm = options.toleranceMm ?? TOLERANCE_MM;
  const toleranceDegrees = options.toleranceDegrees ?? TOLERANCE_DEGREES;
  const sourceColumns = joints.map((name) => source.joints.indexOf(name));
  const exportColumns = joints.map((name) => exported.joints.indexOf(name));
  const src = { ...source, rate: snappedRate(1 / source.frameTime) };
  const exportRate = snappedRate(1 / exported.frameTime);
  const captureRate = options.captureRate ?? exportRate;
  const axes = options.axes;

  // The source's pose at a moment, in the export's axes and units.
  const sourcePose = (seconds) => {
    const at = sourceFrameAt(src, seconds);
    const pose = source.poseAt(at.frame, at.next, at.fraction);
    const positions = new Float64Array(joints.length * 3);
    const quaternions = [];
    sourceColumns.forEach((column, joint) => {
      for (let axis = 0; axis < 3; ++axis) {
        positions[joint * 3 + axis] = axes[axis].sign * pose.positions[column * 3 + axes[axis].index] * options.scale;
      }
      quaternions.push(axes.rotation.clone().multiply(new Quaternion().fromArray(pose.quaternions, column * 4)));
    });
    return { positions, quaternions };
  };
  const exportPoses = Array.from({ length: exported.frameCount }, (_, frame) => {
    const pose = exported.poseAt(frame);
    return {
      positions: Float64Array.from(exportColumns.flatMap((column) => [0, 1, 2].map((axis) => pose.positions[column * 3 + axis]))),
      quaternions: exportColumns.map((column) => new Quaternion().fromArray(pose.quaternions, column * 4)),
    };
  });
  // Seconds after the start at which exported frame i was captured: the
  // nearest captured frame, the earlier of two as near.
  const capturedAt = (frame) => Math.ceil((frame / exportRate) * captureRate - 0.5 - 1e-9) / captureRate;
  const positionError = (a, b, joint) =>
    Math.hypot(a[joint * 3] - b[joint * 3], a[joint * 3 + 1] - b[joint * 3 + 1], a[joint * 3 + 2] - b[joint * 3 + 2]) * options.unitMm;
  const fitError = (start) => {
    let sum = 0;
    for (let frame = 0; frame < Math.min(FIT_FRAMES, exported.frameCount); ++frame) {
      if (options.skip?.includes(frame)) continue;
      const expected = sourcePose(start + capturedAt(frame));
      for (let joint = 0; joint < joints.length; ++joint) sum += positionError(exportPoses[frame].positions, expected.positions, joint) ** 2;
    }
    return sum;
  };

  // The start: the nearest source frame, then the moment between its
  // neighbours that fits best.
  let best = 0;
  let bestError = Infinity;
  for (let frame = 0; frame < source.frameCount; ++frame) {
    const error = fitError(frame / src.rate);
    if (error < bestError) [best, bestError] = [frame, error];
  }
  let low = (best - 1) / src.rate;
  let high = (best + 1) / src.rate;
  for (let step = 0; step < 80; ++step) {
    const a = low + (high - low) / 3;
    const b = high - (high - low) / 3;
    if (fitError(a) <= fitError(b)) high = b;
    else low = a;
  }
  let start = (low + high) / 2;
  // The server samples a clip at its own frame times from the clip's start:
  // a start on that grid that fits as well is the start.
  const onGrid = Math.round(start * captureRate) / captureRate;
  const slack = (toleranceMm / 10) ** 2 * joints.length * FIT_FRAMES;
  if (fitError(onGrid) <= fitError(start) + slack) start = onGrid;
  result.start = start;

  // The one turn between the export's joint frames and the source's, from the
  // first joint's first frame.
  const first = sourcePose(start);
  const turn = first.quaternions[0].clone().invert().multiply(exportPoses[0].quaternions[0]);
  // With the rest pose in the axes of the motion, the joint frames are the
  // source's in the export's axes, and that turn is the axes' own: with every
  // rotation at zero a reader sees the skeleton stand as the source's does.
  const restDegrees = angleDegrees(turn, axes.rotation.clone().invert());
  if (restDegrees > toleranceDegrees) {
    failures.push(`the export's rest pose is turned ${restDegrees.toFixed(4)} degrees from the source's in the export's axes (its OFFSETs are not in the axes of its motion)`);
  }

  const worstByJoint = joints.map((name) => ({ name, leaf: source.leaves.has(name), worstMm: 0, worstDegrees: 0, frame: 0 }));
  const worstByFrame = [];
  let largestMm = 0;
  let largestDegrees = 0;
  const skip = new Set(options.skip ?? []);
  for (let frame = 0; frame < exported.frameCount; ++frame) {
    if (skip.has(frame)) continue;
    const expected = sourcePose(start + capturedAt(frame));
    const actual = exportPoses[frame];
    let frameWorst = { frame, worstMm: 0, worstDegrees: 0, joint: joints[0] };
    for (let joint = 0; joint < joints.length; ++joint) {
      const mm = positionError(actual.positions, expected.positions, joint);
      const degrees = angleDegrees(actual.quaternions[joint], expected.quaternions[joint].clone().multiply(turn));
      const worst = worstByJoint[joint];
      if (mm > worst.worstMm || degrees > worst.worstDegrees) worst.frame = frame;
      worst.worstMm = Math.max(worst.worstMm, mm);
      worst.worstDegrees = Math.max(worst.worstDegrees, degrees);
      if (mm > frameWorst.worstMm || degrees > frameWorst.worstDegrees) frameWorst = { frame, worstMm: Math.max(mm, frameWorst.worstMm), worstDegrees: Math.max(degrees, frameWorst.worstDegrees), joint: joints[joint] };
      largestMm = Math.max(largestMm, mm);
      largestDegrees = Math.max(largestDegrees, degrees);
    }
    worstByFrame.push(frameWorst);
  }
  const sourceFrameOf = (frame) => ((start + capturedAt(frame)) * src.rate) % source.frameCount;
  if (largestMm > toleranceMm) {
    const joint = worstByJoint.reduce((a, b) => (b.worstMm > a.worstMm ? b : a));
    failures.push(`joint ${joint.name} lies ${largestMm.toFixed(4)} mm from the source at exported frame ${joint.frame} (source frame ${sourceFrameOf(joint.frame).toFixed(3)}), more than ${toleranceMm} mm`);
  }
  if (largestDegrees > toleranceDegrees) {
    const joint = worstByJoint.reduce((a, b) => (b.worstDegrees > a.worstDegrees ? b : a));
    failures.push(`joint ${joint.name}${joint.leaf ? ' (a leaf)' : ''} is turned ${largestDegrees.toFixed(4)} degrees from the source at exported frame ${joint.frame} (source frame ${sourceFrameOf(joint.frame).toFixed(3)}), more than ${toleranceDegrees} degrees`);
  }
  result.worstJoints = worstByJoint.sort((a, b) => b.worstMm / toleranceMm + b.worstDegrees / toleranceDegrees - (a.worstMm / toleranceMm + a.worstDegrees / toleranceDegrees));
  result.worstFrames = worstByFrame.sort((a, b) => b.worstMm / toleranceMm + b.worstDegrees / toleranceDegrees - (a.worstMm / toleranceMm + a.worstDegrees / toleranceDegrees));
  result.summary =
    `${exported.frameCount - skip.size} exported frames${skip.size > 0 ? ` (${skip.size} skipped)` : ''} of ${joints.length} joints (${worstByJoint.filter((j) => j.leaf).length} leaves) ` +
    `against the source from its frame ${(start * src.rate).toFixed(3)} on, at ${exportRate.toFixed(3)} frames a second ` +
    `captured at ${captureRate.toFixed(3)}: largest ${largestMm.toFixed(5)} mm, ${largestDegrees.toFixed(5)} degrees`;
  return result;
}
