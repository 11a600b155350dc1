// Tests of the bounded line reader of the external player's connections.
#include "core/src/external/ipc_line_reader.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace palomerine::core::external {
namespace {

// A chunk that stands for a read finding nothing before its deadline.
const std::string kTimeOut = "<time-out>";

// A reader over `chunks`, one per read call, then the end of the stream (or a
// failure with `error` when it is set).
IpcLineReader chunked(std::vector<std::string> chunks, std::size_t max_line, int error = 0) {
  auto state = std::make_shared<std::pair<std::vector<std::string>, std::size_t>>(std::move(chunks), 0);
  return IpcLineReader(
      [state, error](char* buffer, std::size_t size) {
        auto& [list, next] = *state;
        if (next == list.size()) return error == 0 ? IpcRead::end() : IpcRead::failed(error);
        if (list[next] == kTimeOut) {
          ++next;
          return IpcRead::timed_out();
        }
        std::string& chunk = list[next];
        const std::size_t n = std::min(size, chunk.size());
        std::memcpy(buffer, chunk.data(), n);
        chunk.erase(0, n);
        if (chunk.empty()) ++next;
        return IpcRead::bytes(n);
      },
      max_line);
}

std::vector<std::string> read_all(IpcLineReader& reader) {
  std::vector<std::string> out;
  for (;;) {
    IpcLine line = reader.next();
    switch (line.kind) {
      case IpcLine::Kind::Line: out.push_back(line.text); break;
      case IpcLine::Kind::TooLong:
        out.push_back("<too long " + (line.request_id ? std::to_string(*line.request_id) : "-") + ">");
        break;
      case IpcLine::Kind::TimedOut: out.push_back("<timed out " + line.text + ">"); break;
      case IpcLine::Kind::End: out.push_back("<end>"); return out;
      case IpcLine::Kind::Failed: out.push_back("<failed " + line.text + ">"); return out;
    }
  }
}

TEST(IpcLineReader, SplitsLinesAcrossReads) {
  IpcLineReader reader = chunked({"{\"a\":1}\n{\"b\"", ":2}\r\n\n", "x\r\r\nlast without end"}, 64);
  EXPECT_EQ(read_all(reader), (std::vector<std::string>{"{\"a\":1}", "{\"b\":2}", "", "x\r", "<end>"}));
}

TEST(IpcLineReader, DropsOverLongLinesAndGoesOn) {
  // The long line spans several reads and buffers; what follows it is read.
  const std::string long_line(3 * kIpcBufferBytes, 'x');
  IpcLineReader reader = chunked({"short\n" + long_line.substr(0, 10), long_line + "\nnext\n"}, 100);
  EXPECT_EQ(read_all(reader), (std::vector<std::string>{"short", "<too long ->", "next", "<end>"}));
  // A line of exactly the limit passes.
  IpcLineReader exact = chunked({std::string(100, 'y') + "\n"}, 100);
  EXPECT_EQ(read_all(exact).front(), std::string(100, 'y'));
}

// An over-long line gives its request id wherever it stands: in what was
// kept before the line passed the bound, in what streamed past after it, at
// its end; whatever reads and buffers it came in. The lines after it are
// whole.
TEST(IpcLineReader, ReadsTheIdOfAnOverLongLineWhereverItStands) {
  const std::string text(3 * kIpcBufferBytes, 'x');
  const std::string data = "\"" + text + "\"";
  const struct {
    const char* name;
    std::string line;
    const char* read;
  } kShapes[] = {
      {"at the head", "{\"request_id\":7,\"error\":\"success\",\"data\":" + data + "}", "<too long 7>"},
      {"just past the limit", "{\"request_id\":7,\"data\":\"" + std::string(90, 'x') + "\"}", "<too long 7>"},
      {"in the middle", "{\"data\":" + data + ",\"request_id\":7,\"more\":" + data + "}", "<too long 7>"},
      {"at the end", "{\"data\":" + data + ",\"request_id\":7,\"error\":\"success\"}\r", "<too long 7>"},
      {"in a text of the data", "{\"data\":\"" + text + "\\\"request_id\\\":7\"}", "<too long ->"},
      {"none", "{\"data\":" + data + "}", "<too long ->"},
  };
  for (const auto& shape : kShapes) {
    const std::string& line = shape.line;
    std::vector<std::string> pieces;
    for (std::size_t at = 0; at < line.size(); at += 7) pieces.push_back(line.substr(at, 7));
    pieces.back() += "\nnext\n";
    const struct {
      const char* name;
      std::vector<std::string> chunks;
    } kReads[] = {
        {"across buffers", {"first\n" + line.substr(0, 10), line.substr(10) + "\nnext\n"}},
        {"past the limit in its second read", {line.substr(0, 60), line.substr(60) + "\nnext\n"}},
        {"in pieces of 7 bytes", pieces},
    };
    for (const auto& read : kReads) {
      SCOPED_TRACE(std::string(shape.name) + ", " + read.name);
      IpcLineReader reader = chunked(read.chunks, 100);
      std::vector<std::string> lines = read_all(reader);
      if (lines.front() == "first") lines.erase(lines.begin());
      EXPECT_EQ(lines, (std::vector<std::string>{shape.read, "next", "<end>"}));
    }
  }
}

TEST(IpcLineReader, ReportsAFailedReadForGood) {
  IpcLineReader reader = chunked({"one\n"}, 64, ECONNRESET);
  const auto lines = read_all(reader);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "one");
  EXPECT_EQ(lines[1], "<failed Connection reset by peer (os error 104)>");
  EXPECT_EQ(reader.next().kind, IpcLine::Kind::Failed);
}

// A late reply must not break the stream: a time-out fails that call alone,
// the line begun before it is finished by the next call, and a line already
// past the bound stays dropped, its id read across the time-out.
TEST(IpcLineReader, ATimeOutFailsOneCallAndTheLinesStayWhole) {
  const std::string timed_out = "<timed out Connection timed out (os error 110)>";
  IpcLineReader reader =
      chunked({"{\"request_id\":3,", kTimeOut, "\"error\":\"success\"}\nnext\n", kTimeOut, kTimeOut,
               "{\"data\":\"" + std::string(80, 'x'), kTimeOut, "\",\"request_id\":9}\nlast\n"},
              64);
  EXPECT_EQ(read_all(reader), (std::vector<std::string>{timed_out, "{\"request_id\":3,\"error\":\"success\"}", "next",
                                                        timed_out, timed_out, timed_out, "<too long 9>", "last", "<end>"}));
}

}  // namespace
}  // namespace palomerine::core::external
