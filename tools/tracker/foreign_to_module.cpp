#include "tools/tracker/foreign_to_module.h"

#include <xmp.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "player/mxm_format.h"

namespace tracker {
namespace {

namespace effect = player::effect;

constexpr int kNoteOffset = 12;  // libxmp's note 13 (its C-1) is the MXM's note 1 (C-0): the same pitch
constexpr std::uint8_t kForeignNoSample = 255;
constexpr std::size_t kForeignMaxSamples = 255;  // keymap entries are bytes; 255 stands for "no sample"
constexpr unsigned kForeignMaxChannels = 32;
constexpr unsigned kForeignMaxRows = 1024;
constexpr std::size_t kEnvelopeSlots = 12;

// ProTracker's period limits (B-3 and C-1), in the MXM's Amiga unit of 1/16
// of a period.
constexpr std::int32_t kProTrackerPeriodMin = 113 * 16, kProTrackerPeriodMax = 856 * 16;

bool begins_with(std::span<const std::uint8_t> file, const char* magic, std::size_t at) {
  const std::size_t n = std::strlen(magic);
  return file.size() >= at + n && std::memcmp(file.data() + at, magic, n) == 0;
}

// A pattern's events, rows x channels, copied out of libxmp's tracks.
struct Grid {
  unsigned rows = 0;
  std::vector<xmp_event> events;
  xmp_event& at(unsigned row, unsigned channel, unsigned channels) {
    return events[static_cast<std::size_t>(row) * channels + channel];
  }
};

std::vector<Grid> grids_of(const xmp_module& m) {
  std::vector<Grid> grids;
  const unsigned channels = static_cast<unsigned>(m.chn);
  for (int p = 0; p < m.pat; ++p) {
    Grid g;
    const xmp_pattern* xp = m.xxp[p];
    g.rows = xp ? std::min<unsigned>(static_cast<unsigned>(std::max(xp->rows, 0)), kForeignMaxRows) : 0;
    g.events.assign(static_cast<std::size_t>(g.rows) * channels, xmp_event{});
    for (unsigned c = 0; c < channels && xp; ++c) {
      const int index = xp->index[c];
      if (index < 0 || index >= m.trk || !m.xxt[index]) continue;
      const xmp_track& t = *m.xxt[index];
      for (unsigned r = 0; r < g.rows && r < static_cast<unsigned>(t.rows); ++r) g.at(r, c, channels) = t.event[r];
    }
    grids.push_back(std::move(g));
  }
  return grids;
}

bool has_event(const xmp_event& e) { return e.note || e.ins || e.vol || e.fxt || e.fxp || e.f2t || e.f2p; }

std::uint8_t clamp_volume(int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 64)); }

constexpr int kNoMemory = -1;

// The parameter memory an effect with a parameter of 0 takes its parameter
// from, one per channel and group. Scream Tracker's effects share one;
// Impulse Tracker's have their own, D, K and L one between them, E and F
// another (and G with them when the song links them).
int memory_group(SongFamily family, std::uint8_t fx, bool linked_g) {
  switch (fx) {
    case xmp_fx::volume_slide: case xmp_fx::vibrato_volslide: case xmp_fx::tone_porta_volslide:
      return 0;
    case xmp_fx::porta_down: case xmp_fx::porta_up:
      return family == SongFamily::it ? 1 : 0;
    case xmp_fx::tone_porta:
      return family == SongFamily::it && linked_g ? 1 : kNoMemory;
    case xmp_fx::s3m_arpeggio:
      return family == SongFamily::it ? 2 : 0;
    case xmp_fx::tremor: case xmp_fx::multi_retrigger: case xmp_fx::tremolo:
      return family == SongFamily::s3m ? 0 : kNoMemory;
    default:
      return kNoMemory;
  }
}
constexpr int kMemoryGroups = 3;

unsigned read16(std::span<const std::uint8_t> file, std::size_t at) {
  return file.size() >= at + 2 ? file[at] | (file[at + 1] << 8) : 0;
}

// Impulse Tracker's header flags.
constexpr unsigned kItLinearSlides = 0x08, kItLinkG = 0x20;

class Converter {
 public:
  Converter(const xmp_module& song, SongFamily family, std::span<const std::uint8_t> file,
            const ForeignOptions& options, Losses& losses, SampleLabels* labels)
      : song_(song), family_(family), file_(file), options_(options), losses_(losses), labels_(labels) {}

