// The web page in headless Chromium: it loads cleanly, plays sound, shows
// the same moments as the native snapshots, passes keys to the program and
// shows the program's error messages. Run by ctest with VREDE_WEB_PAGE (the
// built page), VREDE (the native vrede), VREDE_DATA (the default show) and
// CHROMIUM set.
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';

import puppeteer from 'puppeteer-core';

import { serve } from './server.mjs';

const env = (name) => {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set (ctest sets it)`);
  return value;
};
const PAGE = env('VREDE_WEB_PAGE'), VREDE = env('VREDE'), VREDE_TOOL = env('VREDE_TOOL'), DATA = env('VREDE_DATA');
const CHROMIUM = env('CHROMIUM');
const PIT_HZ = 1193182;
const HERE = path.dirname(fileURLToPath(import.meta.url));

let server, browser, scratch;

before(async () => {
  scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'vrede-web-test-'));
  server = await serve(PAGE);
  browser = await puppeteer.launch({
    executablePath: CHROMIUM,
    headless: true,
    // Root in a container has no sandbox; the audio output is the browser's own null sink.
    args: ['--no-sandbox', '--mute-audio'],
  });
});

after(async () => {
  if (browser) await browser.close();
  if (server) await server.close();
  fs.rmSync(scratch, { recursive: true, force: true });
});

// A page at `hash`, its console errors and failed loads collected in `problems`.
async function open(hash = '', viewport = { width: 960, height: 800 }) {
  const page = await browser.newPage();
  const problems = [];
  page.on('console', (m) => { if (m.type() === 'error') problems.push(`console: ${m.text()}`); });
  page.on('pageerror', (e) => problems.push(`page error: ${e.message}`));
  page.on('requestfailed', (r) => problems.push(`failed to load ${r.url()}`));
  // Everything comes from the page's own folder: nothing from elsewhere.
  page.on('request', (r) => {
    if (!r.url().startsWith(server.url) && !r.url().startsWith('data:')) problems.push(`fetched ${r.url()}`);
  });
  await page.setViewport(viewport);
  await page.goto(`${server.url}index.html${hash}`);
  await page.waitForFunction(() => window.vredePage.ready, { timeout: 30000 });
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
    await page.mouse.click(480, 300, { clickCount: 2 });
    await page.waitForFunction(() => document.fullscreenElement === document.getElementById('stage'), { timeout: 5000 });
    await page.keyboard.press('F11');
    await page.waitForFunction(() => document.fullscreenElement === null, { timeout: 5000 });
    assert.deepEqual(problems, []);
    await page.close();
  });

  test("a show of more voices plays at the card's lower rate", async () => {
    // 19 channels: 617400 / 19 Hz, a rate the audio context keeps a little off.
    const show = path.join(scratch, 'voices');
    fs.mkdirSync(show);
    for (const file of fs.readdirSync(DATA)) fs.copyFileSync(path.join(DATA, file), path.join(show, file));
    const song = path.join(scratch, 'voices.xm');
    execFileSync('python3', [path.join(HERE, 'xm_song.py'), song, '19']);
    execFileSync(VREDE_TOOL, ['import', song, '-o', path.join(show, 'vrede.mxm')], { stdio: ['ignore', 'ignore', 'inherit'] });

    const { page, problems } = await open();
    await (await page.$('#files')).uploadFile(...fs.readdirSync(show).map((file) => path.join(show, file)));
    await page.waitForFunction(() => document.getElementById('show-name').textContent !== '', { timeout: 20000 });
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
    await page.keyboard.press('Space');
    // The pictures fade out, the closing lines are printed and the program ends.
    await page.waitForFunction(() => window.vredePage.state === 'closing', { timeout: 20000 });
    const { now, text } = await page.evaluate(() => ({ now: window.vredePage.now(), text: window.vredePage.consoleText() }));
    assert.ok(now < 70 * PIT_HZ, `the program ended at ${now / PIT_HZ} s, not at once`);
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
    const show = path.join(scratch, 'myshow');
    fs.mkdirSync(show);
    for (const name of fs.readdirSync(DATA)) fs.copyFileSync(path.join(DATA, name), path.join(show, name));
    fs.copyFileSync(path.join(DATA, 'ojoj.pcx'), path.join(show, 'vasklogo.pcx'));
    const zip = path.join(scratch, 'myshow.zip');
    execFileSync('python3', ['-c', 'import shutil, sys; shutil.make_archive(sys.argv[1], "zip", sys.argv[2], "myshow")',
      zip.replace(/\.zip$/, ''), scratch]);
    const expected = path.join(scratch, 'myshow-logo.png');
    execFileSync(VREDE, ['--data', show, '--snapshot', `3.9=${expected}`, '--until', '4'], { stdio: ['ignore', 'ignore', 'inherit'] });

    const { page, problems } = await open('#t=3.9&paused');
    const drop = (bytes) => page.evaluate((base64) => {
      const dropped = new DataTransfer();
      dropped.items.add(new File([Uint8Array.from(atob(base64), (c) => c.charCodeAt(0))], 'myshow.zip'));
      const stage = document.getElementById('stage');
      for (const type of ['dragover', 'drop'])
        stage.dispatchEvent(new DragEvent(type, { dataTransfer: dropped, bubbles: true, cancelable: true }));
    }, bytes.toString('base64'));
    // Cut short, it is refused by its name, and the default show stays.
    const zipped = fs.readFileSync(zip);
    await drop(zipped.subarray(0, zipped.length - 100));
    await page.waitForFunction(() => !document.getElementById('message').hidden, { timeout: 20000 });
    assert.match(await page.$eval('#message', (e) => e.textContent), /^myshow\.zip: /);
    assert.equal(await page.$eval('#show-name', (e) => e.textContent), '');
    await drop(zipped);
    await page.waitForFunction(() => document.getElementById('show-name').textContent !== '', { timeout: 20000 });
    assert.equal(differingPixels(await canvasRgb(page, 'picture'), pngRgb(expected)), 0, 'not the zipped show at 3.9');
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
});
