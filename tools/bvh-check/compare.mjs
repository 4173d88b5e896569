// Compares the joint positions of an exported BVH with those of its source:
// each exported frame is matched with the source frame whose pose is nearest,
// and the matches must agree in place and move forward through the source.

export const NEAR_MM = 1;
export const NEAR_SHARE = 0.95;
export const FAR_MM = 5;
// How far the mean step through the source may stray from the rate ratio.
export const ADVANCE_TOLERANCE = 0.1;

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
  return axes;
}

// The source's positions in the export's axes and units.
function mapSource(source, joints, axes, scale) {
  const columns = joints.map((name) => source.joints.indexOf(name));
  const mapped = new Float64Array(source.frameCount * joints.length * 3);
  for (let frame = 0; frame < source.frameCount; ++frame) {
    columns.forEach((column, joint) => {
      const from = (frame * source.joints.length + column) * 3;
      const to = (frame * joints.length + joint) * 3;
      for (let axis = 0; axis < 3; ++axis) {
        mapped[to + axis] = axes[axis].sign * source.positions[from + axes[axis].index] * scale;
      }
    });
  }
  return mapped;
}

function nearestSourceFrame(exported, frame, mapped, sourceFrames, jointCount) {
  const base = frame * jointCount * 3;
  let best = 0;
  let bestDistance = Infinity;
  for (let candidate = 0; candidate < sourceFrames; ++candidate) {
    const other = candidate * jointCount * 3;
    let distance = 0;
    for (let i = 0; i < jointCount * 3 && distance < bestDistance; ++i) {
      const d = exported[base + i] - mapped[other + i];
      distance += d * d;
    }
    if (distance < bestDistance) {
      bestDistance = distance;
      best = candidate;
    }
  }
  return best;
}

// options: { scale, axes, unitMm, rateRatio, frames, frameTime }; frames and
// frameTime are checked when given. Returns { failures: [text], summary,
// worstJoints, worstFrames }.
export function compareExport(source, exported, options) {
  const failures = [];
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
  const result = { failures, summary: '', worstJoints: [], worstFrames: [] };
  if (joints.length === 0 || exported.frameCount === 0 || source.frameCount === 0) {
    failures.push('nothing to compare: no common joints or no frames');
    return result;
  }
  const columns = joints.map((name) => exported.joints.indexOf(name));
  const positions = new Float64Array(exported.frameCount * joints.length * 3);
  for (let frame = 0; frame < exported.frameCount; ++frame) {
    columns.forEach((column, joint) => {
      for (let axis = 0; axis < 3; ++axis) {
        positions[(frame * joints.length + joint) * 3 + axis] =
          exported.positions[(frame * exported.joints.length + column) * 3 + axis];
      }
    });
  }
  const mapped = mapSource(source, joints, options.axes, options.scale);

  const matches = new Int32Array(exported.frameCount);
  const errors = new Float64Array(exported.frameCount * joints.length);  // millimetres
  let near = 0;
  for (let frame = 0; frame < exported.frameCount; ++frame) {
    const match = nearestSourceFrame(positions, frame, mapped, source.frameCount, joints.length);
    matches[frame] = match;
    for (let joint = 0; joint < joints.length; ++joint) {
      const a = (frame * joints.length + joint) * 3;
      const b = (match * joints.length + joint) * 3;
      const error = Math.hypot(positions[a] - mapped[b], positions[a + 1] - mapped[b + 1], positions[a + 2] - mapped[b + 2]);
      errors[frame * joints.length + joint] = error * options.unitMm;
      if (error * options.unitMm <= NEAR_MM) ++near;
    }
  }

  const share = near / errors.length;
  const largest = errors.reduce((a, b) => Math.max(a, b), 0);
  if (share < NEAR_SHARE) {
    failures.push(`${(share * 100).toFixed(2)}% of joint-frames lie within ${NEAR_MM} mm of the source, fewer than ${NEAR_SHARE * 100}%`);
  }
  if (largest > FAR_MM) failures.push(`a joint-frame lies ${largest.toFixed(3)} mm from the source, more than ${FAR_MM} mm`);

  // The source loops: steps are counted forward, modulo its length, and a
  // step of more than half of it is a step back.
  const allowedRun = Math.max(1, Math.ceil(1 / options.rateRatio));
  let run = 1;
  let advance = 0;
  let back = null;
  let repeated = null;
  for (let frame = 1; frame < exported.frameCount; ++frame) {
    const step = (matches[frame] - matches[frame - 1] + source.frameCount) % source.frameCount;
    if (step > source.frameCount / 2) {
      back ??= `exported frame ${frame} matches source frame ${matches[frame]}, back from ${matches[frame - 1]}`;
      run = 1;
      continue;
    }
    run = step === 0 ? run + 1 : 1;
    if (run > allowedRun) {
      repeated ??= `source frame ${matches[frame]} matches ${run} exported frames in a row (up to frame ${frame}); the rates allow ${allowedRun}`;
    }
    advance += step;
  }
  if (back) failures.push(back);
  if (repeated) failures.push(repeated);
  if (exported.frameCount > 1) {
    const expected = options.rateRatio * (exported.frameCount - 1);
    if (Math.abs(advance - expected) > ADVANCE_TOLERANCE * expected + 1) {
      failures.push(`the matches move ${advance} source frames over ${exported.frameCount - 1} exported frames; the rate ratio ${options.rateRatio} makes ${expected.toFixed(1)}`);
    }
  }

  result.worstJoints = joints
    .map((name, joint) => {
      let worst = 0;
      let at = 0;
      for (let frame = 0; frame < exported.frameCount; ++frame) {
        const error = errors[frame * joints.length + joint];
        if (error > worst) [worst, at] = [error, frame];
      }
      return { name, worstMm: worst, frame: at, sourceFrame: matches[at] };
    })
    .sort((a, b) => b.worstMm - a.worstMm);
  result.worstFrames = Array.from(matches, (sourceFrame, frame) => {
    let worst = 0;
    let joint = 0;
    for (let j = 0; j < joints.length; ++j) {
      const error = errors[frame * joints.length + j];
      if (error > worst) [worst, joint] = [error, j];
    }
    return { frame, sourceFrame, worstMm: worst, joint: joints[joint] };
  }).sort((a, b) => b.worstMm - a.worstMm);
  result.summary =
    `${exported.frameCount} exported frames of ${joints.length} joints matched source frames ` +
    `${matches[0]} to ${matches[exported.frameCount - 1]} (advancing ${advance}); ` +
    `${(share * 100).toFixed(2)}% of joint-frames within ${NEAR_MM} mm, largest ${largest.toFixed(4)} mm`;
  return result;
}
