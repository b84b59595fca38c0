// On the browser's audio thread: plays the card's samples in the order they
// were queued, silence where the queue runs short, and reports how far it
// has got in emulated time (the page's clock for pacing and pictures).

class VredeOutput extends AudioWorkletProcessor {
  constructor() {
    super();
    this.queue = [];   // {left, right, start, end}: samples and their emulated times
    this.offset = 0;   // frames of queue[0] played
    this.played = 0;   // frames played from the queue, every chunk counted
    this.heard = 0;    // emulated time of the next frame to play
    this.silent = 0;   // frames of silence played for want of samples
    this.blocks = 0;
    this.peak = 0;     // the loudest sample since the last report
    this.port.onmessage = (e) => {
      const chunk = e.data;
      if (this.queue.length === 0 && this.offset === 0) this.heard = chunk.start;
      this.queue.push(chunk);
    };
  }

  process(inputs, outputs) {
    const left = outputs[0][0], right = outputs[0][1] || outputs[0][0];
    let i = 0;
    while (i < left.length && this.queue.length) {
      const chunk = this.queue[0];
      const n = Math.min(left.length - i, chunk.left.length - this.offset);
      const l = chunk.left.subarray(this.offset, this.offset + n), r = chunk.right.subarray(this.offset, this.offset + n);
      left.set(l, i);
      right.set(r, i);
      for (let k = 0; k < n; ++k) this.peak = Math.max(this.peak, Math.abs(l[k]), Math.abs(r[k]));
      i += n;
      this.offset += n;
      this.played += n;
      const frames = chunk.left.length;
      this.heard = chunk.start + (chunk.end - chunk.start) * (this.offset / frames);
      if (this.offset === frames) {
        this.queue.shift();
        this.offset = 0;
      }
    }
    if (i < left.length) {
      left.fill(0, i);
      right.fill(0, i);
      if (this.played > 0) this.silent += left.length - i;
    }
    // About every 46 ms at 44100 Hz, where the sound is (the page also
    // looks at each display refresh; these reports keep it going where the
    // page is hidden and has none).
    if (++this.blocks % 16 === 0) {
      this.port.postMessage({ played: this.played, heard: this.heard, at: currentTime, silent: this.silent, peak: this.peak });
      this.peak = 0;
    }
    return true;
  }
}

registerProcessor('vrede-output', VredeOutput);
