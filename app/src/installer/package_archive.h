// package_archive.h: the contents of a package, a POSIX ustar archive of the
// installed folder, and their unpacking into a fresh folder. Only folders
// and regular files are taken; an entry of another kind (links, devices), a
// name that is absolute or steps out with "..", a damaged header or a
// truncated archive fails the whole unpacking. Any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "base/src/result.h"

namespace palomerine::app::installer {

inline constexpr std::size_t kTarBlockBytes = 512;
// More entries than any package of ours holds.
inline constexpr std::size_t kMaxPackageEntries = 100'000;

struct TarEntry {
  enum class Kind { File, Folder, End };
  Kind kind = Kind::End;
  std::string path;  // relative, "/"-separated, no "." parts or trailing "/"; empty: the top folder
  std::uint64_t size = 0;
  bool executable = false;
};

// One 512-byte header block. End for a block of zeros. Errors name the fault:
// "bad header checksum", "unsupported entry <name>", "unsafe entry name <name>".
base::Result<TarEntry, std::string> read_tar_header(std::span<const unsigned char, kTarBlockBytes> block);

// Unpacks `package` into `into`, which must not exist yet; it is made here.
// Files are flushed to disk before this returns. Errors: "package: " + fault.
base::Failure unpack_package(const std::filesystem::path& package, const std::filesystem::path& into);

}  // namespace palomerine::app::installer
