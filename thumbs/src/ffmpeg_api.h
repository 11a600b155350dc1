// ffmpeg_api.h: the FFmpeg entry points the thumbnail decoders call, found at
// run time in the system's libavcodec and libavutil; the program never links
// FFmpeg. The libraries are loaded once per process, on the first decoder's
// need, and the outcome (the entry points or the failure text) stands until
// the process ends. Any thread; the search folders are set by the player on
// the main thread, the load runs on whichever decoder thread comes first.
//
// This header pulls in FFmpeg's own headers for the signatures: include it
// only where FFmpeg is called.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

#include <filesystem>
#include <string>
#include <vector>

#include "base/src/result.h"
#include "thumbs/src/ffmpeg_search.h"

namespace palomerine::thumbs {

// Loaded once and never closed: decoders on several threads share it read-only.
struct FfmpegApi {
  decltype(&::avcodec_find_decoder_by_name) avcodec_find_decoder_by_name;
  decltype(&::avcodec_alloc_context3) avcodec_alloc_context3;
  decltype(&::avcodec_open2) avcodec_open2;
  decltype(&::avcodec_free_context) avcodec_free_context;
  decltype(&::avcodec_send_packet) avcodec_send_packet;
  decltype(&::avcodec_receive_frame) avcodec_receive_frame;
  decltype(&::avcodec_flush_buffers) avcodec_flush_buffers;
  decltype(&::av_packet_alloc) av_packet_alloc;
  decltype(&::av_packet_free) av_packet_free;
  decltype(&::av_packet_from_data) av_packet_from_data;
  decltype(&::av_packet_unref) av_packet_unref;
  decltype(&::av_malloc) av_malloc;
  decltype(&::av_free) av_free;
  decltype(&::av_frame_alloc) av_frame_alloc;
  decltype(&::av_frame_free) av_frame_free;
  decltype(&::av_frame_unref) av_frame_unref;
  decltype(&::av_dict_set) av_dict_set;
  decltype(&::av_dict_free) av_dict_free;
  decltype(&::av_strerror) av_strerror;
  decltype(&::av_get_pix_fmt_name) av_get_pix_fmt_name;
  decltype(&::av_opt_get_int) av_opt_get_int;
  void* avcodec = nullptr;  // the libavcodec handle
  void* avutil = nullptr;   // the libavutil handle
};

// The process's FFmpeg: the first call loads it, every later call returns the
// same entry points or the same failure text ("no FFmpeg libraries: ...",
// "FFmpeg is missing NAME: ..."), even if the folders or the libraries change.
base::Result<const FfmpegApi*, std::string> ffmpeg_api();

// One load over `dirs`, without the process-wide cell: libavcodec.so.N with
// libavutil.so.(N-2) for N from 66 down to 59, each N in every folder and then
// by bare name. Handles of a successful load stay open; a failed load closes
// what it opened.
base::Result<FfmpegApi, std::string> load_ffmpeg(const std::vector<std::filesystem::path>& dirs);

}  // namespace palomerine::thumbs
