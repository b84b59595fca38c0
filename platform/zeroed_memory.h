#pragma once
// A block of emulated memory that starts as zeros, taken from the system as
// such (calloc: a block this large comes as fresh pages, each zero until it
// is first written), so that the machine's and the card's memories cost
// only the pages the program uses instead of a clearing pass over all of
// them at power on.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>

namespace platform {

class ZeroedMemory {
 public:
  explicit ZeroedMemory(std::size_t bytes) : bytes_(static_cast<std::uint8_t*>(std::calloc(bytes, 1))), size_(bytes) {
    if (!bytes_) throw std::bad_alloc();
  }

  std::uint8_t* data() { return bytes_.get(); }
  const std::uint8_t* data() const { return bytes_.get(); }
  std::uint8_t& operator[](std::size_t i) { return bytes_[i]; }
  const std::uint8_t& operator[](std::size_t i) const { return bytes_[i]; }
  std::size_t size() const { return size_; }

 private:
  struct Free {
    void operator()(std::uint8_t* p) const { std::free(p); }
  };
  std::unique_ptr<std::uint8_t[], Free> bytes_;
  std::size_t size_;
};

}  // namespace platform
