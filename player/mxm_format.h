#pragma once
// The MXM module format: the header, patterns, instrument records and sample
// headers, read from the image byte by byte (little-endian, 24-bit address
// fields), never through packed structs.
#include <cstddef>
#include <cstdint>

namespace player {

inline std::uint16_t read_u16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t read_u24(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0] | (p[1] << 8) | (p[2] << 16));
}
inline std::uint32_t read_u32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

inline constexpr std::uint8_t kMagic[4] = {'M', 'X', 'M', 0};
constexpr std::size_t kHeaderBytes = 1872;
constexpr std::size_t kInstrumentHeaderBytes = 0x100;  // before the sample headers
constexpr std::size_t kSampleHeaderBytes = 16;
constexpr std::size_t kTableEntryBytes = 4;  // an entry of the instrument or pattern table: a u32 file offset

// What the tables and counts can hold.
constexpr std::uint32_t kMaxChannels = 32;
constexpr std::uint32_t kMaxOrders = 256;
constexpr std::uint32_t kMaxInstruments = 128;
constexpr std::uint32_t kMaxPatterns = 256;
constexpr unsigned kKeymapNotes = 96;
constexpr unsigned kEnvelopePoints = 12;

// Header field offsets.
namespace header_offset {
constexpr std::size_t magic = 0x000, song_length = 0x004, restart_position = 0x008,
                      channel_count = 0x00C, instrument_count = 0x014, initial_speed = 0x018,
                      reserved_10 = 0x010, initial_tempo = 0x019, flags = 0x01A, reserved_1b = 0x01B,
                      sample_data_offset = 0x01C,
                      sample8_bytes = 0x020, sample16_words = 0x024, pitch_min = 0x028,
                      pitch_max = 0x02C, initial_panning = 0x030, order_table = 0x050,
                      instrument_table = 0x150, pattern_table = 0x350;
}

// Header flag bits.
constexpr std::uint8_t kFlagLinear = 0x01;        // linear pitch mode (else Amiga periods)
constexpr std::uint8_t kFlagKeepPanning = 0x02;   // instrument triggers leave the panning alone
constexpr std::uint8_t kFlagDeltaCoded = 0x04;    // sample data stored as differences

// The copy of the header in PlayerState. Its two tables hold addresses in the
// image (the image's address plus the file offset) instead of file offsets;
// they are kept as integers because unused entries may point anywhere.
struct MxmHeader {
  std::uint8_t magic[4];
  std::uint32_t song_length;
  std::uint32_t restart_position;
  std::uint32_t channel_count;
  std::uint32_t reserved_10;
  std::uint32_t instrument_count;
  std::uint8_t initial_speed;
  std::uint8_t initial_tempo;
  std::uint8_t flags;
  std::uint8_t reserved_1b;
  std::uint32_t sample_data_offset;
  std::uint32_t sample8_bytes;
  std::uint32_t sample16_words;
  std::int32_t pitch_min;
  std::int32_t pitch_max;
  std::uint8_t initial_panning[32];
  std::uint8_t order_table[256];
  std::uintptr_t instrument_table[128];
  std::uintptr_t pattern_table[256];
};

// Instrument record field offsets.
namespace instrument_offset {
constexpr std::size_t sample_count = 0x00, keymap = 0x04, fadeout = 0x64, autovib_wave = 0x66,
                      autovib_sweep = 0x67, autovib_depth = 0x68, autovib_rate = 0x69,
                      vol_env_end = 0x6A, vol_env_sustain = 0x6B, vol_env_loop_start = 0x6C,
                      vol_env_loop_end = 0x6D, vol_env_points = 0x6E, pan_env_end = 0x9E,
                      pan_env_sustain = 0x9F, pan_env_loop_start = 0xA0, pan_env_loop_end = 0xA1,
                      pan_env_points = 0xA2, samples = 0x100;
// Bytes the player does not read, which the module writer fills with what
// the song it was made from says: the envelope switches (bit 0: the volume
// envelope stands for one switched off; a panning envelope switched off is
// one holding the centre, which says so itself), the
// instrument's name (22 bytes, zero-padded) and, in the first instrument's
// record, the song's name (20 bytes).
constexpr std::size_t source_envelopes = 0xD2, source_name = 0xD3, source_song_name = 0xE9;
constexpr std::size_t source_name_bytes = 22, source_song_name_bytes = 20;
constexpr std::uint8_t source_volume_envelope_off = 0x01;
}

