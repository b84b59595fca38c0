/* play SONG OUT.wav: plays a module, or a tracker song (XM, MOD, S3M, IT,
 * ...) imported as `vrede-tool import --lossy --fit` writes it, once
 * through, to a 16-bit stereo WAV file at 44100 Hz, with the installed
 * vrede library.
 *
 *   cc play.c $(pkg-config --cflags --libs vrede) -o play
 *
 * The file is written under OUT.wav.part and renamed when it is complete,
 * so a run that fails leaves no file that looks finished. */
#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vrede.h>

enum { RATE = 44100, BLOCK = 4096 };

/* The whole file in memory; NULL with a message on failure. */
static unsigned char *read_whole(const char *path, size_t *size) {
  FILE *f = fopen(path, "rb");
  if (!f) {
    fprintf(stderr, "play: %s: cannot open: %s\n", path, strerror(errno));
    return NULL;
  }
  unsigned char *bytes = NULL;
  size_t used = 0, room = 0;
  for (;;) {
    if (used == room) {
      room = room ? 2 * room : 1 << 16;
      unsigned char *grown = realloc(bytes, room);
      if (!grown) {
        fprintf(stderr, "play: %s: out of memory\n", path);
        free(bytes);
        fclose(f);
        return NULL;
      }
      bytes = grown;
    }
    size_t n = fread(bytes + used, 1, room - used, f);
    used += n;
    if (n == 0) break;
  }
  int failed = ferror(f);
  int read_errno = errno;
  fclose(f);
  if (failed) {
    fprintf(stderr, "play: %s: cannot read: %s\n", path, strerror(read_errno));
    free(bytes);
    return NULL;
  }
  *size = used;
  return bytes;
}

static void put16(unsigned char *p, unsigned v) {
  p[0] = (unsigned char)(v & 0xFF);
  p[1] = (unsigned char)((v >> 8) & 0xFF);
}

static void put32(unsigned char *p, uint32_t v) {
  put16(p, v & 0xFFFF);
  put16(p + 2, v >> 16);
}

/* The 44-byte header of a PCM WAV file: 16-bit stereo, `data_bytes` of samples. */
static void wav_header(unsigned char h[44], uint32_t data_bytes) {
  memcpy(h, "RIFF", 4);
  put32(h + 4, 36 + data_bytes);
  memcpy(h + 8, "WAVEfmt ", 8);
  put32(h + 16, 16);         /* size of the format chunk */
  put16(h + 20, 1);          /* PCM */
  put16(h + 22, 2);          /* channels */
  put32(h + 24, RATE);       /* frames per second */
  put32(h + 28, RATE * 4);   /* bytes per second */
  put16(h + 32, 4);          /* bytes per frame */
  put16(h + 34, 16);         /* bits per sample */
  memcpy(h + 36, "data", 4);
  put32(h + 40, data_bytes);
}

/* Renders the song into `out`; 0 when it is all there. */
static int write_song(vrede_song *song, FILE *out, const char *name) {
  unsigned char header[44];
  wav_header(header, 0);
  if (fwrite(header, 1, sizeof header, out) != sizeof header) goto write_error;

  int16_t pcm[2 * BLOCK];
  unsigned char bytes[4 * BLOCK];
  uint64_t data_bytes = 0;
  size_t frames;
  while ((frames = vrede_render(song, pcm, BLOCK)) > 0) {
    for (size_t i = 0; i < 2 * frames; ++i) put16(bytes + 2 * i, (uint16_t)pcm[i]);
    if (fwrite(bytes, 4, frames, out) != frames) goto write_error;
    data_bytes += 4 * (uint64_t)frames;
    if (data_bytes > UINT32_MAX - 36) {
      fprintf(stderr, "play: %s: the song is too long for a WAV file\n", name);
      return 1;
    }
  }
  if (vrede_error(song)) {
    fprintf(stderr, "play: %s\n", vrede_error(song));
    return 1;
  }
  wav_header(header, (uint32_t)data_bytes);
  if (fseek(out, 0, SEEK_SET) != 0 || fwrite(header, 1, sizeof header, out) != sizeof header) goto write_error;
  return 0;

write_error:
  fprintf(stderr, "play: %s: cannot write: %s\n", name, strerror(errno));
  return 1;
}

int main(int argc, char **argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: play SONG OUT.wav\n"
                    "Plays the module or tracker song once through to a 16-bit stereo WAV file at 44100 Hz.\n");
    return 2;
  }
  const char *song_path = argv[1], *wav_path = argv[2];

  size_t size = 0;
  unsigned char *module = read_whole(song_path, &size);
  if (!module) return 1;
  char note[VREDE_ERROR_SIZE], error[VREDE_ERROR_SIZE];
  vrede_song *song = vrede_open_song(module, size, song_path, RATE, 1, note, sizeof note, error, sizeof error);
  free(module);
  if (!song) {
    fprintf(stderr, "play: %s\n", error); /* the message names the file */
    return 1;
  }
  if (note[0]) fprintf(stderr, "play: note: %s\n", note); /* a song, imported */

  size_t name_length = strlen(wav_path);
  char *part = malloc(name_length + sizeof ".part");
  if (!part) {
    fprintf(stderr, "play: out of memory\n");
    vrede_close(song);
    return 1;
  }
  memcpy(part, wav_path, name_length);
  memcpy(part + name_length, ".part", sizeof ".part");

  int status = 1;
  FILE *out = fopen(part, "wb");
  if (!out) {
    fprintf(stderr, "play: %s: cannot create: %s\n", part, strerror(errno));
  } else {
    status = write_song(song, out, wav_path);
    if (fclose(out) != 0 && status == 0) {
      fprintf(stderr, "play: %s: cannot write: %s\n", wav_path, strerror(errno));
      status = 1;
    }
    if (status == 0 && rename(part, wav_path) != 0) {
      fprintf(stderr, "play: %s: cannot rename %s to it: %s\n", wav_path, part, strerror(errno));
      status = 1;
    }
    if (status != 0) remove(part);
  }
  free(part);
  vrede_close(song);
  return status;
}
