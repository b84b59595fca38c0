// The C interface that the page's script calls: one run of the show at a
// time, on data files the script has written into the module's file system.
// Emulated times cross as doubles (counts of the PIT clock, exact up to 2^53).
#include <emscripten/emscripten.h>

#include <cstring>
#include <memory>
#include <string>

#include "demo/main.h"
#include "host/code_page_437.h"
#include "host/key_map.h"
#include "host/player_keys.h"
#include "host/time_argument.h"
#include "platform/gf1.h"
#include "host/web/web_run.h"

namespace {

host::ConsoleFont g_font;
std::unique_ptr<web::WebRun> g_run;
std::string g_console_utf8;

// The program's text (code page 437) as UTF-8; line ends and other ASCII as they are.
void append_utf8(std::string& out, unsigned char byte) {
  char32_t c = byte < 0x80 ? byte : host::cp437_to_unicode(byte);
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

platform::Counts counts(double t) { return t <= 0 ? 0 : static_cast<platform::Counts>(t); }

}  // namespace

extern "C" {

// The font's 256 x 16 rows of glyph dots (bit 7 leftmost), for the script to fill.
EMSCRIPTEN_KEEPALIVE std::uint8_t* vrede_font_glyphs() { return g_font.glyphs[0].data(); }

EMSCRIPTEN_KEEPALIVE double vrede_pit_hz() { return platform::kPitHz; }

// An emulated time as the command line takes it ("75.5", "1:15.5"); -1 when
// the text is not one.
EMSCRIPTEN_KEEPALIVE double vrede_parse_time(const char* text) {
  auto t = host::parse_time_argument(text);
  return t ? static_cast<double>(*t) : -1;
}

// A new run of the show on the files in `data_dir` (the previous one, if any,
// is stopped first). The program has not started yet.
EMSCRIPTEN_KEEPALIVE void vrede_start(const char* data_dir) {
  g_run.reset();
  g_run = std::make_unique<web::WebRun>(demo::program_main, data_dir, g_font);
}

EMSCRIPTEN_KEEPALIVE void vrede_stop() { g_run.reset(); }

// Runs the program until emulated time `t` or its end. Returns nothing: a
// run that gives control back through the program's stack cannot carry a
// result; ask vrede_now and vrede_ended.
EMSCRIPTEN_KEEPALIVE void vrede_run_to(double t) {
  if (g_run) g_run->run_to(counts(t));
}

// Keep the sound and the frames from now on (1) or not (0, at first: the
// run to a moment needs neither).
EMSCRIPTEN_KEEPALIVE void vrede_record(int on) {
  if (g_run) g_run->set_recording(on != 0);
}

EMSCRIPTEN_KEEPALIVE double vrede_now() { return g_run ? static_cast<double>(g_run->now()) : 0; }
EMSCRIPTEN_KEEPALIVE int vrede_ended() { return g_run && g_run->ended(); }
EMSCRIPTEN_KEEPALIVE int vrede_status() { return g_run ? g_run->status() : 0; }
EMSCRIPTEN_KEEPALIVE const char* vrede_failure() { return g_run ? g_run->failure().c_str() : ""; }
// Everything the program has written to its standard output, as UTF-8.
EMSCRIPTEN_KEEPALIVE const char* vrede_console() {
  g_console_utf8.clear();
  if (g_run)
    for (char c : g_run->console()) append_utf8(g_console_utf8, static_cast<unsigned char>(c));
  return g_console_utf8.c_str();
}

// A key press given as its USB usage code (the numbering the window's key
// table uses) and the modifiers held (shift 0x1, ctrl 0x40, alt 0x100, caps
// lock 0x2000): put in the keyboard buffer as the window puts it. 1 when
// the PC keyboard has the key.
EMSCRIPTEN_KEEPALIVE int vrede_key(int usage, int modifiers) {
  SDL_Keysym key{};
  key.scancode = static_cast<SDL_Scancode>(usage);
  key.mod = static_cast<std::uint16_t>(modifiers);
  auto pc = host::pc_key(key);
  if (!pc) return 0;
  if (g_run) g_run->press(*pc);
  return 1;
}

// The player key that a key press stands for (given as for vrede_key), as
// the window's key table has it: 0 for a key for the program, else
// 1 + host::PlayerKey's order (pause, back, forward, previous scene, next
// scene, start, save screen, louder, quieter, help). The window reads keys
// by what they type; the page is given places on the keyboard, read here as
// a US keyboard types them.
EMSCRIPTEN_KEEPALIVE int vrede_player_key(int usage, int modifiers) {
  SDL_Keysym key{};
  key.scancode = static_cast<SDL_Scancode>(usage);
  key.mod = static_cast<std::uint16_t>(modifiers);
  if (usage >= SDL_SCANCODE_A && usage <= SDL_SCANCODE_Z)
    key.sym = 'a' + (usage - SDL_SCANCODE_A);
  else if (usage == SDL_SCANCODE_MINUS)
    key.sym = SDLK_MINUS;
  else if (usage == SDL_SCANCODE_EQUALS)
    key.sym = SDLK_EQUALS;
  else
    key.sym = SDL_SCANCODE_TO_KEYCODE(usage);
  return static_cast<int>(host::player_key(key));
}

// Shift, Ctrl, Alt, the logo keys and the lock keys: pressed alone, no key.
EMSCRIPTEN_KEEPALIVE int vrede_is_modifier(int usage) { return host::is_modifier_key(static_cast<SDL_Scancode>(usage)); }

// The card's output rate now, samples per second (617400 / active voices).
EMSCRIPTEN_KEEPALIVE double vrede_output_rate() {
  platform::Gf1* card = g_run ? g_run->card() : nullptr;
  return card ? platform::Gf1::kClockHz / static_cast<double>(card->active_voices()) : 44100.0;
}

// The card's samples since the last vrede_audio_clear, in segments of one
// voice count each (their rate is 617400 / voices samples per second).
EMSCRIPTEN_KEEPALIVE int vrede_audio_segments() {
  return g_run ? static_cast<int>(g_run->audio_segments().size()) : 0;
}
EMSCRIPTEN_KEEPALIVE int vrede_audio_segment_voices(int i) { return static_cast<int>(g_run->audio_segments()[i].voices); }
EMSCRIPTEN_KEEPALIVE int vrede_audio_segment_frames(int i) { return static_cast<int>(g_run->audio_segments()[i].frames); }
EMSCRIPTEN_KEEPALIVE const std::int16_t* vrede_audio_data() { return g_run ? g_run->audio().data() : nullptr; }
EMSCRIPTEN_KEEPALIVE void vrede_audio_clear() {
  if (g_run) g_run->clear_audio();
}

// Draws the picture for the sound heard at emulated time `heard` (1 when it
// changed), or the screen as it stands now; the RGBA pixels and their size.
EMSCRIPTEN_KEEPALIVE int vrede_draw_heard(double heard) { return g_run && g_run->draw_heard(counts(heard)); }
// When the picture changes next, as far as the emulation has gone: the
// emulated time of that frame, -1 when no change is made yet.
EMSCRIPTEN_KEEPALIVE double vrede_next_change() { return g_run ? g_run->next_change() : -1; }
EMSCRIPTEN_KEEPALIVE void vrede_draw_now() {
  if (g_run) g_run->draw_now();
}
EMSCRIPTEN_KEEPALIVE const std::uint8_t* vrede_picture() { return g_run ? g_run->rgba().data() : nullptr; }
EMSCRIPTEN_KEEPALIVE int vrede_picture_width() { return g_run ? g_run->width() : 0; }
EMSCRIPTEN_KEEPALIVE int vrede_picture_height() { return g_run ? g_run->height() : 0; }

}  // extern "C"
