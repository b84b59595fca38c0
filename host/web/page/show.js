// A run of the show on the page: the emulation kept a little ahead of the
// sound being heard, and the picture that goes with that sound drawn at each
// display refresh, as the window does it.

import { PIT_HZ } from './emulator.js';
import { Sound } from './sound.js';

// Emulated time runs while less than this much sound is waiting to be
// played: enough to ride out a busy moment of the page, little enough that
// a key press is seen and heard at once.
const AHEAD_SECONDS = 0.1;
// The least the emulation is run for at a time: each run's sound is one
// message to the audio thread, and fewer, larger ones cost the page less.
const SLICE_SECONDS = 0.03;

export class ShowPlayer {
  // `picture`: the canvas that gets the emulated screen at its own size;
  // `events`: {picture(), ended(status), failed(message)}.
  constructor(emulator, picture, events) {
    this.emu = emulator;
    this.picture = picture;
    this.events = events;
    // idle; paused (a moment shown, not yet played); starting; playing; held
    // (paused while playing: picture and sound stopped where they were);
    // closing (the last screen held)
    this.state = 'idle';
    this.sound = null;
    this.volume = 1;
    this.heldAt = 0;  // the emulated time heard when the show was held
    // The keys pressed for the program and when (emulated time), pressed
    // again at the same moments when a seek replays the run.
    this.keyLog = [];
    this.switching = false;
    this.chain = 0;  // the drawing's wake-ups of an earlier run are ignored
  }

  // A new run of the show, run as fast as it goes to emulated time `t`, its
  // screen shown there; no sound yet. The same time gives the same screen
  // as the headless renderer's snapshot.
  // The keys pressed for the program by then are pressed again at their
  // moments; those pressed later are forgotten, as that future is played
  // anew.
  prepare(t) {
    this.closeSound();
    this.emu.start();
    this.keyLog = this.keyLog.filter((k) => k.time <= t);
    for (const k of this.keyLog) {
      this.emu.runTo(k.time);
      this.emu.key(k.usage, k.modifiers);
    }
    // At least one count, so that what the program does before its first
    // wait (loading its files, and failing there) has happened.
    this.emu.runTo(Math.max(t, 1));  // without its sound and frames: only the screen at t is shown
    this.emu.drawNow(this.picture);
    this.events.picture();
    this.drainedAt = null;
    this.state = 'paused';
  }

  // Plays on from the moment shown. Call it from a click: the sound is
  // opened before the first wait, as browsers allow it only then.
  async play() {
    if (this.state !== 'paused') return;
    this.state = 'starting';
    // The first stretch is made before the sound is opened, so that the
    // sound opens at the rate the card plays at once the program has set it.
    const start = this.emu.now();
    this.emu.record(true);
    this.emu.runTo(start + Math.round(AHEAD_SECONDS * PIT_HZ));
    const segments = this.emu.takeAudio();
    const rate = segments.length ? segments[segments.length - 1].rate : this.emu.outputRate();
    const chain = this.chain;
    let sound;
    try {
      sound = await Sound.open(rate, () => this.pump(), this.volume);
    } catch (e) {
      if (chain !== this.chain) return;
      this.state = 'paused';
      throw new Error(`the page cannot play sound here (${e.message || e})`);
    }
    // Stopped (or replaced by another run) while the sound was opening.
    if (chain !== this.chain) return sound.close();
    this.sound = sound;
    this.state = 'playing';
    this.queueAudio(segments, start, this.emu.now());
    this.pump();
    this.wake(++this.chain);
  }

  stop() {
    ++this.chain;
    this.switching = false;
    this.closeSound();
    this.emu.stop();
    this.state = 'idle';
  }

  // A key press (a USB usage code and the modifiers held) for the PC.
  key(usage, modifiers) {
    const time = this.emu.now();
    const pressed = this.emu.key(usage, modifiers);
    if (pressed) this.keyLog.push({ time, usage, modifiers });
    return pressed;
  }

  // Another show: its runs have no keys pressed yet.
  forgetKeys() { this.keyLog = []; }

  // Pauses a playing show where it is heard (the emulation, a little ahead,
  // waits there too) and goes on from there without a jump.
  async hold() {
    if (this.state !== 'playing' || !this.sound) return;
    this.heldAt = this.sound.heard();
    this.state = 'held';
    ++this.chain;
    await this.sound.hold();
  }
  async resume() {
    if (this.state !== 'held') return;
    this.state = 'playing';
    const chain = ++this.chain;
    await this.sound.resume();
    this.wake(chain);
  }

