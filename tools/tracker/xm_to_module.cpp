#include "tools/tracker/xm_to_module.h"

#include "tools/tracker/envelope_segments.h"

#include <algorithm>
#include <string>

#include "player/mxm_format.h"
#include "player/tables.h"

namespace tracker {
namespace {

namespace effect = tools::effect;

constexpr std::size_t kMaxSamples = 255;     // keymap entries are bytes; 255 stands for "no sample"
constexpr std::uint8_t kNoSample = 255;
constexpr std::uint8_t kXmEffectE = 14, kXmEffectP = 25;
constexpr std::size_t kEnvelopeSlots = 12;

std::string effect_name(std::uint8_t e) {
  if (e < 10) return std::string(1, static_cast<char>('0' + e));
  if (e < 36) return std::string(1, static_cast<char>('A' + e - 10));
  return std::to_string(e);
}

std::string hex2(unsigned v) {
  static const char digits[] = "0123456789ABCDEF";
  return {digits[(v >> 4) & 15], digits[v & 15]};
}

// An XM effect and parameter as the MXM effect cell, or nothing when the
// cell holds no effect. False when the XM effect has no MXM meaning.
bool map_effect(std::uint8_t e, std::uint8_t p, std::optional<std::uint8_t>& out, std::uint8_t& param) {
  out.reset();
  param = p;
  if (e == 0 && p == 0) return true;
  switch (e) {
    case 0: case 1: case 2: case 3: case 4: case 5: case 6: case 7: case 8: case 9:
    case 10: case 11: case 12: case 13: case 15:
    case 16:  // G global volume
    case 17:  // H global volume slide
    case 20:  // K key off
    case 27:  // R multi-retrigger
    case 28:  // S sync value (no XM meaning of its own; kept for the show)
    case 33:  // X extra-fine portamento
      out = e;
      return true;
    case kXmEffectP:
      out = e;
      param = other_format_panslide(p);
      return true;
    case kXmEffectE: {
      const unsigned sub = p >> 4, x = p & 15;
      // E3x glissando and E5x set finetune do nothing in an MXM (E30 is the
      // default: glissando off).
      if (sub == 5 || (sub == 3 && x != 0)) return false;
      out = effect::E(sub);
      param = static_cast<std::uint8_t>(x);
      return true;
    }
    default:
      return false;  // L, T and the letters no XM player gives a meaning
  }
}

class Converter {
 public:
  Converter(const XmSong& song, Losses& losses, SampleLabels* labels, Adjustments* notes, bool consume = false)
      : song_(song), losses_(losses), labels_(labels), notes_(notes), consume_(consume) {}

  tools::Module run() {
    tools::Module m;
    header(m);
    instruments(m);
    patterns(m);
    return m;
  }

 private:
  // The card plays at least this many voices, whatever the channel count.
  static constexpr std::uint32_t kFewestVoices = 14;

  // The smallest linear pitch value (the highest note) whose card frequency,
  // pitch_exp x voices / 494, fits in 16 bits; a higher one would wrap to a
  // low note.
  static std::int32_t highest_card_pitch(std::uint32_t voices) {
    auto fits = [&](std::int32_t x) { return std::uint64_t{player::pitch_exp(x)} * voices / 494 <= 0xFFFF; };
    std::int32_t lo = -32768, hi = 0;  // fits(hi) holds; the answer is in (lo, hi]
    if (fits(lo)) return lo;
    while (hi - lo > 1) {
      const std::int32_t mid = lo + (hi - lo) / 2;
      (fits(mid) ? hi : lo) = mid;
    }
    return hi;
  }

