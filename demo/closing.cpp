// The closing: a one-line text scroller until a key is waiting, then the two
// closing lines on a cleared text screen.
#include "demo/closing.h"

#include <cstdint>
#include <cstring>

#include "gfx/palette.h"
#include "gfx/screen.h"
#include "platform/dos.h"
#include "platform/memory.h"

namespace demo {

namespace {

// In code page 437: 0x94 is ö, 0x84 is ä.
constexpr char kScrollerText[] = "VOLVO - f\x94r en (s\x84ker) framtid!   ";
constexpr int kTextColumns = 80;

}  // namespace

void run_scroller() {
  const std::size_t len = std::strlen(kScrollerText);
  std::uint8_t* row0 = platform::physical(platform::kTextBufferAddress);
  std::uint16_t step = 0;  // wraps from 65535 to 0
  while (true) {
    if (platform::dos_key_waiting()) return;
    std::size_t p = step % len;
    gfx::wait_retrace();
    // Character bytes only; the attributes keep what the mode set gave them.
    for (int c = 0; c < kTextColumns; ++c) {
      row0[2 * c] = static_cast<std::uint8_t>(kScrollerText[p]);
      if (++p == len) p = 0;
    }
    step = static_cast<std::uint16_t>(step + 1);
  }
}

void print_closing_lines() {
  platform::dos_printf("starring: vorlig snarvika pelkrot domvel\n");
  platform::dos_printf("griits till alla tulmorekar!\n");
}

void closing() {
  gfx::screen_set_mode(3);
  run_scroller();
  gfx::screen_set_mode(3);
  print_closing_lines();
}

}  // namespace demo