  // The emulated time of what is seen and heard now.
  time() {
    if (this.state === 'held') return this.heldAt;
    if ((this.state === 'playing' || this.state === 'closing') && this.sound) return this.sound.heard();
    return this.emu.now();
  }

  // The gain of the sound: 1 as the card plays it.
  setVolume(volume) {
    this.volume = volume;
    if (this.sound) this.sound.setVolume(volume);
  }

  closeSound() {
    if (this.sound) this.sound.close();
    this.sound = null;
  }

  // Runs the emulation until the sound is AHEAD_SECONDS ahead again.
  pump() {
    if (this.state !== 'playing' || this.switching || this.emu.ended()) return;
    const wanted = AHEAD_SECONDS - this.sound.queuedSeconds();
    if (wanted < SLICE_SECONDS) return;
    const start = this.emu.now();
    this.emu.runTo(start + Math.round(wanted * PIT_HZ));
    this.queueAudio(this.emu.takeAudio(), start, this.emu.now());
  }

  // Queues segments made between emulated times `start` and `end`. The card
  // changes its rate only when the program resets it for another number of
  // voices: silence at another rate is let pass (the time it stood for goes
  // by), sound at another rate opens the output again at that rate.
  queueAudio(segments, start, end) {
    let t = start;
    for (let i = 0; i < segments.length; ++i) {
      const s = segments[i];
      const t1 = i === segments.length - 1 ? end : Math.min(end, t + (s.left.length / s.rate) * PIT_HZ);
      if (s.rate !== this.sound.rate && !isSilent(s)) {
        this.reopen(s.rate, segments.slice(i), t, end);
        return;
      }
      if (s.rate === this.sound.rate) this.sound.queue(s.left, s.right, t, t1);
      t = t1;
    }
  }

  async reopen(rate, segments, start, end) {
    const chain = this.chain;
    this.switching = true;
    this.closeSound();
    let sound;
    try {
      sound = await Sound.open(rate, () => this.pump(), this.volume);
    } catch (e) {
      // Nothing is left open; the show stops where it was, and says why.
      if (chain !== this.chain) return;
      this.stop();
      this.events.failed(`The sound could not be opened again at ${Math.round(rate)} Hz (${e.message || e}); ` +
        'the show has stopped.');
      return;
    } finally {
      if (chain === this.chain) this.switching = false;
    }
    if (chain !== this.chain || this.state !== 'playing') return sound.close();
    this.sound = sound;
    this.queueAudio(segments, start, end);
    this.pump();
  }

  wake(chain) {
    if (chain === this.chain) requestAnimationFrame(() => this.onAnimationFrame(chain));
  }

  // Draws at the display's refreshes while the picture changes. While it
  // stands, the page sleeps until just before the next change made so far,
  // or, when none is made yet, looks again when the emulation has run on a
  // little (without a refresh of its own, which costs the browser a frame).
  scheduleFrame(chain) {
    if (chain !== this.chain) return;
    if (this.state === 'closing' || this.emu.ended()) return this.wake(chain);
    const next = this.sound ? this.emu.nextChange() : null;
    if (next === null) return setTimeout(() => this.scheduleFrame(chain), 40);
    const ms = ((next - this.sound.heard()) / PIT_HZ) * 1000 - 20;
    if (ms <= 0) this.wake(chain);
    else setTimeout(() => this.wake(chain), ms);
  }

  onAnimationFrame(chain) {
    if (chain !== this.chain || (this.state !== 'playing' && this.state !== 'closing')) return;
    this.pump();
    if (this.sound) this.drawHeard();
    this.scheduleFrame(chain);
  }

  drawHeard() {
    let heard = this.sound.heard();
    if (this.emu.ended() && this.sound.played >= this.sound.queued) {
      // The program's end has been heard: its last screen stays, with the
      // retraces (and the cursor's blinking) going on, until a key.
      if (this.drainedAt === null) {
        this.drainedAt = performance.now();
        this.state = 'closing';
        this.events.ended(this.emu.status());
      }
      heard = this.emu.now() + ((performance.now() - this.drainedAt) / 1000) * PIT_HZ;
    }
    if (this.emu.drawHeard(heard, this.picture)) this.events.picture();
  }
}

function isSilent(segment) {
  return segment.left.every((v) => v === 0) && segment.right.every((v) => v === 0);
}
