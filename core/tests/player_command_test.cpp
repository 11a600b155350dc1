// player_command_test.cpp: how the commands both runners take show in their
// failure texts: the argument lists, the load's, and the request headers
// kept out of the log.
#include "core/src/player/player_command.h"

#include <gtest/gtest.h>

#include "base/src/json_errors.h"

namespace palomerine::core::player {
namespace {

using namespace std::string_literals;
using Texts = std::vector<std::string>;

TEST(CommandText, ArgumentsAreQuotedAndEscaped) {
  const struct {
    Texts args;
    const char* text;
  } kCases[] = {
      {{}, "[]"},
      {{"stop"}, R"(["stop"])"},
      {{"loadfile", "http://h/a \"b\".mkv", "replace"}, R"(["loadfile", "http://h/a \"b\".mkv", "replace"])"},
      {{"keypress", "a\\b\n\0"s}, R"(["keypress", "a\\b\n\0"])"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(command_list_text(c.args), c.text);
    EXPECT_EQ(command_log_text(c.args), c.text);
  }
}

TEST(CommandText, TheLogNeverShowsTheRequestHeaders) {
  const struct {
    const char* options;
    const char* logged;
  } kCases[] = {
      // The counted form keeps commas inside the value.
      {"start=1.000,http-header-fields=%25%Cookie: a=1,Referer: r\\,s,x", "start=1.000,http-header-fields=***,x"},
      {"start=1.000,http-header-fields=%23%Authorization: Bearer t", "start=1.000,http-header-fields=***"},
      {"http-header-fields=Cookie: a=1,alang=en", "http-header-fields=***,alang=en"},
      {"http-header-fields=%99%short", "http-header-fields=***"},  // a count past the end hides the rest
      {"http-header-fields=%x%y", "http-header-fields=***"},
      {"xhttp-header-fields=kept", "xhttp-header-fields=kept"},
      {"start=1.000", "start=1.000"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.options);
    const Texts args = {"loadfile", "http://h/v.mkv", "replace", "-1", c.options};
    EXPECT_EQ(command_log_text(args), R"(["loadfile", "http://h/v.mkv", "replace", "-1", )" +
                                          base::quoted_text(c.logged) + "]");
    EXPECT_EQ(command_list_text(args),
              R"(["loadfile", "http://h/v.mkv", "replace", "-1", )" + base::quoted_text(c.options) + "]");
  }
}

TEST(CommandText, ALoadShowsAsItsPositionalCommand) {
  EXPECT_EQ(command_list_text(load_args({"http://h/v.mkv", "append", "start=1.000"})),
            R"(["loadfile", "http://h/v.mkv", "append", "-1", "start=1.000"])");
}

}  // namespace
}  // namespace palomerine::core::player