  void header(tools::Module& m) {
    m.channels = song_.channels;
    if (m.channels > player::kMaxChannels) {
      losses_.add(LossKind::channels, std::to_string(song_.channels) + " channels",
                  "channels 33 to " + std::to_string(song_.channels) + " are left out");
      m.channels = player::kMaxChannels;
    }
    if (song_.speed > 255) {
      losses_.add(LossKind::value_range, "initial speed " + std::to_string(song_.speed), "taken as 255");
      m.speed = 255;
    } else {
      m.speed = static_cast<std::uint8_t>(song_.speed);
    }
    m.tempo = static_cast<std::uint8_t>(song_.bpm);
    m.linear = song_.linear;
    if (!song_.extras || !song_.extras->name_from_file) m.name = song_.name.substr(0, 20);
    m.delta_coded = true;  // the sample data as differences, as the format prefers them
    m.orders = song_.orders;
    // A restart position beyond the song starts the song over, as players do.
    m.restart = song_.restart < song_.orders.size() ? song_.restart : 0;
    m.panning.fill(128);  // an XM's channels start centred
    if (m.linear) {
      // The notes the tracker plays, relative note and finetune with them,
      // reach far beyond the note range: the limits let every pitch the
      // card can play stand. The lowest is the largest pitch value that does
      // not wrap; the highest the last whose card frequency still fits in
      // 16 bits with the voices the card is set to for this song.
      m.pitch_min = highest_card_pitch(std::max<std::uint32_t>(m.channels, kFewestVoices));
      m.pitch_max = 32767;
    }
    if (song_.extras) {
      m.panning = song_.extras->initial_panning;
      if (song_.extras->pitch_limits) {
        m.pitch_min = song_.extras->pitch_limits->first;
        m.pitch_max = song_.extras->pitch_limits->second;
      }
      m.keep_panning = song_.extras->keep_panning;
    }
  }

  void patterns(tools::Module& m) {
    const std::size_t count = song_.patterns.size();
    // Orders naming a pattern the file does not have play an empty pattern
    // of 64 rows, as trackers show them.
    bool missing = false;
    for (std::uint8_t& o : m.orders)
      if (o >= count) {
        o = static_cast<std::uint8_t>(count);
        missing = true;
      }
    for (std::size_t p = 0; p < count; ++p) m.patterns.push_back(pattern(song_.patterns[p], p, m.channels));
    if (missing) m.patterns.emplace_back(64);
  }

  tools::Pattern pattern(const XmPattern& xp, std::size_t index, std::uint32_t channels) {
    tools::Pattern p{xp.rows};
    if (xp.cells.empty()) return p;
    for (unsigned r = 0; r < xp.rows; ++r) {
      for (unsigned ch = 0; ch < song_.channels; ++ch) {
        const XmCell& x = xp.cells[static_cast<std::size_t>(r) * song_.channels + ch];
        if (x.empty()) continue;
        if (ch >= channels) continue;  // reported once with the channel count
        // Named only for a loss: most cells have none.
        const auto where = [&] {
          return "pattern " + std::to_string(index) + ", row " + std::to_string(r) + ", channel " + std::to_string(ch);
        };
        tools::Cell c{.channel = static_cast<std::uint8_t>(ch)};
        c.note = x.note;
        c.instrument = x.instrument;
        if (x.note > tools::kKeyOff) {
          losses_.add(LossKind::note, where() + ": note value " + std::to_string(x.note), "left out");
          c.note = 0;
        }
        if (x.instrument > instrument_count_) {
          // An instrument the MXM does not hold: the cell's note goes with it.
          if (song_.instruments.size() <= player::kMaxInstruments)
            losses_.add(LossKind::value_range, where() + ": instrument " + std::to_string(x.instrument),
                        "left out with its note");
          c.note = 0;
          c.instrument = 0;
        }
        if (x.volume >= 0x10) {
          if (x.volume > 0x50 && x.volume < 0x60)
            losses_.add(LossKind::volume_column, where() + ": volume byte 0x" + hex2(x.volume), "left out");
          else
            c.volume = x.volume;
        }
        if (notes_ && x.effect == kXmEffectE && x.param >> 4 == 5) {
          // Finetune: kept for the rewriting that makes up for it (it does
          // nothing in an MXM as it stands).
          c.effect = effect::E(5);
          c.param = x.param & 15;
        } else if (!map_effect(x.effect, x.param, c.effect, c.param)) {
          losses_.add(LossKind::effect, where() + ": effect " + effect_name(x.effect) + hex2(x.param), "left out");
        }
        if (c.note || c.instrument || c.volume || c.effect) p.put(r, c);
      }
    }
    return p;
  }

