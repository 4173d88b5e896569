// Reads a BVH file with three's BVHLoader and computes the world position of
// every joint in every frame by forward kinematics on three's bones.
import { readFileSync } from 'node:fs';
import { Vector3 } from 'three';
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

// { path, joints: [names], frameCount, frameTime, positions } where
// positions[(frame * joints.length + joint) * 3 + axis] is in file units.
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

  const root = result.skeleton.bones[0];
  const positionTracks = bones.map((bone) => tracks.get(`${bone.name}.position`));
  const rotationTracks = bones.map((bone) => tracks.get(`${bone.name}.quaternion`));
  const positions = new Float64Array(frameCount * bones.length * 3);
  const world = new Vector3();
  for (let frame = 0; frame < frameCount; ++frame) {
    bones.forEach((bone, joint) => {
      if (positionTracks[joint]) bone.position.fromArray(positionTracks[joint].values, frame * 3);
      bone.quaternion.fromArray(rotationTracks[joint].values, frame * 4);
    });
    root.updateMatrixWorld(true);
    bones.forEach((bone, joint) => {
      world.setFromMatrixPosition(bone.matrixWorld);
      world.toArray(positions, (frame * bones.length + joint) * 3);
    });
  }
  return { path, joints: names, frameCount, frameTime, positions };
}
