#include "platform/console.h"

#include <cstdio>
#include <cstring>

#include "platform/vga.h"

namespace platform {

void Console::write(const char* text, std::size_t length) {
  output_.append(text, length);
  if (echo_) {
    std::fwrite(text, 1, length, stdout);
    std::fflush(stdout);
  }
  for (std::size_t i = 0; i < length; ++i) put(text[i]);
}

// Teletype output onto the text screen: the character at the cursor with the
// cell's attribute kept, the cursor moved on, the screen scrolled at the bottom.
void Console::put(char c) {
  if (vga_.mode() != 3) return;
  std::uint8_t* cells = vga_.text_cells();
  auto& row = vga_.cursor_row;
  auto& column = vga_.cursor_column;
  switch (c) {
    case '\n':  // DOS writes a new line as carriage return and line feed
      column = 0;
      ++row;
      break;
    case '\r':
      column = 0;
      break;
    case '\a':
      break;
    case '\b':
      if (column > 0) --column;
      break;
    case '\t':
      column = static_cast<std::uint8_t>((column + 8) & ~7);
      break;
    default:
      cells[2 * (row * Vga::kTextColumns + column)] = static_cast<std::uint8_t>(c);
      ++column;
      break;
  }
  if (column >= Vga::kTextColumns) {
    column = 0;
    ++row;
  }
  if (row >= Vga::kTextRows) {
    std::memmove(cells, cells + 2 * Vga::kTextColumns, 2 * Vga::kTextColumns * (Vga::kTextRows - 1));
    std::uint8_t* last = cells + 2 * Vga::kTextColumns * (Vga::kTextRows - 1);
    for (int i = 0; i < Vga::kTextColumns; ++i) {
      last[2 * i] = 0x20;
      last[2 * i + 1] = 0x07;
    }
    row = Vga::kTextRows - 1;
  }
}

}  // namespace platform
