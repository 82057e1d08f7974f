// The viewer: one camera large with the others as thumbnails, or every camera in a grid; the
// records of the server's stream decoded as a phone decodes them, and acknowledged as a phone
// acknowledges them; recording, snapshots, full screen and standby.
import { Alerts } from './alerts.js';
import { makeCompositor } from './compositor.js';
import { Connection } from './connection.js';
import { acknowledgement, readFrame, readReference } from './records.js';
import { StreamDecoder } from './stream_decoder.js';

// The phone's parameters: quality and difference threshold in percent, quantisation step.
const QUALITY = 80;
const THRESHOLD = 20;
const STEP = 4;
// A picture is missed after this long without a frame.
const STALE_MS = 3000;
const THUMBNAIL_MS = 2000;

const params = new URLSearchParams(location.search);
const compositor = makeCompositor(params.get('canvas') === '2d');
const alerts = new Alerts();

const state = {
  site: 'Orvelo Server',
  cameras: [],
  sizes: [[176, 144], [320, 240], [352, 288]],
  layout: 'single',
  selected: 0,
  standby: false,
  // What the server streams now, from its "streaming" message.
  streaming: null,
  referencesLeft: 0,
  tiles: new Map(),  // camera index (or -1 for the large view) → tile
  thumbs: new Map(),
  work: Promise.resolve(),
  lastRequest: '',
};

// What the page measured, for whoever looks: frames shown, the time from each record's arrival
// to its acknowledgement (the last 500), and the stream it asked for last.
const stats = { frames: 0, references: 0, acknowledgementMs: [], compositor: compositor.kind, request: null };
window.orveloStats = stats;
document.body.dataset.compositor = compositor.kind;

const $ = (id) => document.getElementById(id);

function setStatus(text) { $('status').textContent = text; }

function cameraName(index) {
  const camera = state.cameras.find((c) => c.index === index);
  return camera ? camera.name : `Camera ${index + 1}`;
}

function makeTile(index, withCanvas) {
  const tile = document.createElement('div');
  tile.className = 'tile';
  tile.dataset.camera = String(index);
  const picture = document.createElement(withCanvas ? 'canvas' : 'img');
  if (!withCanvas) picture.alt = '';
  const badge = document.createElement('span');
  badge.className = 'badge';
  badge.hidden = true;
  const caption = document.createElement('div');
  caption.className = 'caption';
  const lamp = document.createElement('span');
  lamp.className = 'lamp';
  lamp.title = 'Recording';
  const name = document.createElement('span');
  name.className = 'name';
  const record = document.createElement('button');
  record.type = 'button';
  record.className = 'record';
  record.addEventListener('click', (event) => {
    event.stopPropagation();
    const camera = Number(tile.dataset.camera);
    const recording = record.getAttribute('aria-pressed') === 'true';
    connection.send({ cmd: recording ? 'stoprecord' : 'record', camera });
  });
  caption.append(lamp, name, record);
  tile.append(picture, badge, caption);
  const entry = { tile, picture, badge, lamp, name, record, decoder: null, lastFrame: performance.now() };
  if (withCanvas) entry.decoder = new StreamDecoder(compositor, picture);
  setCamera(entry, index);
  return entry;
}

function setCamera(entry, index) {
  entry.tile.dataset.camera = String(index);
  entry.name.textContent = cameraName(index);
  const camera = state.cameras.find((c) => c.index === index);
  showRecording(entry, camera ? camera.recording : false);
}

function showRecording(entry, recording) {
  entry.lamp.classList.toggle('on', recording);
  entry.record.setAttribute('aria-pressed', String(recording));
  entry.record.textContent = recording ? 'Stop recording' : 'Record';
}

function setRecording(index, recording) {
  const camera = state.cameras.find((c) => c.index === index);
  if (camera) camera.recording = recording;
  for (const entry of [...state.tiles.values(), ...state.thumbs.values()]) {
    if (Number(entry.tile.dataset.camera) === index) showRecording(entry, recording);
  }
}

