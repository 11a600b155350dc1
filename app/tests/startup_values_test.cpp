// startup_values_test.cpp: the values start-up gathers about the system: the
// diagnostic line, the device name, the locale's clock and the filled page
// script.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "app/src/main/diagnostic_line.h"
#include "app/src/main/init_script.h"
#include "app/src/platform/linux/clock_preference.h"
#include "app/src/platform/linux/device_name.h"
#include "app/tests/locale_fixture.h"
#include "app/tests/temp_dir.h"
#include "base/src/program_version.h"

// Read by LeakSanitizer in sanitized builds; an unused function otherwise.
extern "C" const char* __lsan_default_suppressions() { return palomerine::app::testing::kLocpathLeakSuppression; }

namespace palomerine::app {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_file;

// "<digits>.<digits>.<digits>"
bool is_version(std::string_view text) {
  // Takes one run of digits per turn and can succeed only where the text ends right after one:
  // "2.44.0" gives three parts and passes, "2.44" has two, and "2.44." fails because nothing
  // follows the last dot. An empty text fails at once.
  int parts = 0;
  while (true) {
    // When only digits are left, the search returns npos; the smaller value is then the length of
    // the rest.
    const std::size_t digits = std::min(text.find_first_not_of("0123456789"), text.size());
    if (digits == 0) return false;
    ++parts;
    text.remove_prefix(digits);
    if (text.empty()) return parts == 3;
    if (text.front() != '.') return false;
    text.remove_prefix(1);
  }
}

// A missing key, a missing file and a value that is not UTF-8 all give "Linux", but a key with an
// empty value stays empty, as in ", kernel 5.0". The kernel part, with its comma, is left out when
// that file is missing or not UTF-8.
TEST(DiagnosticLine, Table) {
  const struct {
    const char* name;
    std::optional<std::string> os_release;  // none: no file
    std::optional<std::string> kernel;      // none: no file
    std::string os;
  } kCases[] = {
      {"Debian", "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nID=debian\n",
       "6.1.0-18-amd64\n", "Debian GNU/Linux 12 (bookworm), kernel 6.1.0-18-amd64"},
      {"single quotes are kept", "PRETTY_NAME='Arch Linux'\n", std::nullopt, "'Arch Linux'"},
      {"only the ends lose double quotes", "PRETTY_NAME=\"\"a \"b\"\"\n", std::nullopt, "a \"b"},
      {"carriage return dropped", "PRETTY_NAME=\"Fedora\"\r\nNAME=x\r\n", std::nullopt, "Fedora"},
      {"the first line counts", "PRETTY_NAME=one\nPRETTY_NAME=two\n", std::nullopt, "one"},
      {"empty value", "PRETTY_NAME=\n", "5.0\n", ", kernel 5.0"},
      {"indented key does not count", " PRETTY_NAME=x\n", std::nullopt, "Linux"},
      {"no key", "NAME=x\n", std::nullopt, "Linux"},
      {"no file, kernel trimmed", std::nullopt, "  6.8.0 \n\n", "Linux, kernel 6.8.0"},
      {"not UTF-8", "PRETTY_NAME=\"\xff\"\n", "\xff\n", "Linux"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    DiagnosticSources sources{dir.path() / "os-release", dir.path() / "osrelease"};
    // A case without a text writes no file, so the path in sources then names nothing.
    if (c.os_release) write_file(sources.os_release, *c.os_release);
    if (c.kernel) write_file(sources.kernel_release, *c.kernel);
    const std::string line = diagnostic_line(sources);
    // The name goes between the quotes as it is: a double quote inside it, as in a "b, is not
    // escaped. The web view's version depends on the machine, so only its form is checked, below.
    const std::string head = "version=" + std::string(base::program_version()) + " os=\"" + c.os + "\" webview=";
    EXPECT_TRUE(line.starts_with(head)) << line;
    // substr throws when its start lies past the end. With the limit, a line that is too short
    // gives an empty text, which is_version refuses, and the test fails in the normal way.
    EXPECT_TRUE(is_version(line.substr(std::min(head.size(), line.size())))) << line;
  }
}

TEST(DiagnosticLine, UnreadableSources) {
  TempDir dir;
  fs::create_directory(dir.path() / "os-release");  // opens, cannot be read
  DiagnosticSources sources{dir.path() / "os-release", dir.path()};
  // The quote right after Linux also shows that no kernel part was added.
  const std::string linux_head = "version=" + std::string(base::program_version()) + " os=\"Linux\" webview=";
  EXPECT_TRUE(diagnostic_line(sources).starts_with(linux_head));
  // A file far larger than any os-release is not read at all.
  write_file(dir.path() / "big", std::string(2 << 20, 'x'));
  sources = {dir.path() / "big", dir.path() / "none"};
  EXPECT_TRUE(diagnostic_line(sources).starts_with(linux_head));
}

// The order is the file, then HOSTNAME, then "Linux". A file that is blank after trimming is
// passed over, while a HOSTNAME that is set but empty is taken as it is. Bytes that are not UTF-8
// rule out either source.
TEST(DeviceName, Table) {
  const struct {
    const char* name;
    std::optional<std::string> file;      // none: no file
    std::optional<std::string> variable;  // HOSTNAME
    std::string device;
  } kCases[] = {
      {"the file, trimmed", " box-1 \n", "env", "box-1"},
      {"empty file: HOSTNAME", " \n\t", "from-env", "from-env"},
      {"no file: HOSTNAME even empty", std::nullopt, "", ""},
      {"no file, HOSTNAME not UTF-8", std::nullopt, "\xff", "Linux"},
      {"file not UTF-8, no HOSTNAME", "\xff\n", std::nullopt, "Linux"},
      {"nothing", std::nullopt, std::nullopt, "Linux"},
      {"quotes and spaces inside", "my \"lab\" pc\n", std::nullopt, "my \"lab\" pc"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    if (c.file) write_file(dir.path() / "hostname", *c.file);
    // HOSTNAME is handed over as a value, so the cases do not touch the environment of the test
    // process.
    EXPECT_EQ(platform::device_name(dir.path() / "hostname", c.variable), c.device);
  }
  TempDir dir;  // a folder in the file's place
  EXPECT_EQ(platform::device_name(dir.path(), "h"), "h");
}

TEST(ClockPreference, TimeFormats) {
  const struct {
    std::string_view format;
    bool hours24;
  } kCases[] = {
      {"%r", false},       {"%I:%M:%S %p", false}, {"%l:%M %p", false}, {"%H:%M:%S", true},
      {"%T", true},        {"", true},             {"%H.%M", true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.format));
    EXPECT_EQ(platform::hours24_from_time_format(c.format), c.hours24);
  }
  EXPECT_EQ(platform::hours24_text(true), "true");
  EXPECT_EQ(platform::hours24_text(false), "false");
  // No known preference becomes the JavaScript word undefined, which the page script takes without
  // quotes, like true and false.
  EXPECT_EQ(platform::hours24_text(std::nullopt), "undefined");
}

TEST(ClockPreference, LocaleRule) {
  const fs::path locales = testing::twelve_hour_locale_dir();
  // Stops before the environment is changed, so a machine that cannot make the locale leaves no
  // variable set for later tests.
  ASSERT_FALSE(locales.empty()) << "localedef could not make " << testing::kTwelveHourLocale;
  ::setenv("LOCPATH", locales.c_str(), 1);
  const struct {
    const char* lc_all;
    platform::Hours24 hours24;
  } kCases[] = {
      {testing::kTwelveHourLocale, false},  // its time format is "%r"
      {"C", true},
      {"xx_NOWHERE.UTF-8", std::nullopt},   // no such locale
  };
  // LC_ALL outranks LANG and the other LC_ variables, so the machine's own locale settings do not
  // affect the result. A locale that does not exist gives no answer instead of the 24 hours of
  // "C".
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.lc_all);
    ::setenv("LC_ALL", c.lc_all, 1);
    // EXPECT, not ASSERT: after a failure the test still has to reach the two unsetenv calls, or
    // the variables would remain for the tests that follow.
    EXPECT_EQ(platform::locale_clock_preference(), c.hours24);
  }
  ::unsetenv("LC_ALL");
  ::unsetenv("LOCPATH");
}

