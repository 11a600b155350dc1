// release_records.h: the small JSON files of installations and release feeds.
//
// The installation manifest ("install-manifest.json", beside the installed
// program) names the installed version and the channel it came from:
//   {"version":"0.28.0","channel":"linux-x64"}
// A release feed ("releases.<channel>.json" in the feed folder) lists the
// releases of one channel, each with its package file in the same folder:
//   {"releases":[{"version":"0.29.0","file":"palomerine-desktop-0.29.0-linux-x64.tar",
//                 "size":1234,"sha256":"<64 hex digits>"}]}
// The pending record ("pending.json" in the packages folder) is one release
// and its channel: a downloaded package that waits to be applied.
//
// Every file is read strictly: unknown keys are skipped; a repeated or
// missing key, a value of another type, a version that is not a semantic
// version, a file name that is not a plain name, a size of 0 or above the
// cap, or a checksum that is not 64 hex digits rejects the whole file with a
// text. Pure functions; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/src/result.h"

namespace palomerine::app::installer {

// Feeds and manifests are small; a larger text is not one of ours.
inline constexpr std::size_t kMaxRecordFileBytes = 1 << 20;
// The largest package we download.
inline constexpr std::uint64_t kMaxPackageBytes = std::uint64_t{4} << 30;

struct InstallManifest {
  std::string version;
  std::string channel;  // "linux-x64", "linux-x64-nightly"
  bool operator==(const InstallManifest&) const = default;
};

struct Release {
  std::string version;
  std::string file;  // a plain file name in the feed folder and the packages folder
  std::uint64_t size = 0;
  std::string sha256;  // lower-case hex once read
  bool operator==(const Release&) const = default;
};

struct PendingUpdate {
  Release release;
  std::string channel;
  bool operator==(const PendingUpdate&) const = default;
};

// A plain name for a file of ours: 1 to 255 bytes of ASCII letters, digits,
// ".", "-", "_" and "+", not starting with ".".
bool is_plain_file_name(std::string_view name);

base::Result<InstallManifest, std::string> read_install_manifest(std::string_view text);
base::Result<std::vector<Release>, std::string> read_release_feed(std::string_view text);
base::Result<PendingUpdate, std::string> read_pending_update(std::string_view text);

std::string install_manifest_json(const InstallManifest& manifest);
std::string release_feed_json(const std::vector<Release>& releases);
std::string pending_update_json(const PendingUpdate& pending);

}  // namespace palomerine::app::installer