function build() {
  for (const entry of state.tiles.values()) entry.decoder && entry.decoder.close();
  state.tiles.clear();
  state.thumbs.clear();
  const views = $('views');
  const large = $('large');
  const thumbs = $('thumbs');
  large.replaceChildren();
  thumbs.replaceChildren();
  views.className = `views ${state.layout}`;
  $('layout').setAttribute('aria-pressed', String(state.layout === 'grid'));
  $('layout').textContent = state.layout === 'grid' ? 'One camera' : 'Grid';
  if (state.layout === 'grid') {
    large.hidden = true;
    thumbs.hidden = true;
    for (const entry of [...views.querySelectorAll(':scope > .tile')]) entry.remove();
    for (const camera of state.cameras.slice(0, 6)) {
      const entry = makeTile(camera.index, true);
      entry.tile.addEventListener('click', () => {
        state.selected = camera.index;
        state.layout = 'single';
        build();
        requestStream();
      });
      views.append(entry.tile);
      state.tiles.set(camera.index, entry);
    }
    return;
  }
  for (const entry of [...views.querySelectorAll(':scope > .tile')]) entry.remove();
  large.hidden = false;
  thumbs.hidden = state.cameras.length < 2;
  const main = makeTile(state.selected, true);
  main.tile.id = 'main-tile';
  large.append(main.tile);
  state.tiles.set(-1, main);
  for (const camera of state.cameras) {
    const entry = makeTile(camera.index, false);
    // A new stream for the camera chosen: its reference frame shows it at once at full quality.
    entry.tile.addEventListener('click', () => {
      state.selected = camera.index;
      showSelected();
      requestStream();
    });
    thumbs.append(entry.tile);
    state.thumbs.set(camera.index, entry);
  }
  showSelected();
  refreshThumbnails();
}

function showSelected() {
  const main = state.tiles.get(-1);
  if (main) setCamera(main, state.selected);
  for (const [index, entry] of state.thumbs) entry.tile.classList.toggle('selected', index === state.selected);
}

// The largest of the codec's sizes that fits the room the pictures have, in device pixels, or
// the one the address asks for ("?size=176x144" for a slow network).
function chooseSize(width, height) {
  const asked = state.sizes.find(([w, h]) => params.get('size') === `${w}x${h}`);
  if (asked) return asked;
  const ratio = window.devicePixelRatio || 1;
  let best = state.sizes[0];
  for (const size of state.sizes) {
    if (size[0] <= width * ratio && size[1] <= height * ratio) best = size;
  }
  return best;
}

// What the present layout asks the server for; none while there is nothing to stream.
function streamCommand() {
  if (state.standby || state.cameras.length === 0) return null;
  const views = $('views').getBoundingClientRect();
  let command;
  if (state.layout === 'grid') {
    const count = Math.min(state.cameras.length, 6);
    const columns = Math.ceil(Math.sqrt(count));
    const rows = Math.ceil(count / columns);
    const [width, height] = chooseSize(views.width / columns, views.height / rows);
    command = { cmd: 'stream', cameras: state.cameras.slice(0, 6).map((c) => c.index), width, height };
  } else {
    const room = $('large').getBoundingClientRect();
    const [width, height] = chooseSize(room.width, room.height || views.height);
    command = { cmd: 'stream', camera: state.selected, width, height };
  }
  return Object.assign(command, { quality: QUALITY, threshold: THRESHOLD, step: STEP });
}

function requestStream() {
  const command = streamCommand();
  if (!command) return;
  state.lastRequest = JSON.stringify(command);
  stats.request = command;
  // The old stream's records still on the way are dropped, and acknowledged no more: the new
  // stream numbers its frames from 0 again.
  state.streaming = null;
  connection.send(command);
}

function refreshThumbnails() {
  if (state.layout !== 'single' || state.standby || document.hidden) return;
  const stamp = Date.now();
  for (const [index, entry] of state.thumbs) {
    entry.picture.src = `/snapshot.jpg?camera=${index}&size=176x144&quality=60&t=${stamp}`;
  }
}

function onText(message) {
  if ('site' in message) {
    connection.confirmed();
    state.site = message.site || 'Orvelo Server';
    state.cameras = message.cameras || [];
    if (Array.isArray(message.sizes) && message.sizes.length > 0) state.sizes = message.sizes;
    if (state.selected >= state.cameras.length) state.selected = 0;
    $('site').textContent = state.site;
    document.title = state.site;
    setStatus(state.cameras.length === 0 ? 'The server has no camera.' : 'Live');
    build();
    if (state.standby) {
      connection.send({ cmd: 'standby' });
    } else {
      requestStream();
    }
    return;
  }
  if ('streaming' in message) {
    state.streaming = message.streaming;
    state.referencesLeft = message.streaming.cameras.length;
    return;
  }
  if ('selected' in message) {
    state.selected = message.selected;
    showSelected();
    return;
  }
  if ('recording' in message && 'camera' in message) {
    setRecording(message.camera, message.recording);
    return;
  }
  if ('standby' in message) {
    state.standby = message.standby;
    $('standby-overlay').hidden = !state.standby;
    $('standby').setAttribute('aria-pressed', String(state.standby));
    if (!state.standby) requestStream();
    return;
  }
  if ('motion' in message) {
    const camera = message.motion;
    state.standby = false;
    $('standby-overlay').hidden = true;
    $('standby').setAttribute('aria-pressed', 'false');
    alerts.motion(state.site, cameraName(camera));
    state.selected = camera;
    if (state.layout === 'single') showSelected();
    setStatus(`Motion on ${cameraName(camera)}`);
    requestStream();
    return;
  }
  if ('error' in message) setStatus(message.error);
}

