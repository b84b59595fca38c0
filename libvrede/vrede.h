/* vrede: play MXM modules, and tracker songs imported as they are opened,
 * on an emulated Gravis UltraSound.
 *
 * The module plays from its first order on an emulated PC with the card and
 * the player's own timer interrupt, as in the show; the card's output is
 * resampled to the rate asked for. The same module and rate always give the
 * same samples, bit for bit.
 *
 *   char error[VREDE_ERROR_SIZE];
 *   vrede_song *song = vrede_open(bytes, size, 44100, 1, error, sizeof error);
 *   if (!song) { fprintf(stderr, "%s\n", error); return 1; }
 *   int16_t pcm[2 * 4096];
 *   size_t frames;
 *   while ((frames = vrede_render(song, pcm, 4096)) > 0) consume(pcm, frames);
 *   if (vrede_error(song)) fprintf(stderr, "%s\n", vrede_error(song));
 *   vrede_close(song);
 *
 * The player is one static workspace, as on the PC it was written for: a
 * program can have one song open at a time, used from one thread at a time.
 */
#ifndef VREDE_H
#define VREDE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Room enough for any message the library gives. */
#define VREDE_ERROR_SIZE 256

typedef struct vrede_song vrede_song;

/* The library's version, as "MAJOR.MINOR.PATCH". */
const char *vrede_version(void);

/* Opens a module held in memory (the whole MXM file; the bytes are copied)
 * and starts it at its first order.
 *   rate:  output frames per second, 8000 to 192000 (44100 and 48000 are
 *          usual; the card itself makes 44100 for songs of up to 14 channels).
 *   loops: 0 to play on for ever, following the song's own jumps; N to end
 *          the song once it has come back, for the Nth time, to a row it has
 *          already played (after its last order, to its restart position).
 * Returns NULL when the module cannot be played, with the reason written to
 * `error` (when not NULL; at most error_size bytes, always terminated), for
 * example "the player refuses the module: ..." with what is wrong with it. */
vrede_song *vrede_open(const void *data, size_t size, int rate, unsigned loops, char *error,
                       size_t error_size);

/* Opens what vrede_open opens, or a tracker song of any format that
 * `vrede-tool import` takes (XM, MOD, S3M, IT, ..., told apart by their
 * content), imported in memory as `vrede-tool import --lossy --fit` writes
 * it: what the module cannot hold of the song is dropped or clipped, and
 * samples too big for the card's memory are made smaller. An MXM module is
 * opened as vrede_open opens it. The function is in the same library; MOD,
 * S3M, IT and the other formats are read by libxmp, which it opens when such
 * a song is first read (XM needs nothing more).
 *   name:  the file's name, for the messages (NULL for "song").
 *   note:  when not NULL, at most note_size bytes, always terminated: empty
 *          for a module; for a song, one line saying that it was imported,
 *          from what, and how many kinds of loss and samples made to fit
 *          there were (`vrede-tool import --lossy --fit` lists each).
 * The other arguments and the result are vrede_open's, but every message
 * in `error` starts with the name: "NAME: the player refuses the module:
 * ...", or for a file that is no module and no song the import takes
 * "NAME: not an MXM module, nor a song the import takes: ..." with what it
 * seems to be. While a song is open, it refuses at once, before reading
 * anything: "NAME: a song is already open: ...". */
vrede_song *vrede_open_song(const void *data, size_t size, const char *name, int rate, unsigned loops,
                            char *note, size_t note_size, char *error, size_t error_size);

/* Writes up to `frames` frames of interleaved 16-bit stereo (left, right) to
 * `out`, which has room for 2 * frames samples. Returns the frames written:
 * fewer than asked only when the song has ended (then 0 on every later
 * call) or when rendering failed (vrede_error says why). */
size_t vrede_render(vrede_song *song, int16_t *out, size_t frames);

/* Where the song stands at the last frame rendered: the order (position in
 * the order list) and the row within its pattern, counted from 0. */
unsigned vrede_order(const vrede_song *song);
unsigned vrede_row(const vrede_song *song);
/* The sync value, 0 to 255: set by the song's sync effect, 0 at the start. */
unsigned vrede_sync(const vrede_song *song);
/* How many times the song has come back to a row it had already played. */
unsigned long vrede_loops(const vrede_song *song);
/* Frames rendered since the song was opened. */
uint64_t vrede_frames(const vrede_song *song);

/* NULL, or why the last vrede_render failed. */
const char *vrede_error(const vrede_song *song);

/* Ends the song and frees it; NULL is allowed. */
void vrede_close(vrede_song *song);

#ifdef __cplusplus
}
#endif

#endif /* VREDE_H */
