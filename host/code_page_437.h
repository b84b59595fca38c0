#pragma once
// Code page 437, the PC's character set, as Unicode code points: what each
// byte of the text screen shows (the graphic symbols of 0x01..0x1F and 0x7F
// included, as the VGA draws them).
#include <cstdint>

namespace host {

// The code point that byte `c` shows on a text screen; 0x20 for byte 0.
char32_t cp437_to_unicode(std::uint8_t c);
// A look-alike code point that fonts carry in place of the usual one (the
// pointers of 0x10 and 0x11, the Greek forms of 0xE1 and 0xE6); 0 when none.
char32_t cp437_alternative(std::uint8_t c);

}  // namespace host
