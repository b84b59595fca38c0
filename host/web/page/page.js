// The page: loads the emulated PC and the default show, and connects them to
// the start button, the control bar, the keyboard (the player's own keys and
// the program's), fullscreen, the address's #t= moment and shows dropped
// onto the page, each checked as `vrede-tool check` checks a show folder.

import { Emulator, PIT_HZ } from './emulator.js';
import { ShowPlayer } from './show.js';
import { chosenShow, defaultShow, droppedShow } from './show-files.js';
import { keyModifiers, keyUsage } from './keys.js';

const $ = (id) => document.getElementById(id);
const playerBox = $('player'), stage = $('stage'), screen = $('screen'), picture = $('picture'), panel = $('panel');
const startButton = $('start'), message = $('message'), dropHint = $('drop'), position = $('position');
const playButton = $('play'), timeline = $('timeline'), volumeSlider = $('volume');

const SEEK_STEP = 10 * PIT_HZ;  // Left and Right
const MODULE = 'vrede.mxm';

let emulator = null, player = null;
let moment = { time: 0, paused: false };
let started = false;  // the show has been played since the page opened: no start panel any more
let show = { scenes: [], end: null };  // the check's timeline of the show

// --- Messages ----------------------------------------------------------------

function showMessage(text) {
  message.textContent = text;
  message.hidden = false;
}
function clearMessage() { message.hidden = true; }

let noticeTimer = 0;
function notice(text) {
  const box = $('notice');
  box.textContent = text;
  box.hidden = false;
  clearTimeout(noticeTimer);
  noticeTimer = setTimeout(() => { box.hidden = true; }, 1500);
}

function formatTime(counts) {
  const tenths = Math.floor((counts / PIT_HZ) * 10);
  const s = Math.floor(tenths / 10), m = Math.floor(s / 60);
  return `${m}:${String(s % 60).padStart(2, '0')}.${tenths % 10}`;
}

// "1:05.25" for the address: minutes, seconds and the milliseconds that are
// not 0. To the nearest millisecond, which reads back as the same time (or
// the next one up, which reads back as no earlier than `counts`).
function addressTime(counts, up = false) {
  const ms = (up ? Math.ceil : Math.round)((counts * 1000) / PIT_HZ);
  const fraction = String(ms % 1000).padStart(3, '0').replace(/0+$/, '');
  return `${Math.floor(ms / 60000)}:${String(Math.floor(ms / 1000) % 60).padStart(2, '0')}${fraction ? `.${fraction}` : ''}`;
}

// "1m05.250s", as the window names its screenshots (whole milliseconds).
function stampTime(counts) {
  const ms = Math.floor((counts * 1000) / PIT_HZ);
  return `${Math.floor(ms / 60000)}m${String(Math.floor(ms / 1000) % 60).padStart(2, '0')}.${String(ms % 1000).padStart(3, '0')}s`;
}

// --- The picture: 4:3, with sharp pixels ------------------------------------

// The largest 4:3 area of the stage, in device pixels, the screen drawn into
// it with square-edged pixels: each device pixel takes the emulated pixel
// under its centre (no blending between neighbours).
function render() {
  if (!picture.width) return;
  const ratio = window.devicePixelRatio || 1;
  const width = Math.max(4, Math.floor(Math.min(stage.clientWidth * ratio, (stage.clientHeight * ratio * 4) / 3) / 4) * 4);
  const height = (width * 3) / 4;
  screen.style.width = `${width / ratio}px`;
  screen.style.height = `${height / ratio}px`;
  if (screen.width !== width || screen.height !== height) {
    screen.width = width;
    screen.height = height;
  }
  const s = screen.getContext('2d');
  s.imageSmoothingEnabled = false;
  s.drawImage(picture, 0, 0, width, height);
}
window.addEventListener('resize', render);
document.addEventListener('fullscreenchange', () => {
  render();
  showBar();
});

function toggleFullscreen() {
  if (document.fullscreenElement) document.exitFullscreen();
  else playerBox.requestFullscreen().catch((e) => showMessage(`Fullscreen is not available here (${e.message})`));
}
$('fullscreen').addEventListener('click', toggleFullscreen);
stage.addEventListener('dblclick', (e) => {
  if (!panel.contains(e.target) || panel.classList.contains('corner')) toggleFullscreen();
});

