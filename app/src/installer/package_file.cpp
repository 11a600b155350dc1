// package_file.cpp: hashing with OpenSSL's digest interface, and the
// download sink that writes, counts and hashes in one pass.
#include "app/src/installer/package_file.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <limits>

#include "base/src/http_client.h"
#include "base/src/http_headers.h"
#include "base/src/number_text.h"
#include "base/src/os_error.h"
#include "base/src/owned.h"
#include "base/src/utf8.h"
#include "base/src/write_all.h"

namespace palomerine::app::installer {
namespace {

using DigestContext = base::Owned<EVP_MD_CTX, EVP_MD_CTX_free>;

class Sha256 {
 public:
  Sha256() : context_(EVP_MD_CTX_new()) {
    if (context_) EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr);
  }
  void add(std::string_view bytes) {
    if (context_) EVP_DigestUpdate(context_.get(), bytes.data(), bytes.size());
  }
  // Empty when OpenSSL could not make a context, which no checksum matches.
  std::string hex() {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (!context_ || EVP_DigestFinal_ex(context_.get(), digest.data(), &length) != 1) return {};
    constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
      out += kDigits[digest[i] >> 4];
      out += kDigits[digest[i] & 15];
    }
    return out;
  }

 private:
  DigestContext context_;
};

std::string system_error() { return base::os_error_text(errno); }

constexpr std::string_view kCheckStopped = "check stopped";

// Adds the first `limit` bytes of `fd` to `hash`, reading from its start.
// `should_stop` is asked before each read.
base::Failure hash_file(int fd, std::uint64_t limit, Sha256& hash, const ShouldStop& should_stop = {}) {
  std::array<char, 1 << 16> buffer;
  std::uint64_t done = 0;
  while (done < limit) {
    if (should_stop && should_stop()) return std::string(kCheckStopped);
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), limit - done));
    const ssize_t got = ::pread(fd, buffer.data(), want, static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return system_error();
    if (got == 0) break;
    hash.add(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
    done += static_cast<std::uint64_t>(got);
  }
  return {};
}

// "<name>.part": what has arrived of a package so far, kept across failed
// downloads so that the next one asks only for the rest. Its bytes are hashed
// again when it is opened, so a part a killed run left is judged by what it
// holds.
class PartFile {
 public:
  static base::Result<PartFile, std::string> open(const std::filesystem::path& path, std::uint64_t size) {
    // Not blocking on a FIFO planted at the name; only a regular file is taken.
    base::UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644));
    if (!fd.valid()) return base::unexpected(system_error());
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return base::unexpected(system_error());
    if (!S_ISREG(info.st_mode)) return base::unexpected(std::string("the part file is not a regular file"));
    PartFile part(std::move(fd));
    const auto held = static_cast<std::uint64_t>(info.st_size);
    // A part longer than the package is not of it.
    if (held > size) {
      if (auto failure = part.restart()) return base::unexpected(*failure);
      return part;
    }
    if (auto failure = hash_file(part.fd_.get(), held, part.hash_)) return base::unexpected(*failure);
    part.held_ = held;
    return part;
  }

  std::uint64_t held() const { return held_; }

  base::Failure restart() {
    if (::ftruncate(fd_.get(), 0) != 0) return system_error();
    held_ = 0;
    hash_ = Sha256();
    return {};
  }
  base::Failure append(std::string_view bytes) {
    if (::lseek(fd_.get(), static_cast<off_t>(held_), SEEK_SET) < 0) return system_error();
    if (auto failure = base::write_all(fd_.get(), bytes)) return failure;
    held_ += bytes.size();
    hash_.add(bytes);
    return {};
  }
  std::string hex() { return hash_.hex(); }
  base::Failure sync() { return ::fsync(fd_.get()) == 0 ? base::Failure{} : base::Failure{system_error()}; }
  void close() { fd_.reset(); }

 private:
  explicit PartFile(base::UniqueFd fd) : fd_(std::move(fd)) {}

  base::UniqueFd fd_;
  std::uint64_t held_ = 0;
  Sha256 hash_;
};

// One exchange of a download: the answer's body goes on the end of the part
// file. A whole answer (200) replaces what the part held; a partial one (206)
// must continue exactly where the part ends.
class PackageSink final : public base::HttpSink {
 public:
  PackageSink(PartFile& part, std::uint64_t expected) : part_(part), expected_(expected) {}

  base::Failure on_head(const base::HttpHead& head) override {
    if (head.status == 200) return part_.held() > 0 ? write_result(part_.restart()) : base::Failure{};
    if (head.status == 206) {
      const auto range = head.header("content-range");
      const auto first = range ? base::content_range_start(*range) : std::nullopt;
      const auto total = range ? base::content_range_total(*range) : std::nullopt;
      if (first && *first == part_.held() && (!total || *total == expected_)) return {};
    }
    if ((head.status == 206 || head.status == 416) && part_.held() > 0) {
      wrong_range_ = true;
      return std::string("the server sent another range than the one asked for");
    }
    return "HTTP status " + base::integer_text(head.status);
  }
  base::Failure on_body(std::string_view bytes) override {
    if (bytes.size() > expected_ - part_.held()) {
      too_long_ = true;
      return std::string("more bytes than the feed says");
    }
    return write_result(part_.append(bytes));
  }