// An envelope as laid out in an instrument record: end, sustain, loop start,
// loop end, then 12 points of {u16 length, u16 value}.
namespace envelope_offset {
constexpr std::size_t end = 0, sustain = 1, loop_start = 2, loop_end = 3, points = 4;
constexpr std::size_t point_bytes = 4, point_length = 0, point_value = 2;  // within a point
constexpr std::size_t point(unsigned index) { return points + point_bytes * index; }
}

struct MxmEnvelope {
  const std::uint8_t* p;  // at the end-point byte
  std::uint8_t end() const { return p[envelope_offset::end]; }
  std::uint8_t sustain() const { return p[envelope_offset::sustain]; }
  std::uint8_t loop_start() const { return p[envelope_offset::loop_start]; }
  std::uint8_t loop_end() const { return p[envelope_offset::loop_end]; }
  std::uint16_t length(unsigned point) const {
    return read_u16(p + envelope_offset::point(point) + envelope_offset::point_length);
  }
  std::uint16_t value(unsigned point) const {
    return read_u16(p + envelope_offset::point(point) + envelope_offset::point_value);
  }
};

// Sample header field offsets: three 24-bit card addresses, the voice mode,
// default volume and panning, and a signed 16-bit transpose.
namespace sample_offset {
constexpr std::size_t start_address = 0, loop_address = 3, end_address = 6, voice_mode = 9,
                      default_volume = 10, default_panning = 11, transpose = 12;
}

// The voice mode: the sample's bits of the card's voice-control register.
constexpr std::uint8_t kModeSixteenBit = 0x04;
constexpr std::uint8_t kModeLoop = 0x08;
constexpr std::uint8_t kModeBidirectional = 0x10;  // with kModeLoop

// A sample header, read in place.
struct MxmSample {
  const std::uint8_t* p;
  std::uint32_t start_address() const { return read_u24(p + sample_offset::start_address); }
  std::uint32_t loop_address() const { return read_u24(p + sample_offset::loop_address); }
  std::uint32_t end_address() const { return read_u24(p + sample_offset::end_address); }
  std::uint8_t voice_mode() const { return p[sample_offset::voice_mode]; }
  std::uint8_t default_volume() const { return p[sample_offset::default_volume]; }
  std::uint8_t default_panning() const { return p[sample_offset::default_panning]; }
  std::int16_t transpose() const { return static_cast<std::int16_t>(read_u16(p + sample_offset::transpose)); }
};

// An instrument record, read in place.
struct MxmInstrument {
  const std::uint8_t* p;
  std::uint32_t sample_count() const { return read_u32(p + instrument_offset::sample_count); }
  std::uint8_t keymap(unsigned note_index) const { return p[instrument_offset::keymap + note_index]; }
  std::uint16_t fadeout() const { return read_u16(p + instrument_offset::fadeout); }
  std::uint8_t autovib_wave() const { return p[instrument_offset::autovib_wave]; }
  std::uint8_t autovib_sweep() const { return p[instrument_offset::autovib_sweep]; }
  std::uint8_t autovib_depth() const { return p[instrument_offset::autovib_depth]; }
  std::uint8_t autovib_rate() const { return p[instrument_offset::autovib_rate]; }
  MxmEnvelope volume_envelope() const { return {p + instrument_offset::vol_env_end}; }
  MxmEnvelope panning_envelope() const { return {p + instrument_offset::pan_env_end}; }
  MxmSample sample(unsigned index) const {
    return {p + instrument_offset::samples + kSampleHeaderBytes * index};
  }
};

// A pattern: its row count (u32), then the rows, each a run of entries ended
// by a zero byte. An entry is a flag byte (channel and what follows), then
// note and instrument, volume, effect and parameter as the flag says.
namespace pattern_offset {
constexpr std::size_t row_count = 0, rows = 4;
}

