// ffmpeg_loader.cpp: finding libavcodec and libavutil and their entry points.
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>

#include "base/src/runtime_libraries.h"
#include "base/src/shared_library.h"
#include "thumbs/src/ffmpeg_api.h"

namespace palomerine::thumbs {
namespace {

std::mutex& search_dirs_mutex() {
  static auto& mutex = *new std::mutex;
  return mutex;
}
std::vector<std::filesystem::path>& search_dirs() {
  static auto& dirs = *new std::vector<std::filesystem::path>;
  return dirs;
}

// The opened library; on failure its description (the linker's own message
// is not kept) becomes the first failure unless there is one already.
std::optional<base::SharedLibrary> open_at(const std::string& path, std::optional<std::string>& first_failure) {
  base::Result<base::SharedLibrary, base::LoaderFailure> opened = base::open_library(path);
  if (!opened.has_value()) {
    if (!first_failure) first_failure = std::string(base::loader_failure_reason(opened.error()));
    return std::nullopt;
  }
  return std::move(opened).value();
}

struct LibraryPair {
  base::SharedLibrary avcodec;
  base::SharedLibrary avutil;
};

std::optional<LibraryPair> open_pair(const std::vector<std::filesystem::path>& dirs,
                                     std::optional<std::string>& first_failure) {
  // Newest first: a system with several FFmpeg versions gives thumbnails the
  // newest pair.
  for (int n = base::kNewestAvcodecMajor; n >= base::kOldestAvcodecMajor; --n) {
    const std::string avcodec_name = base::avcodec_file_name(n);
    const std::string avutil_name = base::avutil_file_name(n);
    std::vector<std::filesystem::path> places = dirs;
    places.emplace_back();  // the bare name: the dynamic linker's own search
    for (const std::filesystem::path& dir : places) {
      const std::string avutil_path = dir.empty() ? avutil_name : (dir / avutil_name).string();
      const std::string avcodec_path = dir.empty() ? avcodec_name : (dir / avcodec_name).string();
      std::optional<base::SharedLibrary> avutil = open_at(avutil_path, first_failure);
      if (!avutil) continue;
      std::optional<base::SharedLibrary> avcodec = open_at(avcodec_path, first_failure);
      if (!avcodec) continue;  // the libavutil just opened closes here
      return LibraryPair{std::move(*avcodec), std::move(*avutil)};
    }
  }
  return std::nullopt;
}

// Looks `name` up in `library` into `slot`; a failure text names the symbol.
template <class F>
std::optional<std::string> resolve(void* library, const char* name, F& slot) {
  base::Result<void*, base::LoaderFailure> address = base::load_symbol(library, name);
  if (!address.has_value()) return base::missing_symbol_text("FFmpeg", name, address.error());
  slot = reinterpret_cast<F>(address.value());
  return std::nullopt;
}

std::optional<std::string> resolve_all(FfmpegApi& api) {
  // avcodec_version only proves that the library is libavcodec; it is not kept.
  void (*avcodec_version)() = nullptr;
  void* c = api.avcodec;
  void* u = api.avutil;
  std::optional<std::string> failure;
  // In this order: the first missing name is the one reported.
  (failure = resolve(c, "avcodec_version", avcodec_version)) ||
      (failure = resolve(c, "avcodec_find_decoder_by_name", api.avcodec_find_decoder_by_name)) ||
      (failure = resolve(c, "avcodec_alloc_context3", api.avcodec_alloc_context3)) ||
      (failure = resolve(c, "avcodec_open2", api.avcodec_open2)) ||
      (failure = resolve(c, "avcodec_free_context", api.avcodec_free_context)) ||
      (failure = resolve(c, "avcodec_send_packet", api.avcodec_send_packet)) ||
      (failure = resolve(c, "avcodec_receive_frame", api.avcodec_receive_frame)) ||
      (failure = resolve(c, "avcodec_flush_buffers", api.avcodec_flush_buffers)) ||
      (failure = resolve(c, "av_packet_alloc", api.av_packet_alloc)) ||
      (failure = resolve(c, "av_packet_free", api.av_packet_free)) ||
      (failure = resolve(c, "av_packet_from_data", api.av_packet_from_data)) ||
      (failure = resolve(c, "av_packet_unref", api.av_packet_unref)) ||
      (failure = resolve(u, "av_malloc", api.av_malloc)) ||
      (failure = resolve(u, "av_free", api.av_free)) ||
      (failure = resolve(u, "av_frame_alloc", api.av_frame_alloc)) ||
      (failure = resolve(u, "av_frame_free", api.av_frame_free)) ||
      (failure = resolve(u, "av_frame_unref", api.av_frame_unref)) ||
      (failure = resolve(u, "av_dict_set", api.av_dict_set)) ||
      (failure = resolve(u, "av_dict_free", api.av_dict_free)) ||
      (failure = resolve(u, "av_strerror", api.av_strerror)) ||
      (failure = resolve(u, "av_get_pix_fmt_name", api.av_get_pix_fmt_name)) ||
      (failure = resolve(u, "av_opt_get_int", api.av_opt_get_int));
  return failure;
}

}  // namespace

void set_ffmpeg_search_dirs(std::vector<std::filesystem::path> dirs) {
  std::lock_guard lock(search_dirs_mutex());
  search_dirs() = std::move(dirs);
}

base::Result<FfmpegApi, std::string> load_ffmpeg(const std::vector<std::filesystem::path>& dirs) {
  std::optional<std::string> first_failure;
  std::optional<LibraryPair> pair = open_pair(dirs, first_failure);
  if (!pair) {
    const base::LoaderFailure none{base::LoaderFailure::Kind::OpenFailedNoReason, {}};
    return base::unexpected("no FFmpeg libraries: " +
                            first_failure.value_or(std::string(base::loader_failure_reason(none))));
  }
  FfmpegApi api{};
  api.avcodec = pair->avcodec.get();
  api.avutil = pair->avutil.get();
  if (std::optional<std::string> failure = resolve_all(api)) {
    // libavutil closes first, then libavcodec.
    pair->avutil.reset();
    pair->avcodec.reset();
    return base::unexpected(std::move(*failure));
  }
  // Never closed once the entry points are handed out.
  (void)pair->avcodec.release();
  (void)pair->avutil.release();
  return api;
}

base::Result<const FfmpegApi*, std::string> ffmpeg_api() {
  // Made once and never destroyed: detached decoder threads may still use the
  // entry points while the process exits.
  static const auto& outcome = *[] {
    std::vector<std::filesystem::path> dirs;
    {
      std::lock_guard lock(search_dirs_mutex());
      dirs = search_dirs();
    }
    return new base::Result<FfmpegApi, std::string>(load_ffmpeg(dirs));
  }();
  if (!outcome.has_value()) return base::unexpected(outcome.error());
  return &outcome.value();
}

}  // namespace palomerine::thumbs