// In fullscreen the bar shows while the pointer moves (or after a tap on
// the picture), and goes with the pointer a little later.
let barTimer = 0;
function showBar() {
  playerBox.classList.remove('idle');
  clearTimeout(barTimer);
  barTimer = setTimeout(() => {
    if (document.fullscreenElement && !$('controls').matches(':hover') && !timeline.classList.contains('dragging'))
      playerBox.classList.add('idle');
  }, 2500);
}
playerBox.addEventListener('pointermove', (e) => { if (e.pointerType === 'mouse') showBar(); });
stage.addEventListener('pointerdown', (e) => {
  if (e.pointerType === 'mouse') return;
  // A tap on the picture: the bar (hidden in fullscreen) comes, or goes.
  if (playerBox.classList.contains('idle') || !document.fullscreenElement) showBar();
  else playerBox.classList.add('idle');
});

// --- The moment in the address: #t=1:10, #t=1:10&paused ----------------------

function readMoment() {
  const params = new URLSearchParams(location.hash.slice(1));
  const text = params.get('t');
  const m = { time: 0, paused: params.has('paused') };
  if (text !== null) {
    const t = emulator.parseTime(text);
    if (t === null) showMessage(`#t=${text}: '${text}' is not a time: give seconds (75.5) or minutes:seconds (1:15.5)`);
    else m.time = t;
  }
  return m;
}

// The address follows the player: the moment seen (a copy of the address
// opens it again) and whether it is paused. Written over the current entry,
// which no hashchange follows.
// Until the show is played or sought, the address stays as it was given.
// While the show plays it is written once a second (browsers limit how
// often a page may write it), at once when the player's state changes.
let addressShown = location.hash, following = false, addressState = null, addressWritten = 0;
function followAddress() {
  if (!following || !player || !['paused', 'playing', 'held'].includes(player.state)) return;
  const paused = player.state !== 'playing';
  if (!paused && addressState === player.state && performance.now() - addressWritten < 1000) return;
  addressState = player.state;
  addressWritten = performance.now();
  const hash = `#t=${addressTime(player.time())}${paused ? '&paused' : ''}`;
  if (hash === addressShown) return;
  addressShown = hash;
  history.replaceState(history.state, '', hash);
}

// A time in the form the address gives it, so that the address reopens
// exactly the moment sought.
function exactTime(counts, up) { return emulator.parseTime(addressTime(Math.max(0, counts), up)); }

// A new run, brought to the address's moment, waiting for the start button.
function prepare() {
  clearMessage();
  moment = readMoment();
  seekRun(moment.time);
  if (!started) {
    startButton.disabled = false;
    // A moment asked to wait is shown as it is, the button out of its way.
    panel.classList.toggle('corner', moment.paused);
    panel.hidden = false;
  }
}

// A new run at `t` (the keys pressed for the program before it pressed
// again), shown there and waiting.
function seekRun(t) {
  player.prepare(t);
  if (emulator.ended()) ended(emulator.status());
  if (!started) startButton.textContent = t ? `Play from ${formatTime(t)}` : 'Start';
  updateBar();
}

async function play() {
  if (!player) return;
  if (player.state === 'held') return player.resume().then(updateBar);
  if (player.state !== 'paused') return;
  panel.hidden = true;
  started = following = true;
  clearMessage();
  try {
    const playing = player.play();
    updateBar();
    await playing;
  } catch (e) {
    if (!started) panel.hidden = false;
    showMessage(e.message);
  }
  updateBar();
  screen.focus();
}
startButton.addEventListener('click', play);

function togglePause() {
  if (!player) return;
  if (player.state === 'playing') {
    player.hold().then(updateBar);
    notice('paused');
  } else if (player.state === 'closing') {
    seekTo(0, true);
  } else {
    play();
  }
  updateBar();
}
playButton.addEventListener('click', togglePause);

// The program has ended (its end heard): its last screen is held until a
// key. An error message of the program is shown in its own words.
function ended(status) {
  const failure = emulator.failure();
  if (failure) showMessage(`The emulated PC failed: ${failure}`);
  else if (status !== 0) showMessage(emulator.consoleText().trim() || `The program ended with status ${status}.`);
  updateBar();
}