  // The part does not fit the answer: it goes, and the next exchange starts afresh.
  bool wrong_range() const { return wrong_range_; }
  // The answer was not this package: nothing of it is kept.
  bool too_long() const { return too_long_; }
  bool write_failed() const { return write_failed_; }

 private:
  base::Failure write_result(base::Failure failure) {
    if (failure) write_failed_ = true;
    return failure;
  }

  PartFile& part_;
  std::uint64_t expected_;
  bool wrong_range_ = false;
  bool too_long_ = false;
  bool write_failed_ = false;
};

base::Failure size_mismatch(const Release& release, std::uint64_t size) {
  return "package " + release.file + " has " + base::integer_text(size) + " bytes, not " +
         base::integer_text(release.size);
}

base::Failure checksum_mismatch(const Release& release) {
  return "package " + release.file + " does not match its checksum";
}

// The lower-case hex SHA-256 of a file's bytes; the error is the system's
// text, or "check stopped" once `should_stop` answered true.
base::Result<std::string, std::string> file_sha256(const std::filesystem::path& file, const ShouldStop& should_stop) {
  base::UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return base::unexpected(system_error());
  Sha256 hash;
  if (auto failure = hash_file(fd.get(), std::numeric_limits<std::uint64_t>::max(), hash, should_stop)) {
    return base::unexpected(*failure);
  }
  return hash.hex();
}

}  // namespace

base::Failure verify_package(const std::filesystem::path& file, const Release& release,
                             const ShouldStop& should_stop) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(file, error)) return "package " + release.file + " is missing";
  const std::uint64_t size = std::filesystem::file_size(file, error);
  if (error) return "package " + release.file + ": " + error.message();
  if (size != release.size) return size_mismatch(release, size);
  auto hex = file_sha256(file, should_stop);
  if (!hex.has_value()) return "package " + release.file + ": " + hex.error();
  if (hex.value() != release.sha256) return checksum_mismatch(release);
  return {};
}

namespace {

// Exchanges of one download that each bring more of the package: a link that
// drops now and then still finishes in one go, and one that brings nothing
// ends it.
constexpr int kDownloadAttempts = 5;

// Parts of other packages are of no more use: only the newest release the
// feed offers is downloaded.
void remove_other_parts(const std::filesystem::path& folder, const std::filesystem::path& keep) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const std::filesystem::path& path = entry.path();
    if (path.extension() == ".part" && path != keep) std::filesystem::remove(path, error);
  }
}

// Fills the part until it holds `release.size` bytes or an exchange fails;
// the error names the download. `drop_part` is set when what the part holds
// is known not to be the package.
base::Failure fill_part(base::HttpClient& http, const base::HttpRequest& request, PartFile& part,
                        const Release& release, const std::string& prefix, bool& drop_part) {
  for (int attempt = 1;; ++attempt) {
    const std::uint64_t before = part.held();
    if (before == release.size) return {};
    base::HttpRequest ranged = request;
    if (before > 0) ranged.headers.emplace_back("Range", "bytes=" + base::integer_text(before) + "-");
    PackageSink sink(part, release.size);
    auto exchanged = base::http_exchange(http, ranged, sink);
    if (sink.too_long()) {
      drop_part = true;
      return prefix + base::http_error_text(exchanged.error());
    }
    if (part.held() == release.size) return {};
    if (sink.wrong_range()) {
      if (auto failure = part.restart()) return prefix + *failure;
      if (attempt < kDownloadAttempts) continue;
    }
    const bool brought = part.held() > before;
    if (!exchanged.has_value()) {
      const bool transport = exchanged.error().kind == base::HttpError::Kind::Transport;
      if (transport && brought && attempt < kDownloadAttempts) continue;
      return prefix + base::http_error_text(exchanged.error());
    }
    // The answer ended before the package did.
    if (brought && attempt < kDownloadAttempts) continue;
    return size_mismatch(release, part.held());
  }
}

}  // namespace

base::Failure download_package(base::HttpClient& http, const base::HttpRequest& request,
                               const std::filesystem::path& folder, const Release& release) {
  const std::string prefix = "download of " + release.file + ": ";
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  const std::filesystem::path target = folder / release.file;
  std::filesystem::path part_path = target;
  part_path += ".part";
  remove_other_parts(folder, part_path);
  auto opened = PartFile::open(part_path, release.size);
  if (!opened.has_value()) return prefix + opened.error();
  PartFile part = std::move(opened).value();
  // A resumed part may be the start of another build under the same name:
  // when the whole fails its checksum, the package is fetched once afresh.
  bool resumed = part.held() > 0;
  base::Failure failure;
  bool drop_part = false;
  while (true) {
    failure = fill_part(http, request, part, release, prefix, drop_part);
    if (failure) break;
    if (part.hex() == release.sha256) break;
    failure = checksum_mismatch(release);
    drop_part = true;
    if (!resumed) break;
    resumed = false;
    if (auto restarted = part.restart()) {
      failure = prefix + *restarted;
      break;
    }
    failure.reset();
    drop_part = false;
  }
  if (!failure) {
    if (auto synced = part.sync()) failure = prefix + *synced;
  }
  const bool keep = !failure || (!drop_part && part.held() > 0);
  part.close();
  if (!failure) std::filesystem::rename(part_path, target, error);
  if (!failure && error) failure = prefix + error.message();
  if (!keep) std::filesystem::remove(part_path, error);
  return failure;
}

}  // namespace palomerine::app::installer
