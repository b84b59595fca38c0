// The page's sound: an AudioContext opened at the card's own output rate (the
// browser converts it to the device's rate) and the worklet that plays the
// card's samples. The worklet's position is the clock that the emulation and
// the pictures follow, as the window follows its sound device.

import { PIT_HZ } from './emulator.js';

export class Sound {
  // Opens the output at `rate` samples per second. Called from a click (or
  // after one), which browsers require before they play sound.
  // `volume`: the gain, 1 as the card plays it. A failure closes what was
  // opened.
  static async open(rate, onProgress, volume = 1) {
    const context = new AudioContext({ sampleRate: rate, latencyHint: 'interactive' });
    const sound = new Sound(context, rate, onProgress);
    try {
      await context.audioWorklet.addModule('sound-worklet.js');
      sound.node = new AudioWorkletNode(context, 'vrede-output', { numberOfInputs: 0, outputChannelCount: [2] });
      sound.node.port.onmessage = (e) => sound.report(e.data);
      sound.gain = new GainNode(context, { gain: volume });
      sound.node.connect(sound.gain).connect(context.destination);
      if (context.state !== 'running') await context.resume();
    } catch (e) {
      sound.close();
      throw e;
    }
    return sound;
  }

  setVolume(volume) {
    if (this.gain) this.gain.gain.value = volume;
  }

  // Holds the output where it is (the worklet, and with it the clock, stops)
  // and goes on from there.
  hold() { return this.context.suspend(); }
  resume() { return this.context.resume(); }

  constructor(context, rate, onProgress) {
    this.context = context;
    // The card's rate as asked for: the context keeps it as a 32-bit float
    // (617400 / 19 voices comes back a little off), and the page compares
    // the card's rate with this one to know when the card changed it.
    this.rate = rate;
    this.onProgress = onProgress;
    this.queued = 0;       // frames queued so far
    this.played = 0;       // frames the worklet has played
    this.heardAt = null;   // {heard, at}: the worklet's last report
    this.queuedUntil = 0;  // emulated time at the end of the queue
    this.silent = 0;       // frames of silence played where the queue ran short
    this.loudest = 0;      // the loudest sample played so far (0 to 1)
  }

  report(r) {
    this.played = r.played;
    this.heardAt = { heard: r.heard, at: r.at };
    this.silent = r.silent;
    this.loudest = Math.max(this.loudest, r.peak);
    this.onProgress();
  }

  // Queues samples made from emulated time `start` to `end`.
  queue(left, right, start, end) {
    const frames = left.length;  // the transfer below empties the arrays
    if (!this.node || frames === 0) return;
    this.node.port.postMessage({ left, right, start, end }, [left.buffer, right.buffer]);
    if (this.queued === 0) this.firstStart = start;
    this.queued += frames;
    this.queuedUntil = end;
  }

  queuedSeconds() { return (this.queued - this.played) / this.rate; }

  // The emulated time of the sound coming out of the speakers now: the
  // worklet's last report moved on with the context's clock, less the
  // output's latency, never past what was queued.
  heard() {
    // Before the worklet's first report: where its queue begins.
    if (!this.heardAt) return this.firstStart ?? 0;
    const latency = (this.context.outputLatency || 0) + (this.context.baseLatency || 0);
    const seconds = this.context.currentTime - this.heardAt.at - latency;
    const t = this.heardAt.heard + seconds * PIT_HZ;
    return Math.max(0, Math.min(t, this.queuedUntil));
  }

  close() {
    if (this.node) this.node.disconnect();
    this.node = null;
    if (this.context.state !== 'closed') this.context.close().catch(() => {});
  }
}
