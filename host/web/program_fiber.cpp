#include "host/web/program_fiber.h"

namespace web {

namespace {
// The program's own stack, and the room for the saved call frames of each side.
constexpr std::size_t kStackSize = 1 << 20;
constexpr std::size_t kUnwindSize = 64 << 10;
}  // namespace

ProgramFiber::ProgramFiber(std::function<void()> body)
    : body_(std::move(body)), stack_(kStackSize), program_unwind_(kUnwindSize), host_unwind_(kUnwindSize) {
  emscripten_fiber_init(&program_, &ProgramFiber::entry, this, stack_.data(), stack_.size(),
                        program_unwind_.data(), program_unwind_.size());
  emscripten_fiber_init_from_current_context(&host_, host_unwind_.data(), host_unwind_.size());
}

void ProgramFiber::entry(void* self) {
  auto& fiber = *static_cast<ProgramFiber*>(self);
  fiber.body_();
  fiber.finished_ = true;
  // A fiber's entry must never return: it goes back to the host for good.
  while (true) emscripten_fiber_swap(&fiber.program_, &fiber.host_);
}

void ProgramFiber::resume() {
  if (finished_) return;
  emscripten_fiber_swap(&host_, &program_);
}

void ProgramFiber::yield() { emscripten_fiber_swap(&program_, &host_); }

}  // namespace web