  tools::Module run() {
    tools::Module m;
    grids_ = grids_of(song_);
    if (family_ == SongFamily::s3m) {
      rules_.fast_volume_slides = s3m_fast_slides();
      rules_.full_slides_on_first_tick = true;
    }
    if (family_ != SongFamily::mod) fill_memory();
    bare_notes_take_their_instrument();
    choose_channels();
    header(m);
    instruments(m);
    patterns(m);
    return m;
  }

 private:
  unsigned channel_count() const { return static_cast<unsigned>(std::max(song_.chn, 0)); }

  // Scream Tracker 3.00 slid volumes on every tick, and later versions do
  // so for songs that ask for it.
  bool s3m_fast_slides() const {
    if (file_.size() < 0x2A) return false;
    const unsigned flags = read16(file_, 0x26);
    const unsigned version = read16(file_, 0x28);
    return (flags & 0x40) != 0 || version == 0x1300;
  }

  // A parameter of 0 takes the channel's last parameter of the effects that
  // share its memory. The cells are filled in the order the order list plays
  // them; a pattern played from two places with other memories there keeps
  // the first.
  void fill_memory() {
    const unsigned channels = channel_count();
    const bool linked_g = (read16(file_, 0x2C) & kItLinkG) != 0;
    std::vector<std::uint8_t> memory(static_cast<std::size_t>(channels) * kMemoryGroups, 0);
    walk_in_play_order([&](xmp_event& e, unsigned c, bool first) {
      const int group = memory_group(family_, e.fxt, linked_g);
      if (group == kNoMemory) return;
      std::uint8_t& kept = memory[static_cast<std::size_t>(c) * kMemoryGroups + static_cast<std::size_t>(group)];
      if (e.fxp != 0)
        kept = e.fxp;
      else if (first)
        e.fxp = kept;
    });
  }

  // Visits the cells in the order the order list plays them: each pattern
  // as often as the list names it, its rows in order (jumps and breaks not
  // followed), with whether the pattern is played for the first time.
  template <typename Visit>
  void walk_in_play_order(Visit visit) {
    const unsigned channels = channel_count();
    std::vector<bool> seen(grids_.size(), false);
    for (int o = 0; o < song_.len; ++o) {
      const unsigned p = song_.xxo[o];
      if (p >= grids_.size()) continue;
      Grid& g = grids_[p];
      for (unsigned r = 0; r < g.rows; ++r)
        for (unsigned c = 0; c < channels; ++c) visit(g.at(r, c, channels), c, !seen[p]);
      seen[p] = true;
    }
  }

  // A note without an instrument number plays the instrument the channel
  // was last given, also when that came alone, before the channel's first
  // note. The MXM's note plays the instrument's sample then but without its
  // instrument stage (at half the final volume, without envelopes) until a
  // note carries the number: such a first note gets the number written in.
  // Written only where that keeps the note's volume: the cell sets its own,
  // or nothing has changed the volume since the instrument came alone (which
  // set the sample's volume, as the number with the note does, or the
  // volume of its cell, which the note then gets). Filled in
  // the order the order list plays the cells, as the memories are.
  void bare_notes_take_their_instrument() {
    struct Channel {
      int instrument = 0;     // the last instrument number given
      bool struck = false;    // a note has carried an instrument number
      bool touched = false;   // something may have changed the volume since the number came alone
      std::uint8_t volume = 0;  // the volume the cell with the number alone set (as libxmp gives it), or 0
    };
    std::vector<Channel> state(channel_count());
    walk_in_play_order([&](xmp_event& e, unsigned c, bool first) {
      Channel& ch = state[c];
      const bool note = e.note != 0 && e.note < XMP_KEY_OFF;
      if (note && !e.ins && !ch.struck && ch.instrument && (e.vol || !ch.touched) && first) {
        e.ins = static_cast<std::uint8_t>(ch.instrument);
        if (!e.vol) e.vol = ch.volume;
      }
      if (e.ins) {
        // Alone, the number sets the sample's volume, or the cell's.
        ch.instrument = e.ins;
        ch.touched = !note && (e.fxt || e.fxp || e.f2t || e.f2p);
        ch.volume = note || ch.touched ? 0 : e.vol;
      } else if (has_event(e)) {
        ch.touched = true;
      }
      if (note && e.ins) ch.struck = true;
    });
  }