  void instruments(tools::Module& m) {
    std::size_t count = song_.instruments.size();
    if (count > player::kMaxInstruments) {
      losses_.add(LossKind::instruments, std::to_string(count) + " instruments",
                  "instruments 129 and up are left out, and with them the notes that name them");
      count = player::kMaxInstruments;
    }
    for (std::size_t i = 0; i < count; ++i) m.instruments.push_back(instrument(song_.instruments[i], i));
    if (labels_) labels_->resize(m.instruments.size());
    // A note naming an instrument the file does not have plays nothing, as
    // in a tracker, where every instrument slot exists: such numbers get an
    // instrument without samples.
    std::size_t named = 0;
    for (const XmPattern& p : song_.patterns)
      for (const XmCell& c : p.cells)
        if (c.instrument <= player::kMaxInstruments) named = std::max<std::size_t>(named, c.instrument);
    while (m.instruments.size() < named) m.instruments.emplace_back();
    instrument_count_ = m.instruments.size();
  }

  tools::Instrument instrument(const XmInstrument& xi, std::size_t index) {
    const std::string name = "instrument " + std::to_string(index + 1);
    tools::Instrument ins;
    // Samples: empty ones are left out, and notes mapped to them play none.
    std::vector<std::uint8_t> mxm_index(xi.samples.size(), kNoSample);
    for (std::size_t s = 0; s < xi.samples.size(); ++s) {
      const std::size_t file_index = sample_file_index_++;
      const XmSample& xs = xi.samples[s];
      if (xs.points.empty() || s >= kMaxSamples) continue;
      mxm_index[s] = static_cast<std::uint8_t>(ins.samples.size());
      if (labels_) {
        labels_->resize(index + 1);
        (*labels_)[index].push_back(name + " sample " + std::to_string(s) +
                                    (xs.name.empty() ? "" : " \"" + xs.name + "\""));
      }
      ins.samples.push_back(sample(xs, name + " sample " + std::to_string(s), file_index));
    }
    for (std::size_t k = 0; k < 96; ++k) {
      const std::uint8_t s = xi.keymap[k];
      ins.keymap[k] = s < mxm_index.size() ? mxm_index[s] : kNoSample;
    }
    if (ins.samples.empty()) return ins;  // no note of it sounds; its settings are never used

    ins.name = xi.name.substr(0, 22);
    ins.fadeout = xi.fadeout;
    if (xi.vibrato_type > 3)
      losses_.add(LossKind::value_range, name + ": auto-vibrato type " + std::to_string(xi.vibrato_type),
                  "played as a sine");
    ins.autovib.wave = mxm_autovib_wave(xi.vibrato_type);
    ins.autovib.sweep = xi.vibrato_sweep;
    ins.autovib.depth = xi.vibrato_depth;
    ins.autovib.rate = xi.vibrato_rate;
    ins.volume_envelope = envelope(xi.volume_envelope, true, name + " volume envelope");
    ins.panning_envelope = envelope(xi.panning_envelope, false, name + " panning envelope");
    ins.volume_envelope_off = !(xi.volume_envelope.type & kXmEnvelopeOn) || xi.volume_envelope.count == 0;
    return ins;
  }

