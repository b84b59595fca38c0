// The page: loads the emulated PC and the default show, and connects them to
// the start button, the keyboard, fullscreen, the address's #t= moment and
// shows dropped onto the page.

import { Emulator, PIT_HZ } from './emulator.js';
import { ShowPlayer } from './show.js';
import { chosenShow, defaultShow, droppedShow } from './show-files.js';
import { keyModifiers, keyUsage } from './keys.js';

const $ = (id) => document.getElementById(id);
const stage = $('stage'), screen = $('screen'), picture = $('picture'), panel = $('panel');
const startButton = $('start'), message = $('message'), dropHint = $('drop'), position = $('position');

let emulator = null, player = null;
let moment = { time: 0, paused: false };

// --- Messages ----------------------------------------------------------------

function showMessage(text) {
  message.textContent = text;
  message.hidden = false;
}
function clearMessage() { message.hidden = true; }

function formatTime(counts) {
  const tenths = Math.floor((counts / PIT_HZ) * 10);
  const s = Math.floor(tenths / 10), m = Math.floor(s / 60);
  return `${m}:${String(s % 60).padStart(2, '0')}.${tenths % 10}`;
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
document.addEventListener('fullscreenchange', render);

function toggleFullscreen() {
  if (document.fullscreenElement) document.exitFullscreen();
  else stage.requestFullscreen().catch((e) => showMessage(`Fullscreen is not available here (${e.message})`));
}
$('fullscreen').addEventListener('click', toggleFullscreen);
stage.addEventListener('dblclick', (e) => {
  if (!panel.contains(e.target) || panel.classList.contains('corner')) toggleFullscreen();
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

// A new run, brought to the address's moment, waiting for the start button.
function prepare() {
  clearMessage();
  moment = readMoment();
  player.prepare(moment.time);
  position.textContent = formatTime(emulator.now());
  startButton.textContent = moment.time ? `Play from ${formatTime(moment.time)}` : 'Start';
  startButton.disabled = false;
  // A moment asked to wait is shown as it is, the button out of its way.
  panel.classList.toggle('corner', moment.paused);
  panel.hidden = false;
  if (emulator.ended()) ended(emulator.status());
}

async function play() {
  if (!player || player.state !== 'paused') return;
  panel.hidden = true;
  clearMessage();
  try {
    await player.play();
  } catch (e) {
    panel.hidden = false;
    showMessage(e.message);
  }
  screen.focus();
}
startButton.addEventListener('click', play);

// The program has ended (its end heard): its last screen is held until a
// key. An error message of the program is shown in its own words.
function ended(status) {
  const failure = emulator.failure();
  if (failure) showMessage(`The emulated PC failed: ${failure}`);
  else if (status !== 0) showMessage(emulator.consoleText().trim() || `The program ended with status ${status}.`);
}

function endShow() {
  player.stop();
  prepare();
  render();
}

window.addEventListener('hashchange', () => {
  if (!player) return;
  // Seeking is a replay: a new run, fast to the new moment, and on from
  // there if the show was playing.
  const wasPlaying = player.state === 'playing';
  player.stop();
  prepare();
  if (wasPlaying && !moment.paused) play();
});

setInterval(() => {
  if (player && (player.state === 'playing' || player.state === 'closing') && player.sound)
    position.textContent = formatTime(player.sound.heard());
}, 250);

// --- Keys --------------------------------------------------------------------

document.addEventListener('keydown', (e) => {
  if (e.code === 'F11' || (e.altKey && (e.code === 'Enter' || e.code === 'NumpadEnter'))) {
    e.preventDefault();
    if (!e.repeat) toggleFullscreen();
    return;
  }
  if (!player) return;
  const usage = keyUsage(e.code);
  if (player.state === 'playing') {
    if (e.ctrlKey && e.code === 'KeyC') {  // as DOS ends a program on Ctrl+C
      e.preventDefault();
      endShow();
    } else if (usage !== undefined && !e.metaKey) {
      e.preventDefault();
      if (!e.repeat) player.key(usage, keyModifiers(e));
    }
  } else if (player.state === 'closing') {
    // The last screen stays until a key (a modifier alone is none).
    if (usage !== undefined && !emulator.isModifier(usage)) {
      e.preventDefault();
      endShow();
    }
  }
});

// --- A show of one's own -----------------------------------------------------

async function useShow(load, label) {
  try {
    const files = await load();
    player.stop();
    emulator.setShow(files);
    $('show-name').textContent = `Your show: ${[...files.keys()].sort().join(', ')}`;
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
    player = new ShowPlayer(emulator, picture, { picture: render, ended });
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
  sound: () => (player && player.sound
    ? { state: player.sound.context.state, rate: player.sound.rate, loudest: player.sound.loudest,
        played: player.sound.played, silent: player.sound.silent }
    : null),
  consoleText: () => (emulator ? emulator.consoleText() : ''),
};

init();
