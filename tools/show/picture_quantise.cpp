/*
 * Reduces RGB pictures to palette indices in two separate steps: one histogram over all the
 * pictures yields a shared palette, and a picture is then mapped onto a given palette. Both steps
 * load the library before touching its function pointers, set it to one thread and hand it opaque
 * RGBA copies. Colours are compared as packed 24-bit keys, which is how duplicates are dropped in
 * the first step and how the quantiser's own order is translated back in the second.
 */
#include "tools/show/picture_quantise.h"

#include <algorithm>
#include <map>
#include <memory>

#include "tools/show/quantiser_library.h"

namespace tools {

namespace {

// The quantiser's parallel loops sum in an order that depends on the number
// of threads; one thread gives the same palette on every machine.
void one_thread() { omp_set_num_threads(1); }

// Runs only for non-null handles, as unique_ptr skips null, and a handle exists only after the
// library has loaded, so the function pointers called here are set.
struct LiqDelete {
  void operator()(liq_attr* p) const { liq_attr_destroy(p); }
  void operator()(liq_image* p) const { liq_image_destroy(p); }
  void operator()(liq_result* p) const { liq_result_destroy(p); }
  void operator()(liq_histogram* p) const { liq_histogram_destroy(p); }
};
template <typename T>
using Liq = std::unique_ptr<T, LiqDelete>;

std::vector<std::uint8_t> rgba_of(const host::RgbImage& picture) {
  const std::size_t count = static_cast<std::size_t>(picture.width) * picture.height;
  std::vector<std::uint8_t> rgba(count * 4);
  for (std::size_t i = 0; i < count; ++i) {
    std::copy_n(&picture.rgb[3 * i], 3, &rgba[4 * i]);
    rgba[4 * i + 3] = 255;
  }
  return rgba;
}

// The component nearest to `v` that the DAC can show.
std::uint8_t nearest_shown(std::uint8_t v) {
  // Rounds to the nearest of 64 steps, then repeats the top bits below: 128 gives 32 and comes
  // back as 130, 255 gives 63 and comes back as 255.
  const unsigned dac = (v * 63u + 127u) / 255u;
  return static_cast<std::uint8_t>(dac << 2 | dac >> 4);
}

std::uint32_t key_of(const std::uint8_t* rgb) { return std::uint32_t{rgb[0]} << 16 | rgb[1] << 8 | rgb[2]; }

}  // namespace

bool build_shared_palette(const std::vector<host::RgbImage>& pictures, Palette8& palette, std::string& error) {
  if (!load_quantiser(error)) return false;
  one_thread();
  Liq<liq_attr> attr(liq_attr_create());
  liq_set_max_colors(attr.get(), 256);
  liq_set_speed(attr.get(), 3);
  liq_set_min_posterization(attr.get(), 2);  // the DAC's 6 bits
  Liq<liq_histogram> histogram(liq_histogram_create(attr.get()));
  // Black for the screen around a picture and for the fades' colour 0.
  liq_histogram_add_fixed_color(histogram.get(), liq_color{0, 0, 0, 255}, 0);
  // The quantiser reads pixels from the caller's memory, so a buffer must outlive its image;
  // growing the outer vector moves the inner ones without moving their pixels.
  std::vector<std::vector<std::uint8_t>> buffers;
  for (const host::RgbImage& picture : pictures) {
    buffers.push_back(rgba_of(picture));
    Liq<liq_image> image(
        liq_image_create_rgba(attr.get(), buffers.back().data(), picture.width, picture.height, 0));
    if (!image || liq_histogram_add_image(histogram.get(), attr.get(), image.get()) != LIQ_OK) {
      error = "the colour quantiser cannot take a " + std::to_string(picture.width) + " x " +
              std::to_string(picture.height) + " picture";
      return false;
    }
  }
  liq_result* raw = nullptr;
  if (liq_histogram_quantize(histogram.get(), attr.get(), &raw) != LIQ_OK) {
    error = "the colour quantiser found no palette for the pictures";
    return false;
  }
  Liq<liq_result> result(raw);
  const liq_palette* found = liq_get_palette(result.get());

  // The caller's palette is left alone until quantising has succeeded; entries beyond the colours
  // found stay black.
  palette.fill(0);
  std::vector<std::uint32_t> keys;
  for (unsigned i = 0; i < found->count && i < 256; ++i) {
    const std::uint8_t rgb[3] = {nearest_shown(found->entries[i].r), nearest_shown(found->entries[i].g),
                                 nearest_shown(found->entries[i].b)};
    keys.push_back(key_of(rgb));
  }
  // Black first, then the others in the quantiser's order, each colour once.
  std::vector<std::uint32_t> ordered = {0};
  // Different colours can round to the same DAC steps, as components 128 and 129 both become 130,
  // so repeats are dropped here.
  for (std::uint32_t k : keys)
    if (std::find(ordered.begin(), ordered.end(), k) == ordered.end()) ordered.push_back(k);
  for (std::size_t i = 0; i < ordered.size() && i < 256; ++i) {
    palette[3 * i] = static_cast<std::uint8_t>(ordered[i] >> 16);
    palette[3 * i + 1] = static_cast<std::uint8_t>(ordered[i] >> 8);
    palette[3 * i + 2] = static_cast<std::uint8_t>(ordered[i]);
  }
  return true;
}

bool remap_picture(const host::RgbImage& picture, const Palette8& palette, bool dither,
                   std::vector<std::uint8_t>& indices, std::string& error) {
  if (!load_quantiser(error)) return false;
  one_thread();
  // The palette's colours given to the quantiser as fixed ones leave it no
  // room for others: its palette is exactly these, in an order of its own.
  std::map<std::uint32_t, std::uint8_t> index_of;  // the first entry of each colour
  // Counting down lets the lowest entry win: with black at entry 0 and again in unused entries at
  // the end, black maps to 0.
  for (int i = 255; i >= 0; --i) index_of[key_of(&palette[3 * i])] = static_cast<std::uint8_t>(i);

  Liq<liq_attr> attr(liq_attr_create());
  liq_set_max_colors(attr.get(), static_cast<int>(index_of.size()));
  std::vector<std::uint8_t> rgba = rgba_of(picture);
  Liq<liq_image> image(liq_image_create_rgba(attr.get(), rgba.data(), picture.width, picture.height, 0));
  if (!image) {
    error = "the colour quantiser cannot take a " + std::to_string(picture.width) + " x " +
            std::to_string(picture.height) + " picture";
    return false;
  }
  for (const auto& [key, index] : index_of)
    liq_image_add_fixed_color(image.get(), liq_color{static_cast<unsigned char>(key >> 16),
                                                     static_cast<unsigned char>(key >> 8),
                                                     static_cast<unsigned char>(key), 255});
  liq_result* raw = nullptr;
  if (liq_image_quantize(image.get(), attr.get(), &raw) != LIQ_OK) {
    error = "the colour quantiser cannot remap the picture";
    return false;
  }
  Liq<liq_result> result(raw);
  liq_set_dithering_level(result.get(), dither ? 1.0f : 0.0f);
  std::vector<std::uint8_t> remapped(static_cast<std::size_t>(picture.width) * picture.height);
  if (liq_write_remapped_image(result.get(), image.get(), remapped.data(), remapped.size()) != LIQ_OK) {
    error = "the colour quantiser cannot remap the picture";
    return false;
  }
  // Read after the remapping, since libimagequant may still refine its palette while it writes the
  // pixels.
  const liq_palette* used = liq_get_palette(result.get());
  std::array<std::uint8_t, 256> translate{};
  for (unsigned i = 0; i < used->count; ++i) {
    const std::uint8_t rgb[3] = {used->entries[i].r, used->entries[i].g, used->entries[i].b};
    auto found = index_of.find(key_of(rgb));
    if (found == index_of.end()) {
      error = "the colour quantiser changed a colour of the palette";
      return false;
    }
    // If the quantiser put black at its own entry 7 and the palette has it at 0, translate[7] is 0
    // and each 7 in the picture becomes 0.
    translate[i] = found->second;
  }
  // Reached only when every colour the quantiser used was matched, so a failure leaves the
  // caller's indices unchanged.
  indices.resize(remapped.size());
  for (std::size_t i = 0; i < remapped.size(); ++i) indices[i] = translate[remapped[i]];
  return true;
}

}  // namespace tools
