// Placeholder bodies so that the program links; replaced by the card access layer.
#include "gus/gus_access.h"

namespace gus {
void gus_reset(std::uint32_t) {}
void gus_start() {}
void gus_stop() {}
void gus_upload(const std::uint8_t*, std::uint32_t) {}
std::uint32_t ultrasnd_port(std::uint16_t) { return 0; }
}  // namespace gus