// Pattern flag-byte bits.
constexpr std::uint8_t kEntryChannelMask = 0x1F;
constexpr std::uint8_t kEntryNote = 0x20;    // note and instrument bytes follow
constexpr std::uint8_t kEntryVolume = 0x40;  // a volume byte follows
constexpr std::uint8_t kEntryEffect = 0x80;  // effect and parameter bytes follow

// The bytes that follow a flag byte: two for note and instrument, one for the
// volume, two for effect and parameter, as the flag says.
constexpr unsigned entry_cell_bytes(std::uint8_t flag) {
  return ((flag & kEntryNote) ? 2u : 0u) + ((flag & kEntryVolume) ? 1u : 0u) + ((flag & kEntryEffect) ? 2u : 0u);
}

constexpr std::uint8_t kNoteKeyOff = 97;
constexpr std::uint8_t kEffectNone = 0xFF;  // a channel's effect when its entry had none
constexpr std::uint8_t kEffectCount = 52;  // 0..35 main, 36..51 extended E0..EF

// Effect numbers (the effect cell).
namespace effect {
// Main commands 0..9 and A..Z.
constexpr std::uint8_t arpeggio = 0;
constexpr std::uint8_t porta_up = 1;
constexpr std::uint8_t porta_down = 2;
constexpr std::uint8_t tone_porta = 3;
constexpr std::uint8_t vibrato = 4;
constexpr std::uint8_t tone_porta_volslide = 5;
constexpr std::uint8_t vibrato_volslide = 6;
constexpr std::uint8_t tremolo = 7;
constexpr std::uint8_t set_panning = 8;
constexpr std::uint8_t sample_offset = 9;
// The letters by name: A = 10 .. Z = 35.
constexpr std::uint8_t letter(char c) { return static_cast<std::uint8_t>(10 + (c - 'A')); }
constexpr std::uint8_t A = letter('A'), B = letter('B'), C = letter('C'), D = letter('D'),
                       F = letter('F'), G = letter('G'), H = letter('H'), K = letter('K'),
                       P = letter('P'), R = letter('R'), S = letter('S'), X = letter('X');
constexpr std::uint8_t volume_slide = A;
constexpr std::uint8_t position_jump = B;
constexpr std::uint8_t set_volume = C;
constexpr std::uint8_t pattern_break = D;
constexpr std::uint8_t speed_tempo = F;
constexpr std::uint8_t global_volume = G;
constexpr std::uint8_t global_volume_slide = H;
constexpr std::uint8_t key_off = K;
constexpr std::uint8_t panning_slide = P;
constexpr std::uint8_t multi_retrigger = R;
constexpr std::uint8_t set_sync = S;  // the whole parameter byte is the sync value
constexpr std::uint8_t extra_fine_porta = X;
// Extended commands Ex: effect 36 + x; their parameter byte holds x alone.
constexpr std::uint8_t first_extended = 36;
constexpr std::uint8_t last_extended_value = 15;
constexpr std::uint8_t E(unsigned x) { return static_cast<std::uint8_t>(first_extended + (x & 0xF)); }
constexpr std::uint8_t fine_porta_up = E(0x1);
constexpr std::uint8_t fine_porta_down = E(0x2);
constexpr std::uint8_t vibrato_waveform = E(0x4);
constexpr std::uint8_t pattern_loop = E(0x6);
constexpr std::uint8_t tremolo_waveform = E(0x7);
constexpr std::uint8_t fine_panning = E(0x8);
constexpr std::uint8_t retrigger = E(0x9);
constexpr std::uint8_t fine_volume_up = E(0xA);
constexpr std::uint8_t fine_volume_down = E(0xB);
constexpr std::uint8_t note_cut = E(0xC);
constexpr std::uint8_t note_delay = E(0xD);
constexpr std::uint8_t pattern_delay = E(0xE);
constexpr std::uint8_t sync_nibble = E(0xF);  // the parameter byte, which holds x, is the sync value
constexpr std::uint8_t none = kEffectCount;  // 52..255 are no effect
static_assert(sync_nibble + 1 == kEffectCount);
}  // namespace effect

}  // namespace player
