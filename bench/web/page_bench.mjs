// The web page's size and speed in headless Chromium: what a visit transfers,
// how soon the show is heard after the click on Start, how long a click on
// the control bar's timeline at 2:00 takes to show that moment (paused) and
// to be heard from there (playing), and how much of one core the page takes
// while the show plays with the control bar shown, against the same page
// standing still at its start button in the same run.
//
//   node bench/web/page_bench.mjs PAGE_DIR [SECONDS]   (make bench-web)
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import zlib from 'node:zlib';

import { serve } from '../../tests/web/server.mjs';

// puppeteer-core as scripts/install-deps installs it for the browser tests.
const require = createRequire(new URL('../../tests/web/package.json', import.meta.url));
const puppeteer = require('puppeteer-core');

const pageDir = process.argv[2];
const seconds = Number(process.argv[3] || 20);
if (!pageDir || !fs.existsSync(path.join(pageDir, 'vrede.wasm'))) {
  console.error('usage: page_bench.mjs PAGE_DIR [SECONDS] (PAGE_DIR: the built page, build-web/; make web builds it)');
  process.exit(2);
}
const chromium = process.env.CHROMIUM || '/usr/bin/chromium';

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const CLOCK_TICKS = Number(execFileSync('getconf', ['CLK_TCK']).toString()) || 100;

// CPU seconds (user and system) of a process and all its descendants.
function treeCpuSeconds(root) {
  const children = new Map();
  const cpu = new Map();
  for (const pid of fs.readdirSync('/proc').filter((name) => /^\d+$/.test(name))) {
    let stat;
    try {
      stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    } catch {
      continue;  // gone meanwhile
    }
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    const parent = Number(fields[1]);
    cpu.set(Number(pid), (Number(fields[11]) + Number(fields[12])) / CLOCK_TICKS);
    if (!children.has(parent)) children.set(parent, []);
    children.get(parent).push(Number(pid));
  }
  let total = 0;
  const stack = [root];
  while (stack.length) {
    const pid = stack.pop();
    total += cpu.get(pid) || 0;
    stack.push(...(children.get(pid) || []));
  }
  return total;
}

// Over `ms` of wall time, as shares of one core: the renderer's main thread
// busy (where the emulation runs), its scripts, the whole browser's CPU
// time, and from the sampling profiler the time in the emulated PC and the
// program (vrede.wasm and its loader) and in the page's own scripts.
// The profiler costs time of its own: the first half of `ms` is measured
// without it, the second half profiled.
async function cpuShare(browser, page, ms) {
  const pid = browser.process().pid;
  const m0 = await page.metrics(), c0 = treeCpuSeconds(pid), t0 = performance.now();
  await sleep(ms / 2);
  const m1 = await page.metrics(), c1 = treeCpuSeconds(pid), wall = (performance.now() - t0) / 1000;
  const cdp = await page.createCDPSession();
  await cdp.send('Profiler.enable');
  await cdp.send('Profiler.setSamplingInterval', { interval: 1000 });
  await cdp.send('Profiler.start');
  const p0 = performance.now();
  await sleep(ms / 2);
  const { profile } = await cdp.send('Profiler.stop');
  const profiled = (performance.now() - p0) / 1000;
  await cdp.detach();
  const nodes = new Map(profile.nodes.map((n) => [n.id, n]));
  let emulation = 0, pageScripts = 0;
  profile.samples.forEach((id, i) => {
    const file = nodes.get(id).callFrame.url.split('/').pop();
    const us = profile.timeDeltas[i] || 0;
    if (file === 'vrede.wasm' || file === 'vrede.js') emulation += us;
    else if (file.endsWith('.js')) pageScripts += us;
  });
  return {
    mainThread: (m1.TaskDuration - m0.TaskDuration) / wall,
    script: (m1.ScriptDuration - m0.ScriptDuration) / wall,
    browser: (c1 - c0) / wall,
    emulation: emulation / 1e6 / profiled,
    pageScripts: pageScripts / 1e6 / profiled,
  };
}