  // Of more than 32 channels, those that hold no event are left out, and
  // of more than 32 left the 32 loudest are kept: those whose notes' volumes
  // (as the cell gives it, else full) add up to the most.
  void choose_channels() {
    const unsigned channels = channel_count();
    std::vector<std::uint64_t> notes(channels, 0);
    std::vector<bool> used(channels, false);
    for (Grid& g : grids_)
      for (unsigned r = 0; r < g.rows; ++r)
        for (unsigned c = 0; c < channels; ++c) {
          const xmp_event& e = g.at(r, c, channels);
          if (has_event(e)) used[c] = true;
          if (e.note && e.note < XMP_KEY_OFF) notes[c] += e.vol ? e.vol - 1u : 64u;
        }
    std::vector<unsigned> keep;
    for (unsigned c = 0; c < channels; ++c)
      if (used[c] || channels <= kForeignMaxChannels) keep.push_back(c);
    if (keep.empty()) keep.push_back(0);
    if (keep.size() > kForeignMaxChannels) {
      std::stable_sort(keep.begin(), keep.end(), [&](unsigned a, unsigned b) { return notes[a] > notes[b]; });
      std::string left;
      for (std::size_t k = kForeignMaxChannels; k < keep.size(); ++k) left += (left.empty() ? "" : ", ") + std::to_string(keep[k]);
      losses_.add(LossKind::channels, std::to_string(keep.size()) + " channels in use",
                  "the 32 loudest are kept (their notes' volumes added up); channels " + left + " are left out");
      keep.resize(kForeignMaxChannels);
      std::sort(keep.begin(), keep.end());
    }
    mxm_channel_.assign(channels, -1);
    for (std::size_t k = 0; k < keep.size(); ++k) mxm_channel_[keep[k]] = static_cast<int>(k);
    kept_ = keep;
  }

  std::uint8_t channel_panning(unsigned c) const {
    // Scream Tracker plays a song whose master volume has no stereo bit in
    // mono: every channel in the centre.
    constexpr std::size_t kS3mMasterVolume = 0x33;
    if (family_ == SongFamily::s3m && file_.size() > kS3mMasterVolume && !(file_[kS3mMasterVolume] & 0x80)) return 128;
    const int pan = std::clamp(song_.xxc[c].pan, 0, 255);
    if (family_ != SongFamily::mod) return static_cast<std::uint8_t>(pan);
    const int spread = static_cast<int>(std::min(options_.separation, 100u));
    return static_cast<std::uint8_t>(std::clamp(128 + (pan - 128) * spread / 100, 0, 255));
  }

  // Scream Tracker's and Impulse Tracker's order lists hold two marks: a
  // skipped entry ("+++", which the sequencer passes over) and the song's
  // end ("---": the song comes round there, whatever follows). The MXM's
  // list has neither: the skipped entries are left out, the list ends at
  // the first end mark, and position jumps are renumbered to match (a jump
  // to a skipped entry goes to the entry after it; one past the end comes
  // round to the restart position, as at the end).
  void order_list(tools::Module& m) {
    constexpr std::uint8_t kSkip = 0xFE, kEnd = 0xFF;
    const bool marks = family_ != SongFamily::mod;
    const int length = std::min(song_.len, XMP_MAX_MOD_LENGTH);
    m.orders.clear();
    order_of_.assign(static_cast<std::size_t>(std::max(length, 0)) + 1, 0);
    bool ended = false;
    for (int o = 0; o < length; ++o) {
      order_of_[static_cast<std::size_t>(o)] = static_cast<std::uint8_t>(std::min<std::size_t>(m.orders.size(), 255));
      const std::uint8_t p = song_.xxo[o];
      if (marks && p == kEnd) ended = true;
      if (ended || (marks && p == kSkip)) continue;
      m.orders.push_back(p);
    }
    if (m.orders.empty()) m.orders.push_back(0);
    const std::size_t count = m.orders.size();
    for (std::uint8_t& o : order_of_) o = std::min<std::uint8_t>(o, static_cast<std::uint8_t>(std::min<std::size_t>(count, 255)));
    order_of_.back() = static_cast<std::uint8_t>(std::min<std::size_t>(count, 255));
    const std::uint8_t restart = song_.rst >= 0 && song_.rst < length ? order_of_[static_cast<std::size_t>(song_.rst)] : 0;
    m.restart = restart < count ? restart : 0;
  }

  // A position jump's order in the MXM's list.
  std::uint8_t jump_target(std::uint8_t order) const {
    return order < order_of_.size() ? order_of_[order] : order_of_.empty() ? order : order_of_.back();
  }