function tileFor(camera) {
  return state.layout === 'grid' ? state.tiles.get(camera) : state.tiles.get(-1);
}

function onBinary(bytes, arrived) {
  const streaming = state.streaming;
  if (!streaming) return;
  const multi = streaming.multi;
  // Records are taken in order, one at a time: the decoding of one waits for the one before.
  if (state.referencesLeft > 0) {
    state.referencesLeft -= 1;
    const record = readReference(bytes, multi);
    if (!record) return;
    state.work = state.work.then(async () => {
      const entry = tileFor(multi ? record.camera : streaming.cameras[0]);
      if (!entry || !entry.decoder) return;
      await entry.decoder.start(record);
      entry.lastFrame = performance.now();
      stats.references += 1;
      lamp(entry, multi ? record.camera : state.selected, record.recording);
    }).catch(() => {});
    return;
  }
  const record = readFrame(bytes, multi);
  if (!record) return;
  state.work = state.work.then(async () => {
    const entry = tileFor(record.camera);
    if (entry && entry.decoder && (await entry.decoder.next(record))) {
      entry.lastFrame = performance.now();
      stats.frames += 1;
      lamp(entry, multi ? record.camera : state.selected, record.recording);
    }
  }).catch(() => {}).then(() => {
    if (state.streaming !== streaming) return;
    connection.sendBinary(acknowledgement(record.number));
    stats.acknowledgementMs.push(performance.now() - arrived);
    if (stats.acknowledgementMs.length > 500) stats.acknowledgementMs.shift();
  });
}

function lamp(entry, camera, recording) {
  const known = state.cameras.find((c) => c.index === camera);
  if (known && known.recording !== recording) setRecording(camera, recording);
  else showRecording(entry, recording);
}

function checkStale() {
  const now = performance.now();
  for (const entry of state.tiles.values()) {
    const missing = !state.standby && !document.hidden && now - entry.lastFrame > STALE_MS;
    entry.badge.hidden = !missing;
    if (missing) entry.badge.textContent = `No picture for ${Math.floor((now - entry.lastFrame) / 1000)} s`;
  }
}

const connection = new Connection({
  onOpen: () => setStatus('Connected'),
  onText,
  onBinary,
  onState: setStatus,
});

function snapshot() {
  const entry = state.layout === 'grid' ? state.tiles.get(state.selected) : state.tiles.get(-1);
  if (!entry || !entry.decoder) return;
  entry.picture.toBlob((blob) => {
    if (!blob) return;
    const link = document.createElement('a');
    const stamp = new Date().toISOString().replace(/[:.]/g, '-');
    link.download = `${cameraName(Number(entry.tile.dataset.camera))} ${stamp}.jpg`;
    link.href = URL.createObjectURL(blob);
    link.click();
    setTimeout(() => URL.revokeObjectURL(link.href), 10000);
  }, 'image/jpeg', 0.92);
}

function toggleFullscreen() {
  const root = document.documentElement;
  if (document.fullscreenElement || document.webkitFullscreenElement) {
    (document.exitFullscreen || document.webkitExitFullscreen).call(document);
  } else {
    const enter = root.requestFullscreen || root.webkitRequestFullscreen;
    if (enter) enter.call(root);
  }
}

$('layout').addEventListener('click', () => {
  state.layout = state.layout === 'grid' ? 'single' : 'grid';
  build();
  requestStream();
});
$('standby').addEventListener('click', () => {
  if (state.standby) {
    connection.send({ cmd: 'wake' });
    return;
  }
  alerts.prepare();
  connection.send({ cmd: 'standby' });
});
$('wake').addEventListener('click', () => connection.send({ cmd: 'wake' }));
$('snapshot').addEventListener('click', snapshot);
$('fullscreen').addEventListener('click', toggleFullscreen);
if (!document.documentElement.requestFullscreen && !document.documentElement.webkitRequestFullscreen) {
  $('fullscreen').hidden = true;
}

// A new size is asked for only when the room for the pictures calls for another.
let resizeTimer = null;
window.addEventListener('resize', () => {
  clearTimeout(resizeTimer);
  resizeTimer = setTimeout(() => {
    const command = streamCommand();
    if (command && JSON.stringify(command) !== state.lastRequest) requestStream();
  }, 500);
});

// A hidden page streams nothing; a page in standby stays connected to hear of motion.
document.addEventListener('visibilitychange', () => {
  if (document.hidden) {
    if (!state.standby) {
      state.streaming = null;
      connection.stop();
    }
  } else {
    connection.start();
    refreshThumbnails();
  }
});

setInterval(checkStale, 500);
setInterval(refreshThumbnails, THUMBNAIL_MS);
connection.start();
