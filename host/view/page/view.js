// The scene as animhost evaluates it (live, from /view/stream) or as a saved
// take holds it (from /view/take/N): bones as lines from each joint to its
// parent with a dot per joint, markers as points coloured per subject,
// unlabelled markers grey, a floor grid and axes in the scene's up axis.
// Names are only ever shown as text. window.ravloView tells tests what was
// drawn.
import * as THREE from 'three';
import { OrbitControls } from 'three/addons/controls/OrbitControls.js';

const FRAME_MAGIC = 0x31465652; // "RVF1"
const TAKE_MAGIC = 0x31545652; // "RVT1"
const FRAME_HEADER_BYTES = 48;
const KIND = { joint: 0, marker: 1, unlabelled: 2 };
const PALETTE = [0x4fc3f7, 0xffb74d, 0x81c784, 0xf06292, 0xba68c8, 0xfff176, 0x4db6ac, 0xff8a65];
const GREY = 0x8c939b;
const LATENCIES_KEPT = 20000;
// The camera follows the points over a structure's first frames (a live
// scene's models get their values one device after the other), until the
// user moves it.
const FRAMED_FRAMES = 30;
const RECONNECT_MS = 1000;

const $ = (id) => document.getElementById(id);

// What the tests read.
const exposed = {
  ready: false,
  mode: '',
  structure: null,
  status: null,
  streamOpen: false,
  framesReceived: 0,
  framesDrawn: 0,
  latenciesMs: [], // from the evaluation writing a pass to this page receiving it
  hostLatenciesMs: [], // of which from the evaluation writing it to the host sending it
  pageThreadLatenciesMs: [], // from the evaluation writing it to the page's own thread taking it
  drawnPass: -1,
  drawnTime: 0,
  takes: [],
  take: -1,
  playing: false,
  // The positions last drawn, scene units in the scene's own axes.
  drawnPositions: () => Array.from(drawn.positions),
  pointNames: () => (exposed.structure ? exposed.structure.points.map((p) => p.name) : []),
  seek: (seconds) => seek(seconds),
  play: () => setPlaying(true),
  pause: () => setPlaying(false),
  selectTake: (index) => selectTake(index),
};
window.ravloView = exposed;

// --- Drawing -------------------------------------------------------------

const renderer = new THREE.WebGLRenderer({ antialias: true, preserveDrawingBuffer: true });
renderer.setPixelRatio(window.devicePixelRatio || 1);
$('viewport').appendChild(renderer.domElement);
const scene = new THREE.Scene();
scene.background = new THREE.Color(0x1d2126);
const camera = new THREE.PerspectiveCamera(45, 1, 1, 100000);
camera.position.set(300, 250, 400);
const controls = new OrbitControls(camera, renderer.domElement);
controls.addEventListener('change', () => render());
controls.addEventListener('start', () => { drawn.framesFramed = FRAMED_FRAMES; });

// The scene's own axes: turned so that its up axis points up on screen.
const sceneAxes = new THREE.Group();
scene.add(sceneAxes);
const grid = new THREE.GridHelper(1000, 20, 0x59626c, 0x353c44);
scene.add(grid);
const axes = new THREE.AxesHelper(50);
sceneAxes.add(axes);

const drawn = {
  positions: new Float32Array(0),
  attribute: null,
  geometry: null,
  joints: null,
  bones: null,
  markers: null,
  framesFramed: 0,
};
const hidden = new Set(); // subject indexes

function colourOf(point) {
  if (point.kind === 'unlabelled') return GREY;
  return PALETTE[point.subject % PALETTE.length];
}

