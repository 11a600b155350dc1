// The envelope of every request: the tag table, the "type" key, the JSON
// text around the object, and the once-per-type warning.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "base/src/log.h"
#include "core/src/bridge/inbound_report.h"
#include "core/tests/inbound_cases.h"
#include "tests/rig/secret_addresses.h"

namespace palomerine::core::bridge {
namespace {

// Checks what read_inbound makes of a message before the keys of its request count, and then what
// becomes of a message it refuses. The first tests send table rows through expect_cases, with the
// tag list built from inbound_tags() so that the unknown-variant texts follow the table. The later
// tests try inbound_type_text, inbound_failure_line and ReportedTypes one by one, then
// report_inbound_failure as a whole, with a capturing logger collecting its warnings. That last
// test works on state of the whole process: the installed logger, the maximum log level and the
// set of types already reported.
std::string all_tags_text() {
  std::string out;
  for (std::string_view tag : inbound_tags()) {
    if (!out.empty()) out += ", ";
    out += "`" + std::string(tag) + "`";
  }
  return out;
}

TEST(InboundEnvelope, TagTableHasEveryRequestInOrder) {
  const auto tags = inbound_tags();
  // Stops the test on a wrong size, since the lookups below go up to tags[52] and would read past
  // the end of a shorter table.
  ASSERT_EQ(tags.size(), 53u);
  EXPECT_EQ(tags[0], "player-load");
  EXPECT_EQ(tags[9], "player-subtitle-index");
  EXPECT_EQ(tags[23], "player-frame");
  EXPECT_EQ(tags[42], "presence");
  EXPECT_EQ(tags[52], "download-config");
  // Each row reads its own tag into its own record, or wants a key of it.
  for (std::size_t i = 0; i < tags.size(); ++i) {
    SCOPED_TRACE(std::string(tags[i]));
    auto read = read_inbound(R"({"type":")" + std::string(tags[i]) + R"("})");
    if (read.has_value()) {
      // The index of the variant's alternative has to equal the table row, so a request moved in
      // one list but not in the other fails here.
      EXPECT_EQ(read.value().value.index(), i);
      EXPECT_EQ(inbound_tag(read.value()), tags[i]);
    } else {
      // A request with a required key is refused here, but for that key: "player-seek" asks for
      // `positionMs`. An unknown-variant error would mean that the row's own tag was not
      // recognised.
      EXPECT_TRUE(read.error().starts_with("missing field `")) << read.error();
    }
  }
}

TEST(InboundEnvelope, ReadsTheTypeWhereverItStands) {
  const std::string unknown_tail = ", expected one of " + all_tags_text();
  // 128 nested arrays, 256 characters. substr(1, 254) drops the outermost pair and leaves 127,
  // which with the request's object makes 128 levels and reads. The whole text makes 129 and fails
  // at its last opening bracket: 20 characters stand before the brackets, so that is column 20 +
  // 128 = 148.
  const std::string deep = std::string(128, '[') + std::string(128, ']');
  // Faults met while the envelope is scanned carry a position, those in the request's own keys
  // (the last two rows) carry none. A bad tag is reported one column past its closing quote: the
  // tag "bogus" ends at column 15, the error says 16. That text breaks off after "x":, yet the
  // tag's fault is the one reported, because reading stops there.
  const InboundCase kCases[] = {
      reads("white space around", " \t\r\n{\"type\":\"player-stop\"}\n ", Inbound::PlayerStop{}),
      reads("type last, unknown keys skipped", R"({"external":false,"foo":1,"type":"player-stop"})",
            Inbound::PlayerStop{}),
      reads("an unknown key twice", R"({"foo":1,"type":"player-stop","foo":{"type":5}})", Inbound::PlayerStop{}),
      reads("escaped tag", R"({"type":"player\u002dstop","external":true})", Inbound::PlayerStop{true}),
      reads("keys without fields ignored", R"({"type":"minimize","value":[1,{"a":null}],"value":2})",
            Inbound::Minimize{}),
      reads("127 levels inside the request", R"({"type":"close","x":)" + deep.substr(1, 254) + "}", Inbound::Close{}),
      refused("text after the value", R"({"type":"player-stop"}x)", "trailing characters at line 1 column 23"),
      refused("second object", R"({"type":"player-stop"} {})", "trailing characters at line 1 column 24"),
      refused("tag in capitals", R"({"type":"PLAYER-STOP"})",
              "unknown variant `PLAYER-STOP`" + unknown_tail + " at line 1 column 22"),
      refused("tag with a space", R"({"type":"player-stop "})",
              "unknown variant `player-stop `" + unknown_tail + " at line 1 column 23"),
      refused("bad tag met before later faults", R"({"type":"bogus","x":)",
              "unknown variant `bogus`" + unknown_tail + " at line 1 column 16"),
      refused("type twice", R"({"type":"player-stop","type":"player-stop"})",
              "duplicate field `type` at line 1 column 29"),
      refused("type a number", R"({"type":7})", "invalid type: integer `7`, expected variant identifier at line 1 column 10"),
      refused("type null", R"({"type":null})", "invalid type: null, expected variant identifier at line 1 column 13"),
      refused("type a list", R"({"type":["log"]})", "invalid type: sequence, expected variant identifier at line 1 column 15"),
      refused("no type", R"({"external":true})", "missing field `type` at line 1 column 17"),
      refused("empty object", "{}", "missing field `type` at line 1 column 2"),
      refused("array", "[1,2]", "invalid type: sequence, expected internally tagged enum Inbound at line 1 column 1"),
      refused("string", R"("text")",
              "invalid type: string \"text\", expected internally tagged enum Inbound at line 1 column 6"),
      refused("number", "5", "invalid type: integer `5`, expected internally tagged enum Inbound at line 1 column 1"),
      refused("null", "null", "invalid type: null, expected internally tagged enum Inbound at line 1 column 4"),
      refused("empty text", "", "EOF while parsing a value at line 1 column 0"),
      refused("white space only", "  ", "EOF while parsing a value at line 1 column 2"),
      refused("byte-order mark", "\xEF\xBB\xBF{\"type\":\"player-stop\"}", "expected value at line 1 column 1"),
      refused("129 levels", R"({"type":"close","x":)" + deep + "}", "recursion limit exceeded at line 1 column 148"),
      refused("invalid UTF-8 in an unknown key's value", "{\"type\":\"close\",\"x\":\"\xC3\x28\"}",
              "invalid unicode code point at line 1 column 23"),
      refused("body fault has no position", R"({"type":"player-seek"})", "missing field `positionMs`"),
      refused("enumeration fault in the body", R"({"type":"log","level":"debug","message":"x"})",
              "unknown variant `debug`, expected `info` or `warn`"),
  };
  // A row that reads where it should be refused, or the reverse, ends the helper at once and the
  // rows after it don't run. A wrong error text fails its row and the loop goes on.
  expect_cases(kCases);
}

TEST(InboundEnvelope, ReadsLongTexts) {
  const std::string payload(10 * 1024 * 1024, 'x');
  auto read = read_inbound(R"({"type":"web-error","message":")" + payload + R"("})");
  ASSERT_TRUE(read.has_value());
  // Comparing the sizes is enough to show that nothing was cut, and keeps 10 MiB of text out of a
  // failure's output.
  EXPECT_EQ(std::get<Inbound::WebError>(read.value().value).message.size(), payload.size());
}

TEST(InboundFailureLog, TypeTextOfAMessage) {
  // The type is taken without asking whether the tag is known or the body reads. An empty result
  // stands for several cases alike: text that isn't valid JSON, a value that isn't an object, a
  // type that isn't a string, and no type.
  const struct {
    const char* text;
    const char* type;
  } kCases[] = {
      {R"({"type":"PLAYER-STOP"})", "PLAYER-STOP"},
      {R"({"type":"player-seek","positionMs":"x"})", "player-seek"},
      {R"({"type":"a","type":"b"})", "b"},  // the generic reading keeps the later key
      {R"({"type":"player-stop"}x)", ""},
      {R"([1,2])", ""},
      {R"("text")", ""},
      {R"(5)", ""},
      {R"(null)", ""},
      {R"({"type":7})", ""},
      {R"({"kind":"log"})", ""},
  };
  for (const auto& c : kCases) EXPECT_EQ(inbound_type_text(c.text), c.type) << c.text;
}

TEST(InboundFailureLog, LineNamesTheTypeAndTheError) {
  EXPECT_EQ(inbound_failure_line("PLAYER-STOP", "unknown variant `PLAYER-STOP`, expected one of ..."),
            "ignored PLAYER-STOP messages, which this version doesn't know");
  // An unknown value of a key gets the same wording as an unknown tag, because the choice goes by
  // the error text and not by the tag.
  EXPECT_EQ(inbound_failure_line("log", "unknown variant `debug`, expected `info` or `warn`"),
            "ignored log messages, which this version doesn't know");
  EXPECT_EQ(inbound_failure_line("player-seek", "missing field `positionMs`"),
            "ignored a player-seek message: missing field `positionMs`");
  // An empty type leaves two spaces in the line.
  EXPECT_EQ(inbound_failure_line("", "trailing characters at line 1 column 23"),
            "ignored a  message: trailing characters at line 1 column 23");
  // The word "unknown" alone doesn't select the other wording.
  EXPECT_EQ(inbound_failure_line("x", "unknown"), "ignored a x message: unknown");
  // A huge error text (a 1 MB value quoted in it) is cut for the log.
  const std::string huge = "invalid type: string \"" + std::string(1 << 20, 'a') + "\", expected a boolean";
  const std::string line = inbound_failure_line("log", huge);
  EXPECT_LT(line.size(), 1100u);
  // The count in brackets is that of the whole error, 22 + 1048576 + 21 = 1048619 bytes, not of
  // the part kept. With at most 1024 bytes kept, 23 in front and 19 behind, the line has 1066
  // bytes at most, within the limit of 1100.
  EXPECT_TRUE(line.ends_with("aaa… (" + std::to_string(huge.size()) + " bytes)")) << line.substr(line.size() - 40);
}

// Wherever the cuts of the type (128 bytes) and of the error (1 KiB) fall in
// an address, no part of its secret is left for the log.
TEST(InboundFailureLog, ASecretCutInTheTypeOrTheErrorNeverShows) {
  for (const std::string& address : rig::secret_addresses()) {
    SCOPED_TRACE(address);
    // The address starts at byte pad + 1, so its start moves from byte 1 to byte 127, the last one
    // kept. The cut thus falls at a different place in the address on each round.
    for (std::size_t pad = 0; pad + 1 < ReportedTypes::kMaxTypeBytes; ++pad) {
      const std::string type = inbound_type_text(R"({"type":")" + std::string(pad, 'x') + " " + address + " end\"}");
      EXPECT_FALSE(rig::shows_a_secret(type)) << type;
    }
    // Moves the start of the address from byte 901 up to byte 1024 of the error, where the 1 KiB
    // limit lies.
    for (std::size_t pad = 900; pad < 1024; ++pad) {
      const std::string line = inbound_failure_line("log", std::string(pad, 'x') + " " + address + " end");
      EXPECT_FALSE(rig::shows_a_secret(line)) << line.substr(900);
    }
  }
}

TEST(InboundFailureLog, EachTypeIsReportedOnce) {
  ReportedTypes types;
  EXPECT_TRUE(types.insert("player-seek"));
  EXPECT_FALSE(types.insert("player-seek"));
  EXPECT_TRUE(types.insert(""));
  EXPECT_FALSE(types.insert(""));
  // Upper and lower case make different types.
  EXPECT_TRUE(types.insert("Player-seek"));
  // Type texts are compared on their first 128 bytes.
  const std::string long_a = std::string(ReportedTypes::kMaxTypeBytes, 't') + "a";
  const std::string long_b = std::string(ReportedTypes::kMaxTypeBytes, 't') + "b";
  EXPECT_TRUE(types.insert(long_a));
  EXPECT_FALSE(types.insert(long_b));
  // Made-up types stop being recorded (and logged) once the set is full.
  for (std::size_t i = types.kMaxTypes; i > 4; --i) types.insert("made-up-" + std::to_string(i));
  EXPECT_FALSE(types.insert("one-more"));
  EXPECT_FALSE(types.insert("player-seek"));
}

// Keeps the warnings of the bridge's target.
class CapturingLogger final : public base::Logger {
 public:
  // Accepts every level and target, so a bridge warning that doesn't arrive was held back before
  // it got here.
  bool enabled(base::LogLevel, std::string_view) const override { return true; }
  void log(base::LogLevel level, std::string_view target, std::string message) override {
    std::lock_guard lock(mutex_);
    // Other targets are dropped, since the test compares the whole list and a stray warning would
    // break it.
    if (level == base::LogLevel::Warn && target == "palomerine_desktop_core::bridge") lines_.push_back(message);
  }
  void flush() override {}
  std::vector<std::string> take() {
    std::lock_guard lock(mutex_);
    // Empties the list as it hands it over, so each call returns what came since the last one.
    return std::exchange(lines_, {});
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

CapturingLogger* install_capturing_logger() {
  // Runs once per process, and later calls get the same answer. The raw pointer is taken before
  // the move, which leaves `logger` empty; it is given out only if the installation succeeded.
  static CapturingLogger* installed = [] {
    auto logger = std::make_unique<CapturingLogger>();
    CapturingLogger* raw = logger.get();
    return base::install_logger(std::move(logger)) ? raw : nullptr;
  }();
  return installed;
}

TEST(InboundFailureLog, ReportLogsTheFirstFailureOfAType) {
  CapturingLogger* logger = install_capturing_logger();
  if (!logger) GTEST_SKIP() << "another logger is installed in this process";
  base::set_max_log_level(base::LevelFilter::Warn);
  // Drops the warnings that earlier tests left behind.
  logger->take();

  // Type texts of this test only: the process-wide set is never emptied.
  const std::string seek = R"({"type":"once-test-seek"})";
  report_inbound_failure(seek, "missing field `positionMs`");
  report_inbound_failure(seek, "another fault");
  report_inbound_failure(R"({"type":"ONCE-TEST-STOP"})", "unknown variant `ONCE-TEST-STOP`, expected ...");
  // The text differs from the one before but the type is the same, so no second line comes.
  report_inbound_failure(R"({"type":"ONCE-TEST-STOP","x":1})", "unknown variant `ONCE-TEST-STOP`, expected ...");
  EXPECT_EQ(logger->take(), (std::vector<std::string>{
                                "ignored a once-test-seek message: missing field `positionMs`",
                                "ignored ONCE-TEST-STOP messages, which this version doesn't know",
                            }));

  // Below the warning level nothing is logged, but the type counts as reported.
  base::set_max_log_level(base::LevelFilter::Error);
  // The warning is held back by the level, yet the type is spent: the same message at the Warn
  // level below stays silent too.
  report_inbound_failure(R"({"type":"once-test-quiet"})", "fault");
  base::set_max_log_level(base::LevelFilter::Warn);
  report_inbound_failure(R"({"type":"once-test-quiet"})", "fault");
  EXPECT_TRUE(logger->take().empty());
}

}  // namespace
}  // namespace palomerine::core::bridge
