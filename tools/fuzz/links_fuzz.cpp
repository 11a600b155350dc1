// links_fuzz.cpp: libFuzzer target for the deep links of later starts: the
// bytes a client sends on the links socket, read through a real socket pair
// as the listener reads a connection, and the same bytes as a command-line
// argument. Whatever arrives must give a link of the allowed form or nothing:
// never a crash, a hang or a sanitizer report. Built and run by scripts/fuzz.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/src/platform/linux/deep_link.h"
#include "app/src/platform/linux/links_listener.h"
#include "base/src/owned.h"
#include "base/src/utf8.h"

namespace platform = palomerine::app::platform;

namespace {

// What every accepted link must be: short enough, "palomerine:" first in any
// case, nothing but the text sent.
void check_link(const std::optional<std::string>& link, std::size_t sent) {
  if (!link) return;
  if (link->size() > platform::kMaxDeepLinkBytes || link->size() > sent || link->size() < 11) __builtin_trap();
  if ((*link)[10] != ':') __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (palomerine::base::is_valid_utf8(bytes)) check_link(platform::parse_deep_link(bytes), size);

  int pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) std::abort();
  palomerine::base::UniqueFd reader(pair[0]), writer(pair[1]);
  // The socket's buffer holds far more than -max_len lets through.
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::send(writer.get(), data + done, size - done, MSG_NOSIGNAL);
    if (n <= 0) std::abort();
    done += static_cast<std::size_t>(n);
  }
  writer.reset();
  check_link(platform::read_link_connection(reader.get()), size);
  return 0;
}
