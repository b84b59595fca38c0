#pragma once
// An X server of our own (Xvfb, 1280 x 1024) on a free display, for the
// window's tests and benchmarks; ended by its process id when let go.
#include <sys/types.h>

#include <string>

namespace tool_process {

class VirtualDisplay {
 public:
  VirtualDisplay();
  ~VirtualDisplay();
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;
  // ":N", or empty when the server did not start.
  const std::string& name() const { return name_; }

 private:
  pid_t pid_ = -1;
  std::string name_;
};

}  // namespace tool_process
