/* The peer of `vrede-tool render` in the speed benchmarks: an XM song played
 * once through by libxmp (linear interpolation, its default) and written as a
 * 16-bit stereo WAV file at the rate asked for, 44100 Hz by default.
 *
 *   bench-xmp-render SONG.xm OUT.wav [RATE]
 */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <xmp.h>

static void put32(unsigned char* p, uint32_t v) {
  p[0] = (unsigned char)v;
  p[1] = (unsigned char)(v >> 8);
  p[2] = (unsigned char)(v >> 16);
  p[3] = (unsigned char)(v >> 24);
}

static void put16(unsigned char* p, uint16_t v) {
  p[0] = (unsigned char)v;
  p[1] = (unsigned char)(v >> 8);
}

static int write_header(FILE* f, uint32_t rate, uint32_t data_bytes) {
  unsigned char h[44];
  memcpy(h, "RIFF", 4);
  put32(h + 4, 36 + data_bytes);
  memcpy(h + 8, "WAVEfmt ", 8);
  put32(h + 16, 16);
  put16(h + 20, 1);
  put16(h + 22, 2);
  put32(h + 24, rate);
  put32(h + 28, rate * 4);
  put16(h + 32, 4);
  put16(h + 34, 16);
  memcpy(h + 36, "data", 4);
  put32(h + 40, data_bytes);
  return fwrite(h, 1, sizeof h, f) == sizeof h;
}

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    fprintf(stderr, "usage: %s SONG.xm OUT.wav [RATE]\n", argv[0]);
    return 2;
  }
  int rate = argc == 4 ? atoi(argv[3]) : 44100;
  xmp_context ctx = xmp_create_context();
  if (xmp_load_module(ctx, argv[1]) != 0) {
    fprintf(stderr, "%s: libxmp cannot load it\n", argv[1]);
    return 1;
  }
  if (xmp_start_player(ctx, rate, 0) != 0) {
    fprintf(stderr, "%s: libxmp cannot play at %d Hz\n", argv[1], rate);
    return 1;
  }
  FILE* out = fopen(argv[2], "wb");
  if (!out || !write_header(out, (uint32_t)rate, 0)) {
    fprintf(stderr, "%s: cannot be written\n", argv[2]);
    return 1;
  }
  static int16_t buffer[2 * 8192];
  uint32_t bytes = 0;
  /* One pass through the song: play_buffer ends it when the song loops. */
  while (xmp_play_buffer(ctx, buffer, sizeof buffer, 1) == 0) {
    if (fwrite(buffer, 1, sizeof buffer, out) != sizeof buffer) {
      fprintf(stderr, "%s: cannot be written\n", argv[2]);
      return 1;
    }
    bytes += sizeof buffer;
  }
  if (fseek(out, 0, SEEK_SET) != 0 || !write_header(out, (uint32_t)rate, bytes) || fclose(out) != 0) {
    fprintf(stderr, "%s: cannot be written\n", argv[2]);
    return 1;
  }
  xmp_end_player(ctx);
  xmp_release_module(ctx);
  xmp_free_context(ctx);
  return 0;
}
