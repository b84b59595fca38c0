// Host keys as the PC keyboard reports them.
#include <gtest/gtest.h>

#include "host/key_map.h"

namespace host_test {
namespace {

// Shift and Caps Lock change only the character, never the scan code, and together they cancel out
// for a letter. F1 and Up have character 0, so only the scan code tells them apart. Ctrl keeps the
// low five bits of the letter: Q is 0x51, which gives 0x11.
TEST(KeyMap, ScanCodesAndCharacters) {
  struct Case {
    SDL_Scancode key;
    std::uint16_t mod;
    std::uint8_t scan_code;
    std::uint8_t ascii;
  } cases[] = {{SDL_SCANCODE_SPACE, KMOD_NONE, 0x39, ' '},  {SDL_SCANCODE_A, KMOD_NONE, 0x1E, 'a'},
               {SDL_SCANCODE_A, KMOD_LSHIFT, 0x1E, 'A'},    {SDL_SCANCODE_A, KMOD_CAPS, 0x1E, 'A'},
               {SDL_SCANCODE_A, KMOD_CAPS | KMOD_LSHIFT, 0x1E, 'a'}, {SDL_SCANCODE_1, KMOD_LSHIFT, 0x02, '!'},
               {SDL_SCANCODE_ESCAPE, KMOD_NONE, 0x01, 0x1B}, {SDL_SCANCODE_RETURN, KMOD_NONE, 0x1C, 0x0D},
               {SDL_SCANCODE_F1, KMOD_NONE, 0x3B, 0},        {SDL_SCANCODE_UP, KMOD_NONE, 0x48, 0},
               {SDL_SCANCODE_Q, KMOD_LCTRL, 0x10, 0x11}};
  for (const auto& c : cases) {
    // The keycode in sym stays zero, so the result has to come from the scancode and the modifiers
    // alone.
    SDL_Keysym sym{};
    sym.scancode = c.key;
    sym.mod = c.mod;
    auto key = host::pc_key(sym);
    // Fatal, because the next lines dereference key.
    ASSERT_TRUE(key) << c.key;
    EXPECT_EQ(key->scan_code, c.scan_code) << c.key;
    EXPECT_EQ(key->ascii, c.ascii) << c.key << " with " << c.mod;
  }
  SDL_Keysym shift{};
  shift.scancode = SDL_SCANCODE_LSHIFT;
  EXPECT_FALSE(host::pc_key(shift));  // a modifier alone puts nothing in the buffer
}

TEST(KeyMap, ModifiersAndLocksAreNotKeysOfTheirOwn) {
  for (SDL_Scancode key : {SDL_SCANCODE_LSHIFT, SDL_SCANCODE_RSHIFT, SDL_SCANCODE_LCTRL, SDL_SCANCODE_RCTRL,
                           SDL_SCANCODE_LALT, SDL_SCANCODE_RALT, SDL_SCANCODE_LGUI, SDL_SCANCODE_RGUI,
                           SDL_SCANCODE_MODE, SDL_SCANCODE_CAPSLOCK, SDL_SCANCODE_NUMLOCKCLEAR})
    EXPECT_TRUE(host::is_modifier_key(key)) << key;
  // Ordinary, function, keypad and arrow keys must be refused, or a function that accepts
  // everything would pass.
  for (SDL_Scancode key : {SDL_SCANCODE_SPACE, SDL_SCANCODE_A, SDL_SCANCODE_RETURN, SDL_SCANCODE_ESCAPE,
                           SDL_SCANCODE_F12, SDL_SCANCODE_KP_5, SDL_SCANCODE_UP})
    EXPECT_FALSE(host::is_modifier_key(key)) << key;
}

}  // namespace
}  // namespace host_test
