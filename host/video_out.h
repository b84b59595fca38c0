#pragma once
// Video files with sound: MP4 with H.264 video and AAC sound (FFmpeg's
// libraries). Both VGA modes go into one stream of the chosen size (by
// default 1280 x 800) shown at 4:3 (there sample aspect 5:6): mode 13h's
// 320 x 200 pixels each become exact 4 x 4 blocks, text mode's 720 x 400 dots
// are scaled by 16/9 across and 2 down. Time stamps count vertical retraces
// (70.086 Hz, a time base of 1796/125875 s), and the frame rate is variable:
// a picture goes to the encoder only when it differs from the one before,
// stamped with the retrace it appeared on, and stays on screen until the next
// one, so each picture is shown exactly as long as on the VGA while a picture
// that stands costs the encoder nothing. The encoders run with fixed settings
// (a fixed thread count, bit-exact flags), so the same input gives the same
// file bit for bit on every host.
//
// The pictures' conversion and encoding happen on a thread of their own, and
// the sound's on another, each in the order given, so that the caller goes on
// with the next frame meanwhile. The MP4 writer interleaves their packets by
// time alone, waiting for both, so the file does not depend on which thread
// was ahead. A failure of either thread is reported by the next call (or by
// close).
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/frame_image.h"
#include "host/video_size.h"

struct AVFormatContext;
struct AVCodecContext;
struct AVStream;
struct AVFrame;
struct AVPacket;
struct SwsContext;

namespace host {
struct FfmpegLibrary;
}

namespace host {

constexpr int kVideoFrameTimeNum = 1796, kVideoFrameTimeDen = 125875;  // one retrace, in seconds
constexpr int kVideoAudioRate = 44100;

class VideoWriter {
 public:
  VideoWriter() = default;
  ~VideoWriter();
  VideoWriter(const VideoWriter&) = delete;
  VideoWriter& operator=(const VideoWriter&) = delete;

  // Opens `path` for writing (an MP4 whatever its name) with pictures of
  // `size`; `name` is the file name used in messages.
  bool open(const std::filesystem::path& path, const std::string& name, VideoSize size, std::string& error);
  // The picture shown from retrace `frame_number` on (0: the screen at power
  // on), numbers rising from call to call. A picture equal to the one before
  // changes nothing.
  bool add_frame(const RgbImage& image, std::int64_t frame_number, std::string& error);
  // Stereo sound at kVideoAudioRate.
  bool add_audio(const std::int16_t* interleaved, std::size_t frames, std::string& error);
  // Flushes the encoders and finishes the file, the last picture shown until
  // retrace `end_frame` (after the last frame number given).
  bool close(std::int64_t end_frame, std::string& error);

 private:
  // One piece of work for an encoding thread.
  struct Job {
    // same_picture: the picture before shown again, from frame_number on.
    enum class Kind { picture, same_picture, sound } kind;
    RgbImage image;                      // picture
    std::int64_t frame_number = 0;       // picture, same_picture
    std::vector<std::int16_t> samples;   // sound, interleaved
    std::size_t bytes() const { return image.rgb.size() + 2 * samples.size() + 64; }
  };
  // An encoding thread and the jobs waiting for it.
  struct Lane {
    std::thread thread;
    std::mutex mutex;
    std::condition_variable work_ready, room_ready;
    std::deque<Job> queue;
    std::size_t queued_bytes = 0;
    bool closing = false;  // no more jobs: the thread ends once the queue is empty
  };
  // At most this many bytes of pictures, and as many of sound, wait for the
  // encoding threads.
  static constexpr std::size_t kMostQueuedBytes = 8u << 20;

  bool fail(const std::string& what, int code, std::string& error);
  bool encode(AVCodecContext* codec, AVStream* stream, AVFrame* frame, AVPacket* packet, std::string& error);
  bool encode_audio_frame(int samples, std::string& error);
  bool encode_picture(const RgbImage& image, std::int64_t frame_number, bool same, std::string& error);
  bool encode_sound(const std::vector<std::int16_t>& samples, std::string& error);
  bool finish_encoding(std::string& error);
  void submit(Lane& lane, Job job);
  bool thread_failed(std::string& error);
  void encoder_loop(Lane& lane);
  void start_threads();
  void stop_threads();
  void join_threads();
  void release();

  std::string name_;
  VideoSize size_;
  const FfmpegLibrary* ff_ = nullptr;  // loaded by open
  AVFormatContext* format_ = nullptr;
  AVCodecContext* video_ = nullptr;
  AVCodecContext* audio_ = nullptr;
  AVStream* video_stream_ = nullptr;
  AVStream* audio_stream_ = nullptr;
  AVFrame* picture_ = nullptr;
  AVFrame* sound_ = nullptr;
  AVPacket* video_packet_ = nullptr;  // each encoding thread's own
  AVPacket* audio_packet_ = nullptr;
  SwsContext* scaler_ = nullptr;
  int scaler_width_ = 0, scaler_height_ = 0;
  bool header_written_ = false;
  std::vector<std::int16_t> pending_audio_;  // interleaved, less than one AAC frame
  std::int64_t audio_pts_ = 0;
  std::int64_t pictures_ = 0;
  std::int64_t last_frame_number_ = -1;  // of the picture given last
  RgbImage last_image_;                  // the picture given last, to tell a repeated one
  std::int64_t last_key_frame_ = 0;      // on the encoding thread: the frame number of the last key frame asked for

  // The encoding threads, and the MP4 writer they share.
  Lane pictures_lane_, sound_lane_;
  std::mutex writer_mutex_;
  std::mutex error_mutex_;
  std::string thread_error_;  // the first failure on a thread
};

}  // namespace host
