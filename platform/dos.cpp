/*
 * Passes the program's DOS calls on to the object that machine() returns, keeping no state here.
 * Selector memory and file names go through its DosServices, while vectors, keys, exit and console
 * text go to the machine and its other parts.
 */
#include "platform/dos.h"

#include <string_view>
#include <vector>

#include "platform/console.h"
#include "platform/dos_services.h"
#include "platform/keyboard.h"
#include "platform/machine.h"

namespace platform {

FarPointer dos_get_vector(std::uint8_t interrupt) { return machine().vector(interrupt); }
void dos_set_vector(std::uint8_t interrupt, FarPointer handler) { machine().set_vector(interrupt, handler); }
FarPointer dos_code_pointer(InterruptHandler handler) { return machine().code_pointer(handler); }

bool dos_key_waiting() {
  Keyboard& keyboard = machine().keyboard();
  keyboard.notify_test();
  return keyboard.key_waiting();
}

void dos_exit(int status) { machine().exit(status); }

std::uint16_t dos_psp_selector() { return DosServices::kPspSelector; }
std::uint16_t dos_data_selector() { return DosServices::kDataSelector; }
std::uint8_t* dos_selector_memory(std::uint16_t selector) { return machine().dos().selector_memory(selector); }

int dos_vprintf(const char* format, std::va_list args) {
  std::va_list copy;
  // The measuring pass uses up the list it is given, so it gets a copy and args stays fresh for
  // the second pass.
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (n < 0) return n;
  // One byte more than n, for the terminating zero: "abc" gives n = 3 and a buffer of 4, of which
  // 3 reach the console.
  std::vector<char> text(static_cast<std::size_t>(n) + 1);
  std::vsnprintf(text.data(), text.size(), format, args);
  machine().console().write(text.data(), static_cast<std::size_t>(n));
  return n;
}

int dos_printf(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  int n = dos_vprintf(format, args);
  va_end(args);
  return n;
}

std::FILE* dos_fopen(const char* dos_name, const char* mode) {
  // Files opened for reading only come from memory when they have not changed.
  if (std::string_view(mode) == "rb" || std::string_view(mode) == "r")
    return machine().dos().open_for_reading(dos_name);
  // Modes that may write, such as "wb" or "r+b", need the host file itself, as the cache's memory
  // streams have no write function.
  return std::fopen(machine().dos().host_path(dos_name).c_str(), mode);
}

std::FILE* dos_fopen_read(const char* dos_name, std::uint64_t& version) {
  return machine().dos().open_for_reading(dos_name, &version);
}

}  // namespace platform