  void header(tools::Module& m) {
    m.channels = static_cast<std::uint32_t>(kept_.size());
    m.speed = static_cast<std::uint8_t>(std::clamp(song_.spd, 1, 255));
    m.tempo = static_cast<std::uint8_t>(std::clamp(song_.bpm, 1, 255));
    m.linear = family_ == SongFamily::it && (read16(file_, 0x2C) & kItLinearSlides) != 0;
    m.keep_panning = !samples_have_panning();
    m.delta_coded = true;
    order_list(m);
    m.panning.fill(128);
    for (std::size_t k = 0; k < kept_.size(); ++k) m.panning[k] = channel_panning(kept_[k]);
    if (family_ == SongFamily::mod) {
      m.pitch_min = kProTrackerPeriodMin;
      m.pitch_max = kProTrackerPeriodMax;
    }
    for (std::size_t k = 0; k < kept_.size(); ++k)
      if (song_.xxc[kept_[k]].vol < 64) {
        losses_.add(LossKind::song_setting, "channel " + std::to_string(kept_[k]) + ": a channel volume of " +
                                               std::to_string(song_.xxc[kept_[k]].vol),
                    "played at full volume");
      }
  }

  // Impulse Tracker's samples may bring a panning of their own; those that
  // do make every note set the channel's panning, the others' to the centre.
  bool samples_have_panning() {
    if (family_ != SongFamily::it) return false;
    bool some = false, all = true;
    for (int i = 0; i < song_.ins; ++i)
      for (int k = 0; k < song_.xxi[i].nsm; ++k) {
        const bool own = song_.xxi[i].sub[k].pan >= 0;
        some = some || own;
        all = all && own;
      }
    if (some && !all)
      losses_.add(LossKind::song_setting, "samples with a panning of their own beside samples without",
                  "the notes of those without set the centre");
    return some;
  }

  // The song's first global volume, when it is not full: a G on the first
  // row, in a free effect cell.
  void first_global_volume(tools::Module& m) {
    const int full = family_ == SongFamily::it ? 128 : 64;
    if (family_ == SongFamily::mod || song_.gvl >= full || m.patterns.empty()) return;
    const auto value = static_cast<std::uint8_t>(std::max(song_.gvl, 0) * 64 / full);
    tools::Pattern& first = m.patterns[m.orders[0]];
    for (std::uint8_t c = 0; c < m.channels; ++c) {
      const auto taken = std::find_if(first.rows[0].begin(), first.rows[0].end(),
                                      [&](const tools::Cell& cell) { return cell.channel == c; });
      if (taken == first.rows[0].end()) {
        first.put(0, {.channel = c, .effect = effect::global_volume, .param = value});
        return;
      }
      if (!taken->effect) {
        taken->effect = effect::global_volume;
        taken->param = value;
        return;
      }
    }
    losses_.add(LossKind::song_setting, "a first global volume of " + std::to_string(song_.gvl) + " of " + std::to_string(full),
                "played at full volume: the first row has no free effect cell for it");
  }

  // ------------------------------------------------------------------
  // Instruments and samples

  void instruments(tools::Module& m) {
    std::size_t count = static_cast<std::size_t>(std::max(song_.ins, 0));
    if (count > player_max_instruments) {
      losses_.add(LossKind::instruments, std::to_string(count) + " instruments",
                  "instruments 129 and up are left out, and with them the notes that name them");
      count = player_max_instruments;
    }
    if (labels_) labels_->assign(count, {});
    for (std::size_t i = 0; i < count; ++i) m.instruments.push_back(instrument(i));
    instruments_ = &m.instruments;
  }

  tools::Instrument instrument(std::size_t index) {
    const xmp_instrument& xi = song_.xxi[index];
    tools::Instrument ins;
    ins.keymap.fill(kForeignNoSample);
    // One MXM sample for each of libxmp's sub-instruments and note
    // transposes that the keymap uses.
    std::map<std::pair<int, int>, std::uint8_t> made;
    for (unsigned n = 0; n < player_keymap_notes; ++n) {
      const auto& key = xi.map[n + kNoteOffset];
      if (key.ins >= xi.nsm || key.ins == 0xFF) continue;
      const auto id = std::make_pair(static_cast<int>(key.ins), static_cast<int>(key.xpo));
      auto found = made.find(id);
      if (found == made.end()) {
        const std::optional<tools::Sample> s = sample(xi, key.ins, key.xpo, index);
        if (!s || ins.samples.size() >= kForeignMaxSamples) continue;
        found = made.emplace(id, static_cast<std::uint8_t>(ins.samples.size())).first;
        ins.samples.push_back(*s);
        if (labels_) (*labels_)[index].push_back(sample_label(index, xi.sub[key.ins].sid));
      }
      ins.keymap[n] = found->second;
    }
    if (family_ == SongFamily::it && !ins.samples.empty()) it_instrument(xi, ins, index);
    return ins;
  }

