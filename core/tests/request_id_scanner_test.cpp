// Tests of the request id read from a line as it streams past: one table of
// lines, each fed whole, cut in two at every byte and fed byte by byte, and
// each read alike by the whole line's reading (line_request_id).
#include "core/src/external/request_id_scanner.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "core/src/external/ipc_protocol.h"

namespace palomerine::core::external {
namespace {

std::optional<std::uint64_t> scan(std::initializer_list<std::string_view> pieces) {
  RequestIdScanner scanner;
  for (std::string_view piece : pieces) scanner.feed(piece);
  return scanner.request_id();
}

std::string nested(std::size_t levels) {
  return "{\"request_id\":7,\"data\":" + std::string(levels - 1, '[') + std::string(levels - 1, ']') + "}";
}

TEST(RequestIdScanner, ReadsTheLinesOwnIdAsTheWholeLinesReadingDoes) {
  constexpr std::uint64_t kNone = ~std::uint64_t{0} - 1;  // not among the ids below
  const struct {
    const char* name;
    std::string line;
    std::uint64_t id;  // kNone: no id
  } kCases[] = {
      {"at the head", R"({"request_id":7,"error":"success","data":"x"})", 7},
      {"in the middle", R"({"data":[1,{"a":"}]"}],"request_id":7,"error":"e","more":{}})", 7},
      {"at the end, as mpv writes it", R"({"data":"x","error":"success","request_id":7})", 7},
      {"with white space everywhere", " \t{ \"request_id\" :\r 7 , \"error\" : \"success\" } \r", 7},
      {"zero", R"({"request_id":0})", 0},
      {"the largest", R"({"request_id":18446744073709551615})", 18446744073709551615u},
      {"one past the largest", R"({"request_id":18446744073709551616})", kNone},
      {"far past the largest", R"({"request_id":100000000000000000000000000000})", kNone},
      {"negative", R"({"request_id":-7})", kNone},
      {"minus zero", R"({"request_id":-0})", kNone},
      {"a fraction", R"({"request_id":7.0})", kNone},
      {"an exponent", R"({"request_id":7e0})", kNone},
      {"a leading zero", R"({"request_id":07})", kNone},
      {"a text", R"({"request_id":"7"})", kNone},
      {"null", R"({"request_id":null})", kNone},
      {"an object", R"({"request_id":{"request_id":7}})", kNone},
      {"inside a text of the data", R"({"data":"\"request_id\":7,","error":"success"})", kNone},
      {"after an escaped backslash", R"({"data":"x\\","request_id":7})", 7},
      {"in an object of the data", R"({"data":{"request_id":7},"error":"success"})", kNone},
      {"in an array of the data", R"({"data":[{"request_id":7}],"error":"success"})", kNone},
      {"the key's name as a value", R"({"data":"request_id","error":7})", kNone},
      {"given twice, the last counts", R"({"request_id":3,"data":1,"request_id":7})", 7},
      {"given twice, the last no integer", R"({"request_id":7,"request_id":"x"})", kNone},
      {"the key spelt with escapes", R"({"\u0072equest\u005Fid":7})", 7},
      {"another escape in the key", R"({"request\/id":7})", kNone},
      {"a longer key", R"({"request_idx":7})", kNone},
      {"a shorter key", R"({"request_i":7})", kNone},
      {"another case", R"({"Request_id":7})", kNone},
      {"not UTF-8 in a text", "{\"data\":\"\xff\xfe\",\"request_id\":7}", 7},
      {"not an object", R"([{"request_id":7}])", kNone},
      {"a number", "7", kNone},
      {"empty", "", kNone},
      {"not ended", R"({"request_id":7,"data":"x)", kNone},
      {"not closed", R"({"request_id":7)", kNone},
      {"more after the object", R"({"request_id":7}x)", kNone},
      {"a second object", R"({"request_id":7}{})", kNone},
      {"a byte-order mark", "\xEF\xBB\xBF{\"request_id\":7}", kNone},
      {"as deep as the JSON reader goes", nested(128), 7},
      {"deeper", nested(129), kNone},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::optional<std::uint64_t> id = c.id == kNone ? std::nullopt : std::optional<std::uint64_t>(c.id);
    EXPECT_EQ(line_request_id(c.line), id);
    const std::string_view line = c.line;
    EXPECT_EQ(scan({line}), id);
    for (std::size_t cut = 0; cut <= line.size(); ++cut) {
      ASSERT_EQ(scan({line.substr(0, cut), line.substr(cut)}), id) << "cut at " << cut;
    }
    RequestIdScanner bytes;
    for (const char byte : line) bytes.feed(std::string_view(&byte, 1));
    EXPECT_EQ(bytes.request_id(), id);
  }
}

}  // namespace
}  // namespace palomerine::core::external
