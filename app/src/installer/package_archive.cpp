// package_archive.cpp: the ustar header reader and the unpacking loop.
#include "app/src/installer/package_archive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <string_view>

#include "base/src/os_error.h"
#include "base/src/owned.h"
#include "base/src/path_text.h"
#include "base/src/utf8.h"
#include "base/src/write_all.h"
#include "core/src/logs/log_redaction.h"

namespace palomerine::app::installer {
namespace {

// Header field offsets and lengths of the ustar format.
constexpr std::size_t kNameAt = 0, kNameLen = 100;
constexpr std::size_t kModeAt = 100, kModeLen = 8;
constexpr std::size_t kSizeAt = 124, kSizeLen = 12;
constexpr std::size_t kChecksumAt = 148, kChecksumLen = 8;
constexpr std::size_t kTypeAt = 156;
constexpr std::size_t kMagicAt = 257;
constexpr std::size_t kPrefixAt = 345, kPrefixLen = 155;

using Block = std::span<const unsigned char, kTarBlockBytes>;

std::string_view field_text(Block block, std::size_t at, std::size_t len) {
  const auto* begin = reinterpret_cast<const char*>(block.data() + at);
  return std::string_view(begin, static_cast<std::size_t>(std::find(begin, begin + len, '\0') - begin));
}

// Octal digits with optional spaces around them; none for anything else
// (base-256 sizes included: no package of ours needs them).
std::optional<std::uint64_t> octal(Block block, std::size_t at, std::size_t len) {
  std::string_view text = field_text(block, at, len);
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (text.empty() || text.size() > 21) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '7') return std::nullopt;
    value = value * 8 + static_cast<std::uint64_t>(c - '0');
  }
  return value;
}

// The checksum counts the checksum field itself as spaces.
bool checksum_matches(Block block) {
  const auto stored = octal(block, kChecksumAt, kChecksumLen);
  if (!stored) return false;
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i < kTarBlockBytes; ++i) {
    sum += (i >= kChecksumAt && i < kChecksumAt + kChecksumLen) ? ' ' : block[i];
  }
  return sum == *stored;
}

// Joins the parts of `raw` with "/", dropping "." and empty parts (so "./"
// names the top folder itself: the empty path); none when a part is ".." or
// the name is absolute or empty.
std::optional<std::string> safe_relative_path(std::string_view raw) {
  if (raw.empty() || raw.front() == '/') return std::nullopt;
  std::string out;
  while (!raw.empty()) {
    const std::size_t slash = raw.find('/');
    const std::string_view part = raw.substr(0, slash);
    raw = slash == std::string_view::npos ? std::string_view() : raw.substr(slash + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") return std::nullopt;
    if (!out.empty()) out += '/';
    out += part;
  }
  return out;
}

constexpr std::size_t kShownBytes = 200;

std::string shown(std::string_view name) {
  // Redacted before the cut, as every text bound for the log.
  const std::string redacted = core::logs::redact_message_head(std::string(name), kShownBytes).text;
  return base::to_valid_utf8(std::string_view(redacted).substr(0, kShownBytes));
}

std::string system_error() { return base::os_error_text(errno); }

// Reads exactly `size` bytes; false at the end of the file or on an error.
bool read_exactly(int fd, char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t got = ::read(fd, data, size);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    data += got;
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

// Every folder on the way to `relative` below `root`, made as needed. We
// make no links, so none of them can lead outside `root`.
base::Failure make_parents(const std::filesystem::path& root, const std::string& relative) {
  std::error_code error;
  std::filesystem::create_directories((root / relative).parent_path(), error);
  if (error) return error.message();
  return {};
}

base::Failure copy_entry(int archive, const std::filesystem::path& target, const TarEntry& entry) {
  base::UniqueFd out(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                            entry.executable ? 0755 : 0644));
  if (!out.valid()) return system_error();
  std::array<char, 1 << 16> buffer;
  std::uint64_t left = entry.size;
  while (left > 0) {
    const std::size_t step = static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size()));
    if (!read_exactly(archive, buffer.data(), step)) return std::string("truncated archive");
    if (auto failure = base::write_all(out.get(), std::string_view(buffer.data(), step))) return failure;
    left -= step;
  }
  // The data is padded to whole blocks.
  const std::size_t padding = static_cast<std::size_t>((kTarBlockBytes - entry.size % kTarBlockBytes) % kTarBlockBytes);
  if (padding > 0 && !read_exactly(archive, buffer.data(), padding)) return std::string("truncated archive");
  if (::fsync(out.get()) != 0) return system_error();
  return {};
}

