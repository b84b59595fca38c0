// The web page in a headless browser (Chromium, or Firefox through WebDriver
// BiDi): it loads cleanly, plays sound, shows the same moments as the native
// snapshots, works as a player (its keys and its control bar), passes other
// keys to the program, checks and imports a show dropped onto it and shows
// the program's error messages. Run by ctest with VREDE_WEB_PAGE (the built
// page), VREDE and VREDE_TOOL (the native programs), VREDE_DATA (the default
// show) and BROWSER (chromium or firefox) and BROWSER_PATH set.
import assert from 'node:assert/strict';
import { execFileSync, spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import zlib from 'node:zlib';

import puppeteer from 'puppeteer-core';

import { serve } from './server.mjs';

const env = (name) => {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set (ctest sets it)`);
  return value;
};
const PAGE = env('VREDE_WEB_PAGE'), VREDE = env('VREDE'), VREDE_TOOL = env('VREDE_TOOL'), DATA = env('VREDE_DATA');
const BROWSER = env('BROWSER'), BROWSER_PATH = env('BROWSER_PATH');
const PIT_HZ = 1193182;
const HERE = path.dirname(fileURLToPath(import.meta.url));

let server, browser, scratch, soundServer;

// Firefox plays sound only through a sound server (it has no null output of
// its own): a PulseAudio of the test's own with one sink that plays to
// nowhere, on a socket in the scratch folder, is given to it.
async function startSoundServer() {
  const folder = path.join(scratch, 'pulse');
  fs.mkdirSync(folder);
  const socket = path.join(folder, 'native');
  soundServer = spawn(env('PULSEAUDIO'), ['--daemonize=no', '--exit-idle-time=-1', '-n', '--use-pid-file=no',
    '--realtime=no', '--high-priority=no',
    '--disable-shm=yes', '--load=module-null-sink sink_name=nowhere',
    `--load=module-native-protocol-unix socket=${socket} auth-anonymous=1`],
  { env: { ...process.env, HOME: folder, XDG_RUNTIME_DIR: folder }, stdio: 'ignore' });
  // On a busy machine the server can take many seconds to come up; one that
  // has ended will not.
  let ended = false;
  soundServer.on('exit', () => { ended = true; });
  for (let i = 0; i < 600 && !ended && !fs.existsSync(socket); ++i) await sleep(50);
  if (!fs.existsSync(socket))
    throw new Error(`the sound server for Firefox ${ended ? 'ended' : 'did not start in 30 s'} (no ${socket})`);
  return `unix:${socket}`;
}

before(async () => {
  scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'vrede-web-test-'));
  server = await serve(PAGE);
  browser = await puppeteer.launch(BROWSER === 'firefox'
    ? {
      browser: 'firefox',
      executablePath: BROWSER_PATH,
      headless: true,
      env: { ...process.env, PULSE_SERVER: await startSoundServer() },
      // Sound without a click of its own.
      extraPrefsFirefox: { 'media.autoplay.default': 0, 'media.autoplay.blocking_policy': 0 },
    }
    : {
      executablePath: BROWSER_PATH,
      headless: true,
      // Root in a container has no sandbox; the audio output is the browser's own null sink.
      args: [...(process.getuid() === 0 ? ['--no-sandbox'] : []), '--mute-audio'],
    });
});

after(async () => {
  if (browser) await browser.close();
  if (server) await server.close();
  if (soundServer) soundServer.kill();
  fs.rmSync(scratch, { recursive: true, force: true });
});

// A page at `hash`, its console errors and failed loads collected in `problems`.
// The page's downloads are kept as {name, base64} in window.downloads.
async function open(hash = '', viewport = { width: 960, height: 800 }) {
  const page = await browser.newPage();
  await page.evaluateOnNewDocument(() => {
    window.downloads = [];
    const click = HTMLAnchorElement.prototype.click;
    HTMLAnchorElement.prototype.click = function () {
      if (!this.download) return click.call(this);
      fetch(this.href).then((r) => r.arrayBuffer()).then((bytes) => {
        let text = '';
        for (const b of new Uint8Array(bytes)) text += String.fromCharCode(b);
        window.downloads.push({ name: this.download, base64: btoa(text) });
      });
    };
  });
  const problems = [];
  page.on('console', (m) => { if (m.type() === 'error') problems.push(`console: ${m.text()}`); });
  page.on('pageerror', (e) => problems.push(`page error: ${e.message}`));
  page.on('requestfailed', (r) => problems.push(`failed to load ${r.url()}`));
  // Everything comes from the page's own folder: nothing from elsewhere.
  page.on('request', (r) => {
    if (!r.url().startsWith(server.url) && !/^(data|blob):/.test(r.url())) problems.push(`fetched ${r.url()}`);
  });
  await page.setViewport(viewport);
  // The page loads and compiles its module, then runs the show to the
  // address's moment before it is ready: a second or two on an idle machine,
  // but the browser's share of a busy one can make it thirty and more.
  await page.goto(`${server.url}index.html${hash}`, { timeout: 90000 });
  await page.waitForFunction(() => window.vredePage.ready, { timeout: 90000 });
  return { page, problems };
}

// The RGB pixels of a canvas on the page, with its size.
async function canvasRgb(page, id) {
  const { width, height, data } = await page.evaluate((canvasId) => {
    const c = document.getElementById(canvasId);
    const rgba = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    let text = '';
    for (let i = 0; i < rgba.length; i += 4) text += String.fromCharCode(rgba[i], rgba[i + 1], rgba[i + 2]);
    return { width: c.width, height: c.height, data: btoa(text) };
  }, id);
  return { width, height, rgb: Buffer.from(data, 'base64') };
}

// A PNG's RGB pixels (ImageMagick decodes it), with its size.
function pngRgb(file) {
  const header = fs.readFileSync(file);
  const width = header.readUInt32BE(16), height = header.readUInt32BE(20);
  return { width, height, rgb: execFileSync('convert', [file, '-depth', '8', 'rgb:-'], { maxBuffer: 1 << 26 }) };
}

// `image` scaled to width x height with square-edged pixels: each pixel of
// the result takes the source pixel under its centre.
function nearestScaled(image, width, height) {
  const out = Buffer.alloc(width * height * 3);
  for (let y = 0; y < height; ++y) {
    const sy = Math.floor(((y + 0.5) * image.height) / height);
    for (let x = 0; x < width; ++x) {
      const sx = Math.floor(((x + 0.5) * image.width) / width);
      image.rgb.copy(out, (y * width + x) * 3, (sy * image.width + sx) * 3, (sy * image.width + sx) * 3 + 3);
    }
  }
  return { width, height, rgb: out };
}

function differingPixels(a, b) {
  assert.deepEqual([a.width, a.height], [b.width, b.height], 'the sizes differ');
  let n = 0;
  for (let i = 0; i < a.rgb.length; i += 3)
    if (a.rgb[i] !== b.rgb[i] || a.rgb[i + 1] !== b.rgb[i + 1] || a.rgb[i + 2] !== b.rgb[i + 2]) ++n;
  return n;
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// A copy of the default show in the scratch folder, changed by `change`.
function showCopy(name, change = () => {}) {
  const show = path.join(scratch, name);
  fs.mkdirSync(show);
  for (const file of fs.readdirSync(DATA)) fs.copyFileSync(path.join(DATA, file), path.join(show, file));
  change(show);
  return show;
}

// A zip of `folder` holding it as a folder of its own (deflated, as zip tools make them).
function zipOf(folder) {
  const base = path.join(scratch, `${path.basename(folder)}-zipped`);
  execFileSync('python3', ['-c', 'import shutil, sys; shutil.make_archive(sys.argv[1], "zip", sys.argv[2], sys.argv[3])',
    base, path.dirname(folder), path.basename(folder)]);
  return fs.readFileSync(`${base}.zip`);
}

// Files (name -> bytes) dropped onto the page's picture.
function drop(page, files) {
  return page.evaluate((list) => {
    const dropped = new DataTransfer();
    for (const [name, base64] of list) dropped.items.add(new File([Uint8Array.from(atob(base64), (c) => c.charCodeAt(0))], name));
    const stage = document.getElementById('stage');
    for (const type of ['dragover', 'drop'])
      stage.dispatchEvent(new DragEvent(type, { dataTransfer: dropped, bubbles: true, cancelable: true }));
  }, [...files].map(([name, bytes]) => [name, Buffer.from(bytes).toString('base64')]));
}

// vrede's own snapshot at `t` (as the address writes it) of the default show.
function snapshot(t, data = DATA) {
  const file = path.join(scratch, `snapshot-${t.replace(/[:.]/g, '_')}.png`);
  const [m, sec] = t.includes(':') ? t.split(':').map(Number) : [0, Number(t)];
  execFileSync(VREDE, ['--data', data, '--snapshot', `${t}=${file}`, '--until', String(m * 60 + sec + 0.1)],
    { stdio: ['ignore', 'ignore', 'inherit'] });
  return pngRgb(file);
}

const vredePage = (page) => page.evaluate(() => ({
  state: window.vredePage.state, time: window.vredePage.time(), sound: window.vredePage.sound(),
  hash: location.hash, volume: window.vredePage.volume(),
}));
const momentOf = (hash) => new URLSearchParams(hash.slice(1)).get('t');

// The page's PNG downloads so far, as {name, image}.
async function downloads(page) {
  const list = await page.evaluate(() => window.downloads);
  return list.map(({ name, base64 }) => {
    const file = path.join(scratch, `download-${name}`);
    fs.writeFileSync(file, Buffer.from(base64, 'base64'));
    return { name, image: pngRgb(file) };
  });
}

// A click on the control bar's timeline at emulated time `t` (in seconds).
async function clickTimeline(page, seconds, steps = null) {
  const { left, top, width, height, length } = await page.evaluate(() => {
    const box = document.getElementById('timeline').getBoundingClientRect();
    return { left: box.left, top: box.top, width: box.width, height: box.height, length: window.vredePage.length() };
  });
  const x = (s) => left + (width * s * PIT_HZ) / length;
  if (steps === null) return page.mouse.click(x(seconds), top + height / 2);
  // A drag from the first time to the last.
  await page.mouse.move(x(steps[0]), top + height / 2);
  await page.mouse.down();
  for (const s of steps.slice(1)) await page.mouse.move(x(s), top + height / 2, { steps: 3 });
  await page.mouse.up();
}

// A byte at a time through a table: the zips below hold up to 200 MB to
// check, which a bit at a time would take many seconds of the test's time
// (and minutes on a busy machine).
const CRC_TABLE = Uint32Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(bytes) {
  let c = 0xFFFFFFFF;
  for (let i = 0; i < bytes.length; ++i) c = CRC_TABLE[(c ^ bytes[i]) & 0xFF] ^ (c >>> 8);
  return (c ^ 0xFFFFFFFF) >>> 0;
}

// A zip of entries e0, e1, ...: {size: what the headers say it unpacks to,
// deflate: N (N zero bytes deflated) or stored: N (N bytes as they are),
// shared: its data is the first entry's}.
function makeZip(entries) {
  const locals = [], central = [];
  let offset = 0, firstOffset = 0;
  // Entries of the same content are packed and checked once.
  const packed = new Map();
  const pack = (e) => {
    const key = `${e.deflate}/${e.stored}`;
    if (!packed.has(key)) {
      const plain = Buffer.alloc(e.deflate ?? e.stored, 7);
      packed.set(key, { data: e.deflate !== undefined ? zlib.deflateRawSync(plain) : plain, crc: crc32(plain) });
    }
    return packed.get(key);
  };
  entries.forEach((e, i) => {
    const name = Buffer.from(`e${i}`);
    const { data, crc } = pack(e);
    const header = (signature, size) => {
      const h = Buffer.alloc(size);
      h.writeUInt32LE(signature, 0);
      return h;
    };
    const fill = (h, at) => {
      h.writeUInt16LE(e.deflate !== undefined ? 8 : 0, at + 2);
      h.writeUInt32LE(crc >>> 0, at + 8);
      h.writeUInt32LE(data.length, at + 12);
      h.writeUInt32LE(e.size, at + 16);
      h.writeUInt16LE(name.length, at + 20);
    };
    let at = offset;
    if (!e.shared || i === 0) {
      const local = header(0x04034b50, 30);
      fill(local, 6);
      locals.push(local, name, data);
      offset += 30 + name.length + data.length;
    } else {
      at = firstOffset;
    }
    if (i === 0) firstOffset = at;
    const c = header(0x02014b50, 46);
    fill(c, 8);
    c.writeUInt32LE(at, 42);
    central.push(c, name);
  });
  const directory = Buffer.concat(central);
  const end = Buffer.alloc(22);
  end.writeUInt32LE(0x06054b50, 0);
  end.writeUInt16LE(entries.length, 8);
  end.writeUInt16LE(entries.length, 10);
  end.writeUInt32LE(directory.length, 12);
  end.writeUInt32LE(offset, 16);
  return Buffer.concat([...locals, directory, end]);
}

describe('the web page', () => {
  test('loads without errors and plays sound after the start button, paced by its clock', async () => {
    const { page, problems } = await open();
    assert.equal(await page.evaluate(() => window.vredePage.state), 'paused');
    await page.click('#start');
    await page.waitForFunction(() => { const s = window.vredePage.sound(); return s && s.played > 2 * s.rate; },
      { timeout: 30000 });
    const sound = await page.evaluate(() => window.vredePage.sound());
    assert.equal(sound.state, 'running');
    assert.ok(sound.loudest > 0.01, `the sound is silence (loudest sample ${sound.loudest})`);
    // The emulation keeps just ahead of what is heard: neither running away
    // nor falling behind into gaps.
    const { now, heard } = await page.evaluate(() => ({ now: window.vredePage.now(), heard: window.vredePage.heard() }));
    assert.ok(now >= heard && now - heard < 0.5 * PIT_HZ, `emulated ${now / PIT_HZ} s, heard ${heard / PIT_HZ} s`);
    assert.ok(sound.silent < 0.25 * sound.rate, `${sound.silent} frames of gaps in the sound`);
    // Fullscreen by a double-click on the picture, back by F11.
    await page.mouse.click(480, 300, { count: 2 });
    await page.waitForFunction(() => document.fullscreenElement === document.getElementById('player'), { timeout: 5000 });
    // There the control bar goes when the pointer rests, and comes with a tap on the picture.
    await page.waitForFunction(() => document.getElementById('player').classList.contains('idle'), { timeout: 5000 });
    await page.touchscreen.tap(480, 300);
    await page.waitForFunction(() => !document.getElementById('player').classList.contains('idle'), { timeout: 5000 });
    await page.keyboard.press('F11');
    await page.waitForFunction(() => document.fullscreenElement === null, { timeout: 5000 });
    assert.deepEqual(problems, []);
    await page.close();
  });

  test("a dropped folder with an XM song instead of vrede.mxm is imported on the page and plays at the card's rate", async () => {
    // 19 channels: 617400 / 19 Hz, a rate the audio context keeps a little off.
    const show = showCopy('voices', (folder) => {
      fs.rmSync(path.join(folder, 'vrede.mxm'));
      execFileSync('python3', [path.join(HERE, 'xm_song.py'), path.join(folder, 'voices.xm'), '19']);
    });
    const { page, problems } = await open();
    await drop(page, [['voices.zip', zipOf(show)]]);
    await page.waitForFunction(() => document.getElementById('show-name').textContent !== '', { timeout: 20000 });
    const listed = await page.$$eval('#check-list li', (items) => items.map((li) => li.textContent));
    assert.ok(listed.some((line) => /^voices\.xm: not a module: imported in memory from XM as `vrede-tool import --lossy --fit` does.*, as vrede\.mxm$/.test(line)),
      listed.join('\n'));
    await page.click('#start');
    await page.waitForFunction(() => { const s = window.vredePage.sound(); return s && s.played > s.rate; }, { timeout: 20000 });
    const sound = await page.evaluate(() => window.vredePage.sound());
    assert.equal(sound.rate, 617400 / 19);
    assert.ok(sound.loudest > 0.01, `the sound is silence (loudest sample ${sound.loudest})`);
    assert.deepEqual(problems, []);
    await page.close();
  });

  test('#t=T&paused shows the same screen as vrede --snapshot T, on the page and scaled to 4:3', async () => {
    // The logo fading in and shown, a picture, the closing scroller (text mode).
    const moments = ['0.5', '3.9', '0:27', '2:17.5'];
    const shots = moments.map((t, i) => ({ t, file: path.join(scratch, `moment${i}.png`) }));
    execFileSync(VREDE, ['--data', DATA, ...shots.flatMap((s) => ['--snapshot', `${s.t}=${s.file}`]), '--until', '2:18'],
      { stdio: ['ignore', 'ignore', 'inherit'] });
    for (const shot of shots) {
      const { page, problems } = await open(`#t=${shot.t}&paused`);
      const expected = pngRgb(shot.file);
      const own = await canvasRgb(page, 'picture');
      assert.equal(differingPixels(own, expected), 0, `${shot.t}: the screen differs from the snapshot`);
      const shown = await canvasRgb(page, 'screen');
      assert.ok(Math.abs(shown.width * 3 - shown.height * 4) <= 4, `${shot.t}: ${shown.width} x ${shown.height} is not 4:3`);
      assert.equal(differingPixels(shown, nearestScaled(expected, shown.width, shown.height)), 0,
        `${shot.t}: the scaled screen is not the snapshot with square-edged pixels`);
      assert.equal(await page.evaluate(() => window.vredePage.state), 'paused');
      assert.deepEqual(problems, []);
      await page.close();
    }
  });

  test('a new moment in the address while the sound opens leaves that moment shown and no sound', async () => {
    const { page, problems } = await open();
    await page.evaluate(() => {
      document.getElementById('start').click();
      location.hash = '#t=0:27&paused';
    });
    await page.waitForFunction(() => window.vredePage.now() >= 27 * 1193182, { timeout: 20000 });
    await sleep(1000);
    assert.equal(await page.evaluate(() => window.vredePage.state), 'paused');
    assert.equal(await page.evaluate(() => window.vredePage.sound()), null);
    assert.ok(await page.evaluate(() => window.vredePage.now()) < 27.1 * PIT_HZ, 'the show went on');
    assert.deepEqual(problems, []);
    await page.close();
  });

  test('a key during the picture sequence cuts the show short, and the closing screen waits for a key', async () => {
    const { page, problems } = await open('#t=1:00');
    await page.click('#start');
    await page.waitForFunction(() => window.vredePage.state === 'playing', { timeout: 20000 });
    await sleep(300);
    // The player's keys work the player and never reach the PC: no cut.
    for (const key of ['KeyP', 'KeyP', 'Equal', 'Minus', 'KeyH', 'F1']) await page.keyboard.press(key);
    await page.waitForFunction(() => window.vredePage.state === 'playing', { timeout: 5000 });
    // A second and a half of the show on (of emulated time, which a busy
    // machine's page makes more slowly than the clock).
    const played = await page.evaluate(() => window.vredePage.now());
    await page.waitForFunction((from) => window.vredePage.now() >= from + 1.5 * 1193182, { timeout: 30000 }, played);
    assert.doesNotMatch(await page.evaluate(() => window.vredePage.consoleText()), /starring/, 'a player key cut the show short');
    await page.keyboard.press(' ');
    // The pictures fade out, the closing lines are printed and the program ends.
    await page.waitForFunction(() => window.vredePage.state === 'closing', { timeout: 20000 });
    const { now, text } = await page.evaluate(() => ({ now: window.vredePage.now(), text: window.vredePage.consoleText() }));
    assert.ok(now < 72 * PIT_HZ, `the program ended at ${now / PIT_HZ} s, not at once`);
    assert.match(text, /starring: vorlig snarvika pelkrot domvel/);
    await sleep(500);
    assert.equal(await page.evaluate(() => window.vredePage.state), 'closing', 'the closing screen went away by itself');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => window.vredePage.state === 'paused', { timeout: 10000 });
    assert.deepEqual(problems, []);
    await page.close();
  });

  test('a zip of a show folder dropped onto the page plays that show; one cut short is refused by name', async () => {
    // The default show with the logo's file holding another picture, zipped
    // in a folder of its own (deflated, as zip tools make them).
    const show = showCopy('myshow', (folder) => fs.copyFileSync(path.join(DATA, 'ojoj.pcx'), path.join(folder, 'vasklogo.pcx')));
    const zipped = zipOf(show);
    const expected = snapshot('3.9', show);

    const { page, problems } = await open('#t=3.9&paused');
    // Cut short, it is refused by its name, and the default show stays.
    await drop(page, [['myshow.zip', zipped.subarray(0, zipped.length - 100)]]);
    await page.waitForFunction(() => !document.getElementById('message').hidden, { timeout: 20000 });
    assert.match(await page.$eval('#message', (e) => e.textContent), /^myshow\.zip: /);
    assert.equal(await page.$eval('#show-name', (e) => e.textContent), '');
    await drop(page, [['myshow.zip', zipped]]);
    await page.waitForFunction(() => document.getElementById('show-name').textContent !== '', { timeout: 20000 });
    assert.equal(differingPixels(await canvasRgb(page, 'picture'), expected), 0, 'not the zipped show at 3.9');
    assert.deepEqual(problems, []);
    await page.close();
  });

  test('a moment after another starts the program afresh: a pattern delay under way does not carry over', async () => {
    // Every row of the song holds a pattern delay of 15 rows; at 2.9 s one
    // is under way. The run to 4.3 s that follows (the logo fading out after
    // sync 1) must start from power on, as vrede --snapshot does.
    const show = path.join(scratch, 'delays');
    fs.mkdirSync(show);
    for (const file of fs.readdirSync(DATA)) fs.copyFileSync(path.join(DATA, file), path.join(show, file));
    const song = path.join(scratch, 'delays.xm'), cues = path.join(scratch, 'delays.cues');
    execFileSync('python3', [path.join(HERE, 'xm_song.py'), song, '2', '15']);
    fs.writeFileSync(cues, '0:2 1\n0:4 2\n0:6 3\n');
    execFileSync(VREDE_TOOL, ['import', song, '-o', path.join(show, 'vrede.mxm'), '--syncs', cues],
      { stdio: ['ignore', 'ignore', 'inherit'] });
    const expected = path.join(scratch, 'delays-4.3.png');
    execFileSync(VREDE, ['--data', show, '--snapshot', `4.3=${expected}`, '--until', '4.4'],
      { stdio: ['ignore', 'ignore', 'inherit'] });

    const { page, problems } = await open('#t=2.9&paused');
    await (await page.$('#files')).uploadFile(...fs.readdirSync(show).map((file) => path.join(show, file)));
    await page.waitForFunction(() => document.getElementById('show-name').textContent !== '', { timeout: 20000 });
    await page.waitForFunction(() => window.vredePage.now() >= 2.9 * 1193182, { timeout: 20000 });
    await page.evaluate(() => { location.hash = '#t=4.3&paused'; });
    await page.waitForFunction(() => window.vredePage.now() >= 4.3 * 1193182, { timeout: 20000 });
    assert.equal(differingPixels(await canvasRgb(page, 'picture'), pngRgb(expected)), 0,
      'the second run at 4.3 s differs from the snapshot');
    assert.deepEqual(problems, []);
    await page.close();
  });

  // Each case: a change to the default show, and the moment the page is
  // brought to (the error comes while it runs there).
  const broken = [
    { name: 'a damaged module', moment: '', change: (show) => fs.truncateSync(path.join(show, 'vrede.mxm'), 1000) },
    { name: 'a missing picture', moment: '#t=30&paused', change: (show) => fs.rmSync(path.join(show, 'ojoj.pcx')) },
  ];
  for (const { name, moment, change } of broken) {
    test(`${name}: the error is shown in the program's words`, async () => {
      const show = path.join(scratch, name.replace(/ /g, '-'));
      fs.mkdirSync(show);
      for (const file of fs.readdirSync(DATA)) fs.copyFileSync(path.join(DATA, file), path.join(show, file));
      change(show);
      const native = spawnSync(VREDE, ['--headless', '--data', show, '--until', '40'], { encoding: 'latin1' });
      assert.equal(native.status, 1, native.stderr);
      const words = native.stdout.trim().split('\n').pop();
      assert.ok(words.length > 0, 'vrede printed no message');

      const { page } = await open(moment);
      await (await page.$('#files')).uploadFile(...fs.readdirSync(show).map((file) => path.join(show, file)));
      await page.waitForFunction(() => !document.getElementById('message').hidden, { timeout: 20000 });
      const shown = await page.$eval('#message', (e) => e.textContent);
      assert.ok(shown.includes(words), `the page says ${JSON.stringify(shown)}, vrede says ${JSON.stringify(words)}`);
      await page.close();
    });
  }
  test('the player: touch starts it, P pauses picture and sound together, the bar and the keys seek exactly, F12 saves that screen', async () => {
    const { page, problems } = await open();
    const box = await (await page.$('#start')).boundingBox();
    await page.touchscreen.tap(box.x + box.width / 2, box.y + box.height / 2);
    await page.waitForFunction(() => { const s = window.vredePage.sound(); return s && s.played > s.rate / 2; }, { timeout: 20000 });

    // P: the picture, the sound and the time stand still; the address says where.
    await page.keyboard.press('KeyP');
    await page.waitForFunction(() => window.vredePage.state === 'held', { timeout: 5000 });
    await sleep(300);
    const held = await vredePage(page), heldPicture = await canvasRgb(page, 'picture');
    await sleep(700);
    const still = await vredePage(page);
    assert.equal(still.sound.played, held.sound.played, 'the sound went on while paused');
    assert.equal(still.time, held.time, 'the time went on while paused');
    assert.equal(differingPixels(await canvasRgb(page, 'picture'), heldPicture), 0, 'the picture went on while paused');
    assert.match(still.hash, /^#t=0:0\d(\.\d+)?&paused$/);
    // P again: on from there, without a jump.
    await page.keyboard.press('KeyP');
    await page.waitForFunction((p) => window.vredePage.sound().played > p + 4000, { timeout: 5000 }, held.sound.played);
    const resumed = await vredePage(page);
    assert.ok(resumed.time >= held.time && resumed.time < held.time + PIT_HZ, `on from ${held.time / PIT_HZ} s at ${resumed.time / PIT_HZ} s`);
    assert.doesNotMatch(resumed.hash, /paused/);

    // The volume by + and - and by the bar's slider; help by H and F1.
    await page.keyboard.press('Equal');
    await page.keyboard.press('Equal');
    await page.keyboard.press('Minus');
    assert.equal((await vredePage(page)).volume, 1.1);
    assert.equal(await page.$eval('#volume', (e) => e.value), '110');
    await page.$eval('#volume', (e) => { e.value = '250'; e.dispatchEvent(new Event('input')); });
    assert.equal((await vredePage(page)).volume, 2.5);
    await page.keyboard.press('KeyH');
    assert.equal(await page.$eval('#help', (e) => e.hidden), false);
    await page.keyboard.press('F1');
    assert.equal(await page.$eval('#help', (e) => e.hidden), true);

    // Paused, a click on the timeline at 2:00: that moment, exactly as vrede's snapshot.
    await page.click('#play');
    await page.waitForFunction(() => window.vredePage.state === 'held', { timeout: 5000 });
    await clickTimeline(page, 120);
    await page.waitForFunction(() => window.vredePage.state === 'paused' && /paused/.test(location.hash), { timeout: 20000 });
    let at = await vredePage(page);
    const t = momentOf(at.hash);
    assert.ok(Math.abs(at.time - 120 * PIT_HZ) < 0.5 * PIT_HZ, `the click at 2:00 went to ${t}`);
    const expected = snapshot(t);
    assert.equal(differingPixels(await canvasRgb(page, 'picture'), expected), 0, `the screen at ${t} differs from the snapshot`);
    // F12 and S: the screen as a PNG named for the moment, the snapshot's pixels.
    await page.keyboard.press('F12');
    await page.keyboard.press('KeyS');
    await page.waitForFunction(() => window.downloads.length === 2, { timeout: 5000 });
    const ms = Math.floor((at.time * 1000) / PIT_HZ);
    const name = `vrede-${Math.floor(ms / 60000)}m${String(Math.floor(ms / 1000) % 60).padStart(2, '0')}.${String(ms % 1000).padStart(3, '0')}s`;
    const saved = await downloads(page);
    assert.deepEqual(saved.map((d) => d.name).sort(), [`${name}-2.png`, `${name}.png`]);
    for (const d of saved) {
      assert.equal(differingPixels(d.image, expected), 0, `${d.name} is not the snapshot`);
    }

    // The keys' seeks: Page Down to the next scene's start, Page Up back,
    // Left 10 s back, Home the start; a drag on the timeline.
    const scenes = await page.evaluate(() => window.vredePage.scenes());
    const next = scenes.find((s) => s > at.time);
    await page.keyboard.press('PageDown');
    at = await vredePage(page);
    assert.ok(at.time >= next && at.time < next + PIT_HZ / 1000, `Page Down: ${at.time}, the next scene at ${next}`);
    const previous = scenes[scenes.indexOf(next) - 1];
    await page.keyboard.press('PageUp');
    at = await vredePage(page);
    assert.ok(at.time >= previous && at.time < previous + PIT_HZ / 1000, `Page Up: ${at.time}, the scene before at ${previous}`);
    await page.keyboard.press('ArrowLeft');
    assert.ok(Math.abs((await vredePage(page)).time - (at.time - 10 * PIT_HZ)) < PIT_HZ / 1000, 'Left is not 10 s back');
    await page.keyboard.press('Home');
    assert.ok((await vredePage(page)).time <= 1, 'Home is not the start');
    await clickTimeline(page, null, [20, 40, 30]);
    at = await vredePage(page);
    assert.ok(Math.abs(at.time - 30 * PIT_HZ) < 0.5 * PIT_HZ, `the drag ended at 0:30, the show at ${at.time / PIT_HZ} s`);
    assert.equal(at.state, 'paused');
    assert.equal(differingPixels(await canvasRgb(page, 'picture'), snapshot(momentOf(at.hash))), 0, 'not the snapshot after the drag');

    // Right while playing: 10 s on, and on playing.
    await page.keyboard.press('KeyP');
    await page.waitForFunction(() => window.vredePage.state === 'playing', { timeout: 5000 });
    await page.keyboard.press('ArrowRight');
    await page.waitForFunction((from) => window.vredePage.state === 'playing' && window.vredePage.time() > from + 10 * 1193182,
      { timeout: 10000 }, at.time);
    assert.deepEqual(problems, []);
    await page.close();
  });

  test('a seek presses the keys pressed for the show again at their moments, as vrede --key-at does', async () => {
    const { page, problems } = await open('#t=1:00');
    await page.click('#start');
    await page.waitForFunction(() => window.vredePage.state === 'playing', { timeout: 20000 });
    await sleep(300);
    await page.keyboard.press(' ');  // cuts the show short: the pictures fade out
    await page.waitForFunction(() => window.vredePage.keys().length === 1, { timeout: 5000 });
    const [key] = await page.evaluate(() => window.vredePage.keys());
    // Half a second later, in the fade-out that the key began.
    const t = ((key + 0.5 * PIT_HZ) / PIT_HZ).toFixed(3);
    await page.evaluate((moment) => { location.hash = `#t=${moment}&paused`; }, t);
    await page.waitForFunction((moment) => window.vredePage.state === 'paused' && window.vredePage.now() >= moment * 1193182 - 1,
      { timeout: 20000 }, Number(t));
    const file = path.join(scratch, 'key-at.png');
    execFileSync(VREDE, ['--data', DATA, '--key-at', (key / PIT_HZ).toFixed(9), '--snapshot', `${t}=${file}`, '--until', String(Number(t) + 0.1)],
      { stdio: ['ignore', 'ignore', 'inherit'] });
    const shown = await canvasRgb(page, 'picture');
    assert.equal(differingPixels(shown, pngRgb(file)), 0, `the screen at ${t} is not vrede's with the key at ${key / PIT_HZ} s`);
    assert.ok(differingPixels(shown, snapshot(t)) > 0, 'the key made no difference: the test shows nothing');
    assert.deepEqual(problems, []);
    await page.close();
  });

  test('a dropped show is checked before Start, in the words of vrede-tool check', async () => {
    const show = showCopy('unchecked', (folder) => fs.rmSync(path.join(folder, 'ojoj.pcx')));
    const check = spawnSync(VREDE_TOOL, ['check', show], { encoding: 'utf8' });
    const words = check.stdout.split('\n').filter((line) => line.startsWith('  problem: ')).map((line) => line.slice(11));
    assert.ok(words.some((w) => w === 'ojoj.pcx is missing'), check.stdout);

    const { page, problems } = await open();
    await drop(page, fs.readdirSync(show).map((file) => [file, fs.readFileSync(path.join(show, file))]));
    await page.waitForFunction(() => !document.getElementById('check').hidden, { timeout: 20000 });
    const listed = await page.$$eval('#check-list li.problem', (items) => items.map((li) => li.textContent));
    assert.deepEqual(listed, words);
    assert.equal(await page.evaluate(() => window.vredePage.state), 'paused', 'not waiting for Start');
    assert.equal(await page.$eval('#panel', (e) => e.hidden), false);

    // A song the page cannot import (a MOD: no libxmp in the browser) instead of vrede.mxm.
    const mod = Buffer.alloc(1084);
    mod.write('M.K.', 1080);
    await drop(page, [...fs.readdirSync(DATA).filter((file) => file !== 'vrede.mxm').map((file) => [file, fs.readFileSync(path.join(DATA, file))]),
      ['song.mod', mod]]);
    await page.waitForFunction(() => [...document.querySelectorAll('#check-list li.problem')].some((li) => li.textContent.startsWith('song.mod')),
      { timeout: 20000 });
    const refused = await page.$$eval('#check-list li.problem', (items) => items.map((li) => li.textContent));
    assert.match(refused[0], /^song\.mod: not an MXM module, nor a song the import takes: is not an XM song.*vrede-tool import/);
    assert.ok(refused.includes('vrede.mxm is missing'), refused.join('\n'));
    assert.deepEqual(problems, []);
    await page.close();
  });

  test("a zip's entries are held against the show's limit from their headers, before anything is unpacked", async () => {
    const { page } = await open();
    // Zips made here: each entry's declared size, its data (deflated or
    // stored) and where its central directory entry says it begins.
    const cases = [
      { name: 'one entry that says it is larger than a show may be', entries: [{ size: 65 << 20, deflate: 1000 }],
        error: /^big\.zip: the show would unpack to more than 64 MB \(e0 brings it to 65 MB\)$/ },
      { name: 'a hundred entries that share one megabyte of data (an overlapping zip)',
        entries: Array.from({ length: 100 }, () => ({ size: 1 << 20, deflate: 1 << 20, shared: true })),
        error: /^big\.zip: the show would unpack to more than 64 MB \(e64 brings it to 65 MB\)$/ },
      { name: 'an entry that unpacks to far more than its header says', entries: [{ size: 1000, deflate: 200 << 20 }],
        error: /^big\.zip: damaged \(e0 unpacks to more than the 1000 bytes its header gives\)$/ },
      { name: 'entries within the limit', entries: [{ size: 5000, deflate: 5000 }, { size: 300, stored: 300 }], error: null },
    ];
    for (const { name, entries, error } of cases) {
      const zip = makeZip(entries);
      const result = await page.evaluate(async (base64) => {
        const { readZip } = await import('./show-files.js');
        try {
          const files = await readZip('big.zip', Uint8Array.from(atob(base64), (c) => c.charCodeAt(0)));
          return { files: files.map(([n, bytes]) => [n, bytes.length]) };
        } catch (e) {
          return { error: e.message };
        }
      }, zip.toString('base64'));
      if (error) assert.match(result.error || '', error, name);
      else assert.deepEqual(result, { files: [['e0', 5000], ['e1', 300]] }, name);
    }
    await page.close();
  });

  test('a sound that cannot be opened again is said so, with nothing left open', async () => {
    const { page } = await open('#t=5');
    // The second audio output the page opens fails; every one is kept to look at.
    await page.evaluate(() => {
      const Real = window.AudioContext;
      window.contexts = [];
      window.AudioContext = class extends Real {
        constructor(options) {
          super(options);
          window.contexts.push(this);
          if (window.contexts.length === 2) this.audioWorklet.addModule = () => Promise.reject(new Error('no more sound'));
        }
      };
    });
    await page.click('#start');
    await page.waitForFunction(() => window.vredePage.state === 'playing', { timeout: 20000 });
    await page.keyboard.press('ArrowRight');
    await page.waitForFunction(() => !document.getElementById('message').hidden, { timeout: 10000 });
    assert.match(await page.$eval('#message', (e) => e.textContent), /sound.*no more sound/);
    await page.waitForFunction(() => window.contexts.every((c) => c.state === 'closed'), { timeout: 5000 });
    assert.equal(await page.evaluate(() => window.vredePage.state), 'paused');
    await page.close();
  });
});