function setStructure(structure) {
  exposed.structure = structure;
  sceneAxes.rotation.set(structure.up === 'z' ? -Math.PI / 2 : 0, 0, 0);
  for (const object of [drawn.joints, drawn.bones, drawn.markers]) {
    if (object) {
      sceneAxes.remove(object);
      object.geometry.dispose();
    }
  }
  const count = structure.points.length;
  drawn.positions = new Float32Array(count * 3);
  drawn.attribute = new THREE.BufferAttribute(drawn.positions, 3);
  drawn.attribute.setUsage(THREE.DynamicDrawUsage);
  const colours = new Float32Array(count * 3);
  const colour = new THREE.Color();
  structure.points.forEach((point, i) => {
    colour.setHex(point.kind === 'joint' ? 0xe8edf2 : colourOf(point));
    colours.set([colour.r, colour.g, colour.b], i * 3);
  });
  const colourAttribute = new THREE.BufferAttribute(colours, 3);
  const geometry = () => {
    const g = new THREE.BufferGeometry();
    g.setAttribute('position', drawn.attribute);
    g.setAttribute('color', colourAttribute);
    return g;
  };
  drawn.joints = new THREE.Points(geometry(),
    new THREE.PointsMaterial({ size: 6, sizeAttenuation: false, vertexColors: true }));
  drawn.markers = new THREE.Points(geometry(),
    new THREE.PointsMaterial({ size: 5, sizeAttenuation: false, vertexColors: true }));
  drawn.bones = new THREE.LineSegments(geometry(), new THREE.LineBasicMaterial({ color: 0xc9d3dd }));
  for (const object of [drawn.bones, drawn.joints, drawn.markers]) {
    object.frustumCulled = false;
    sceneAxes.add(object);
  }
  drawn.framesFramed = 0;
  updateIndexes();
  showSubjects(structure);
}

// Which points and lines are drawn: those of the subjects shown.
function updateIndexes() {
  const structure = exposed.structure;
  if (!structure) return;
  const joints = [], markers = [], bones = [];
  structure.points.forEach((point, i) => {
    if (hidden.has(point.subject)) return;
    if (point.kind === 'joint') {
      joints.push(i);
      if (point.parent >= 0) bones.push(point.parent, i);
    } else {
      markers.push(i);
    }
  });
  drawn.joints.geometry.setIndex(joints);
  drawn.markers.geometry.setIndex(markers);
  drawn.bones.geometry.setIndex(bones);
  render();
}

function showSubjects(structure) {
  const list = $('subjects');
  list.replaceChildren();
  structure.subjects.forEach((subject, index) => {
    const points = structure.points.filter((p) => p.subject === index);
    if (points.length === 0) return;
    const item = document.createElement('li');
    const box = document.createElement('input');
    box.type = 'checkbox';
    box.checked = !hidden.has(index);
    box.id = `subject-${index}`;
    box.addEventListener('change', () => {
      if (box.checked) hidden.delete(index); else hidden.add(index);
      updateIndexes();
    });
    const swatch = document.createElement('span');
    swatch.className = 'swatch';
    const marker = points.find((p) => p.kind !== 'joint');
    swatch.style.background = `#${(marker ? colourOf(marker) : 0xe8edf2).toString(16).padStart(6, '0')}`;
    const label = document.createElement('label');
    label.htmlFor = box.id;
    label.textContent = `${subject.name} (${points.length})`;
    item.append(box, swatch, label);
    list.append(item);
  });
}

// The camera looks at the points.
function frameCamera() {
  if (drawn.framesFramed >= FRAMED_FRAMES || drawn.positions.length === 0) return;
  sceneAxes.updateMatrixWorld(true);
  const box = new THREE.Box3();
  const point = new THREE.Vector3();
  for (let i = 0; i < drawn.positions.length; i += 3) {
    const [x, y, z] = [drawn.positions[i], drawn.positions[i + 1], drawn.positions[i + 2]];
    if (!Number.isFinite(x + y + z)) continue;
    box.expandByPoint(point.set(x, y, z).applyMatrix4(sceneAxes.matrixWorld));
  }
  if (box.isEmpty()) return;
  drawn.framesFramed += 1;
  const centre = box.getCenter(new THREE.Vector3());
  const size = Math.max(box.getSize(new THREE.Vector3()).length(), 100);
  controls.target.copy(centre);
  camera.position.set(centre.x + size * 0.45, centre.y + size * 0.35, centre.z + size * 0.85);
  camera.near = size / 100;
  camera.far = size * 100;
  camera.updateProjectionMatrix();
  const floor = Math.max(1000, Math.ceil(size * 2 / 100) * 100);
  grid.scale.setScalar(floor / 1000);
  controls.update();
}

function resize() {
  const area = $('viewport');
  const width = Math.max(area.clientWidth, 1), height = Math.max(area.clientHeight, 1);
  renderer.setSize(width, height);
  camera.aspect = width / height;
  camera.updateProjectionMatrix();
  render();
}
window.addEventListener('resize', resize);

