#pragma once
// The program's flow on a stack of its own, so that the page can run the
// emulated PC for a while and get control back. A browser page must return
// to its event loop to draw and to feed the sound; the program, a DOS
// program, never returns until it ends. Each run goes until the flow yields
// (the host decides when, from inside the machine) or the program ends.
#include <emscripten/fiber.h>

#include <functional>
#include <vector>

namespace web {

class ProgramFiber {
 public:
  // `body` runs on the fiber's own stack; it must not let an exception out.
  explicit ProgramFiber(std::function<void()> body);
  ProgramFiber(const ProgramFiber&) = delete;
  ProgramFiber& operator=(const ProgramFiber&) = delete;

  // Runs the body from where it stopped until it yields or ends. Called from
  // the host's flow only.
  void resume();
  // Called on the body's flow: control goes back to the caller of resume().
  void yield();
  bool finished() const { return finished_; }

 private:
  static void entry(void* self);

  std::function<void()> body_;
  std::vector<char> stack_, program_unwind_, host_unwind_;
  emscripten_fiber_t program_{}, host_{};
  bool finished_ = false;
};

}  // namespace web