  // The global volume that Impulse Tracker's samples of an instrument share,
  // or -1 when they differ (their points are scaled instead).
  static int shared_global_volume(const xmp_instrument& xi) {
    int shared = xi.nsm > 0 ? xi.sub[0].gvl : 64;
    for (int k = 1; k < xi.nsm; ++k)
      if (xi.sub[k].gvl != shared) shared = -1;
    return shared;
  }

  // What an Impulse Tracker instrument adds: its envelopes (the volume
  // envelope carrying the instrument's and its samples' global volume), its
  // fade-out, its auto-vibrato, and what the MXM has no room for.
  void it_instrument(const xmp_instrument& xi, tools::Instrument& ins, std::size_t index) {
    const std::string name = "instrument " + std::to_string(index + 1);
    const int shared = shared_global_volume(xi);
    const int scale = std::clamp(xi.vol, 0, 64) * (shared < 0 ? 64 : std::clamp(shared, 0, 64));  // of 64 x 64
    ins.volume_envelope = it_envelope(xi.aei, true, scale, name + " volume envelope");
    ins.panning_envelope = it_envelope(xi.pei, false, 64 * 64, name + " panning envelope");
    ins.fadeout = static_cast<std::uint16_t>(std::clamp(xi.rls / 2, 0, 32768));
    if ((xi.fei.flg & XMP_ENVELOPE_ON) && xi.fei.npt > 0)
      losses_.add(LossKind::instrument_kind, name + ((xi.fei.flg & XMP_ENVELOPE_FLT) ? ": a filter envelope" : ": a pitch envelope"),
                  "left out");
    const xmp_subinstrument& first = xi.sub[0];
    for (int k = 0; k < xi.nsm; ++k)
      if (xi.sub[k].nna != XMP_INST_NNA_CUT) {
        losses_.add(LossKind::instrument_kind, name + ": a new-note action other than cut",
                    "a new note cuts the channel's last one, as the MXM's one voice a channel does");
        break;
      }
    // Impulse Tracker's auto-vibrato: sine, ramp down, square, random.
    static constexpr std::uint8_t kWave[4] = {0, 3, 2, 0};
    if (first.vwf == 3 && first.vde)
      losses_.add(LossKind::instrument_kind, name + ": a random auto-vibrato", "played as a sine");
    ins.autovib.wave = kWave[std::clamp(first.vwf, 0, 3)];
    ins.autovib.depth = static_cast<std::uint8_t>(std::clamp(first.vde, 0, 255));
    ins.autovib.rate = static_cast<std::uint8_t>(std::clamp(first.vra, 0, 255));
    ins.autovib.sweep = static_cast<std::uint8_t>(std::clamp(first.vsw, 0, 255));
  }

  // An Impulse Tracker envelope (points at ticks from the note) as the MXM's
  // (points with the lengths to the next). A volume envelope's values are
  // scaled by `scale` / 4096; a volume envelope that is off holds that scale.
  tools::Envelope it_envelope(const xmp_envelope& xe, bool volume, int scale, const std::string& name) {
    const auto scaled = [&](int v) { return static_cast<std::uint16_t>(std::clamp((v * scale + 2048) / 4096, 0, 64)); };
    if (!(xe.flg & XMP_ENVELOPE_ON) || xe.npt <= 0) return tools::Envelope::constant(volume ? scaled(64) : 32);
    std::size_t count = static_cast<std::size_t>(std::min(xe.npt, XMP_MAX_ENV_POINTS));
    if (count > kEnvelopeSlots) {
      losses_.add(LossKind::envelope_points, name + ": " + std::to_string(count) + " points", "points after the 12th are left out");
      count = kEnvelopeSlots;
    }
    for (std::size_t k = 1; k < count; ++k)
      if (xe.data[2 * k] <= xe.data[2 * k - 2]) {
        losses_.add(LossKind::envelope_shape, name + ": point " + std::to_string(k) + " is not after point " + std::to_string(k - 1),
                    "the envelope ends before it");
        count = k;
        break;
      }
    tools::Envelope e;
    for (std::size_t k = 0; k < count; ++k) {
      const int value = std::clamp<int>(xe.data[2 * k + 1], 0, 64);
      const int length = k + 1 < count ? std::min(xe.data[2 * k + 2] - xe.data[2 * k], 32767) : 0;
      e.points.push_back({static_cast<std::uint16_t>(length), volume ? scaled(value) : static_cast<std::uint16_t>(value)});
    }
    it_envelope_loops(xe, e, count, name);
    return e;
  }