  tools::Sample sample(const XmSample& xs, const std::string& name, std::size_t file_index) {
    tools::Sample s;
    s.sixteen_bit = xs.sixteen_bit;
    // A song given to be consumed gives up its points rather than having
    // them copied: a song's sample data are most of its size.
    s.points = consume_ ? std::move(const_cast<XmSample&>(xs).points) : xs.points;
    const std::size_t n = s.points.size();
    std::uint8_t loop = xs.loop_type;
    if (loop == 3) {
      losses_.add(LossKind::loop_type, name + ": loop type 3", "played without a loop");
      loop = 0;
    }
    // A loop reaching past the data ends with the data, as trackers clip it.
    const std::uint64_t loop_end = std::min<std::uint64_t>(std::uint64_t{xs.loop_start} + xs.loop_length, n);
    if (loop != 0 && xs.loop_start < loop_end) {
      s.loop = loop == 1 ? tools::Loop::forward : tools::Loop::bidirectional;
      s.loop_start = xs.loop_start;
      s.loop_end = static_cast<std::uint32_t>(loop_end);
    }
    if (xs.volume > 64) losses_.add(LossKind::value_range, name + ": volume " + std::to_string(xs.volume), "taken as 64");
    s.default_volume = std::min<std::uint8_t>(xs.volume, 64);
    s.default_panning = xs.panning;
    int transpose = 256 * xs.relative_note + 2 * xs.finetune;
    if (song_.extras && file_index < song_.extras->transposes.size()) {
      // The exact transpose that export kept, when it still agrees with what
      // the XM fields say.
      const int exact = song_.extras->transposes[file_index];
      if (exact - transpose >= -1 && exact - transpose <= 1) transpose = exact;
    }
    if (transpose < -32768) {
      losses_.add(LossKind::value_range, name + ": relative note " + std::to_string(xs.relative_note),
                  "taken as the lowest transpose an MXM holds");
      transpose = -32768;
    }
    s.transpose = static_cast<std::int16_t>(transpose);
    return s;
  }

  tools::Envelope envelope(const XmEnvelope& xe, bool volume, const std::string& name) {
    if (!(xe.type & kXmEnvelopeOn) || xe.count == 0) {
      if (!volume) return tools::Envelope::constant(32);
      // Full volume while the key is held; silent once it is released.
      tools::Envelope e;
      e.points = {{1, 64}, {0, 0}};
      e.sustain = 0;
      return e;
    }
    XmEnvelope split = xe;
    if (!split_long_segments(split))
      losses_.add(LossKind::envelope_points, name + ": segments longer than 32767 ticks",
                  "no room for the points that would split them; cut to 32767 ticks");
    return points(split, name);
  }

  tools::Envelope points(const XmEnvelope& xe, const std::string& name) {
    std::size_t count = xe.count;
    if (count > kEnvelopeSlots) {
      losses_.add(LossKind::envelope_points, name + ": " + std::to_string(count) + " points",
                  "points after the 12th are left out");
      count = kEnvelopeSlots;
    }
    for (std::size_t k = 1; k < count; ++k)
      if (xe.points[k].tick <= xe.points[k - 1].tick) {
        losses_.add(LossKind::envelope_shape, name + ": point " + std::to_string(k) + " is not after point " +
                                                  std::to_string(k - 1),
                    "the envelope ends before it");
        count = k;
        break;
      }
    tools::Envelope e;
    for (std::size_t k = 0; k < count; ++k) {
      std::uint16_t value = xe.points[k].value;
      if (value > 64) {
        losses_.add(LossKind::value_range, name + ": point value " + std::to_string(value), "taken as 64");
        value = 64;
      }
      std::uint32_t length = k + 1 < count ? xe.points[k + 1].tick - xe.points[k].tick : 0;
      length = std::min(length, kLongestEnvelopeSegment);  // (a loss said above)
      e.points.push_back({static_cast<std::uint16_t>(length), value});
    }
    if ((xe.type & kXmEnvelopeSustain) && xe.sustain < count) e.sustain = xe.sustain;
    if ((xe.type & kXmEnvelopeLoop) && xe.loop_end < count) {
      const std::uint8_t start = xe.loop_start, end = xe.loop_end;
      if (start > end) {
        losses_.add(LossKind::envelope_shape, name + ": loop from point " + std::to_string(start) + " back to " +
                                                  std::to_string(end),
                    "played without the loop");
      } else if (start == end) {
        // A loop of one point holds that point for good.
        e.points.resize(end + 1u);
      } else if (end + 1u >= kEnvelopeSlots) {
        losses_.add(LossKind::envelope_points, name + ": a loop ending on point 12 needs a 13th point",
                    "played without the loop");
      } else {
        // The walk leaves the loop end through its segment: a segment of two
        // ticks and a point that is never reached, since the loop is always
        // taken (points after the loop end are never played either).
        e.points.resize(end + 1u);
        loop(e, start, end, name, (xe.type & kXmEnvelopeSustain) && xe.sustain == end);
      }
    }
    if (e.sustain != 0xFF && e.sustain >= e.points.size()) e.sustain = 0xFF;
    return e;
  }

