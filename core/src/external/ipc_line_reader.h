// ipc_line_reader.h: `IpcLineReader`, the lines of one connection to an
// external mpv's IPC socket, read through an 8,192-byte buffer. mpv ends
// every JSON text with "\n"; a line is handed out without it (and without one
// "\r" before it).
//
// Lines are bounded: a line longer than kMaxIpcLineBytes is read to its end
// and dropped, so that a peer that never ends a line cannot make us hold more
// than the bound and the buffer. Its request id is read as it streams past
// (request_id_scanner.h), wherever in the line it stands: an answer past the
// bound still tells which request it answers, and the request connection
// stays in step. One reader per connection, used by one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/src/external/request_id_scanner.h"

namespace palomerine::core::external {

inline constexpr std::size_t kIpcBufferBytes = 8192;
// Far above the largest list mpv reports (track and chapter lists of a long
// film are a few hundred KiB).
inline constexpr std::size_t kMaxIpcLineBytes = 8 << 20;

// What one read of a connection gave. TimedOut: nothing came before the
// caller's deadline; unlike a failure, the stream is still whole.
struct IpcRead {
  enum class Kind { Bytes, TimedOut, End, Failed };
  Kind kind;
  std::size_t count = 0;  // Bytes: how many, at most the room given
  int error = 0;          // Failed: the errno value (0: not known)

  static IpcRead bytes(std::size_t count) { return {Kind::Bytes, count, 0}; }
  static IpcRead timed_out() { return {Kind::TimedOut, 0, 0}; }
  static IpcRead end() { return {Kind::End, 0, 0}; }
  static IpcRead failed(int error) { return {Kind::Failed, 0, error}; }
};

// One read of the socket `fd` into `buffer` (retried when a signal cuts it):
// 0 bytes read are the end of the stream.
IpcRead read_ipc_socket(int fd, char* buffer, std::size_t size);

struct IpcLine {
  enum class Kind { Line, TooLong, TimedOut, End, Failed };
  Kind kind;
  // Line: the line; TimedOut, Failed: the system error text.
  std::string text;
  // TooLong: the line's request id, when it has one (request_id_scanner.h).
  std::optional<std::uint64_t> request_id;
};

class IpcLineReader {
 public:
  // Reads into the buffer.
  using ReadFn = std::function<IpcRead(char* buffer, std::size_t size)>;

  // Reads the socket `fd`, which the caller keeps open while reading.
  explicit IpcLineReader(int fd, std::size_t max_line = kMaxIpcLineBytes);
  IpcLineReader(ReadFn read, std::size_t max_line);

  // The next line; End once the stream has ended (a last line without "\n"
  // is dropped: mpv ends every text with one), Failed once a read failed;
  // both stay.
  // TimedOut fails this call alone: a line begun before it is kept, and the
  // next call reads on where this one stopped, so the lines stay whole.
  IpcLine next();

 private:
  // Refills the buffer: Bytes, or what stopped the read.
  IpcRead::Kind fill();
  // Forgets the line read so far.
  void drop_line();

  ReadFn read_;
  std::size_t max_line_;
  std::string buffer_;
  std::size_t start_ = 0;  // the unread bytes are buffer_[start_, end_)
  std::size_t end_ = 0;
  std::string line_;  // the line read so far, while within the bound
  // Engaged once the line read so far is past the bound: its bytes are no
  // longer kept, only scanned for its request id.
  std::optional<RequestIdScanner> too_long_;
  bool ended_ = false;
  int error_ = 0;
};

}  // namespace palomerine::core::external
