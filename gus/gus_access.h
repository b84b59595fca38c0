#pragma once
// UltraSound access: register operations on the GF1 through its ports, the
// card reset, start and stop, the sample upload and the ULTRASND lookup.
#include <cstdint>

namespace gus {

void gus_out(std::uint16_t offset, std::uint8_t value);
void gus_select_voice(std::uint8_t voice);
void gus_write8(std::uint8_t reg, std::uint8_t value);
void gus_write8_twice(std::uint8_t reg, std::uint8_t value);
void gus_write16(std::uint8_t reg, std::uint16_t value);
std::uint8_t gus_read8(std::uint8_t reg);
std::uint16_t gus_read16(std::uint8_t reg);
void gus_settle();
void gus_write_address(std::uint8_t reg, std::uint32_t address);

void gus_reset(std::uint32_t voices);
void gus_start();
void gus_stop();
void gus_upload(const std::uint8_t* source, std::uint32_t length);
std::uint32_t ultrasnd_port(std::uint16_t psp_selector);

}  // namespace gus
