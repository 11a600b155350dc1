// ipc_line_reader.cpp: bounded line reading.
#include "core/src/external/ipc_line_reader.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/src/os_error.h"

namespace palomerine::core::external {
namespace {

void trim_line_end(std::string& line) {
  if (!line.empty() && line.back() == '\r') line.pop_back();
}

}  // namespace

IpcLineReader::IpcLineReader(int fd, std::size_t max_line)
    : IpcLineReader(
          [fd](char* buffer, std::size_t size) -> ssize_t {
            ssize_t got;
            do {
              got = ::read(fd, buffer, size);
            } while (got < 0 && errno == EINTR);
            return got;
          },
          max_line) {}

IpcLineReader::IpcLineReader(ReadFn read, std::size_t max_line)
    : read_(std::move(read)), max_line_(max_line), buffer_(kIpcBufferBytes, '\0') {}

bool IpcLineReader::fill() {
  if (ended_ || error_ != 0) return false;
  start_ = 0;
  end_ = 0;
  const ssize_t got = read_(buffer_.data(), buffer_.size());
  if (got < 0) {
    error_ = errno != 0 ? errno : EIO;
    return false;
  }
  if (got == 0) {
    ended_ = true;
    return false;
  }
  end_ = static_cast<std::size_t>(got) > buffer_.size() ? buffer_.size() : static_cast<std::size_t>(got);
  return true;
}

IpcLine IpcLineReader::next() {
  std::string line;
  bool too_long = false;
  for (;;) {
    if (start_ == end_ && !fill()) {
      // A partial last line is dropped: mpv ends every text with "\n", so
      // what is left was cut off.
      if (error_ != 0) return {IpcLine::Kind::Failed, base::os_error_text(error_)};
      return {IpcLine::Kind::End, {}};
    }
    const char* begin = buffer_.data() + start_;
    const std::size_t available = end_ - start_;
    const void* newline = std::memchr(begin, '\n', available);
    const std::size_t take = newline ? static_cast<std::size_t>(static_cast<const char*>(newline) - begin) : available;
    if (!too_long) {
      if (take > max_line_ - line.size()) {
        too_long = true;
        line.clear();
        line.shrink_to_fit();
      } else {
        line.append(begin, take);
      }
    }
    start_ += take;
    if (newline) {
      ++start_;
      if (too_long) return {IpcLine::Kind::TooLong, {}};
      trim_line_end(line);
      return {IpcLine::Kind::Line, std::move(line)};
    }
  }
}

}  // namespace palomerine::core::external
