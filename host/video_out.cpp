#include "host/video_out.h"

#include "host/ffmpeg_library.h"

#include <algorithm>

namespace host {

namespace {
// A key frame is asked for at least this many retraces (5 seconds) after the
// one before, where pictures change, so that a player can seek.
constexpr std::int64_t kKeyFrameRetraces = 350;
// The encoder stamps its pictures' decoding times up to three pictures behind
// their showing times (for its B-frames), and the file's video lasts to the
// last decoding time and one picture: so the last picture is given again on
// each of the video's last four retraces.
constexpr std::int64_t kRepeatsAtEnd = 4;

std::string av_message(const FfmpegLibrary* ff, int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  if (ff) ff->av_strerror(code, text, sizeof text);
  return text;
}
}  // namespace

VideoWriter::~VideoWriter() {
  stop_threads();
  release();
}

void VideoWriter::start_threads() {
  pictures_lane_.thread = std::thread([this] { encoder_loop(pictures_lane_); });
  sound_lane_.thread = std::thread([this] { encoder_loop(sound_lane_); });
}

// The threads end once their queues are empty.
void VideoWriter::join_threads() {
  for (Lane* lane : {&pictures_lane_, &sound_lane_}) {
    {
      std::lock_guard lock(lane->mutex);
      lane->closing = true;
    }
    lane->work_ready.notify_all();
  }
  for (Lane* lane : {&pictures_lane_, &sound_lane_})
    if (lane->thread.joinable()) lane->thread.join();
}

// What is still queued is not wanted: the file is being given up.
void VideoWriter::stop_threads() {
  for (Lane* lane : {&pictures_lane_, &sound_lane_}) {
    std::lock_guard lock(lane->mutex);
    lane->queue.clear();
    lane->queued_bytes = 0;
  }
  join_threads();
}

void VideoWriter::release() {
  if (!ff_) return;  // nothing was made without the libraries
  if (format_) {
    if (format_->pb) ff_->avio_closep(&format_->pb);
    ff_->avformat_free_context(format_);
    format_ = nullptr;
  }
  ff_->avcodec_free_context(&video_);
  ff_->avcodec_free_context(&audio_);
  ff_->av_frame_free(&picture_);
  ff_->av_frame_free(&sound_);
  ff_->av_packet_free(&video_packet_);
  ff_->av_packet_free(&audio_packet_);
  ff_->sws_freeContext(scaler_);
  scaler_ = nullptr;
}

bool VideoWriter::fail(const std::string& what, int code, std::string& error) {
  error = name_ + ": " + what + (code < 0 ? " (" + av_message(ff_, code) + ")" : "");
  return false;
}

bool VideoWriter::open(const std::filesystem::path& path, const std::string& name, VideoSize size,
                       std::string& error) {
  name_ = name;
  size_ = size;
  std::string why;
  ff_ = ffmpeg_library(why);
  if (!ff_) {
    error = name_ + ": " + why;
    return false;
  }
  ff_->av_log_set_level(AV_LOG_ERROR);  // the encoders' statistics are not for the user
  int e = ff_->avformat_alloc_output_context2(&format_, nullptr, "mp4", path.c_str());
  if (e < 0 || !format_) return fail("cannot set up the MP4 writer", e, error);
  format_->flags |= AVFMT_FLAG_BITEXACT;
  // Packets are interleaved only once both streams have one waiting, however
  // far apart their times: the order is then that of their times alone, not
  // of which encoding thread was ahead.
  format_->max_interleave_delta = 0;

  // Video: H.264.
  const AVCodec* h264 = ff_->avcodec_find_encoder_by_name("libx264");
  if (!h264) return fail("FFmpeg here has no H.264 encoder (libx264)", 0, error);
  video_stream_ = ff_->avformat_new_stream(format_, nullptr);
  video_ = ff_->avcodec_alloc_context3(h264);
  if (!video_stream_ || !video_) return fail("out of memory", 0, error);
  video_->width = size.width;
  video_->height = size.height;
  video_->pix_fmt = AV_PIX_FMT_YUV420P;
  video_->time_base = AVRational{kVideoFrameTimeNum, kVideoFrameTimeDen};
  video_->framerate = AVRational{kVideoFrameTimeDen, kVideoFrameTimeNum};
  int aspect_num = 1, aspect_den = 1;
  video_pixel_aspect(size, aspect_num, aspect_den);
  video_->sample_aspect_ratio = AVRational{aspect_num, aspect_den};
  video_->gop_size = kKeyFrameRetraces;  // and at least every so many pictures
  // A fixed number of encoder threads: x264 gives the same bits for the same
  // thread count on every host, however many cores it has.
  video_->thread_count = 4;
  video_->colorspace = AVCOL_SPC_SMPTE170M;
  video_->color_range = AVCOL_RANGE_MPEG;
  video_->flags |= AV_CODEC_FLAG_BITEXACT;
  // The fastest preset at a lower rate factor: against the preset one step
  // slower at 18, decoded frames lie closer to the screens (PSNR against a
  // lossless encode 63.0 dB on average instead of 56.9, 52.2 at the least
  // instead of 49.5; against three snapshots no lower) in half the time, the
  // file half as large again.
  ff_->av_opt_set(video_->priv_data, "preset", "ultrafast", 0);
  ff_->av_opt_set(video_->priv_data, "crf", "15", 0);
#if defined(__x86_64__)
  // x264's code for SSSE3 and later makes other choices than its plain code,
  // so the file would depend on the host's processor: held to SSE2, which
  // every x86-64 has and whose output is the plain code's, it does not (at
  // no cost here: the sound's encoder is the slower).
  ff_->av_opt_set(video_->priv_data, "x264-params", "asm=SSE2", 0);
#endif
  if (format_->oformat->flags & AVFMT_GLOBALHEADER) video_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if ((e = ff_->avcodec_open2(video_, h264, nullptr)) < 0) return fail("cannot start the H.264 encoder", e, error);
  if ((e = ff_->avcodec_parameters_from_context(video_stream_->codecpar, video_)) < 0)
    return fail("cannot set up the video stream", e, error);
  video_stream_->time_base = video_->time_base;
  video_stream_->sample_aspect_ratio = video_->sample_aspect_ratio;
  video_stream_->avg_frame_rate = video_->framerate;

  // Sound: AAC.
  const AVCodec* aac = ff_->avcodec_find_encoder(AV_CODEC_ID_AAC);
  if (!aac) return fail("FFmpeg here has no AAC encoder", 0, error);
  audio_stream_ = ff_->avformat_new_stream(format_, nullptr);
  audio_ = ff_->avcodec_alloc_context3(aac);
  if (!audio_stream_ || !audio_) return fail("out of memory", 0, error);
  audio_->sample_fmt = AV_SAMPLE_FMT_FLTP;
  audio_->sample_rate = kVideoAudioRate;
  ff_->av_channel_layout_default(&audio_->ch_layout, 2);
  // The encoder's fast coder at a higher rate: closer to the sound than its
  // default coder at 192 kbit/s (signal to noise 27.1 dB against 25.6), and
  // faster: the sound's thread was the slower of the two.
  audio_->bit_rate = 224000;
  audio_->time_base = AVRational{1, kVideoAudioRate};
  audio_->thread_count = 1;
  audio_->flags |= AV_CODEC_FLAG_BITEXACT;
  ff_->av_opt_set(audio_->priv_data, "aac_coder", "fast", 0);
  if (format_->oformat->flags & AVFMT_GLOBALHEADER) audio_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if ((e = ff_->avcodec_open2(audio_, aac, nullptr)) < 0) return fail("cannot start the AAC encoder", e, error);
  if ((e = ff_->avcodec_parameters_from_context(audio_stream_->codecpar, audio_)) < 0)
    return fail("cannot set up the sound stream", e, error);
  audio_stream_->time_base = audio_->time_base;

  picture_ = ff_->av_frame_alloc();
  sound_ = ff_->av_frame_alloc();
  video_packet_ = ff_->av_packet_alloc();
  audio_packet_ = ff_->av_packet_alloc();
  if (!picture_ || !sound_ || !video_packet_ || !audio_packet_) return fail("out of memory", 0, error);
  picture_->format = video_->pix_fmt;
  picture_->width = video_->width;
  picture_->height = video_->height;
  if ((e = ff_->av_frame_get_buffer(picture_, 0)) < 0) return fail("out of memory", e, error);
  sound_->format = audio_->sample_fmt;
  sound_->nb_samples = audio_->frame_size;
  ff_->av_channel_layout_copy(&sound_->ch_layout, &audio_->ch_layout);
  sound_->sample_rate = audio_->sample_rate;
  if ((e = ff_->av_frame_get_buffer(sound_, 0)) < 0) return fail("out of memory", e, error);

  if ((e = ff_->avio_open(&format_->pb, path.c_str(), AVIO_FLAG_WRITE)) < 0) return fail("cannot be written", e, error);
  AVDictionary* options = nullptr;
  ff_->av_dict_set(&options, "movflags", "+faststart", 0);
  e = ff_->avformat_write_header(format_, &options);
  ff_->av_dict_free(&options);
  if (e < 0) return fail("cannot be written", e, error);
  header_written_ = true;
  start_threads();
  return true;
}

void VideoWriter::submit(Lane& lane, Job job) {
  const std::size_t bytes = job.bytes();
  std::unique_lock lock(lane.mutex);
  lane.room_ready.wait(lock, [&] { return lane.queued_bytes + bytes <= kMostQueuedBytes || lane.queue.empty(); });
  lane.queued_bytes += bytes;
  lane.queue.push_back(std::move(job));
  lane.work_ready.notify_one();
}

bool VideoWriter::thread_failed(std::string& error) {
  std::lock_guard lock(error_mutex_);
  if (thread_error_.empty()) return false;
  error = thread_error_;
  return true;
}

// An encoding thread: its jobs one by one, in the order they came. After a
// failure (of either thread) the rest are dropped.
void VideoWriter::encoder_loop(Lane& lane) {
  while (true) {
    Job job;
    {
      std::unique_lock lock(lane.mutex);
      lane.work_ready.wait(lock, [&] { return !lane.queue.empty() || lane.closing; });
      if (lane.queue.empty()) return;
      job = std::move(lane.queue.front());
      lane.queue.pop_front();
    }
    std::string ignored, error;
    bool ok = true;
    if (!thread_failed(ignored)) {
      ok = job.kind == Job::Kind::sound
               ? encode_sound(job.samples, error)
               : encode_picture(job.image, job.frame_number, job.kind == Job::Kind::same_picture, error);
    }
    if (!ok) {
      std::lock_guard lock(error_mutex_);
      if (thread_error_.empty()) thread_error_ = error;
    }
    {
      std::lock_guard lock(lane.mutex);
      lane.queued_bytes -= std::min(lane.queued_bytes, job.bytes());
    }
    lane.room_ready.notify_all();
  }
}

// Sends `frame` (null: the end) and writes the packets that come of it.
bool VideoWriter::encode(AVCodecContext* codec, AVStream* stream, AVFrame* frame, AVPacket* packet,
                         std::string& error) {
  int e = ff_->avcodec_send_frame(codec, frame);
  if (e < 0) return fail("encoder failed", e, error);
  while (true) {
    e = ff_->avcodec_receive_packet(codec, packet);
    if (e == AVERROR(EAGAIN) || e == AVERROR_EOF) return true;
    if (e < 0) return fail("encoder failed", e, error);
    ff_->av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
    packet->stream_index = stream->index;
    std::lock_guard lock(writer_mutex_);
    e = ff_->av_interleaved_write_frame(format_, packet);
    if (e < 0) return fail("cannot be written", e, error);
  }
}

bool VideoWriter::add_frame(const RgbImage& image, std::int64_t frame_number, std::string& error) {
  if (thread_failed(error)) return false;
  if (pictures_ > 0 && image == last_image_) return true;  // still on screen: nothing for the encoder
  Job job;
  job.kind = Job::Kind::picture;
  job.frame_number = frame_number;
  last_image_ = image;
  job.image = image;
  last_frame_number_ = frame_number;
  ++pictures_;
  submit(pictures_lane_, std::move(job));
  return true;
}

// On the encoding thread. A picture shown again is the one already converted
// in `picture_`, which the encoder only reads.
bool VideoWriter::encode_picture(const RgbImage& image, std::int64_t frame_number, bool same, std::string& error) {
  if (!same) {
    if (!scaler_ || scaler_width_ != image.width || scaler_height_ != image.height) {
      ff_->sws_freeContext(scaler_);
      // Whole multiples stay sharp blocks; other sizes are area-averaged.
      bool whole = size_.width % image.width == 0 && size_.height % image.height == 0;
      int flags = (whole ? SWS_POINT : SWS_AREA) | SWS_BITEXACT | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT;
      scaler_ = ff_->sws_getContext(image.width, image.height, AV_PIX_FMT_RGB24, size_.width, size_.height,
                               AV_PIX_FMT_YUV420P, flags, nullptr, nullptr, nullptr);
      if (!scaler_) return fail("cannot set up the picture scaler", 0, error);
      scaler_width_ = image.width;
      scaler_height_ = image.height;
    }
    int e = ff_->av_frame_make_writable(picture_);
    if (e < 0) return fail("out of memory", e, error);
    const std::uint8_t* src[1] = {image.rgb.data()};
    const int src_stride[1] = {image.width * 3};
    ff_->sws_scale(scaler_, src, src_stride, 0, image.height, picture_->data, picture_->linesize);
  }
  const bool key = frame_number == 0 || frame_number - last_key_frame_ >= kKeyFrameRetraces;
  if (key) last_key_frame_ = frame_number;
  picture_->pict_type = key ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
  picture_->pts = frame_number;
  return encode(video_, video_stream_, picture_, video_packet_, error);
}

bool VideoWriter::encode_audio_frame(int samples, std::string& error) {
  int e = ff_->av_frame_make_writable(sound_);
  if (e < 0) return fail("out of memory", e, error);
  sound_->nb_samples = samples;
  auto* left = reinterpret_cast<float*>(sound_->data[0]);
  auto* right = reinterpret_cast<float*>(sound_->data[1]);
  for (int i = 0; i < samples; ++i) {
    left[i] = static_cast<float>(pending_audio_[2 * static_cast<std::size_t>(i)]) / 32768.0f;
    right[i] = static_cast<float>(pending_audio_[2 * static_cast<std::size_t>(i) + 1]) / 32768.0f;
  }
  pending_audio_.erase(pending_audio_.begin(), pending_audio_.begin() + 2 * samples);
  sound_->pts = audio_pts_;
  audio_pts_ += samples;
  return encode(audio_, audio_stream_, sound_, audio_packet_, error);
}

bool VideoWriter::add_audio(const std::int16_t* interleaved, std::size_t frames, std::string& error) {
  if (thread_failed(error)) return false;
  if (frames == 0) return true;
  Job job;
  job.kind = Job::Kind::sound;
  job.samples.assign(interleaved, interleaved + 2 * frames);
  submit(sound_lane_, std::move(job));
  return true;
}

// On the encoding thread.
bool VideoWriter::encode_sound(const std::vector<std::int16_t>& samples, std::string& error) {
  pending_audio_.insert(pending_audio_.end(), samples.begin(), samples.end());
  const std::size_t frame_size = static_cast<std::size_t>(audio_->frame_size);
  while (pending_audio_.size() >= 2 * frame_size)
    if (!encode_audio_frame(audio_->frame_size, error)) return false;
  return true;
}

bool VideoWriter::close(std::int64_t end_frame, std::string& error) {
  if (!header_written_) {
    stop_threads();
    release();
    return true;
  }
  // The last picture again on the last retraces, so that it lasts to the end.
  const std::int64_t first_repeat = std::max(last_frame_number_ + 1, end_frame - kRepeatsAtEnd);
  for (std::int64_t n = first_repeat; pictures_ > 0 && n < end_frame; ++n) {
    Job job;
    job.kind = Job::Kind::same_picture;
    job.frame_number = n;
    submit(pictures_lane_, std::move(job));
  }
  // Everything given so far is encoded before the end of the file.
  join_threads();
  bool ok = !thread_failed(error) && finish_encoding(error);
  header_written_ = false;
  if (format_ && format_->pb) {
    int e = ff_->avio_closep(&format_->pb);
    if (ok && e < 0) ok = fail("cannot be written", e, error);
  }
  release();
  return ok;
}

bool VideoWriter::finish_encoding(std::string& error) {
  bool ok = true;
  if (!pending_audio_.empty()) {
    int rest = static_cast<int>(pending_audio_.size() / 2);
    if (!(audio_->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME)) {
      pending_audio_.resize(2 * static_cast<std::size_t>(audio_->frame_size), 0);  // pad with silence
      rest = audio_->frame_size;
    }
    ok = encode_audio_frame(rest, error);
  }
  ok = ok && encode(video_, video_stream_, nullptr, video_packet_, error) &&
       encode(audio_, audio_stream_, nullptr, audio_packet_, error);
  if (ok) {
    int e = ff_->av_write_trailer(format_);
    if (e < 0) ok = fail("cannot be written", e, error);
  }
  return ok;
}

}  // namespace host