  // The loop from `start` to `end` of points cut after the loop end: the
  // walk leaves the loop end through its segment, of two ticks, towards a
  // point that is never reached, since the loop is always taken.
  void loop(tools::Envelope& e, std::uint8_t start, std::uint8_t end, const std::string& name, bool sustain_at_end) {
    std::uint8_t last = end;
    if (notes_) {
      if (sustain_at_end)
        notes_->add("stays different: an envelope loop ending on its sustain point holds the loop end's value",
                    name);
      else if (e.points.size() + 2 <= kEnvelopeSlots && envelope_loop_as_tracker(e, start, end))
        notes_->add("envelope loop written so that it plays the loop start's value where the loop ends, as trackers do",
                    name);
      else
        notes_->add("stays different: an envelope loop with no room for one more point plays the loop end's value "
                    "for a tick",
                    name);
      last = static_cast<std::uint8_t>(e.points.size() - 1);
    }
    e.points[last].length = 2;
    e.points.push_back({0, e.points[last].value});
    e.loop_start = start;
    e.loop_end = last;
  }

  const XmSong& song_;
  Losses& losses_;
  SampleLabels* labels_;
  Adjustments* notes_;  // a tracker's song: its envelope loops played as the tracker does
  bool consume_ = false;  // the song's sample points may be moved out
  std::size_t instrument_count_ = 0;
  std::size_t sample_file_index_ = 0;  // samples counted over all instruments, in file order
};

}  // namespace

std::uint8_t mxm_autovib_wave(std::uint8_t xm_type) {
  // XM: sine, square, ramp down, ramp up. MXM: sine, rising ramp, square,
  // falling ramp (the pitch rises with the rising ramp).
  static constexpr std::uint8_t kWave[4] = {0, 2, 3, 1};
  return xm_type < 4 ? kWave[xm_type] : 0;
}

std::uint8_t xm_vibrato_type(std::uint8_t mxm_wave) {
  static constexpr std::uint8_t kType[4] = {0, 3, 1, 2};
  return mxm_wave < 4 ? kType[mxm_wave] : 0;
}

tools::Module xm_to_module(const XmSong& song, Losses& losses, SampleLabels* labels, Adjustments* notes) {
  return Converter(song, losses, labels, notes).run();
}

tools::Module xm_to_module(XmSong&& song, Losses& losses, SampleLabels* labels, Adjustments* notes) {
  return Converter(song, losses, labels, notes, true).run();
}

bool envelope_loop_as_tracker(tools::Envelope& e, std::uint8_t start, std::uint8_t end) {
  if (start >= end || end >= e.points.size() || e.points.size() + 1 > kEnvelopeSlots) return false;
  const tools::EnvelopePoint before = e.points[end - 1u];
  if (before.length > 1) {
    // The point one tick before the loop end, with the value the segment
    // has there (the player's interpolation, truncated toward zero).
    const int from = before.value, to = e.points[end].value;
    const int at = from + (to - from) * (before.length - 1) / before.length;
    e.points[end - 1u].length = static_cast<std::uint16_t>(before.length - 1);
    e.points.insert(e.points.begin() + end, {1, static_cast<std::uint16_t>(at)});
    ++end;
  }
  e.points[end].value = e.points[start].value;
  e.points.resize(end + 1u);
  return true;
}

}  // namespace tracker
