// shell_options.cpp: the player's start-up values.
#include "core/src/embedded/shell_options.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "base/src/owned.h"
#include "base/src/path_text.h"
#include "base/src/utf8.h"
#include "base/src/whole_file.h"

namespace palomerine::core::embedded {
namespace {

// Gathers the values the embedded mpv player starts with: an ordered option list, a set of fixed
// properties and a default demuxer cache size. No state is kept between calls. The file system and
// the machine's memory size are read in in_flatpak, mpv_conf_not_a_file and
// demuxer_cache_default_here; the rest work from their arguments alone, so the size rule can be
// run with made-up numbers.
constexpr std::uint64_t kMinDemuxerCache = 268'435'456;    // 256 MiB
constexpr std::uint64_t kMaxDemuxerCache = 1'073'741'824;  // 1 GiB

// A user's mpv.conf is a few kilobytes; anything far larger is not one to read.
constexpr std::size_t kMaxMpvConfBytes = 16 << 20;

}  // namespace

bool in_flatpak(const std::filesystem::path& flatpak_info) {
  // The error_code overload does not throw on a failed lookup. A missing file or a denied lookup
  // comes back as a status that exists() reports as false.
  std::error_code error;
  return std::filesystem::exists(std::filesystem::status(flatpak_info, error));
}

std::vector<mpv::MpvAssignment> player_options(const std::filesystem::path& mpv_config_dir, bool flatpak,
                                               const std::optional<std::string>& ca_file, bool load_config) {
  std::vector<mpv::MpvAssignment> options = {
      {"config-dir", base::path_text(mpv_config_dir)},
      {"config", load_config ? "yes" : "no"},
      {"audio-client-name", "Palomerine"},
      {"stream-lavf-o", std::string(kStreamLavfOptions)},
      {"vo", "libmpv"},
      {"hwdec", "auto-safe"},
      // libmpv does not verify certificates unless asked, and the page's
      // request headers (tokens among them) travel on these connections.
      {"tls-verify", "yes"},
  };
  if (!flatpak && ca_file) options.push_back({"tls-ca-file", *ca_file});
  return options;
}

bool mpv_conf_not_a_file(const std::filesystem::path& mpv_config_dir) {
  struct stat entry {};
  // A failed stat, as for a missing mpv.conf, gives false: only an entry whose type could be read
  // is reported.
  return ::stat((mpv_config_dir / "mpv.conf").c_str(), &entry) == 0 && !S_ISREG(entry.st_mode);
}

std::vector<mpv::MpvAssignment> player_fixed_properties() {
  return {
      {"idle", "yes"},
      {"keep-open", "no"},
      {"force-window", "no"},
      {"input-default-bindings", "no"},
      {"input-vo-keyboard", "no"},
      {"input-cursor", "no"},
      {"osc", "no"},
      {"osd-bar", "no"},
      {"background", "color"},
      {"background-color", "#000000"},
      {"ytdl", "no"},
  };
}

std::optional<std::uint64_t> demuxer_cache_default(const std::optional<std::string>& mpv_conf, long pages,
                                                   long page_size) {
  // Text that is not valid UTF-8 is treated as if it did not mention the option, so the computed
  // default still applies.
  if (mpv_conf && base::is_valid_utf8(*mpv_conf) && mpv_conf->find("demuxer-max-bytes") != std::string::npos) {
    return std::nullopt;
  }
  // sysconf reports failure as -1. Testing the sign before the casts keeps that from turning into
  // a huge unsigned count.
  if (pages <= 0 || page_size <= 0) return kMinDemuxerCache;
  const auto count = static_cast<std::uint64_t>(pages);
  const auto size = static_cast<std::uint64_t>(page_size);
  // Saturate rather than wrap; the cap below applies long before.
  const std::uint64_t memory = count > UINT64_MAX / size ? UINT64_MAX : count * size;
  // With 4096-byte pages, 2,097,152 pages are 8 GiB and give 512 MiB. 2 GiB would give 128 MiB and
  // is raised to 256 MiB; 32 GiB would give 2 GiB and is cut to 1 GiB.
  return std::clamp(memory / 16, kMinDemuxerCache, kMaxDemuxerCache);
}

std::optional<std::uint64_t> demuxer_cache_default_here(const std::filesystem::path& mpv_config_dir) {
  return demuxer_cache_default(base::read_small_file(mpv_config_dir / "mpv.conf", kMaxMpvConfBytes),
                               ::sysconf(_SC_PHYS_PAGES), ::sysconf(_SC_PAGESIZE));
}

}  // namespace palomerine::core::embedded