  // The sustain and the loop. libxmp flags a sustain loop alone with SUS and
  // SLOOP, and a sustain loop beside a loop with SLOOP alone.
  void it_envelope_loops(const xmp_envelope& xe, tools::Envelope& e, std::size_t count, const std::string& name) {
    const bool sustain = (xe.flg & (XMP_ENVELOPE_SUS | XMP_ENVELOPE_SLOOP)) != 0;
    const bool loop = (xe.flg & XMP_ENVELOPE_LOOP) || ((xe.flg & XMP_ENVELOPE_SLOOP) && !(xe.flg & XMP_ENVELOPE_SUS));
    if (sustain && xe.sus >= 0 && static_cast<std::size_t>(xe.sus) < count) {
      e.sustain = static_cast<std::uint8_t>(xe.sus);
      if ((xe.flg & XMP_ENVELOPE_SLOOP) && xe.sue > xe.sus)
        losses_.add(LossKind::envelope_shape, name + ": a sustain loop over points " + std::to_string(xe.sus) + " to " +
                                                  std::to_string(xe.sue),
                    "held at its first point while the key is down");
    }
    if (!loop || xe.lpe < 0 || static_cast<std::size_t>(xe.lpe) >= count) return;
    const auto start = static_cast<std::uint8_t>(std::max(xe.lps, 0)), end = static_cast<std::uint8_t>(xe.lpe);
    if (start > end) {
      losses_.add(LossKind::envelope_shape, name + ": a loop that runs backwards", "played without the loop");
    } else if (start == end) {
      e.points.resize(end + 1u);  // a loop of one point holds it
    } else if (end + 1u >= kEnvelopeSlots) {
      losses_.add(LossKind::envelope_points, name + ": a loop ending on point 12 needs a 13th point", "played without the loop");
    } else {
      // The walk leaves the loop end through a segment of two ticks to a
      // point never reached, the loop being always taken. (Impulse Tracker
      // hears the loop end's value, as the player does: the XM import's
      // rewriting of the loop for FastTracker 2 would put it a tick apart.)
      e.points.resize(end + 1u);
      e.points[end].length = 2;
      e.points.push_back({0, e.points[end].value});
      e.loop_start = start;
      e.loop_end = end;
    }
    if (e.sustain != 0xFF && e.sustain >= e.points.size()) e.sustain = 0xFF;
  }

  std::string sample_label(std::size_t instrument, int sid) const {
    std::string label = "instrument " + std::to_string(instrument + 1) + " sample " + std::to_string(sid + 1);
    if (sid >= 0 && sid < song_.smp) {
      const std::string name(song_.xxs[sid].name, strnlen(song_.xxs[sid].name, sizeof song_.xxs[sid].name));
      if (!name.empty()) label += " \"" + name + "\"";
    }
    return label;
  }

  std::optional<tools::Sample> sample(const xmp_instrument& xi, int sub_index, int key_transpose, std::size_t index) {
    const xmp_subinstrument& sub = xi.sub[sub_index];
    if (sub.sid < 0 || sub.sid >= song_.smp) return std::nullopt;
    const xmp_sample& xs = song_.xxs[sub.sid];
    if (xs.len <= 0 || !xs.data || (xs.flg & XMP_SAMPLE_SYNTH)) return std::nullopt;
    tools::Sample s;
    s.sixteen_bit = (xs.flg & XMP_SAMPLE_16BIT) != 0;
    const auto n = static_cast<std::size_t>(xs.len);
    s.points.resize(n);
    if (s.sixteen_bit) {
      std::memcpy(s.points.data(), xs.data, n * sizeof(std::int16_t));
    } else {
      for (std::size_t k = 0; k < n; ++k) s.points[k] = static_cast<std::int8_t>(xs.data[k]);
    }
    if ((xs.flg & XMP_SAMPLE_SLOOP) && !(xs.flg & XMP_SAMPLE_LOOP))
      losses_.add(LossKind::loop_type, sample_label(index, sub.sid) + ": a sustain loop", "played without a loop");
    const int loop_end = std::min(xs.lpe, xs.len);
    if ((xs.flg & XMP_SAMPLE_LOOP) && xs.lps >= 0 && xs.lps < loop_end) {
      s.loop = (xs.flg & XMP_SAMPLE_LOOP_BIDIR) ? tools::Loop::bidirectional : tools::Loop::forward;
      s.loop_start = static_cast<std::uint32_t>(xs.lps);
      s.loop_end = static_cast<std::uint32_t>(loop_end);
    }
    const int shared = shared_global_volume(xi);
    if (family_ == SongFamily::it && shared < 0 && sub.gvl < 64)
      for (std::int16_t& v : s.points) v = static_cast<std::int16_t>(v * std::max(sub.gvl, 0) / 64);
    s.default_volume = clamp_volume(sub.vol);
    s.default_panning = static_cast<std::uint8_t>(std::clamp(sub.pan < 0 ? 128 : sub.pan, 0, 255));
    // A damaged file's rate can make any transpose: worked out wide.
    const std::int64_t transpose = 256 * (std::int64_t{sub.xpo} + key_transpose) + 2 * std::int64_t{sub.fin};
    if (transpose < -32768 || transpose > 32767)
      losses_.add(LossKind::value_range, "instrument " + std::to_string(index + 1) + ": a transpose of " +
                                             std::to_string(transpose / 256) + " semitones",
                  "held to the MXM's range");
    s.transpose = static_cast<std::int16_t>(std::clamp<std::int64_t>(transpose, -32768, 32767));
    return s;
  }