const server = await serve(pageDir);
const browser = await puppeteer.launch({ executablePath: chromium, headless: true, args: ['--no-sandbox', '--mute-audio'] });
try {
  // --- Transfer: everything one visit fetches, as files and compressed.
  const fetched = new Map();
  let page = await browser.newPage();
  page.on('response', async (r) => {
    const name = new URL(r.url()).pathname;
    try { fetched.set(name, await r.buffer()); } catch { /* not a body */ }
  });
  await page.setViewport({ width: 960, height: 800 });
  await page.goto(`${server.url}index.html`);
  await page.waitForFunction(() => window.vredePage.ready, { timeout: 30000 });
  await page.close();
  const plain = [...fetched.values()].reduce((n, b) => n + b.length, 0);
  const gzipped = [...fetched.values()].reduce((n, b) => n + zlib.gzipSync(b, { level: 9 }).length, 0);
  const wasm = fetched.get('/vrede.wasm');

  // --- Start: from the click to the first sound played, five fresh pages.
  const loads = [], starts = [];
  for (let i = 0; i < 5; ++i) {
    page = await browser.newPage();
    await page.setViewport({ width: 960, height: 800 });
    const t0 = performance.now();
    await page.goto(`${server.url}index.html`);
    await page.waitForFunction(() => window.vredePage.ready, { timeout: 30000 });
    loads.push(performance.now() - t0);
    await page.evaluate(() => {
      document.getElementById('start').addEventListener('pointerdown', () => { window.clickedAt = performance.now(); });
    });
    await page.click('#start');
    const heardAfter = await page.evaluate(() => new Promise((resolve) => {
      const poll = () => {
        const s = window.vredePage.sound();
        if (s && s.played > 0) resolve(performance.now() - window.clickedAt);
        else setTimeout(poll, 2);
      };
      poll();
    }));
    starts.push(heardAfter);
    await page.close();
  }

  // --- A moment in the address: the run there, as fast as it goes, until
  // its screen is shown (the hash changed on a loaded page).
  page = await browser.newPage();
  await page.goto(`${server.url}index.html`);
  await page.waitForFunction(() => window.vredePage.ready, { timeout: 30000 });
  const seeks = [];
  for (const t of ['1:00', '2:17']) {
    seeks.push([t, await page.evaluate(async (moment) => {
      const t0 = performance.now();
      location.hash = `#t=${moment}&paused`;
      await new Promise((resolve) => setTimeout(resolve, 0));  // the hashchange has run
      return performance.now() - t0;
    }, t)]);
  }
  await page.close();

  // --- A click on the timeline at 2:00: from the press to the moment's
  // screen drawn (paused), and to its first sound played (playing). Each
  // from 0:10, five times.
  const clicks = { paused: [], playing: [] };
  page = await browser.newPage();
  await page.setViewport({ width: 960, height: 800 });
  await page.goto(`${server.url}index.html`);
  await page.waitForFunction(() => window.vredePage.ready, { timeout: 30000 });
  await page.evaluate(() => {
    const timeline = document.getElementById('timeline');
    timeline.addEventListener('pointerdown', () => { window.pressedAt = performance.now(); }, { capture: true });
  });
  const clickAt = async (seconds) => {
    const { x, y } = await page.evaluate((s) => {
      const box = document.getElementById('timeline').getBoundingClientRect();
      return { x: box.left + (box.width * s * 1193182) / window.vredePage.length(), y: box.top + box.height / 2 };
    }, seconds);
    await page.mouse.click(x, y);
  };
  for (const playing of [false, true]) {
    for (let i = 0; i < 5; ++i) {
      await page.evaluate(() => { location.hash = '#t=0:10&paused'; });
      await page.waitForFunction(() => window.vredePage.state === 'paused' && window.vredePage.now() >= 10 * 1193182,
        { timeout: 30000 });
      if (playing) {
        await page.keyboard.press('KeyP');
        await page.waitForFunction(() => { const s = window.vredePage.sound(); return s && s.played > 4410; }, { timeout: 30000 });
      }
      await clickAt(120);
      const ms = await page.evaluate((wantSound) => new Promise((resolve) => {
        const poll = () => {
          const p = window.vredePage, s = p.sound();
          const there = p.time() > 119 * 1193182 && (wantSound ? p.state === 'playing' && s && s.played > 0 : p.state === 'paused');
          if (there) requestAnimationFrame(() => resolve(performance.now() - window.pressedAt));
          else setTimeout(poll, 1);
        };
        poll();
      }), playing);
      clicks[playing ? 'playing' : 'paused'].push(ms);
    }
  }
  await page.close();

  // --- CPU: the page at its start button, then playing from the start
  // (the logo and the dance scenes, fades most of the time) and from 1:00
  // (the picture sequence, a new picture now and then).
  const played = async (hash) => {
    page = await browser.newPage();
    await page.setViewport({ width: 960, height: 800 });
    await page.goto(`${server.url}index.html${hash}`);
    await page.waitForFunction(() => window.vredePage.ready, { timeout: 30000 });
    await sleep(1000);
    const still = await cpuShare(browser, page, seconds * 1000);
    await page.click('#start');
    await sleep(1000);
    const share = await cpuShare(browser, page, seconds * 1000);
    const sound = await page.evaluate(() => window.vredePage.sound());
    await page.close();
    return { still, share, sound };
  };
  const fromStart = await played('');
  const idle = fromStart.still, playing = fromStart.share;
  const sequence = (await played('#t=1:00')).share;
  const sound = fromStart.sound;

  const kb = (n) => `${(n / 1024).toFixed(0)} KiB`;
  const pct = (x) => `${(100 * x).toFixed(1)} %`;
  console.log(`transfer   ${kb(plain)} as files (${fetched.size} requests; vrede.wasm ${kb(wasm.length)}), ` +
    `${kb(gzipped)} if the server compresses them (gzip -9)`);
  console.log(`load       ${median(loads).toFixed(0)} ms to the start button (median of ${loads.length})`);
  console.log(`start      ${median(starts).toFixed(0)} ms from the click to the first sound played ` +
    `(median of ${starts.length}; all: ${starts.map((x) => x.toFixed(0)).join(', ')} ms)`);
  console.log(`moment     ${seeks.map(([t, ms]) => `#t=${t}&paused in ${ms.toFixed(0)} ms`).join(', ')}`);
  const spread = (xs) => `median of ${xs.length}, ${Math.min(...xs).toFixed(0)} to ${Math.max(...xs).toFixed(0)} ms`;
  console.log(`seek       a click on the timeline at 2:00: shown in ${median(clicks.paused).toFixed(0)} ms paused ` +
    `(${spread(clicks.paused)}), heard in ${median(clicks.playing).toFixed(0)} ms playing (${spread(clicks.playing)})`);
  const line = (c) => `emulation ${pct(c.emulation)}, page scripts ${pct(c.pageScripts)}, ` +
    `main thread ${pct(c.mainThread)}, whole browser ${pct(c.browser)} of one core`;
  console.log(`idle       ${line(idle)} (at the start button, ${seconds} s)`);
  console.log(`playing    ${line(playing)} (from the start, the control bar shown, ${seconds} s)`);
  console.log(`           ${line(sequence)} (from 1:00, ${seconds} s)`);
  console.log(`           the show costs ${pct(playing.mainThread - idle.mainThread)} of the main thread over the idle page; ` +
    `${(sound.silent / sound.rate * 1000).toFixed(0)} ms of gaps in ${(sound.played / sound.rate).toFixed(1)} s of sound`);
} finally {
  await browser.close();
  await server.close();
}
