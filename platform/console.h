#pragma once
// Console output: text the program writes to standard output goes to the
// host's standard output and, as DOS teletype output does, onto the text
// screen at the cursor.
#include <cstdint>
#include <string>

namespace platform {

class Vga;

class Console {
 public:
  Console(Vga& vga, bool echo) : vga_(vga), echo_(echo) {}

  void write(const char* text, std::size_t length);
  // Everything written so far (for tests and the host's summary).
  const std::string& output() const { return output_; }

 private:
  void put(char c);

  Vga& vga_;
  bool echo_;
  std::string output_;
};

}  // namespace platform