// After the end (or Ctrl+C): the start again, as the page opened.
function endShow() {
  player.stop();
  started = following = false;
  addressShown = '';
  history.replaceState(history.state, '', location.pathname + location.search);
  prepare();
  render();
}

// A seek, exact as the window's: a new run from power on, as fast as it
// goes to `t`, and on from there if the show was playing (or, after its end,
// to play it again); paused where it was paused.
// A seek to a scene lands at its start or just after (never in the scene
// before).
function seekTo(t, play_ = null, scene = false) {
  if (!player || player.state === 'idle' || player.state === 'loading') return;
  const playOn = play_ ?? (player.state === 'playing' || player.state === 'starting' || player.state === 'closing');
  const target = exactTime(Math.min(t, seekLimit()), scene);
  following = true;
  player.stop();
  clearMessage();
  seekRun(target);
  render();
  if (playOn) play();
  followAddress();
}

// Seeks go no further than the show's end (or, for a show that never ends,
// its last scene and a minute).
function seekLimit() {
  if (show.end !== null) return show.end;
  const last = show.scenes.length ? show.scenes[show.scenes.length - 1].time : 0;
  return Math.max(last + 60 * PIT_HZ, player.time());
}

window.addEventListener('hashchange', () => {
  if (!player) return;
  addressShown = location.hash;
  // Seeking is a replay: a new run, fast to the new moment, and on from
  // there if the show was playing.
  const wasPlaying = player.state === 'playing';
  player.stop();
  prepare();
  if (wasPlaying && !moment.paused) play();
});

// --- The control bar ---------------------------------------------------------

function barLength() {
  if (show.end !== null) return show.end;
  return seekLimit();
}

let dragging = null;  // the time under the pointer while the timeline is dragged

function updateBar() {
  if (!player) return;
  const t = player.time();
  const playing = player.state === 'playing' || player.state === 'starting';
  playButton.classList.toggle('playing', playing);
  playButton.title = playing ? 'Pause (P)' : 'Play (P)';
  playButton.setAttribute('aria-label', playing ? 'Pause' : 'Play');
  position.textContent = formatTime(dragging ?? t);
  const length = barLength();
  $('length').textContent = formatTime(length);
  const fraction = length > 0 ? Math.min(1, (dragging ?? t) / length) : 0;
  $('elapsed').style.width = `${fraction * 100}%`;
  $('thumb').style.left = `${fraction * 100}%`;
  timeline.setAttribute('aria-valuemax', String(Math.round(length / PIT_HZ)));
  timeline.setAttribute('aria-valuenow', String(Math.round(t / PIT_HZ)));
  followAddress();
  document.title = `VREDE  ${formatTime(t).replace(/\.\d$/, '')}  scene ${sceneIndex(t)}`;
}

// The scenes started by `t` (the show's first starts at 0).
function sceneIndex(t) {
  let n = 0;
  while (n < show.scenes.length && show.scenes[n].time <= t) ++n;
  return n;
}

function markScenes() {
  const marks = $('marks');
  marks.replaceChildren();
  const length = barLength();
  for (const [i, scene] of show.scenes.entries()) {
    const mark = document.createElement('span');
    mark.className = 'mark';
    mark.style.left = `${(scene.time / length) * 100}%`;
    mark.title = `${formatTime(scene.time)}  scene ${i + 1}: ${scene.what}`;
    marks.append(mark);
  }
}

function timeAt(e) {
  const box = timeline.getBoundingClientRect();
  const fraction = Math.min(1, Math.max(0, (e.clientX - box.left) / box.width));
  return Math.round(fraction * barLength());
}
function showSeekTime(e, t) {
  const label = $('seek-time');
  const box = timeline.getBoundingClientRect();
  label.style.left = `${Math.min(box.width, Math.max(0, e.clientX - box.left))}px`;
  const scene = show.scenes[sceneIndex(t) - 1];
  label.textContent = scene ? `${formatTime(t)}  ${scene.what}` : formatTime(t);
  label.hidden = false;
}
timeline.addEventListener('pointerdown', (e) => {
  if (!player || e.button !== 0) return;
  e.preventDefault();
  timeline.setPointerCapture(e.pointerId);
  timeline.classList.add('dragging');
  dragging = timeAt(e);
  showSeekTime(e, dragging);
  updateBar();
});
timeline.addEventListener('pointermove', (e) => {
  const t = timeAt(e);
  if (dragging !== null) {
    dragging = t;
    updateBar();
  }
  if (e.pointerType === 'mouse' || dragging !== null) showSeekTime(e, t);
});
timeline.addEventListener('pointerleave', () => { if (dragging === null) $('seek-time').hidden = true; });
function endDrag(e, seek) {
  if (dragging === null) return;
  const t = timeAt(e);
  dragging = null;
  timeline.classList.remove('dragging');
  $('seek-time').hidden = true;
  if (seek) seekTo(t);
  updateBar();
}
timeline.addEventListener('pointerup', (e) => endDrag(e, true));
timeline.addEventListener('pointercancel', (e) => endDrag(e, false));