  // The default volume of the sample an instrument plays for a note (the
  // first sample when the note is not known).
  std::optional<std::uint8_t> sample_volume(unsigned instrument, unsigned mxm_note) const {
    if (!instruments_ || instrument == 0 || instrument > instruments_->size()) return std::nullopt;
    const tools::Instrument& ins = (*instruments_)[instrument - 1];
    const std::uint8_t s = mxm_note >= 1 && mxm_note <= 96 ? ins.keymap[mxm_note - 1] : 0;
    if (s >= ins.samples.size()) return ins.samples.empty() ? std::nullopt : std::optional(ins.samples[0].default_volume);
    return ins.samples[s].default_volume;
  }

  // ------------------------------------------------------------------
  // Patterns

  void patterns(tools::Module& m) {
    std::size_t count = std::min<std::size_t>(grids_.size(), player_max_patterns);
    bool missing = false;
    for (std::uint8_t& o : m.orders)
      if (o >= count) {
        o = static_cast<std::uint8_t>(std::min<std::size_t>(count, player_max_patterns - 1));
        missing = true;
      }
    for (std::size_t p = 0; p < count; ++p) m.patterns.push_back(pattern(p));
    if (missing && m.patterns.size() < player_max_patterns) m.patterns.emplace_back(64);
    if (m.patterns.empty()) m.patterns.emplace_back(64);
    first_global_volume(m);
  }

  tools::Pattern pattern(std::size_t index) {
    Grid& g = grids_[index];
    tools::Pattern p{std::max(g.rows, 1u)};
    const unsigned channels = channel_count();
    for (unsigned r = 0; r < g.rows; ++r)
      for (unsigned c = 0; c < channels; ++c) {
        if (mxm_channel_[c] < 0) continue;
        const xmp_event& e = g.at(r, c, channels);
        if (!has_event(e)) continue;
        const auto where = [&] {
          return "pattern " + std::to_string(index) + ", row " + std::to_string(r) + ", channel " + std::to_string(c);
        };
        tools::Cell cell = convert(e, where);
        cell.channel = static_cast<std::uint8_t>(mxm_channel_[c]);
        if (cell.note || cell.instrument || cell.volume || cell.effect) p.put(r, cell);
      }
    return p;
  }

  template <typename Where>
  tools::Cell convert(const xmp_event& e, const Where& where) {
    tools::Cell cell;
    bool cut = false;
    note_of(e, cell, cut, where);
    if (e.vol) cell.volume = tools::volcol::set(std::min(e.vol - 1, 64));
    MappedEffect mapped = family_ == SongFamily::s3m  ? map_s3m_effect(e.fxt, e.fxp, rules_)
                          : family_ == SongFamily::it ? map_it_effect(e.fxt, e.fxp)
                                                      : map_mod_effect(e.fxt, e.fxp);
    if (!mapped.lost.empty()) losses_.add(LossKind::effect, where() + ": " + mapped.lost, "left out");
    cell.effect = mapped.effect;
    cell.param = mapped.effect == effect::position_jump ? jump_target(mapped.param) : mapped.param;
    if (mapped.volume && !cell.volume) cell.volume = mapped.volume;
    if (family_ == SongFamily::it) volume_column(e, cell, where);
    if (mapped.first_tick_volume) first_tick_volume(cell, mapped.first_tick_volume, where);
    if (cut) note_cut(cell, where);
    default_volumes(cell);
    return cell;
  }

