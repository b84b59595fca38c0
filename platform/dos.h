#pragma once
// DOS services the program uses: interrupt vectors (INT 21h 35h/25h), the
// keyboard test (0Bh), program exit, the program segment prefix and its
// environment block, console output, and files by DOS-style names.
#include <cstdarg>
#include <cstdint>
#include <cstdio>

#include "platform/far_pointer.h"

namespace platform {

FarPointer dos_get_vector(std::uint8_t interrupt);
void dos_set_vector(std::uint8_t interrupt, FarPointer handler);
// The far address of host code, for dos_set_vector.
FarPointer dos_code_pointer(InterruptHandler handler);

// INT 21h function 0Bh: is a key waiting? Takes nothing from the buffer.
bool dos_key_waiting();

[[noreturn]] void dos_exit(int status);

// The selector of the program segment prefix, as recorded at program start,
// and the program's data selector.
std::uint16_t dos_psp_selector();
std::uint16_t dos_data_selector();
// The memory that a selector addresses.
std::uint8_t* dos_selector_memory(std::uint16_t selector);

// Formatted print to standard output (the console).
int dos_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
int dos_vprintf(const char* format, std::va_list args);

// Opens a file by its DOS-style name ("data\vrede.mxm"); null when it cannot.
std::FILE* dos_fopen(const char* dos_name, const char* mode);
// Opens a file for reading as dos_fopen(name, "rb") does, and sets
// `version` to its contents' version: a number that stays the same while the
// file is unchanged and differs for any other contents, so that what a reader
// made of the file can be used again (0: not known, made afresh each time).
std::FILE* dos_fopen_read(const char* dos_name, std::uint64_t& version);

}  // namespace platform
