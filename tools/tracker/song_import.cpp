#include "tools/tracker/song_import.h"

#include "player/image_check.h"
#include <algorithm>
#include <array>

#include "tools/tracker/card_fit.h"
#include "tools/tracker/compensations.h"
#include "tools/tracker/foreign_to_module.h"
#include "tools/tracker/mxm_to_module.h"
#include "tools/tracker/xm_reader.h"
#include "tools/tracker/xm_to_module.h"
#include "tools/tracker/xmp_load.h"

namespace tracker {
namespace {

std::string listed(const std::vector<std::string>& names) {
  std::string out;
  for (std::size_t k = 0; k < names.size(); ++k) out += (k ? ", " : "") + names[k];
  return out;
}

// What every import does with the module its conversion made: the cues
// placed, the samples fitted to the card (or the losses said), the module
// built and checked as the player checks it.
ImportResult finish_import(tools::Module m, Losses& losses, SampleLabels& labels, const ImportOptions& options,
                           const std::vector<Cue>& cues) {
  ImportResult r;
  if (const std::string why = place_cues(m, cues); !why.empty()) {
    r.error = why;
    r.in_cues = true;
    return r;
  }

  const std::vector<std::string> long_ones = long_samples(m, labels);
  if (options.fit) {
    std::string error;
    r.fitted = fit_to_card(m, labels, error);
    if (!error.empty()) {
      r.error = error;
      return r;
    }
  } else {
    if (!long_ones.empty()) {
      for (const std::string& name : long_ones)
        losses.add(LossKind::long_sample, name, "cut to the bank's length (--fit makes them 8-bit instead)");
      cut_long_samples(m, labels);  // (the module is written only with --lossy)
    }
    const std::uint64_t bytes = tools::sample_data_bytes(m.instruments);
    if (bytes > kCardMemoryBytes) {
      const std::string size = std::to_string((bytes + 1023) / 1024) + " KiB of sample data";
      if (options.lossy) {
        const std::vector<std::string> dropped = drop_to_fit(m, labels);
        losses.add(LossKind::sample_memory, size, "dropped " + listed(dropped) + " (--fit makes them smaller instead)");
      } else {
        losses.add(LossKind::sample_memory, size, "");
      }
    }
  }

  if (!losses.empty()) {
    r.losses = options.lossy ? losses.lines_with_remedy() : losses.lines();
    if (!options.lossy) {
      r.error = "holds what an MXM cannot (--lossy converts it anyway, dropping or clipping that" +
                std::string(losses.has(LossKind::sample_memory) || losses.has(LossKind::long_sample)
                                ? "; --fit makes the samples fit the card)"
                                : ")");
      return r;
    }
  }
  try {
    r.mxm = m.build();
  } catch (const tools::MxmBuildError& e) {
    r.error = std::string("cannot be written as an MXM: ") + e.what();
    return r;
  }
  // Values the song carries through unchanged (the MXM settings block) can
  // still make a module the player refuses; such a module is not written.
  if (const std::string problem = player::module_image_problem(r.mxm.data(), r.mxm.size()); !problem.empty()) {
    r.mxm.clear();
    r.error = "makes a module the player refuses: " + problem;
  }
  return r;
}

bool is_xm(std::span<const std::uint8_t> bytes) {
  const std::size_t n = sizeof kXmMagic - 1;
  return bytes.size() >= n && std::equal(kXmMagic, kXmMagic + n, bytes.begin());
}

}  // namespace

ImportResult import_xm(std::span<const std::uint8_t> xm, const ImportOptions& options, const std::vector<Cue>& cues) {
  XmReadResult read = parse_xm(xm);
  if (!read.song) {
    ImportResult r;
    r.error = read.error;
    return r;
  }
  Losses losses;
  SampleLabels labels;
  Adjustments notes;
  // A song that export wrote (it carries the block of MXM settings) holds
  // the module's own cells; only the arpeggio, which export writes the
  // other way round for trackers, is turned back.
  const bool from_tracker = !read.song->extras && !options.literal;
  const std::uint16_t version = read.song->version;
  std::vector<bool> enveloped;
  std::vector<std::array<std::int8_t, 96>> finetunes;  // of the sample each note plays
  for (std::size_t i = 0; i < read.song->instruments.size(); ++i) {
    const XmInstrument& ins = read.song->instruments[i];
    enveloped.push_back((ins.volume_envelope.type & kXmEnvelopeOn) && ins.volume_envelope.count > 0);
    std::array<std::int8_t, 96>& tune = finetunes.emplace_back();
    for (std::size_t n = 0; n < 96; ++n)
      tune[n] = ins.keymap[n] < ins.samples.size() ? ins.samples[ins.keymap[n]].finetune : 0;
    for (std::size_t s = 0; s < ins.samples.size(); ++s)
      if (from_tracker && !ins.samples[s].name.empty())
        notes.add("sample name dropped: a module has no room for it (the song's and the instruments' names are kept)",
                  "instrument " + std::to_string(i + 1) + " sample " + std::to_string(s) + " \"" + ins.samples[s].name +
                      "\"",
                  "sample");
  }
  tools::Module m = xm_to_module(std::move(*read.song), losses, &labels, from_tracker ? &notes : nullptr);
  read.song.reset();
  // The cues first: they take the effect cells they need before the
  // adjustments below take free ones.
  if (const std::string why = place_cues(m, cues); !why.empty()) {
    ImportResult r;
    r.error = why;
    r.in_cues = true;
    return r;
  }
  // The loops first: the rows the song plays follow from them.
  if (from_tracker) {
    pattern_loop_start_kept(m, notes);
    pattern_loop_on_last_row(m, notes);
  }
  const ModuleVisits visits = walk_module(m);
  if (from_tracker) {
    // The finetune first: a finetune without a note is left out, which
    // frees its effect cell for the others.
    finetune_as_fine_slide(m, visits, finetunes, notes);
    delayed_note_default_volume(m, notes);
    volume_column_panning_by_16(m, notes);
    key_off_cuts_without_envelope(m, visits, enveloped, notes);
    sample_offset_past_end_silent(m, visits, notes);
  }
  Adjustments turned;
  if (!options.literal) arpeggio_counting_down(m, visits, from_tracker ? notes : turned);
  ImportResult r = finish_import(std::move(m), losses, labels, options, {});
  r.adjusted = notes.lines();
  r.missing = std::move(read.notes);
  // An older layout is named, a version after 1.04 said to be read as 1.04.
  r.format = version == 0x0104  ? "XM"
             : version < 0x0104 ? "XM version " + xm_version_text(version)
                                : "XM version " + xm_version_text(version) + ", read as 1.04";
  return r;
}

ImportResult import_song(std::span<const std::uint8_t> song, const ImportOptions& options, const std::vector<Cue>& cues) {
  if (is_xm(song)) return import_xm(song, options, cues);
  const XmpLoad load = load_with_libxmp(song);
  if (!load.module) {
    ImportResult r;
    r.error = load.error;
    return r;
  }
  Losses losses;
  SampleLabels labels;
  Adjustments notes;
  tools::Module m = foreign_to_module(*load.module, family_of(song), song, {.separation = options.separation}, losses, &labels);
  // The cues first, as for an XM: they take the effect cells they need
  // before the adjustments take free ones.
  if (const std::string why = place_cues(m, cues); !why.empty()) {
    ImportResult r;
    r.error = why;
    r.in_cues = true;
    return r;
  }
  delayed_note_default_volume(m, notes);
  sample_offset_past_end_silent(m, walk_module(m), notes);
  ImportResult r = finish_import(std::move(m), losses, labels, options, {});
  r.adjusted = notes.lines();
  r.format = load.format;
  return r;
}

CuePlaceResult place_cues_in_mxm(std::span<const std::uint8_t> mxm, const std::vector<Cue>& cues) {
  CuePlaceResult r;
  // Read without a row limit, because the module is built again from this description and rows
  // left unread would be lost.
  MxmReadResult read = mxm_to_module(mxm);
  if (!read.module) {
    r.error = read.error;
    return r;
  }
  if (const std::string why = place_cues(*read.module, cues); !why.empty()) {
    r.error = why;
    r.in_cues = true;
    return r;
  }
  try {
    r.mxm = read.module->build();
  } catch (const tools::MxmBuildError& e) {
    r.error = std::string("cannot be written again: ") + e.what();
  }
  return r;
}

}  // namespace tracker
