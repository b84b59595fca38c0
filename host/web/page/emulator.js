// The emulated PC and the program, built for the web (vrede.js and
// vrede.wasm), behind the small C interface that the build exports.
// Emulated times are counts of the PIT clock (1193182 per second).

export const PIT_HZ = 1193182;

// The player's keys in the order of the window's table (host/player_keys.h).
const PLAYER_KEYS = [null, 'pause', 'back', 'forward', 'previousScene', 'nextScene', 'start', 'saveScreen', 'louder',
  'quieter', 'help'];

export class Emulator {
  static async load() {
    const [module, font] = await Promise.all([
      createVrede(),  // from vrede.js
      fetch('font.bin').then((r) => {
        if (!r.ok) throw new Error(`font.bin: cannot load the console font (${r.status} ${r.statusText})`);
        return r.arrayBuffer();
      }),
    ]);
    return new Emulator(module, new Uint8Array(font));
  }

  constructor(module, font) {
    this.m = module;
    if (font.length !== 256 * 16) throw new Error(`font.bin: ${font.length} bytes, not a table of 256 glyphs of 16 rows`);
    this.m.HEAPU8.set(font, this.m._vrede_font_glyphs());
    this.showCount = 0;
    this.showDir = null;
  }

  // Writes a show's files (name -> bytes) into the module's file system; the
  // next start runs on them. The files of an earlier show are removed.
  // Checks the show's files as `vrede-tool check` does: {problems, warnings,
  // report} (lines of text), the scenes of its timeline ({time, what}) and
  // its end (null when it never ends). No run may be going on.
  checkShow() {
    this.withString(this.showDir, (p) => this.m._vrede_check_show(p));
    const lines = (p) => this.m.UTF8ToString(p).split('\n').filter((line) => line !== '');
    const scenes = [];
    for (let i = 0, n = this.m._vrede_check_scenes(); i < n; ++i)
      scenes.push({ time: this.m._vrede_check_scene_time(i), what: this.m.UTF8ToString(this.m._vrede_check_scene_what(i)) });
    const end = this.m._vrede_check_end();
    return {
      problems: lines(this.m._vrede_check_problems()),
      warnings: lines(this.m._vrede_check_warnings()),
      report: lines(this.m._vrede_check_report()).map((line) => line.replace(this.showDir, 'your show')),
      scenes,
      end: end < 0 ? null : end,
    };
  }

  // Imports the show's tracker song `name` into its module `module`, in
  // memory as vrede-tool's commands take a song: {note} saying what was
  // done, or {error}.
  importSong(name, module) {
    const text = this.withString(`${this.showDir}/${name}`, (song) => this.withString(name, (label) =>
      this.withString(`${this.showDir}/${module}`, (out) => this.m.UTF8ToString(this.m._vrede_import_song(song, label, out)))));
    return text.startsWith('error: ') ? { error: text.slice(7) } : { note: text };
  }

  setShow(files) {
    const FS = this.m.FS;
    if (this.showDir) {
      for (const name of FS.readdir(this.showDir)) if (name !== '.' && name !== '..') FS.unlink(`${this.showDir}/${name}`);
      FS.rmdir(this.showDir);
    }
    this.showDir = `/show${++this.showCount}`;
    FS.mkdir(this.showDir);
    for (const [name, bytes] of files) FS.writeFile(`${this.showDir}/${name}`, bytes);
  }

  withString(text, f) {
    const length = this.m.lengthBytesUTF8(text) + 1;
    const p = this.m._malloc(length);
    try {
      this.m.stringToUTF8(text, p, length);
      return f(p);
    } finally {
      this.m._free(p);
    }
  }

  // "75.5" or "1:15.5" as counts; null when the text is not such a time.
  parseTime(text) {
    const t = this.withString(text, (p) => this.m._vrede_parse_time(p));
    return t < 0 ? null : t;
  }

  start() { this.withString(this.showDir, (p) => this.m._vrede_start(p)); }
  stop() { this.m._vrede_stop(); }
  runTo(t) { this.m._vrede_run_to(t); }
  // Whether the run keeps its sound and frames for playing (not at first).
  record(on) { this.m._vrede_record(on ? 1 : 0); }
  now() { return this.m._vrede_now(); }
  ended() { return this.m._vrede_ended() !== 0; }
  status() { return this.m._vrede_status(); }
  failure() { return this.m.UTF8ToString(this.m._vrede_failure()); }
  // The program's text (its code page 437 shown in Unicode).
  consoleText() { return this.m.UTF8ToString(this.m._vrede_console()); }
  outputRate() { return this.m._vrede_output_rate(); }

  key(usage, modifiers) { return this.m._vrede_key(usage, modifiers) !== 0; }
  // The player's own key a press stands for (the window's table), or null
  // when the press is for the program.
  playerKey(usage, modifiers) { return PLAYER_KEYS[this.m._vrede_player_key(usage, modifiers)] || null; }
  isModifier(usage) { return this.m._vrede_is_modifier(usage) !== 0; }

  // The card's samples since the last call, as segments of one rate each:
  // {rate, left, right} with the samples as floats.
  takeAudio() {
    const segments = [];
    const n = this.m._vrede_audio_segments();
    let at = this.m._vrede_audio_data() >> 1;
    const heap = this.m.HEAP16;
    for (let i = 0; i < n; ++i) {
      const frames = this.m._vrede_audio_segment_frames(i);
      const voices = this.m._vrede_audio_segment_voices(i);
      const left = new Float32Array(frames), right = new Float32Array(frames);
      for (let k = 0; k < frames; ++k, at += 2) {
        left[k] = heap[at] / 32768;
        right[k] = heap[at + 1] / 32768;
      }
      segments.push({ rate: 617400 / voices, left, right });
    }
    this.m._vrede_audio_clear();
    return segments;
  }

  // The picture for the sound heard at `heard` into `canvas` (its size set
  // to the screen's); false when it is the one drawn last.
  drawHeard(heard, canvas) {
    if (!this.m._vrede_draw_heard(heard)) return false;
    this.copyPicture(canvas);
    return true;
  }
  // The emulated time of the next change of the picture made so far; null
  // when none is made yet.
  nextChange() {
    const t = this.m._vrede_next_change();
    return t < 0 ? null : t;
  }
  drawNow(canvas) {
    this.m._vrede_draw_now();
    this.copyPicture(canvas);
  }
  copyPicture(canvas) {
    const w = this.m._vrede_picture_width(), h = this.m._vrede_picture_height();
    const pixels = new Uint8ClampedArray(this.m.HEAPU8.buffer, this.m._vrede_picture(), w * h * 4);
    if (canvas.width !== w || canvas.height !== h) {
      canvas.width = w;
      canvas.height = h;
    }
    canvas.getContext('2d').putImageData(new ImageData(new Uint8ClampedArray(pixels), w, h), 0, 0);
  }
}