  // Impulse Tracker's volume column: in the MXM's where it has the command,
  // else in the effect cell when that is free.
  template <typename Where>
  void volume_column(const xmp_event& e, tools::Cell& cell, const Where& where) {
    const MappedEffect v = map_it_volume_column(e.f2t, e.f2p);
    if (!v.lost.empty()) losses_.add(LossKind::volume_column, where() + ": " + v.lost, "left out");
    if (v.volume) {
      if (!cell.volume) cell.volume = v.volume;
      else losses_.add(LossKind::volume_column, where() + ": a volume and a volume-column command", "the command is left out");
    }
    if (v.effect) {
      if (!cell.effect) {
        cell.effect = v.effect;
        cell.param = v.param;
      } else {
        losses_.add(LossKind::volume_column, where() + ": a volume-column portamento or panning beside an effect",
                    "left out");
      }
    }
  }

  template <typename Where>
  void note_of(const xmp_event& e, tools::Cell& cell, bool& cut, const Where& where) {
    if (e.ins) {
      if (instruments_ && e.ins <= instruments_->size()) {
        cell.instrument = e.ins;
      } else {
        losses_.add(LossKind::value_range, where() + ": instrument " + std::to_string(e.ins), "left out with its note");
        return;
      }
    }
    if (e.note == 0) return;
    if (e.note == XMP_KEY_OFF || e.note == XMP_KEY_CUT) {
      // A key-off in the formats without envelopes, and every note cut,
      // silences the note at once.
      if (family_ == SongFamily::it && e.note == XMP_KEY_OFF) cell.note = tools::kKeyOff;
      else cut = true;
      return;
    }
    if (e.note == XMP_KEY_FADE) {
      losses_.add(LossKind::note, where() + ": a note fade", "played as a note off");
      cell.note = tools::kKeyOff;
      return;
    }
    const int n = e.note - kNoteOffset;
    if (n < tools::kLowestNote || n > tools::kHighestNote) {
      losses_.add(LossKind::note, where() + ": a note beyond the MXM's eight octaves", "left out");
      return;
    }
    cell.note = static_cast<std::uint8_t>(n);
  }

  template <typename Where>
  void note_cut(tools::Cell& cell, const Where& where) {
    if (!cell.effect) {
      cell.effect = effect::note_cut;
      cell.param = 0;
    } else if (!cell.volume) {
      cell.volume = tools::volcol::set(0);
    } else {
      losses_.add(LossKind::note, where() + ": a note cut beside an effect and a volume", "left out");
    }
  }

  // A slide on the row's first tick: into a volume set in the same cell, or
  // as a fine slide in the volume column.
  template <typename Where>
  void first_tick_volume(tools::Cell& cell, int change, const Where& where) {
    if (!cell.volume) {
      const auto x = static_cast<unsigned>(std::min(std::abs(change), 15));
      cell.volume = change > 0 ? tools::volcol::fine_up(x) : tools::volcol::fine_down(x);
    } else if (*cell.volume >= 0x10 && *cell.volume <= 0x50) {
      cell.volume = tools::volcol::set(clamp_volume(*cell.volume - 0x10 + change));
    } else {
      losses_.add(LossKind::volume_column, where() + ": a fast volume slide beside a volume command",
                  "slides from the second tick only");
    }
  }

  // An instrument number alone sets the volume of the sample that
  // instrument plays, where the MXM's sets that of the sample heard last.
  void default_volumes(tools::Cell& cell) const {
    if (cell.volume || !cell.instrument || cell.note != 0) return;
    if (const auto v = sample_volume(cell.instrument, cell.note)) cell.volume = tools::volcol::set(*v);
  }

  static constexpr std::size_t player_max_instruments = 128;
  static constexpr std::size_t player_max_patterns = 256;
  static constexpr unsigned player_keymap_notes = 96;

  const xmp_module& song_;
  SongFamily family_;
  std::span<const std::uint8_t> file_;
  ForeignOptions options_;
  Losses& losses_;
  SampleLabels* labels_;
  EffectRules rules_;
  std::vector<Grid> grids_;
  std::vector<std::uint8_t> order_of_;  // the file's order list -> the MXM's (see order_list)
  std::vector<int> mxm_channel_;  // libxmp's channel -> the MXM's, -1 = left out
  std::vector<unsigned> kept_;    // the MXM's channel -> libxmp's
  const std::vector<tools::Instrument>* instruments_ = nullptr;
};

}  // namespace

SongFamily family_of(std::span<const std::uint8_t> file) {
  if (begins_with(file, "SCRM", 0x2C)) return SongFamily::s3m;
  if (begins_with(file, "IMPM", 0)) return SongFamily::it;
  return SongFamily::mod;
}

tools::Module foreign_to_module(const xmp_module& song, SongFamily family, std::span<const std::uint8_t> file,
                                const ForeignOptions& options, Losses& losses, SampleLabels* labels) {
  return Converter(song, family, file, options, losses, labels).run();
}

}  // namespace tracker
