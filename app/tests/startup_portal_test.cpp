// startup_portal_test.cpp: the clock preference of the real executable,
// asked of a stand-in settings portal (app_fake_portal) on a private session
// bus. The bus has no service folders, so nothing of this machine's desktop
// is started on it; a locale made by localedef gives the 12-hour fallback.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "app/tests/app_run.h"
#include "app/tests/locale_fixture.h"

namespace palomerine::app {
namespace {

namespace fs = std::filesystem;
using testing::AppSandbox;
using testing::log_lines_with;
using testing::read_file;
using testing::read_log;

using Strings = std::vector<std::string>;

const fs::path kFakePortal = PALOMERINE_FAKE_PORTAL;

// A session bus that listens in `folder` and starts no services.
fs::path write_bus_config(const fs::path& folder) {
  const fs::path config = folder / "bus.conf";
  testing::write_file(config,
                      "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                      " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                      "<busconfig>\n"
                      "  <type>session</type>\n"
                      "  <listen>unix:dir=" + folder.string() + "</listen>\n"
                      "  <auth>EXTERNAL</auth>\n"
                      "  <policy context=\"default\">\n"
                      "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                      "    <allow eavesdrop=\"true\"/>\n"
                      "    <allow own=\"*\"/>\n"
                      "  </policy>\n"
                      "</busconfig>\n");
  return config;
}

struct PortalRun {
  rig::CommandResult result;
  std::string hours24_line;  // the debug line with the value the page gets
  std::string calls;         // the portal methods called, one per line
};

// Runs the executable with `locale` as LC_ALL; with a fake portal answering
// `read_one` and `read` unless `portal` is false.
PortalRun run_with_portal(bool portal, const std::string& read_one, const std::string& read,
                          const std::string& locale) {
  AppSandbox box;
  const fs::path calls = box.root() / "calls";
  Strings env = box.base_env();
  env.push_back("LOCPATH=" + testing::twelve_hour_locale_dir().string());
  env.push_back("LC_ALL=" + locale);
  env.push_back("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1");
  testing::write_file(box.root() / "lsan.supp", testing::kLocpathLeakSuppression);
  env.push_back("LSAN_OPTIONS=suppressions=" + (box.root() / "lsan.supp").string());
  Strings command = {"dbus-run-session", "--config-file=" + write_bus_config(box.root()).string(), "--"};
  if (portal) {
    command.insert(command.end(), {kFakePortal.string(), "--read-one", read_one, "--read", read, "--record",
                                   calls.string(), "--"});
  }
  command.push_back(testing::kExecutable.string());
  PortalRun run{testing::run_with_env(env, command), {}, {}};
  run.hours24_line = log_lines_with(read_log(box.data_dir()), "hours24=");
  run.calls = read_file(calls);
  return run;
}

struct PortalCase {
  const char* name;
  bool portal;
  std::string read_one;
  std::string read;
  std::string locale;
  std::string hours24;
  std::string calls;
};

void check(std::initializer_list<PortalCase> cases) {
  ASSERT_FALSE(testing::twelve_hour_locale_dir().empty()) << "localedef could not make the 12-hour locale";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const PortalRun run = run_with_portal(c.portal, c.read_one, c.read, c.locale);
    ASSERT_TRUE(testing::reached_the_window(run.result)) << rig::describe_command({"dbus-run-session"}, run.result);
    EXPECT_TRUE(run.hours24_line.ends_with(" hours24=" + c.hours24 + "\n")) << run.hours24_line;
    EXPECT_EQ(run.calls, c.calls);
  }
}

const std::string kTwelve = testing::kTwelveHourLocale;

TEST(StartupPortal, ReadOneAnswers) {
  check({
      {"24h beats a 12-hour locale", true, "s:24h", "s:12h", kTwelve, "true", "ReadOne\n"},
      {"12h", true, "s:12h", "unknown", "C", "false", "ReadOne\n"},
      {"a number: the locale, Read not asked", true, "i:24", "vs:24h", kTwelve, "false", "ReadOne\n"},
      {"another text: the locale", true, "s:24", "vs:24h", "C", "true", "ReadOne\n"},
      {"nested like Read: the locale", true, "vs:24h", "vs:24h", kTwelve, "false", "ReadOne\n"},
  });
}

// This machine's portal has no ReadOne; its Read nests the value one deeper.
TEST(StartupPortal, OlderPortalsAreAskedWithRead) {
  check({
      {"Read 24h", true, "unknown", "vs:24h", kTwelve, "true", "ReadOne\nRead\n"},
      {"Read 12h", true, "unknown", "vs:12h", "C", "false", "ReadOne\nRead\n"},
      {"Read without its extra variant: the locale", true, "unknown", "s:24h", kTwelve, "false", "ReadOne\nRead\n"},
      {"neither method: the locale", true, "unknown", "unknown", kTwelve, "false", "ReadOne\nRead\n"},
  });
}

TEST(StartupPortal, WithoutAPortalTheLocaleDecides) {
  check({
      {"12-hour locale", false, "", "", kTwelve, "false", ""},
      {"C locale", false, "", "", "C", "true", ""},
      {"no such locale", false, "", "", "xx_NOWHERE.UTF-8", "undefined", ""},
  });
}

TEST(StartupPortal, ASilentPortalIsGivenOneSecond) {
  ASSERT_FALSE(testing::twelve_hour_locale_dir().empty());
  const auto start = std::chrono::steady_clock::now();
  const PortalRun run = run_with_portal(true, "silent", "vs:24h", testing::kTwelveHourLocale);
  const auto took = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(testing::reached_the_window(run.result)) << run.result.err;
  EXPECT_TRUE(run.hours24_line.ends_with(" hours24=false\n")) << run.hours24_line;
  EXPECT_EQ(run.calls, "ReadOne\n");  // a time-out is not an unknown method
  EXPECT_GE(took, std::chrono::milliseconds(1000));
}

TEST(StartupPortal, NoSessionBus) {
  AppSandbox box;
  // No bus address and no display: the bus cannot be reached or started.
  const auto run = testing::run_app({"HOME=" + box.home().string(), "PALOMERINE_WEB_DIR=" + box.web().string(),
                                     "PALOMERINE_LOG=debug", "LC_ALL=C", "WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1"});
  ASSERT_TRUE(testing::reached_the_window(run)) << run.err;
  EXPECT_TRUE(log_lines_with(read_log(box.data_dir()), "hours24=").ends_with(" hours24=true\n"));
}

}  // namespace
}  // namespace palomerine::app
