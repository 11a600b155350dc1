#include "core/src/bridge/subtitle_store.h"

#include <array>
#include <cerrno>
#include <system_error>
#include <vector>

#include "base/src/ascii_case.h"
#include "base/src/base64.h"
#include "base/src/number_text.h"
#include "base/src/os_error.h"
#include "base/src/whole_file.h"

namespace palomerine::core::bridge {
namespace {

constexpr std::string_view kNotSubtitle = "not a subtitle file";
constexpr std::string_view kTooBig = "too big";
constexpr std::array<std::string_view, 6> kSubtitleExtensions = {"srt", "vtt", "ass",
                                                                 "ssa", "sub", "sup"};

// The longest text that can decode to the limit: anything longer is refused
// before a byte of it is decoded, so a huge message costs no second copy.
constexpr std::size_t kMaxEncodedChars = base::base64_encoded_length(kSubtitleFileMaxBytes);
static_assert(kMaxEncodedChars == 13'981'016);

// The last part of `name` read as a "/"-separated path. Empty parts are
// skipped, and so are "." parts except a leading one, which stands for the
// current folder; "" , "/", "." and names ending in ".." have no file name.
std::string_view file_name_of(std::string_view name) {
  std::string_view last;
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = name.find('/', start);
    if (end == std::string_view::npos) end = name.size();
    std::string_view part = name.substr(start, end - start);
    if (!part.empty() && (part != "." || start == 0)) last = part;
    start = end + 1;
  }
  if (last == "." || last == "..") return {};
  return last;
}

}  // namespace

std::atomic<std::uint32_t>& subtitle_file_counter() {
  // Never destroyed: a detached thread may still take a number at exit.
  static auto& counter = *new std::atomic<std::uint32_t>(0);
  return counter;
}

std::string subtitle_extension(std::string_view name) {
  std::string_view file_name = file_name_of(name);
  std::size_t dot = file_name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  std::string extension = base::ascii_lowercase(file_name.substr(dot + 1));
  for (std::string_view known : kSubtitleExtensions) {
    if (extension == known) return extension;
  }
  return {};
}

base::Result<std::filesystem::path, std::string> store_subtitle_file_counted(
    std::atomic<std::uint32_t>& counter, const std::filesystem::path& folder,
    std::string_view name, std::string_view data) {
  std::string extension = subtitle_extension(name);
  if (extension.empty()) return base::unexpected(std::string(kNotSubtitle));
  if (data.size() > kMaxEncodedChars) return base::unexpected(std::string(kTooBig));
  auto decoded = base::base64_decode(data);
  if (!decoded.has_value()) return base::unexpected(base::base64_error_text(decoded.error()));
  if (decoded.value().size() > kSubtitleFileMaxBytes) {
    return base::unexpected(std::string(kTooBig));
  }

  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return base::unexpected(base::os_error_text(ec.value()));

  std::uint32_t number = counter.fetch_add(1);
  std::filesystem::path target = folder / (base::integer_text(number) + "." + extension);
  const std::vector<std::uint8_t>& bytes = decoded.value();
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // Only players run by this user read the file.
  if (base::Failure failure = base::write_file_atomically(target, text, base::kPrivateFileMode)) {
    return base::unexpected(std::move(*failure));
  }
  return target;
}

base::Result<std::filesystem::path, std::string> store_subtitle_file(
    const std::filesystem::path& folder, std::string_view name, std::string_view data) {
  return store_subtitle_file_counted(subtitle_file_counter(), folder, name, data);
}

}  // namespace palomerine::core::bridge