function setVolume(percent) {
  const v = Math.min(400, Math.max(0, Math.round(percent / 10) * 10));
  volumeSlider.value = String(v);
  $('volume-value').textContent = `${v} %`;
  if (player) player.setVolume(v / 100);
  return v;
}
volumeSlider.addEventListener('input', () => setVolume(Number(volumeSlider.value)));

setInterval(() => {
  if (player) updateBar();
}, 250);

// --- The player's keys -------------------------------------------------------

// The screen as a PNG download, named for the moment as the window names it
// (a name this page has given already gets a number: -2, -3, ...).
const savedNames = new Set();
function saveScreen() {
  const stem = `vrede-${stampTime(player.time())}`;
  let name = `${stem}.png`;
  for (let n = 2; savedNames.has(name); ++n) name = `${stem}-${n}.png`;
  savedNames.add(name);
  picture.toBlob((blob) => {
    if (!blob) return showMessage(`${name}: the browser could not make the picture`);
    const link = document.createElement('a');
    link.href = URL.createObjectURL(blob);
    link.download = name;
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 10000);
    notice(`saved ${name}`);
  }, 'image/png');
}

function playerKey(key) {
  const t = player.time();
  switch (key) {
    case 'pause': return togglePause();
    case 'back': return seekTo(Math.max(0, t - SEEK_STEP));
    case 'forward': return seekTo(t + SEEK_STEP);
    case 'start': return seekTo(0);
    case 'previousScene': {
      // The scene shown is the last one started by now; the one before it
      // started at the change before.
      const index = sceneIndex(t);
      if (index >= 2) seekTo(show.scenes[index - 2].time, null, true);
      return;
    }
    case 'nextScene': {
      const next = show.scenes.find((s) => s.time > t);
      if (next) seekTo(next.time, null, true);
      return;
    }
    case 'saveScreen': return saveScreen();
    case 'louder': return notice(`volume ${setVolume(Number(volumeSlider.value) + 10)} %`);
    case 'quieter': return notice(`volume ${setVolume(Number(volumeSlider.value) - 10)} %`);
    case 'help': $('help').hidden = !$('help').hidden; return;
  }
}

document.addEventListener('keydown', (e) => {
  if (e.code === 'F11' || (e.altKey && (e.code === 'Enter' || e.code === 'NumpadEnter'))) {
    e.preventDefault();
    if (!e.repeat) toggleFullscreen();
    return;
  }
  if (!player || e.target === volumeSlider) return;
  const usage = keyUsage(e.code);
  if (usage === undefined) return;
  const modifiers = keyModifiers(e);
  // The player's keys, in every state but while a run is made; S saves the
  // screen too (F12 opens a browser's tools in some).
  // With the logo key held a key is the browser's or the desktop's.
  let key = e.metaKey ? null : emulator.playerKey(usage, modifiers);
  if (!key && e.code === 'KeyS' && !(modifiers & 0x0140) && !e.metaKey) key = 'saveScreen';
  if (key && player.state !== 'idle' && player.state !== 'starting') {
    e.preventDefault();
    if (!e.repeat || ['back', 'forward', 'louder', 'quieter'].includes(key)) playerKey(key);
    return;
  }
  if (player.state === 'playing') {
    if (e.ctrlKey && e.code === 'KeyC') {  // as DOS ends a program on Ctrl+C
      e.preventDefault();
      endShow();
    } else if (!e.metaKey) {
      e.preventDefault();
      if (!e.repeat) player.key(usage, modifiers);
    }
  } else if (player.state === 'closing') {
    // The last screen stays until a key (a modifier alone is none).
    if (!emulator.isModifier(usage)) {
      e.preventDefault();
      endShow();
    }
  }
});

