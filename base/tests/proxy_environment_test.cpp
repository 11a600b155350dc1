// proxy_environment_test.cpp: start-up's replacement of the proxy values we
// refuse, seen from the environment every later reader and child gets and
// from our own reading, which keeps the values as the user set them.
#include "base/src/proxy_environment.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/src/environment_proxy.h"
#include "tests/rig/scoped_env.h"

namespace palomerine::base {
namespace {

// The variables whose value ends in one of `marks`, as "name=value", sorted:
// the test's own among whatever the environment holds.
std::vector<std::string> ours(const std::vector<NamedProxyValue>& variables, const std::vector<std::string>& marks) {
  std::vector<std::string> kept;
  for (const NamedProxyValue& variable : variables) {
    if (std::any_of(marks.begin(), marks.end(), [&](const std::string& mark) { return variable.value.ends_with(mark); })) {
      kept.push_back(variable.name + "=" + variable.value);
    }
  }
  std::sort(kept.begin(), kept.end());
  return kept;
}

TEST(ProxyEnvironment, EveryVariableNamedForAProxyButNoProxyIsOne) {
  const struct {
    const char* name;
    bool proxy;
  } kCases[] = {
      {"http_proxy", true},  {"HTTPS_PROXY", true}, {"Socks_Proxy", true}, {"ftp_proxy", true},
      {"_proxy", true},      {"no_proxy", false},   {"NO_PROXY", false},   {"No_Proxy", false},
      {"proxy", false},      {"http_proxy2", false}, {"httpproxy", false}, {"", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_proxy_variable_name(c.name), c.proxy);
  }
}

TEST(ProxyEnvironment, WithoutAReplacementTheUsersValuesAreTheEnvironments) {
  rig::ScopedEnv http("http_proxy", "http://a:b@h1");
  rig::ScopedEnv ftp("FTP_PROXY", "ftp://c:d@h2");
  rig::ScopedEnv mixed("Socks_Proxy", "socks5://e:f@h3");
  rig::ScopedEnv empty("all_proxy", "");
  rig::ScopedEnv hosts("no_proxy", "g:h@h4");
  rig::ScopedEnv hosts_upper("NO_PROXY", "i:j@h5");
  rig::ScopedEnv other("proxy", "k:l@h6");
  EXPECT_EQ(ours(user_proxy_variables(), {"@h1", "@h2", "@h3", "@h4", "@h5", "@h6"}),
            (std::vector<std::string>{"FTP_PROXY=ftp://c:d@h2", "Socks_Proxy=socks5://e:f@h3",
                                      "http_proxy=http://a:b@h1"}));
  EXPECT_EQ(user_proxy_value("http_proxy"), "http://a:b@h1");
  EXPECT_EQ(user_proxy_value("no_proxy"), "g:h@h4");
  EXPECT_EQ(user_proxy_value("all_proxy"), "");
  EXPECT_EQ(user_proxy_value("https_proxy_unset_here"), std::nullopt);
}

// The replacement changes the process's environment once and for good, so it
// runs in a child of the test; the child's exit status says whether every
// check held, and its standard error which did not.
void replace_and_check() {
  bool ok = true;
  const auto check = [&](bool holds, const std::string& what) {
    if (!holds) std::fprintf(stderr, "failed: %s\n", what.c_str());
    ok = ok && holds;
  };
  // A "/" in the password, an "@" after the host, a scheme no proxy has:
  // refused. A well-written value, no_proxy and an empty value: left alone.
  ::setenv("http_proxy", "http://Quser:80/Qpass@127.0.0.1:3128", 1);
  ::setenv("HTTPS_PROXY", "http://proxy.example:3128/x@y", 1);
  ::setenv("Ftp_Proxy", "ftp://Qalice:Qsecret@127.0.0.1:21", 1);
  ::setenv("all_proxy", "socks5h://Qbob:Qword@127.0.0.1:1080", 1);
  ::setenv("no_proxy", "Qhost.example:1@x", 1);
  ::setenv("https_proxy", "", 1);

  const std::vector<std::string> refusals = replace_refused_proxies();
  std::vector<std::string> sorted = refusals;
  std::sort(sorted.begin(), sorted.end());
  const std::string delimiters =
      " is not used: its user name and password must write \"/\", \"?\", \"#\" and \"@\" as %2F, %3F, %23 and %40";
  check(sorted == std::vector<std::string>{"the proxy in Ftp_Proxy is not used: its scheme is none of http, https, "
                                           "socks, socks4, socks4a, socks5 and socks5h",
                                           "the proxy in HTTPS_PROXY" + delimiters,
                                           "the proxy in http_proxy" + delimiters},
        "the refusals, one per refused variable");

  // What every later reader and child finds.
  for (const char* name : {"http_proxy", "HTTPS_PROXY", "Ftp_Proxy"}) {
    const char* now = ::getenv(name);
    check(now != nullptr && now == kFailingProxy, std::string(name) + " holds the failing proxy");
  }
  check(std::string(::getenv("all_proxy")) == "socks5h://Qbob:Qword@127.0.0.1:1080", "a used value stays");
  check(std::string(::getenv("no_proxy")) == "Qhost.example:1@x", "no_proxy stays");
  check(std::string(::getenv("https_proxy")).empty(), "an empty value stays");

  // Our own reading: the values as the user set them, and their verdicts.
  check(user_proxy_value("http_proxy") == "http://Quser:80/Qpass@127.0.0.1:3128", "http_proxy as set");
  check(user_proxy_value("HTTPS_PROXY") == "http://proxy.example:3128/x@y", "HTTPS_PROXY as set");
  const Result<ProxySetting, std::string> http = environment_proxy("http", "cdn.example");
  check(!http.has_value() && http.error() == "the proxy in http_proxy" + delimiters, "http's refusal is the user's");
  const std::vector<std::string> listed =
      ours(user_proxy_variables(), {"@127.0.0.1:3128", "/x@y", "@127.0.0.1:21", "@127.0.0.1:1080"});
  check(listed == std::vector<std::string>{"Ftp_Proxy=ftp://Qalice:Qsecret@127.0.0.1:21",
                                           "HTTPS_PROXY=http://proxy.example:3128/x@y",
                                           "all_proxy=socks5h://Qbob:Qword@127.0.0.1:1080",
                                           "http_proxy=http://Quser:80/Qpass@127.0.0.1:3128"},
        "every variable as the user set it");

  // A second call finds the failing proxy, which it would refuse too, and
  // changes nothing.
  check(replace_refused_proxies().empty(), "a second call refuses nothing");
  check(user_proxy_value("http_proxy") == "http://Quser:80/Qpass@127.0.0.1:3128", "still as set");
  std::exit(ok ? 0 : 1);
}

TEST(ProxyEnvironment, ARefusedValueGivesWayToTheFailingProxyWhileOurReadingKeepsIt) {
  EXPECT_EXIT(replace_and_check(), testing::ExitedWithCode(0), "");
}

// A host beyond ASCII is judged in the user's character set, as our own
// requests judge it once the toolkit has taken the user's locale: a UTF-8
// locale lets libcurl write it in punycode, the C locale does not. The
// program's own locale is left as it was.
void judge_in(const char* locale, bool refused) {
  ::setenv("LC_ALL", locale, 1);
  ::setenv("http_proxy", "http://b\xC3\xBC" "cher.test:3128", 1);
  const std::vector<std::string> refusals = replace_refused_proxies();
  const std::vector<std::string> expected =
      refused ? std::vector<std::string>{"the proxy in http_proxy is not used: its host name cannot be written in "
                                         "ASCII (punycode) here"}
              : std::vector<std::string>{};
  bool ok = refusals == expected;
  if (!ok) std::fprintf(stderr, "failed: the refusals in %s\n", locale);
  const std::string now = ::getenv("http_proxy");
  if ((now == kFailingProxy) != refused) {
    std::fprintf(stderr, "failed: http_proxy=%s in %s\n", now.c_str(), locale);
    ok = false;
  }
  if (std::string(std::setlocale(LC_CTYPE, nullptr)) != "C") {
    std::fprintf(stderr, "failed: the locale was left changed\n");
    ok = false;
  }
  std::exit(ok ? 0 : 1);
}

TEST(ProxyEnvironment, AHostBeyondAsciiIsJudgedInTheUsersCharacterSet) {
  EXPECT_EXIT(judge_in("C.UTF-8", false), testing::ExitedWithCode(0), "");
  EXPECT_EXIT(judge_in("C", true), testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace palomerine::base
