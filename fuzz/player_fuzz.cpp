// Modules played through the player and the emulated card for a bounded
// number of ticks (VREDE_FUZZ_TICKS, 300 by default, 6 s of music at the
// usual tempo), with the card's output mixed. The mutation keeps most
// modules acceptable, so that the run reaches the sequencer, the effects,
// the instrument stage, the voice output stage and the card; with
// VREDE_FUZZ_STATS set, the share of inputs the image check accepted is
// printed at the end.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "module_mutator.h"
#include "player/image_check.h"
#include "libvrede/player_run.h"

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t max_size);

namespace {

std::uint64_t ticks() {
  static const std::uint64_t n = [] {
    const char* text = std::getenv("VREDE_FUZZ_TICKS");
    const std::uint64_t value = text ? std::strtoull(text, nullptr, 10) : 0;
    return value ? value : 300;
  }();
  return n;
}

std::uint64_t inputs = 0, accepted = 0;

void print_stats() {
  if (inputs) std::fprintf(stderr, "fuzz_player: %llu of %llu inputs accepted (%llu %%)\n",
                           static_cast<unsigned long long>(accepted), static_cast<unsigned long long>(inputs),
                           static_cast<unsigned long long>(100 * accepted / inputs));
}

const bool stats = [] {
  if (std::getenv("VREDE_FUZZ_STATS")) std::atexit(print_stats);
  return true;
}();

}  // namespace

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size, std::size_t max_size,
                                               unsigned int seed) {
  return fuzz::mutate_module(data, size, max_size, seed, LLVMFuzzerMutate);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> image(data, data + size);
  ++inputs;
  if (!player::module_image_problem(image.data(), image.size()).empty()) return -1;  // not kept in the corpus
  ++accepted;
  vrede::PlayerRun run;
  run.card = true;
  run.max_ticks = ticks();
  std::int64_t sum = 0;
  run.audio = [&sum](const std::int16_t* samples, std::size_t frames, unsigned) {
    for (std::size_t i = 0; i < 2 * frames; ++i) sum += samples[i];
  };
  const std::string refused = vrede::run_player(std::move(image), run, [](platform::Counts) { return true; });
  if (!refused.empty()) std::abort();  // the loader refused what the check accepted
  return 0;
}
