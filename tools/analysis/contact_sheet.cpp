/*
 * Runs the show on an emulated machine, keeps one frame for each stretch of equal sync value,
 * names what it shows and tiles the results into one captioned image. collect_show_scenes drives
 * the first half: frames go through the picker's add, the screen left at the end through
 * add_final, and take hands over the picks, which are labelled and then thinned out by same_scene.
 * contact_sheet does the second half from the finished scenes alone and needs no machine. The
 * picker carries state from frame to frame, so frames must come in order of time, with add_final
 * after the last add.
 */
#include "tools/analysis/contact_sheet.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <system_error>

#include "demo/main.h"
#include "gfx/pcx.h"
#include "gfx/screen.h"
#include "host/session.h"
#include "host/stop_signal.h"
#include "platform/clock_text.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "player/player.h"
#include "tools/analysis/compose_sync_timeline.h"

namespace tools {

namespace {

constexpr std::size_t kPixelBytes = host::FrameCopy::kPixelBytes;

// The show's pictures, in the order the program first loads them; the
// labels name the first that matches.
const char* const kShowPictures[] = {
    "vasklogo", "dance1", "dance2", "dance3", "ojoj",  "spring", "spring2", "spring3", "spring4",
    "vasko1",   "brum",   "tm",     "tm1_2",  "tm2",   "elit1",  "elit2",   "elit3",   "elit4",
    "elit5",    "elit6",  "love",   "love2",  "love3", "love4",  "vasko"};

// The closing scroller waits for a key: it gets one this long after it starts.
constexpr platform::Counts kKeyIntoScroller = 2ull * platform::kPitHz;
// A show that has not ended by then waits for a sync value that never comes.
constexpr platform::Counts kLongestShow = 20ull * 60 * platform::kPitHz;

const std::uint8_t kBackground[3] = {24, 24, 24};
const std::uint8_t kCaptionColour[3] = {208, 208, 208};

}  // namespace

// --- SceneFramePicker -----------------------------------------------------

std::uint64_t SceneFramePicker::brightness(const platform::Frame& frame) {
  // Outside mode 13h the frame is rendered first and its colour bytes are added up. This path
  // leaves the cached mode 13h frame and its sum as they were.
  if (frame.mode != 0x13) {
    host::frame_image(frame, font_, scratch_);
    std::uint64_t sum = 0;
    for (std::uint8_t v : scratch_.rgb) sum += v;
    return sum;
  }
  if (has_last_ && last_.same_picture(frame)) return last_brightness_;
  // Pixels are counted per palette entry first, so the colour conversion runs 256 times and not
  // once a pixel. An entry used by 100 pixels that converts to 255, 0, 0 adds 25500.
  std::array<std::uint32_t, 256> count{};
  for (std::size_t i = 0; i < kPixelBytes; ++i) ++count[frame.pixels[i]];
  std::uint64_t sum = 0;
  for (int c = 0; c < 256; ++c) {
    const std::uint8_t* rgb = frame.dac + 3 * c;
    sum += static_cast<std::uint64_t>(count[static_cast<std::size_t>(c)]) *
           (host::dac_to_8bit(rgb[0]) + host::dac_to_8bit(rgb[1]) + host::dac_to_8bit(rgb[2]));
  }
  // The frame and its sum must be stored together: the early return above hands out
  // last_brightness_ for whatever last_ holds.
  last_.store(frame);
  last_brightness_ = sum;
  has_last_ = true;
  return sum;
}

void SceneFramePicker::close_stretch() {
  // Without a candidate previous_ stays as it is, so the next stretch is still compared with the
  // last scene that had one.
  if (has_best_) {
    // Copied before best_ is moved away below, and even when the scene turns out to be a repeat,
    // since the next stretch follows this screen either way.
    previous_ = best_.screen;
    has_previous_ = true;
    platform::Frame frame = best_.screen.view();
    // The stored screen keeps the time of its first frame, while consider may have moved
    // best_.time on, so the later moment is put back before rendering.
    frame.time = best_.time;
    frame.number = best_.number;
    best_.image = host::frame_image(frame, font_);
    // Compared with the picks of the whole run, not just the latest, so a screen that returns much
    // later is dropped too.
    const bool seen = std::any_of(picked_.begin(), picked_.end(),
                                  [this](const SceneFrame& s) { return s.image == best_.image; });
    if (!seen) picked_.push_back(std::move(best_));
  }
  has_best_ = false;
  best_ = {};
  best_brightness_ = 0;
}

void SceneFramePicker::consider(const platform::Frame& frame, std::uint8_t sync) {
  // This looks at content and not at the palette, so the old picture fading out under a new sync
  // value is no candidate.
  if (has_previous_ && previous_.same_content(frame)) return;
  const std::uint64_t light = brightness(frame);
  // Strictly less, so an equally bright later frame takes over: of brightnesses 0, 500, 900, 900,
  // 400 the fourth frame is kept. A sum of 0 is an all-black screen.
  if (light == 0 || light < best_brightness_) return;
  // The palette is compared separately because two palettes can add up to the same brightness and
  // still look different; such a frame is stored anew below.
  if (has_best_ && light == best_brightness_ && best_.screen.same_content(frame) &&
      std::equal(best_.screen.dac.begin(), best_.screen.dac.end(), frame.dac)) {
    // The same screen still: only the moment moves on.
    best_.time = frame.time;
    best_.number = frame.number;
    return;
  }
  best_.time = frame.time;
  best_.number = frame.number;
  best_.sync = sync;
  best_.screen = host::FrameCopy::of(frame);
  best_brightness_ = light;
  has_best_ = true;
}

void SceneFramePicker::add(const platform::Frame& frame, std::uint8_t sync) {
  // in_stretch_ is needed beside the value: stretch_sync_ starts at 0, which is also a sync value
  // a first frame can have. The old stretch is closed before the new frame is considered, so that
  // frame is compared with the scene just finished.
  if (!in_stretch_ || sync != stretch_sync_) {
    close_stretch();
    in_stretch_ = true;
    stretch_sync_ = sync;
  }
  consider(frame, sync);
}

void SceneFramePicker::add_final(const platform::Frame& frame, std::uint8_t sync) {
  // Closing first keeps the final screen from competing in brightness with the frames before it,
  // even when the sync value is the same.
  close_stretch();
  consider(frame, sync);
  // Set even if consider took nothing; the close that follows then resets best_, so the flag does
  // not reach another scene.
  best_.after_end = true;
  close_stretch();
  in_stretch_ = false;
}

std::vector<SceneFrame> SceneFramePicker::take() {
  close_stretch();
  in_stretch_ = false;
  return std::move(picked_);
}

// --- Labels ---------------------------------------------------------------

std::vector<NamedPicture> read_show_pictures(const std::filesystem::path& data) {
  // The machine is not named again below, but it must live through the loop, because the picture
  // reader's messages go to its console.
  platform::MachineConfig config;
  config.card = false;
  config.echo_console = false;
  config.data_dir = data;
  platform::Machine machine(config);
  std::vector<NamedPicture> pictures;
  for (const char* name : kShowPictures) {
    const std::string dos = std::string("data\\") + name + ".pcx";
    try {
      std::vector<std::uint8_t> block(gfx::pcx_picture_size(dos.c_str()));
      if (block.size() < gfx::kPictureHeaderBytes) continue;
      gfx::pcx_load_picture(dos.c_str(), block.data(), static_cast<std::uint32_t>(block.size()));
      NamedPicture p{std::string(name) + ".pcx", gfx::picture_width(block.data()), gfx::picture_height(block.data()),
                     {}};
      p.pixels.assign(block.begin() + gfx::kPictureHeaderBytes, block.end());
      // describe_screen compares row by row without bounds checks of its own and relies on this:
      // the picture fits the screen and has exactly width times height pixels.
      if (p.width <= platform::Vga::kWidth && p.height <= platform::Vga::kHeight &&
          p.pixels.size() == static_cast<std::size_t>(p.width) * p.height)
        pictures.push_back(std::move(p));
    } catch (const platform::ProgramExit&) {
      // The reader refused the file (its message went to the machine's
      // console); the frame is then described without it.
    }
  }
  return pictures;
}

std::string describe_screen(const SceneFrame& scene, const std::vector<NamedPicture>& pictures) {
  const host::FrameCopy& s = scene.screen;
  if (s.mode != 0x13) return scene.after_end ? "closing lines" : "closing scroller";
  for (const auto& p : pictures) {
    // An empty picture must start as no match; with no rows to compare it would otherwise match
    // every screen.
    bool same = p.width > 0 && p.height > 0;
    for (int y = 0; y < p.height && same; ++y)
      same = std::memcmp(s.pixels.data() + static_cast<std::size_t>(y) * platform::Vga::kWidth,
                         p.pixels.data() + static_cast<std::size_t>(y) * p.width, p.width) == 0;
    if (same) return p.name;
  }
  const std::uint8_t first = s.pixels[0];
  if (std::all_of(s.pixels.begin(), s.pixels.end(), [first](std::uint8_t v) { return v == first; })) {
    // The palette holds three bytes per entry. Red must exceed both others: 63, 0, 0 is a red
    // flash, while an even 63, 63, 63 is a cleared screen.
    const std::uint8_t* rgb = s.dac.data() + 3 * first;
    return rgb[0] > rgb[1] && rgb[0] > rgb[2] ? "red flash" : "cleared screen";
  }
  return "screen";
}

bool same_scene(const SceneFrame& a, const SceneFrame& b, const std::vector<NamedPicture>& pictures) {
  if (a.label != b.label) return false;
  const auto picture = std::find_if(pictures.begin(), pictures.end(),
                                    [&](const NamedPicture& p) { return p.name == a.label; });
  // Labels that name no picture, and images of another width, are compared whole; the row offsets
  // below only hold for rows of the mode 13h width.
  if (picture == pictures.end() || a.screen.mode != 0x13 || b.screen.mode != 0x13 ||
      a.image.width != platform::Vga::kWidth || b.image.width != platform::Vga::kWidth)
    return a.image == b.image;
  const std::size_t row = static_cast<std::size_t>(picture->width) * 3;
  for (int y = 0; y < picture->height; ++y) {
    const std::size_t at = static_cast<std::size_t>(y) * platform::Vga::kWidth * 3;
    // Only the picture's own columns are compared, and as final colours, so the same picture under
    // another palette counts as a different scene.
    if (!std::equal(a.image.rgb.begin() + static_cast<std::ptrdiff_t>(at),
                    a.image.rgb.begin() + static_cast<std::ptrdiff_t>(at + row),
                    b.image.rgb.begin() + static_cast<std::ptrdiff_t>(at)))
      return false;
  }
  return true;
}

// --- The run --------------------------------------------------------------

std::string collect_show_scenes(const std::filesystem::path& data, const host::ConsoleFont& font,
                                std::vector<SceneFrame>& scenes) {
  scenes.clear();
  std::error_code ec;
  if (!std::filesystem::is_directory(data, ec))
    return data.string() + (std::filesystem::exists(data, ec) ? ": is not a folder" : ": no such folder");

  // Declared outside the block because its picks are read after the session has ended; the session
  // is gone before read_show_pictures builds its own machine.
  SceneFramePicker picker(font);
  {
    platform::MachineConfig config;
    config.card = false;  // the show keeps the same time without one
    config.echo_console = false;
    config.data_dir = data;
    host::Session session(config);
    platform::Machine& machine = session.machine();

    bool shown_graphics = false, key_planned = false;
    session.on_frame([&](const platform::Frame& frame) {
      if (frame.mode == 0x13) shown_graphics = true;
      picker.add(frame, player::player_state.sync_value);
    });
    session.on_key_test([&] {
      // Text mode counts as the scroller only once graphics have been seen, so text at the start
      // plans no key. key_planned keeps it to one press, though the key may be tested many times.
      if (shown_graphics && !key_planned && machine.vga().mode() == 3) {
        key_planned = true;
        session.press_at(machine.now() + kKeyIntoScroller);
      }
    });
    machine.set_deadline(kLongestShow);

    // Ctrl+C or SIGTERM stops the run at the machine's next movement of
    // time; one that came before it started stops it at once.
    const bool stopped_before = host::stop_signal_received();
    std::optional<host::StopSignalWatch> watch(std::in_place, &machine);
    if (stopped_before) machine.request_stop();
    const host::Session::End end = session.run(demo::program_main);
    const int status = end.status;
    if (!end.program_ended) {
      watch.reset();
      // A stop also leaves program_ended false, so it is checked first; otherwise it would be
      // reported as a show that ran out of time.
      if (stopped_before || host::stop_signal_received()) return data.string() + ": the run was stopped";
      return data.string() + ": the show did not reach its end within " + platform::clock_text(kLongestShow, 2) +
             " of emulated time (a sync value that the music never sets?)";
    }
    watch.reset();
    if (status != 0) {
      // The program's own message: the console's last non-empty line.
      std::string out = machine.console().output();
      while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
      const std::size_t start = out.rfind('\n');
      const std::string last = start == std::string::npos ? out : out.substr(start + 1);
      return data.string() + ": the show stopped with exit status " + std::to_string(status) +
             (last.empty() ? std::string() : ": " + last);
    }
    // Read while the session still exists, and only after a normal exit, so an error screen never
    // becomes a scene.
    picker.add_final(machine.vga().current_frame(machine.now()), player::player_state.sync_value);
  }

  const std::vector<NamedPicture> pictures = read_show_pictures(data);
  for (SceneFrame& scene : picker.take()) {
    // The label must be set before the search, since same_scene compares labels first. This pass
    // also drops pictures that differ only in what surrounds them, which the picker's whole-image
    // test keeps.
    scene.label = describe_screen(scene, pictures);
    const bool seen = std::any_of(scenes.begin(), scenes.end(),
                                  [&](const SceneFrame& s) { return same_scene(s, scene, pictures); });
    if (!seen) scenes.push_back(std::move(scene));
  }
  return {};
}

// --- The sheet ------------------------------------------------------------

TilePlace tile_place(std::size_t index, int columns) {
  // Tiles fill a row from left to right, and columns must be at least 1. Index 5 in 4 columns is
  // column 1, row 1: x = 8 + 328 = 336, y = 8 + 228 = 236.
  const int column = static_cast<int>(index % static_cast<std::size_t>(columns));
  const int row = static_cast<int>(index / static_cast<std::size_t>(columns));
  return {kSheetMargin + column * (kTileWidth + kSheetMargin),
          kSheetMargin + row * (kTileHeight + kCaptionHeight + kSheetMargin)};
}

int sheet_width(std::size_t count, int columns) {
  // A row that is not full narrows the sheet: 3 scenes in 4 columns give 8 + 3 * 328 = 992 pixels.
  // No scenes still leave room for one tile.
  const int used = static_cast<int>(std::min(count, static_cast<std::size_t>(columns)));
  return kSheetMargin + std::max(used, 1) * (kTileWidth + kSheetMargin);
}

int sheet_height(std::size_t count, int columns) {
  // Rounds up, so a part-filled row counts: 9 scenes in 4 columns give 12 / 4 = 3 rows and a
  // height of 8 + 3 * 228 = 692.
  const std::size_t rows = std::max<std::size_t>((count + static_cast<std::size_t>(columns) - 1) / static_cast<std::size_t>(columns), 1);
  return kSheetMargin + static_cast<int>(rows) * (kTileHeight + kCaptionHeight + kSheetMargin);
}

host::RgbImage tile_image(const host::RgbImage& full) {
  if (full.width == kTileWidth && full.height == kTileHeight) return full;
  host::RgbImage tile;
  tile.width = kTileWidth;
  tile.height = kTileHeight;
  tile.rgb.assign(static_cast<std::size_t>(kTileWidth) * kTileHeight * 3, 0);
  // Text cells are 9 dots wide; their ninth column repeats or is blank, so
  // the 8 font dots of each cell make a 640-dot line, halved both ways.
  auto source_x = [&](int dot) { return dot / 8 * host::kTextCellWidth + dot % 8; };
  for (int y = 0; y < kTileHeight; ++y)
    for (int x = 0; x < kTileWidth; ++x)
      for (int c = 0; c < 3; ++c) {
        unsigned sum = 0;
        for (int dy = 0; dy < 2; ++dy)
          for (int dx = 0; dx < 2; ++dx) {
            // Tile column 4 reads dots 8 and 9, which are source columns 9 and 10, so column 8,
            // the ninth of the first cell, is skipped. The clamp repeats the edge of a smaller
            // image.
            const int sx = std::min(source_x(2 * x + dx), full.width - 1);
            const int sy = std::min(2 * y + dy, full.height - 1);
            sum += full.rgb[(static_cast<std::size_t>(sy) * full.width + sx) * 3 + c];
          }
        // Adding 2 rounds to the nearest value: 255, 255, 0, 0 give 512 / 4 = 128. Four times 255
        // gives 1022 / 4 = 255, so the byte cannot overflow.
        tile.rgb[(static_cast<std::size_t>(y) * kTileWidth + x) * 3 + c] = static_cast<std::uint8_t>((sum + 2) / 4);
      }
  return tile;
}

std::string caption(const SceneFrame& scene) {
  return platform::clock_text(scene.time, 2) + "  sync " + std::to_string(scene.sync) + "  " + scene.label;
}

namespace {

void fill(host::RgbImage& image, int x0, int y0, int w, int h, const std::uint8_t rgb[3]) {
  // The rectangle is clipped to the image, so parts outside it, negative corners included, are
  // left out.
  for (int y = std::max(y0, 0); y < std::min(y0 + h, image.height); ++y)
    for (int x = std::max(x0, 0); x < std::min(x0 + w, image.width); ++x)
      std::copy(rgb, rgb + 3, image.rgb.begin() + (static_cast<std::ptrdiff_t>(y) * image.width + x) * 3);
}

// Draws `text` (ASCII, as code page 437 bytes) with its top-left corner at
// (x, y), cut at `max_width` pixels.
void draw_caption(host::RgbImage& image, int x, int y, int max_width, const std::string& text,
                  const host::ConsoleFont& font) {
  // Whole characters only: the division drops one that would be cut in half.
  const int fitting = max_width / host::ConsoleFont::kWidth;
  for (int i = 0; i < static_cast<int>(text.size()) && i < fitting; ++i) {
    // The cast comes before the indexing because char may be signed, and a byte above 127 would
    // then give a negative index.
    const auto& glyph = font.glyphs[static_cast<std::uint8_t>(text[static_cast<std::size_t>(i)])];
    for (int row = 0; row < host::ConsoleFont::kHeight; ++row)
      for (int dot = 0; dot < host::ConsoleFont::kWidth; ++dot)
        if (glyph[static_cast<std::size_t>(row)] & (0x80 >> dot))
          fill(image, x + i * host::ConsoleFont::kWidth + dot, y + row, 1, 1, kCaptionColour);
  }
}

}  // namespace

host::RgbImage contact_sheet(const std::vector<SceneFrame>& scenes, int columns, const host::ConsoleFont& font) {
  // Must come before the geometry calls, which divide by columns.
  columns = std::max(columns, 1);
  host::RgbImage sheet;
  sheet.width = sheet_width(scenes.size(), columns);
  sheet.height = sheet_height(scenes.size(), columns);
  sheet.rgb.resize(static_cast<std::size_t>(sheet.width) * sheet.height * 3);
  fill(sheet, 0, 0, sheet.width, sheet.height, kBackground);
  for (std::size_t i = 0; i < scenes.size(); ++i) {
    const TilePlace place = tile_place(i, columns);
    const host::RgbImage tile = tile_image(scenes[i].image);
    for (int y = 0; y < kTileHeight; ++y)
      std::copy_n(tile.rgb.begin() + static_cast<std::ptrdiff_t>(y) * kTileWidth * 3, kTileWidth * 3,
                  sheet.rgb.begin() + (static_cast<std::ptrdiff_t>(place.y + y) * sheet.width + place.x) * 3);
    // Half of the strip's spare height goes above the text, which centres it below the tile.
    draw_caption(sheet, place.x, place.y + kTileHeight + (kCaptionHeight - host::ConsoleFont::kHeight) / 2,
                 kTileWidth, caption(scenes[i]), font);
  }
  return sheet;
}

}  // namespace tools
