// updates_fuzz.cpp: libFuzzer target for what the installer reads from
// outside: release feeds, installation manifests, pending records, package
// archive headers and version texts. Any bytes must give a record, an error
// or nothing: never a crash, a hang or a sanitizer report. Built and run by
// scripts/fuzz.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/src/installer/package_archive.h"
#include "app/src/installer/release_records.h"
#include "app/src/installer/semantic_version.h"

namespace installer = palomerine::app::installer;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto feed = installer::read_release_feed(text); feed.has_value()) {
    for (const auto& release : feed.value()) {
      // What the reader lets through is what the installer relies on.
      if (!installer::is_plain_file_name(release.file) || release.sha256.size() != 64) __builtin_trap();
      if (release.size == 0 || release.size > installer::kMaxPackageBytes) __builtin_trap();
      if (!installer::parse_semantic_version(release.version)) __builtin_trap();
    }
  }
  (void)installer::read_install_manifest(text);
  (void)installer::read_pending_update(text);
  if (auto a = installer::parse_semantic_version(text.substr(0, text.find('\n')))) {
    if (installer::compare_versions(*a, *a) != 0) __builtin_trap();
  }
  std::array<unsigned char, installer::kTarBlockBytes> block{};
  std::copy_n(data, std::min(size, block.size()), block.begin());
  if (auto entry = installer::read_tar_header(block); entry.has_value()) {
    // A name the unpacking takes has only plain parts: never empty, "." or "..".
    std::string_view rest = entry.value().path;
    if (!rest.empty() && rest.back() == '/') __builtin_trap();
    while (!rest.empty()) {
      const std::string_view part = rest.substr(0, rest.find('/'));
      if (part.empty() || part == "." || part == "..") __builtin_trap();
      rest.remove_prefix(std::min(rest.size(), part.size() + 1));
    }
  }
  return 0;
}
