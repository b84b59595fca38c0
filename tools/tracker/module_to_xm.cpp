/*
 * Writes a module out as the parts of an XM song, with an extras block for what the XM's own
 * fields cannot hold exactly. Exporter::run() copies the song settings, then converts the patterns
 * cell by cell and the instruments with their envelopes and samples. What has to be cut or altered
 * on the way is mostly noted in the shared Losses, and the conversion carries on.
 */
#include "tools/tracker/module_to_xm.h"

#include <algorithm>
#include <string>

#include "tools/tracker/envelope_segments.h"
#include "tools/tracker/xm_to_module.h"

namespace tracker {
namespace {

namespace effect = tools::effect;

// An MXM has a number for each extended command, while an XM has one effect E with the command in
// the parameter's high four bits.
constexpr std::uint8_t kXmEffectE = 14, kXmEffectP = 25;

// MXM effect numbers that an XM gives the same meaning.
bool same_in_xm(std::uint8_t e) {
  switch (e) {
    case 0: case 1: case 2: case 3: case 4: case 5: case 6: case 7: case 8: case 9:
    case 10: case 11: case 12: case 13: case 15:
    case 16: case 17: case 20: case 27: case 28: case 33:
      return true;
    default:
      return false;
  }
}

// The extended commands that act in an MXM (E0, E3 and E5 do nothing there).
bool extended_acts(std::uint8_t e) {
  // Wraps to a large number when e lies below E(0); the range test in the next line comes first,
  // so x does not count then.
  const unsigned x = e - effect::E(0);
  return e >= effect::E(0) && e <= effect::E(15) && x != 0 && x != 3 && x != 5;
}

// Holds references to the module and the losses, so both must outlive it; it is made for a single
// run().
class Exporter {
 public:
  Exporter(const tools::Module& m, Losses& losses, std::span<const std::uint32_t> file_rows)
      : m_(m), losses_(losses), file_rows_(file_rows) {}

  XmSong run(const std::string& name) {
    XmSong song;
    // An unnamed module takes the caller's name, cut to the 20 characters an XM has for it, and
    // name_from_file records that the name is not the module's own.
    song.name = m_.name.empty() ? name.substr(0, 20) : m_.name;
    song.channels = static_cast<std::uint16_t>(m_.channels);
    song.restart = static_cast<std::uint16_t>(m_.restart);
    song.orders = m_.orders;
    song.linear = m_.linear;
    song.speed = m_.speed;
    song.bpm = m_.tempo;
    if (m_.speed == 0) losses_.add(LossKind::value_range, "initial speed 0", "written as 0, which XM players refuse");
    for (std::size_t p = 0; p < m_.patterns.size(); ++p) song.patterns.push_back(pattern(m_.patterns[p], p));
    XmMxmExtras extras;
    extras.initial_panning = m_.panning;
    // The limits are written as a pair, so one without the other is left out.
    if (m_.pitch_min && m_.pitch_max) extras.pitch_limits = {{*m_.pitch_min, *m_.pitch_max}};
    extras.keep_panning = m_.keep_panning;
    extras.name_from_file = m_.name.empty();
    for (std::size_t i = 0; i < m_.instruments.size(); ++i)
      song.instruments.push_back(instrument(m_.instruments[i], i, extras.transposes));
    // Has to follow the instrument loop, which fills extras.transposes.
    song.extras = extras;
    return song;
  }

