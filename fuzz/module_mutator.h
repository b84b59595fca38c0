#pragma once
// A structure-aware mutation of an MXM module: it changes one field or cell
// to a value inside its range (a note, an effect and its parameter, an
// envelope point, a sample's volume or addresses, a header setting), so
// that most mutated modules still pass the image check and reach the
// player; now and then it hands a few bytes behind the header to the
// fuzzer's own mutation, which reaches the refusals.
#include <cstddef>
#include <cstdint>

namespace fuzz {

// Mutates `data` (`size` bytes, room for `max_size`) in place; returns the
// new size. `byte_mutate` is the fuzzer's plain mutation.
using ByteMutator = std::size_t (*)(std::uint8_t* data, std::size_t size, std::size_t max_size);
std::size_t mutate_module(std::uint8_t* data, std::size_t size, std::size_t max_size, unsigned seed,
                          ByteMutator byte_mutate);

}  // namespace fuzz
