// package_file.cpp: hashing with OpenSSL's digest interface, and the
// download sink that writes, counts and hashes in one pass.
#include "app/src/installer/package_file.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <array>

#include "app/src/installer/write_all.h"
#include "base/src/http_client.h"
#include "base/src/number_text.h"
#include "base/src/os_error.h"
#include "base/src/owned.h"
#include "base/src/utf8.h"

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

// Writes the answer's body to an open file, refusing more than `expected` bytes.
class PackageSink final : public base::HttpSink {
 public:
  PackageSink(int fd, std::uint64_t expected) : fd_(fd), expected_(expected) {}

  base::Failure on_head(const base::HttpHead& head) override {
    if (head.status != 200) return "HTTP status " + base::integer_text(head.status);
    return {};
  }
  base::Failure on_body(std::string_view bytes) override {
    if (bytes.size() > expected_ - received_) return std::string("more bytes than the feed says");
    received_ += bytes.size();
    hash_.add(bytes);
    return write_all(fd_, bytes);
  }

  std::uint64_t received() const { return received_; }
  std::string hex() { return hash_.hex(); }

 private:
  int fd_;
  std::uint64_t expected_;
  std::uint64_t received_ = 0;
  Sha256 hash_;
};

base::Failure size_mismatch(const Release& release, std::uint64_t size) {
  return "package " + release.file + " has " + base::integer_text(size) + " bytes, not " +
         base::integer_text(release.size);
}

base::Failure checksum_mismatch(const Release& release) {
  return "package " + release.file + " does not match its checksum";
}

}  // namespace

base::Result<std::string, std::string> file_sha256(const std::filesystem::path& file) {
  base::UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return base::unexpected(system_error());
  Sha256 hash;
  std::array<char, 1 << 16> buffer;
  while (true) {
    const ssize_t got = ::read(fd.get(), buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return base::unexpected(system_error());
    if (got == 0) break;
    hash.add(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
  }
  return hash.hex();
}

base::Failure verify_package(const std::filesystem::path& file, const Release& release) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(file, error)) return "package " + release.file + " is missing";
  const std::uint64_t size = std::filesystem::file_size(file, error);
  if (error) return "package " + release.file + ": " + error.message();
  if (size != release.size) return size_mismatch(release, size);
  auto hex = file_sha256(file);
  if (!hex.has_value()) return "package " + release.file + ": " + hex.error();
  if (hex.value() != release.sha256) return checksum_mismatch(release);
  return {};
}

base::Failure download_package(base::HttpClient& http, const std::string& url, const std::filesystem::path& folder,
                               const Release& release) {
  const std::string prefix = "download of " + release.file + ": ";
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  const std::filesystem::path target = folder / release.file;
  std::filesystem::path part = target;
  part += ".part";
  base::UniqueFd fd(::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644));
  if (!fd.valid()) return prefix + system_error();
  PackageSink sink(fd.get(), release.size);
  base::HttpRequest request;
  request.url = url;
  auto exchanged = base::http_exchange(http, request, sink);
  base::Failure failure;
  if (!exchanged.has_value()) {
    failure = prefix + base::http_error_text(exchanged.error());
  } else if (sink.received() != release.size) {
    failure = size_mismatch(release, sink.received());
  } else if (sink.hex() != release.sha256) {
    failure = checksum_mismatch(release);
  } else if (::fsync(fd.get()) != 0) {
    failure = prefix + system_error();
  }
  fd.reset();
  if (!failure) std::filesystem::rename(part, target, error);
  if (!failure && error) failure = prefix + error.message();
  if (failure) std::filesystem::remove(part, error);
  return failure;
}

}  // namespace palomerine::app::installer