function render() {
  renderer.render(scene, camera);
}

// Draws positions (a Float32Array of the structure's points) now.
function draw(positions) {
  drawn.positions.set(positions.subarray(0, drawn.positions.length));
  drawn.attribute.needsUpdate = true;
  frameCamera();
  render();
  exposed.framesDrawn += 1;
}

// --- Status bar ------------------------------------------------------------

function setText(id, text, bad = false) {
  const element = $(id);
  element.textContent = text;
  element.classList.toggle('bad', bad);
}

function showStatus(status) {
  exposed.status = status;
  setText('status-device', status.device);
  setText('status-text', [status.status, status.information].filter(Boolean).join(' \u2014 '));
  const connection = status.connection ?? (status.online ? 'online' : 'offline');
  setText('status-connection', connection, /lost|offline|no data/i.test(connection));
  setText('status-rate', `${Number(status.sampleRate).toFixed(1)} Hz`);
  setText('status-missing', status.framesMissing == null ? '' : `${status.framesMissing} frames missing`);
  setText('status-recording', status.recording ? `\u25cf recording ${status.take}` : `take ${status.take}`);
  // Which clock the time is of: the stream's timecode, or the host's own.
  setText('status-timecode', `${status.timecodeSource === 'stream' ? 'timecode' : 'host time'} ${status.timecode}`);
}

// --- Live ------------------------------------------------------------------

let latestFrame = null;
let drawScheduled = false;

function drawLatest() {
  drawScheduled = false;
  if (!latestFrame) return;
  const frame = latestFrame;
  latestFrame = null;
  draw(frame.positions);
  exposed.drawnPass = frame.pass;
  exposed.drawnTime = frame.time;
}

// receivedAt: when the stream's worker took it off the socket.
function onFrame(buffer, receivedAt) {
  const now = performance.timeOrigin + performance.now();
  if (buffer.byteLength < FRAME_HEADER_BYTES) return;
  const header = new DataView(buffer, 0, FRAME_HEADER_BYTES);
  if (header.getUint32(0, true) !== FRAME_MAGIC) return;
  const structureId = header.getUint32(4, true);
  const count = header.getUint32(8, true);
  if (!exposed.structure || exposed.structure.id !== structureId || count !== exposed.structure.points.length) return;
  if (buffer.byteLength < FRAME_HEADER_BYTES + count * 12) return;
  exposed.framesReceived += 1;
  const written = header.getFloat64(16, true);
  const sent = header.getFloat64(40, true);
  const kept = [[exposed.latenciesMs, receivedAt - written], [exposed.hostLatenciesMs, sent - written],
    [exposed.pageThreadLatenciesMs, now - written]];
  for (const [values, value] of kept) {
    values.push(value);
    if (values.length > LATENCIES_KEPT) values.splice(0, LATENCIES_KEPT / 2);
  }
  // A frame that comes while one waits replaces it: the page draws the newest.
  latestFrame = {
    positions: new Float32Array(buffer, FRAME_HEADER_BYTES, count * 3),
    time: header.getFloat64(24, true),
    pass: header.getFloat64(32, true),
  };
  if (!drawScheduled) {
    drawScheduled = true;
    setTimeout(drawLatest, 0);
  }
}

function connect() {
  const stream = new Worker('/view_stream.js');
  const streamUrl = `ws://${location.host}/view/stream`;
  stream.addEventListener('message', ({ data }) => {
    if (data.kind === 'frame') return onFrame(data.buffer, data.receivedAt);
    if (data.kind === 'text') {
      const message = JSON.parse(data.text);
      if (message.type === 'structure') setStructure(message);
      else if (message.type === 'status') showStatus(message);
    } else if (data.kind === 'open') {
      exposed.streamOpen = true;
      setText('status-connection', 'waiting for the host');
    } else if (data.kind === 'close') {
      exposed.streamOpen = false;
      setText('status-connection', 'animhost is not reachable', true);
      setTimeout(() => stream.postMessage({ kind: 'connect', url: streamUrl }), RECONNECT_MS);
    }
  });
  stream.postMessage({ kind: 'connect', url: streamUrl });
}

