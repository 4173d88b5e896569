// Reads a BVH file with three's BVHLoader and poses its skeleton by forward
// kinematics on three's bones: at a frame of the file, or between two frames
// as the stream server samples a clip (positions linearly, rotations
// spherically).
import { readFileSync } from 'node:fs';
import { Quaternion, Vector3 } from 'three';
import { BVHLoader } from 'three/addons/loaders/BVHLoader.js';

// The loader reports problems on the console and goes on; they are read
// errors here.
function parseQuietly(text) {
  const problems = [];
  const saved = { error: console.error, warn: console.warn };
  console.error = (...parts) => problems.push(parts.join(' '));
  console.warn = (...parts) => problems.push(parts.join(' '));
  try {
    return { result: new BVHLoader().parse(text), problems };
  } catch (error) {
    problems.push(error.message);
    return { result: null, problems };
  } finally {
    console.error = saved.error;
    console.warn = saved.warn;
  }
}

function declared(text, pattern, what, path) {
  const match = text.match(pattern);
  if (!match) throw new Error(`${path}: no "${what}" line`);
  return Number(match[1]);
}

// { path, joints: [names], leaves: Set of names, frameCount, frameTime,
//   poseAt(frame, next, fraction) -> { positions, quaternions } } where
// positions[joint * 3 + axis] are world positions in file units and
// quaternions[joint * 4 + i] world orientations (x, y, z, w).
export function loadBvh(path) {
  let text;
  try {
    text = readFileSync(path, 'utf8');
  } catch (error) {
    throw new Error(`${path}: cannot read: ${error.message}`);
  }
  const frameCount = declared(text, /^\s*Frames:\s*(\S+)/m, 'Frames:', path);
  const frameTime = declared(text, /^\s*Frame Time:\s*(\S+)/m, 'Frame Time:', path);
  const { result, problems } = parseQuietly(text);
  if (!result || problems.length > 0) {
    throw new Error(`${path}: not a BVH file that three reads: ${problems.join('; ')}`);
  }

  const tracks = new Map(result.clip.tracks.map((track) => [track.name, track]));
  // End sites have no tracks: the joints are the bones that are animated.
  const bones = result.skeleton.bones.filter((bone) => tracks.has(`${bone.name}.quaternion`));
  const names = bones.map((bone) => bone.name);
  const seen = new Set();
  for (const name of names) {
    if (seen.has(name)) throw new Error(`${path}: two joints are named "${name}"`);
    seen.add(name);
  }
  for (const name of names) {
    const count = tracks.get(`${name}.quaternion`).times.length;
    if (count !== frameCount) {
      throw new Error(`${path}: joint "${name}" has ${count} frames, the file announces ${frameCount}`);
    }
  }
  const animated = new Set(names);
  const leaves = new Set(bones.filter((bone) => !bone.children.some((child) => animated.has(child.name))).map((bone) => bone.name));

  const root = result.skeleton.bones[0];
  const positionTracks = bones.map((bone) => tracks.get(`${bone.name}.position`));
  const rotationTracks = bones.map((bone) => tracks.get(`${bone.name}.quaternion`));
  const a = new Vector3();
  const b = new Vector3();
  const qa = new Quaternion();
  const qb = new Quaternion();
  const world = new Vector3();
  const turn = new Quaternion();
  function poseAt(frame, next = frame, fraction = 0) {
    bones.forEach((bone, joint) => {
      const positions = positionTracks[joint];
      if (positions) {
        a.fromArray(positions.values, frame * 3);
        b.fromArray(positions.values, next * 3);
        bone.position.lerpVectors(a, b, fraction);
      }
      qa.fromArray(rotationTracks[joint].values, frame * 4);
      qb.fromArray(rotationTracks[joint].values, next * 4);
      bone.quaternion.slerpQuaternions(qa, qb, fraction);
    });
    root.updateMatrixWorld(true);
    const positions = new Float64Array(bones.length * 3);
    const quaternions = new Float64Array(bones.length * 4);
    bones.forEach((bone, joint) => {
      world.setFromMatrixPosition(bone.matrixWorld);
      world.toArray(positions, joint * 3);
      bone.getWorldQuaternion(turn).toArray(quaternions, joint * 4);
    });
    return { positions, quaternions };
  }
  return { path, joints: names, leaves, frameCount, frameTime, poseAt };
}