// --- A show of one's own -----------------------------------------------------

// Its module: vrede.mxm, or else the tracker song among its files imported
// into one, in memory as vrede-tool's commands take a song. Lines to list
// with the check.
function importSong(files) {
  const names = [...files.keys()];
  if (names.some((n) => n.toLowerCase() === MODULE)) return [];
  const songs = names.filter((n) => !/\.pcx$/i.test(n)).sort((a, b) => /\.xm$/i.test(b) - /\.xm$/i.test(a));
  if (!songs.length) return [];
  const { note, error } = emulator.importSong(songs[0], MODULE);
  return [error ? { kind: 'problem', text: error } : { kind: 'note', text: note }];
}

// The check's timeline for the bar and the scene keys, and for a show of
// one's own its problems and warnings, listed before Start.
function checkShow(imported, listed) {
  const check = emulator.checkShow();
  show = { scenes: check.scenes, end: check.end };
  markScenes();
  const box = $('check');
  box.hidden = !listed;
  if (!listed) return;
  const items = [...imported.filter((i) => i.kind !== 'problem' || !check.problems.includes(i.text)),
    ...check.problems.map((text) => ({ kind: 'problem', text })),
    ...check.warnings.map((text) => ({ kind: 'warning', text }))];
  const problems = items.filter((i) => i.kind === 'problem').length;
  box.className = problems ? 'bad' : 'good';
  $('check-title').textContent = problems
    ? `${problems === 1 ? 'A problem' : `${problems} problems`} that will stop the show:`
    : `The show checks out${check.end !== null ? `: it plays for ${formatTime(check.end)}` : ''}.`;
  $('check-list').replaceChildren(...items.map((item) => {
    const li = document.createElement('li');
    li.className = item.kind;
    li.textContent = item.text;
    return li;
  }));
  $('check-report').textContent = check.report.join('\n');
}

async function useShow(load) {
  try {
    const files = await load();
    player.stop();
    player.forgetKeys();
    emulator.setShow(files);
    const imported = importSong(files);
    checkShow(imported, true);
    $('show-name').textContent = `Your show: ${[...files.keys()].sort().join(', ')}`;
    started = false;
    prepare();
    render();
  } catch (e) {
    showMessage(e.message);
  }
}

stage.addEventListener('dragover', (e) => {
  e.preventDefault();
  if (player) dropHint.hidden = false;
});
stage.addEventListener('dragleave', (e) => {
  if (e.target === stage || !stage.contains(e.relatedTarget)) dropHint.hidden = true;
});
stage.addEventListener('drop', (e) => {
  e.preventDefault();
  dropHint.hidden = true;
  if (player) useShow(() => droppedShow(e.dataTransfer));
});
$('files').addEventListener('change', (e) => {
  if (player && e.target.files.length) useShow(() => chosenShow(e.target.files));
  e.target.value = '';
});

// --- Start -------------------------------------------------------------------

async function init() {
  try {
    const [emu, files] = await Promise.all([Emulator.load(), defaultShow()]);
    emulator = emu;
    emulator.setShow(files);
    player = new ShowPlayer(emulator, picture, {
      picture: render,
      ended,
      failed: (text) => {
        showMessage(text);
        updateBar();
      },
    });
    checkShow([], false);
    prepare();
    render();
    startButton.focus();
  } catch (e) {
    startButton.textContent = 'Cannot start';
    showMessage(`The page cannot start: ${e.message || e}`);
  }
}

// For tests and the curious: what the page is doing.
window.vredePage = {
  get state() { return player ? player.state : 'loading'; },
  get ready() { return player !== null; },
  now: () => (emulator ? emulator.now() : 0),
  heard: () => (player && player.sound ? player.sound.heard() : 0),
  time: () => (player ? player.time() : 0),
  scenes: () => show.scenes.map((s) => s.time),
  length: () => barLength(),
  keys: () => (player ? player.keyLog.map((k) => k.time) : []),
  volume: () => (player ? player.volume : 1),
  sound: () => (player && player.sound
    ? { state: player.sound.context.state, rate: player.sound.rate, loudest: player.sound.loudest,
        played: player.sound.played, silent: player.sound.silent }
    : null),
  consoleText: () => (emulator ? emulator.consoleText() : ''),
};

init();