// --- Playback of a saved take ----------------------------------------------

const playback = { frames: null, times: null, index: 0, startedAt: 0, startTime: 0 };

function frameAt(seconds) {
  const times = playback.times;
  let low = 0, high = times.length - 1;
  while (low < high) {
    const middle = (low + high + 1) >> 1;
    if (times[middle] <= seconds + 1e-9) low = middle; else high = middle - 1;
  }
  return low;
}

function showFrame(index) {
  if (!playback.times || playback.times.length === 0) return;
  playback.index = Math.min(Math.max(index, 0), playback.times.length - 1);
  const count = exposed.structure.points.length * 3;
  draw(playback.frames.subarray(playback.index * count, (playback.index + 1) * count));
  exposed.drawnPass = playback.index;
  exposed.drawnTime = playback.times[playback.index];
  $('timeline').value = String(playback.index);
  $('clock').textContent = `${exposed.drawnTime.toFixed(3)} s  frame ${playback.index + 1} of ${playback.times.length}`;
}

function seek(seconds) {
  if (!playback.times) return -1;
  setPlaying(false);
  showFrame(frameAt(seconds));
  return exposed.drawnTime;
}

function setPlaying(on) {
  exposed.playing = on && !!playback.times && playback.times.length > 1;
  $('play').textContent = exposed.playing ? 'Pause' : 'Play';
  if (!exposed.playing) return;
  if (playback.index >= playback.times.length - 1) showFrame(0);
  playback.startTime = playback.times[playback.index];
  playback.startedAt = performance.now();
  requestAnimationFrame(tick);
}

// Frames at the times the take captured them.
function tick() {
  if (!exposed.playing) return;
  const seconds = playback.startTime + (performance.now() - playback.startedAt) / 1000;
  const index = frameAt(seconds);
  if (index !== playback.index) showFrame(index);
  if (playback.index >= playback.times.length - 1) return setPlaying(false);
  requestAnimationFrame(tick);
}

async function selectTake(index) {
  setPlaying(false);
  const response = await fetch(`/view/take/${index}`);
  if (!response.ok) throw new Error(`take ${index}: ${response.status}`);
  const buffer = await response.arrayBuffer();
  const header = new DataView(buffer, 0, 16);
  if (header.getUint32(0, true) !== TAKE_MAGIC) throw new Error(`take ${index}: not take data`);
  const points = header.getUint32(8, true), frames = header.getUint32(12, true);
  playback.times = new Float64Array(buffer, 16, frames);
  playback.frames = new Float32Array(buffer, 16 + frames * 8, frames * points * 3);
  exposed.take = index;
  $('takes').value = String(index);
  // The rate at which the take was captured, from its key times.
  setText('status-rate', `${exposed.takes[index].rate.toFixed(1)} Hz`);
  setText('status-recording', `take ${exposed.takes[index].name}`);
  $('timeline').max = String(Math.max(frames - 1, 0));
  showFrame(0);
  return frames;
}

async function startPlayback(info) {
  $('playback').hidden = false;
  $('title').textContent = info.scene;
  exposed.takes = info.takes;
  setStructure(info.structure);
  const select = $('takes');
  info.takes.forEach((take, index) => {
    const option = document.createElement('option');
    option.value = String(index);
    option.textContent = `${take.name} (${take.frames} frames, ${take.seconds.toFixed(2)} s)`;
    option.title = `captured at ${take.rate.toFixed(1)} frames a second`;
    select.append(option);
  });
  select.addEventListener('change', () => selectTake(Number(select.value)));
  $('play').addEventListener('click', () => setPlaying(!exposed.playing));
  $('timeline').addEventListener('input', () => {
    setPlaying(false);
    showFrame(Number($('timeline').value));
  });
  setText('status-device', info.scene);
  if (info.takes.length > 0) await selectTake(Math.max(0, info.current));
}

async function start() {
  resize();
  const info = await (await fetch('/view/info.json')).json();
  exposed.mode = info.mode;
  if (info.mode === 'playback') {
    await startPlayback(info);
  } else {
    connect();
  }
  exposed.ready = true;
}

start().catch((error) => {
  setText('status-text', `the view could not start: ${error.message}`, true);
});
