// ipc_line_reader.cpp: bounded line reading.
#include "core/src/external/ipc_line_reader.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>

#include "base/src/os_error.h"

namespace palomerine::core::external {
namespace {

// Cuts a byte stream into lines without holding more than the line bound and one buffer. next
// takes pieces from the buffer, calls fill when it is used up, and collects them in line_ until a
// newline arrives. Once a line passes the bound, its bytes go to the scanner in too_long_ instead,
// and only the request id survives. The state lives in members, so a line may span many reads and
// calls.
void trim_line_end(std::string& line) {
  if (!line.empty() && line.back() == '\r') line.pop_back();
}

}  // namespace

IpcRead read_ipc_socket(int fd, char* buffer, std::size_t size) {
  ssize_t got;
  do {
    got = ::read(fd, buffer, size);
  } while (got < 0 && errno == EINTR);
  if (got < 0) return IpcRead::failed(errno);
  if (got == 0) return IpcRead::end();
  return IpcRead::bytes(static_cast<std::size_t>(got));
}

IpcLineReader::IpcLineReader(int fd, std::size_t max_line)
    : IpcLineReader([fd](char* buffer, std::size_t size) { return read_ipc_socket(fd, buffer, size); }, max_line) {}

IpcLineReader::IpcLineReader(ReadFn read, std::size_t max_line)
    : read_(std::move(read)), max_line_(max_line), buffer_(kIpcBufferBytes, '\0') {}

// Called only when the buffer is used up, since it resets both positions before reading. End and
// failure are remembered and returned again without another read; a timeout is not, so the next
// call reads anew.
IpcRead::Kind IpcLineReader::fill() {
  if (error_ != 0) return IpcRead::Kind::Failed;
  if (ended_) return IpcRead::Kind::End;
  start_ = 0;
  end_ = 0;
  const IpcRead got = read_(buffer_.data(), buffer_.size());
  switch (got.kind) {
    case IpcRead::Kind::TimedOut: return IpcRead::Kind::TimedOut;
    // An unknown error becomes EIO because error_ == 0 means that nothing has failed.
    case IpcRead::Kind::Failed: error_ = got.error != 0 ? got.error : EIO; return IpcRead::Kind::Failed;
    case IpcRead::Kind::End: break;
    case IpcRead::Kind::Bytes:
      if (got.count == 0) break;
      end_ = std::min(got.count, buffer_.size());
      return IpcRead::Kind::Bytes;
  }
  ended_ = true;
  return IpcRead::Kind::End;
}

IpcLine IpcLineReader::next() {
  for (;;) {
    if (start_ == end_) {
      switch (fill()) {
        case IpcRead::Kind::Bytes: break;
        // Neither line_ nor too_long_ is touched here, which lets the next call continue the same
        // line.
        case IpcRead::Kind::TimedOut: return {IpcLine::Kind::TimedOut, base::os_error_text(ETIMEDOUT), std::nullopt};
        // A partial last line is dropped: mpv ends every text with "\n", so
        // what is left was cut off.
        case IpcRead::Kind::Failed:
          drop_line();
          return {IpcLine::Kind::Failed, base::os_error_text(error_), std::nullopt};
        case IpcRead::Kind::End:
          drop_line();
          return {IpcLine::Kind::End, {}, std::nullopt};
      }
    }
    const char* begin = buffer_.data() + start_;
    const std::size_t available = end_ - start_;
    const void* newline = std::memchr(begin, '\n', available);
    const std::size_t take = newline ? static_cast<std::size_t>(static_cast<const char*>(newline) - begin) : available;
    const std::string_view piece(begin, take);
    if (too_long_) {
      // line_ never exceeds the bound, so the subtraction cannot wrap. With a bound of 10 and 7
      // bytes kept, a piece of 3 still fits and one of 4 makes the line too long. A "\r" before
      // the newline counts too.
      too_long_->feed(piece);
    } else if (take > max_line_ - line_.size()) {
      // Past the bound: what was kept goes to the scanner, and is freed.
      too_long_.emplace();
      too_long_->feed(line_);
      too_long_->feed(piece);
      // Swapping with an empty string releases the memory; clear() could keep the capacity.
      std::string().swap(line_);
    } else {
      // Grown as a string grows, but never past the bound.
      if (take > line_.capacity() - line_.size()) {
        // With capacity 8,192, 8,000 bytes kept and 500 more to come, this asks for 16,384, or the
        // bound if that is smaller.
        line_.reserve(std::min(std::max(2 * line_.capacity(), line_.size() + take), max_line_));
      }
      line_.append(piece);
    }
    start_ += take;
    if (newline) {
      // Steps over the newline; bytes after it stay buffered for the next call.
      ++start_;
      if (too_long_) {
        IpcLine line{IpcLine::Kind::TooLong, {}, too_long_->request_id()};
        too_long_.reset();
        return line;
      }
      std::string line = std::exchange(line_, {});
      trim_line_end(line);
      return {IpcLine::Kind::Line, std::move(line), std::nullopt};
    }
  }
}

void IpcLineReader::drop_line() {
  line_.clear();
  too_long_.reset();
}

}  // namespace palomerine::core::external