 private:
  XmPattern pattern(const tools::Pattern& p, std::size_t index) {
    XmPattern out;
    // The larger count serves only the report: if the file had 300 rows and the module kept 256,
    // the loss names 300 although 256 are written.
    const std::uint32_t rows = index < file_rows_.size() ? std::max(file_rows_[index], p.row_count()) : p.row_count();
    if (rows > 256) {
      losses_.add(LossKind::value_range, "pattern " + std::to_string(index) + " has " + std::to_string(rows) + " rows",
                  "rows after the 256th are left out");
    }
    out.rows = static_cast<std::uint16_t>(std::min<std::uint32_t>(p.row_count(), 256));
    // One cell for each row and channel, row after row. The module lists only the cells in use, so
    // the others stay as XmCell's defaults, and the index needs c.channel below m_.channels.
    out.cells.resize(static_cast<std::size_t>(out.rows) * m_.channels);
    for (std::uint32_t r = 0; r < out.rows; ++r)
      for (const tools::Cell& c : p.rows[r]) {
        const std::string where = "pattern " + std::to_string(index) + ", row " + std::to_string(r) + ", channel " +
                                  std::to_string(c.channel);
        XmCell& x = out.cells[static_cast<std::size_t>(r) * m_.channels + c.channel];
        x.note = c.note;
        x.instrument = c.instrument;
        // Instruments count from 1, so a cell with 0, no instrument, passes this test.
        if (c.instrument > m_.instruments.size())
          losses_.add(LossKind::value_range, where + ": instrument " + std::to_string(c.instrument) + " does not exist",
                      "written as it is; a tracker plays nothing for it");
        if (c.note > tools::kKeyOff) {
          losses_.add(LossKind::note, where + ": note value " + std::to_string(c.note), "left out");
          x.note = 0;
        }
        // Values below 0x10 are no volume command and are left out. 0x10 to 0x50 set volume 0 to
        // 64, and 0x51 to 0x5F are held to the top of that range: 0x57 becomes 0x50.
        if (c.volume && *c.volume >= 0x10) x.volume = *c.volume > 0x50 && *c.volume < 0x60 ? 0x50 : *c.volume;
        if (c.effect) cell_effect(*c.effect, c.param, x, where);
      }
    return out;
  }

  // An effect that no branch takes leaves the cell without one and records no loss; E0, E3 and E5,
  // which do nothing in an MXM, end that way.
  void cell_effect(std::uint8_t e, std::uint8_t p, XmCell& x, const std::string& where) {
    if (same_in_xm(e)) {
      x.effect = e;
      x.param = p;
    } else if (e == effect::panning_slide) {
      x.effect = kXmEffectP;
      x.param = other_format_panslide(p);
    } else if (extended_acts(e)) {
      if (p > 15)
        losses_.add(LossKind::value_range, where + ": extended command parameter " + std::to_string(p),
                    "only its low four bits are written");
      x.effect = kXmEffectE;
      // The command goes into the high four bits: E(12) with parameter 3 becomes 0xC3. A parameter
      // of 0x23 gives the same, hence the loss above.
      x.param = static_cast<std::uint8_t>(((e - effect::E(0)) << 4) | (p & 15));
    }
  }

  XmEnvelope envelope(const tools::Envelope& e, bool volume, const std::string& name) {
    XmEnvelope x;
    // Index of the last point to write, held to 11 because an XM envelope has 12 points. It may
    // lie past the points there are, for which the two lambdas below answer 0.
    const unsigned end = std::min<unsigned>(e.end.value_or(static_cast<std::uint8_t>(e.points.size() - 1)), 11);
    auto length = [&](unsigned k) -> unsigned { return k < e.points.size() ? e.points[k].length : 0; };
    auto value = [&](unsigned k) -> std::uint16_t { return k < e.points.size() ? e.points[k].value : 0; };
    // A panning envelope that holds the centre is an XM without one.
    if (!volume && end == 0 && value(0) == 32) return x;
    unsigned count = end + 1;
    x.type = kXmEnvelopeOn;
    if (e.sustain <= end) {
      x.type |= kXmEnvelopeSustain;
      x.sustain = e.sustain;
    }
    // The loop the walk takes: from inside the loop end's segment back to the
    // loop start. The points after the loop end are never reached.
    const unsigned ls = e.loop_start, le = e.loop_end;
    // A loop end on the last point, a segment of at most one tick after it, or a loop from a point
    // to itself gives no XM loop, and the points up to end are kept. With end 5, start 1 and loop
    // end 3, the loop is written and count becomes 4.
    if (le < end && length(le) > 1 && ls != le) {
      if (ls < le) {
        x.type |= kXmEnvelopeLoop;
        x.loop_start = static_cast<std::uint8_t>(ls);
        x.loop_end = static_cast<std::uint8_t>(le);
        count = le + 1;
      } else {
        losses_.add(LossKind::envelope_shape, name + ": its loop jumps forward from point " + std::to_string(le) + " to " +
                                                  std::to_string(ls),
                    "written without the loop");
      }
    }
    // Cutting the points at the loop end can leave the sustain point behind it: sustain 4 with
    // count 4 loses its flag.
    if (x.sustain >= count) x.type &= static_cast<std::uint8_t>(~kXmEnvelopeSustain);
    // The module stores the length of each segment, the XM the tick of each point: lengths 10, 20
    // and 5 put the points at 0, 10 and 30. The sum is kept in 32 bits so that passing 65535 is
    // noticed before the cast.
    std::uint32_t tick = 0;
    for (unsigned k = 0; k < count; ++k) {
      if (tick > 0xFFFF) {
        losses_.add(LossKind::value_range, name + ": point " + std::to_string(k) + " lies beyond tick 65535",
                    "the envelope ends before it");
        count = k;
        break;
      }
      x.points[k] = {static_cast<std::uint16_t>(tick), value(k)};
      tick += length(k);
    }
    x.count = static_cast<std::uint8_t>(count);
    if (!split_long_segments(x))
      losses_.add(LossKind::value_range, name + ": segments longer than 32767 ticks",
                  "written as they are, with no room for the points that would split them; import cuts them");
    return x;
  }