base::Failure unpack_entries(int archive, const std::filesystem::path& into) {
  std::array<unsigned char, kTarBlockBytes> block{};
  for (std::size_t count = 0; count <= kMaxPackageEntries; ++count) {
    if (!read_exactly(archive, reinterpret_cast<char*>(block.data()), block.size())) {
      return std::string("truncated archive");
    }
    auto entry = read_tar_header(block);
    if (!entry.has_value()) return entry.error();
    const TarEntry& e = entry.value();
    if (e.kind == TarEntry::Kind::End) return {};
    if (e.path.empty()) continue;  // the top folder, made already
    if (auto failure = make_parents(into, e.path)) return shown(e.path) + ": " + *failure;
    const std::filesystem::path target = into / e.path;
    if (e.kind == TarEntry::Kind::Folder) {
      if (::mkdir(target.c_str(), 0755) != 0 && errno != EEXIST) return shown(e.path) + ": " + system_error();
      continue;
    }
    if (auto failure = copy_entry(archive, target, e)) return shown(e.path) + ": " + *failure;
  }
  return std::string("too many entries");
}

}  // namespace

base::Result<TarEntry, std::string> read_tar_header(Block block) {
  if (std::all_of(block.begin(), block.end(), [](unsigned char b) { return b == 0; })) return TarEntry{};
  if (!checksum_matches(block)) return base::unexpected(std::string("bad header checksum"));
  std::string raw(field_text(block, kPrefixAt, kPrefixLen));
  // Old-style archives have no prefix field; only ustar ones are read here.
  if (field_text(block, kMagicAt, 5) != "ustar") return base::unexpected(std::string("not a ustar archive"));
  if (!raw.empty()) raw += '/';
  raw += field_text(block, kNameAt, kNameLen);
  const char type = static_cast<char>(block[kTypeAt]);
  TarEntry entry;
  if (type == '0' || type == '\0') {
    entry.kind = TarEntry::Kind::File;
  } else if (type == '5') {
    entry.kind = TarEntry::Kind::Folder;
  } else {
    return base::unexpected("unsupported entry " + shown(raw));
  }
  auto path = safe_relative_path(raw);
  if (!path || (path->empty() && entry.kind == TarEntry::Kind::File)) {
    return base::unexpected("unsafe entry name " + shown(raw));
  }
  entry.path = std::move(*path);
  const auto size = octal(block, kSizeAt, kSizeLen);
  const auto mode = octal(block, kModeAt, kModeLen);
  if (!size || !mode) return base::unexpected("bad header of " + shown(raw));
  entry.size = entry.kind == TarEntry::Kind::File ? *size : 0;
  entry.executable = (*mode & 0100) != 0;
  return entry;
}

base::Failure unpack_package(const std::filesystem::path& package, const std::filesystem::path& into) {
  base::UniqueFd archive(::open(package.c_str(), O_RDONLY | O_CLOEXEC));
  if (!archive.valid()) return "package: " + system_error();
  if (::mkdir(into.c_str(), 0755) != 0) return "package: " + base::path_text(into) + ": " + system_error();
  if (auto failure = unpack_entries(archive.get(), into)) return "package: " + *failure;
  return {};
}

}  // namespace palomerine::app::installer
