#pragma once
// FFmpeg's libraries, loaded when a video is first asked for instead of at
// start-up: a run without a video neither loads them nor the hundred or so
// libraries they bring with them.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <string>

namespace host {

// Each function the video writer calls, with the library that holds it.
#define VREDE_FFMPEG_FUNCTIONS(X)                                          \
  X(avutil, av_strerror)                                                   \
  X(avutil, av_log_set_level)                                              \
  X(avutil, av_opt_set)                                                    \
  X(avutil, av_dict_set)                                                   \
  X(avutil, av_dict_free)                                                  \
  X(avutil, av_frame_alloc)                                                \
  X(avutil, av_frame_free)                                                 \
  X(avutil, av_frame_get_buffer)                                           \
  X(avutil, av_frame_make_writable)                                        \
  X(avutil, av_channel_layout_default)                                     \
  X(avutil, av_channel_layout_copy)                                        \
  X(avcodec, avcodec_find_encoder)                                         \
  X(avcodec, avcodec_find_encoder_by_name)                                 \
  X(avcodec, avcodec_alloc_context3)                                       \
  X(avcodec, avcodec_free_context)                                         \
  X(avcodec, avcodec_open2)                                                \
  X(avcodec, avcodec_parameters_from_context)                              \
  X(avcodec, avcodec_send_frame)                                           \
  X(avcodec, avcodec_receive_packet)                                       \
  X(avcodec, av_packet_alloc)                                              \
  X(avcodec, av_packet_free)                                               \
  X(avcodec, av_packet_rescale_ts)                                         \
  X(avformat, avformat_alloc_output_context2)                              \
  X(avformat, avformat_free_context)                                       \
  X(avformat, avformat_new_stream)                                         \
  X(avformat, avformat_write_header)                                       \
  X(avformat, av_interleaved_write_frame)                                  \
  X(avformat, av_write_trailer)                                            \
  X(avformat, avio_open)                                                   \
  X(avformat, avio_closep)                                                 \
  X(swscale, sws_getContext)                                               \
  X(swscale, sws_scale)                                                    \
  X(swscale, sws_freeContext)

struct FfmpegLibrary {
#define VREDE_FFMPEG_POINTER(library, name) decltype(&::name) name = nullptr;
  VREDE_FFMPEG_FUNCTIONS(VREDE_FFMPEG_POINTER)
#undef VREDE_FFMPEG_POINTER
};

// The libraries, loaded at the first call and kept for the rest of the run;
// null, with a message naming the library, when one cannot be loaded.
const FfmpegLibrary* ffmpeg_library(std::string& error);

}  // namespace host