  XmInstrument instrument(const tools::Instrument& ins, std::size_t index, std::vector<std::int16_t>& transposes) {
    const std::string name = "instrument " + std::to_string(index + 1);
    XmInstrument x;
    std::size_t count = ins.samples.size();
    // Notes that play no sample are given an empty one.
    const bool unmapped = count > 0 && std::any_of(ins.keymap.begin(), ins.keymap.end(),
                                                   [&](std::uint8_t k) { return k >= ins.samples.size(); });
    // Keys without a sample all point at index count, where the empty sample is appended below:
    // with 2 samples, an entry of 200 becomes 2.
    for (unsigned k = 0; k < 96; ++k) x.keymap[k] = ins.keymap[k] < count ? ins.keymap[k] : static_cast<std::uint8_t>(count);
    // Without samples only the keymap, by now all 0, is filled in.
    if (count == 0) return x;
    x.fadeout = ins.fadeout;
    x.vibrato_type = xm_vibrato_type(ins.autovib.wave);
    x.vibrato_sweep = ins.autovib.sweep;
    x.vibrato_depth = ins.autovib.depth;
    x.vibrato_rate = ins.autovib.rate;
    x.name = ins.name;
    // An envelope that stands for one the song had switched off is written
    // switched off again.
    if (!ins.volume_envelope_off) x.volume_envelope = envelope(ins.volume_envelope, true, name + " volume envelope");
    x.panning_envelope = envelope(ins.panning_envelope, false, name + " panning envelope");
    for (const tools::Sample& s : ins.samples) {
      XmSample xs;
      xs.sixteen_bit = s.sixteen_bit;
      xs.points = s.points;
      if (s.loop != tools::Loop::none) {
        xs.loop_type = s.loop == tools::Loop::forward ? 1 : 2;
        xs.loop_start = s.loop_start;
        xs.loop_length = s.loop_end - s.loop_start;
        xs.points.resize(s.loop_end);  // the card never plays past the loop end
      }
      xs.volume = s.default_volume;
      xs.panning = s.default_panning;
      // transpose = 256 x relative note + 2 x finetune, finetune 0..127.
      const int t = s.transpose;
      // Rounds down, so that the finetune is not negative: -100 gives note -1 and finetune (-100 +
      // 256) >> 1 = 78, where plain division would give note 0 and finetune -50.
      const int note = (t >= 0 ? t : t - 255) / 256;
      xs.relative_note = static_cast<std::int8_t>(note);
      xs.finetune = static_cast<std::int8_t>((t - 256 * note) >> 1);
      // The shift above drops the lowest bit of an odd transpose, so the exact value is kept here,
      // one entry for each sample written.
      transposes.push_back(s.transpose);
      x.samples.push_back(std::move(xs));
    }
    if (unmapped) {
      x.samples.emplace_back();
      // The empty sample needs an entry too, or those of the following instruments would no longer
      // line up with their samples.
      transposes.push_back(0);
    }
    return x;
  }

  const tools::Module& m_;
  Losses& losses_;
  std::span<const std::uint32_t> file_rows_;  // rows in the file, where the module holds fewer
};

}  // namespace

XmSong module_to_xm(const tools::Module& m, const std::string& name, Losses& losses,
                    std::span<const std::uint32_t> file_rows) {
  // file_rows may be empty or shorter than the pattern list; a pattern without an entry is judged
  // by its own row count.
  return Exporter(m, losses, file_rows).run(name);
}

}  // namespace tracker
