#pragma once
// Code page 437, the PC's character set, as Unicode code points: what each
// byte of the text screen shows (the graphic symbols of 0x01..0x1F and 0x7F
// included, as the VGA draws them).
#include <cstdint>

namespace host {

// The code point that byte `c` shows on a text screen; 0x20 for byte 0.
char32_t cp437_to_unicode(std::uint8_t c);

}  // namespace host