// The template has no quotes around its placeholders; the filling adds them. Texts come out as
// escaped string literals, while the protocol number, the booleans and undefined stay bare.
// __PROTOCOL__ stands at both ends to show that every occurrence is filled.
TEST(InitScript, FillsThePlaceholdersInOrder) {
  const std::string_view kTemplate =
      "p=__PROTOCOL__;v=__VERSION__;o=__PLATFORM__;pip=__PIP__;d=__DEVICE__;h=__HOURS24__;p2=__PROTOCOL__";
  const struct {
    const char* name;
    std::string device;
    platform::Hours24 hours24;
    std::string script;
  } kCases[] = {  // "0.28.0" stands for the program's version
      {"plain", "box", true, "p=2;v=\"0.28.0\";o=\"linux\";pip=false;d=\"box\";h=true;p2=2"},
      {"escaped device", "a\"b\\c\n", false,
       "p=2;v=\"0.28.0\";o=\"linux\";pip=false;d=\"a\\\"b\\\\c\\n\";h=false;p2=2"},
      // The clock is filled last, so it reaches into the device name; the
      // earlier placeholders do not.
      {"placeholders in the device", "x__HOURS24__y__PROTOCOL__", std::nullopt,
       "p=2;v=\"0.28.0\";o=\"linux\";pip=false;d=\"xundefinedy__PROTOCOL__\";h=undefined;p2=2"},
  };
  const std::string version = "v=\"" + std::string(base::program_version()) + "\";";
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string script = c.script;
    // 11 is the length of v="0.28.0"; with its semicolon. Each script in the table has to contain
    // exactly that text: otherwise find returns npos and replace throws.
    script.replace(script.find("v=\"0.28.0\";"), 11, version);
    EXPECT_EQ(fill_init_script(kTemplate, c.device, c.hours24), script);
  }
  EXPECT_EQ(fill_init_script("no placeholders", "d", true), "no placeholders");
}

}  // namespace
}  // namespace palomerine::app
