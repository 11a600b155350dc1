// environment_proxy_test.cpp: which variable names a request's proxy, and
// how its value splits into the address libcurl gets and the user
// information it gets apart, or is refused.
#include "base/src/environment_proxy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "tests/rig/scoped_env.h"

namespace palomerine::base {
namespace {

constexpr std::array<const char*, 7> kVariables = {"http_proxy",  "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
                                                   "all_proxy",   "ALL_PROXY",  "Https_Proxy"};

// Every proxy variable unset, then `set` (name, value) set.
std::string chosen(std::string_view scheme, const std::vector<std::pair<const char*, const char*>>& set) {
  std::vector<std::unique_ptr<rig::ScopedEnv>> env;
  for (const char* name : kVariables) env.push_back(std::make_unique<rig::ScopedEnv>(name, std::nullopt));
  for (const auto& [name, value] : set) env.push_back(std::make_unique<rig::ScopedEnv>(name, value));
  const std::optional<ProxyVariable> variable = proxy_variable(scheme);
  while (!env.empty()) env.pop_back();  // restored in the reverse order
  return variable ? std::string(variable->name) + "=" + variable->value : "none";
}

TEST(EnvironmentProxy, TheVariableIsTheOneLibcurlWouldRead) {
  const struct {
    const char* scheme;
    std::vector<std::pair<const char*, const char*>> set;
    const char* expected;
  } kCases[] = {
      {"http", {}, "none"},
      {"http", {{"http_proxy", "a:1"}, {"all_proxy", "b:1"}}, "http_proxy=a:1"},
      // A web server sets HTTP_PROXY from a request's header: never read.
      {"http", {{"HTTP_PROXY", "a:1"}}, "none"},
      {"http", {{"HTTP_PROXY", "a:1"}, {"ALL_PROXY", "b:1"}}, "ALL_PROXY=b:1"},
      {"http", {{"https_proxy", "a:1"}}, "none"},
      {"https", {{"HTTPS_PROXY", "a:1"}, {"all_proxy", "b:1"}}, "HTTPS_PROXY=a:1"},
      {"https", {{"https_proxy", "a:1"}, {"HTTPS_PROXY", "b:1"}}, "https_proxy=a:1"},
      {"https", {{"Https_Proxy", "a:1"}}, "none"},
      {"https", {{"all_proxy", "a:1"}, {"ALL_PROXY", "b:1"}}, "all_proxy=a:1"},
      // Empty is unset.
      {"https", {{"https_proxy", ""}, {"all_proxy", "b:1"}}, "all_proxy=b:1"},
      {"http", {{"http_proxy", ""}}, "none"},
      {"ftp", {{"all_proxy", "a:1"}}, "none"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.scheme) + " " + c.expected);
    EXPECT_EQ(chosen(c.scheme, c.set), c.expected);
  }
}

// The host a no_proxy list names goes direct, whatever the proxy variable
// holds, a value refused for its user information included; any other host
// takes the proxy or its refusal. The list is no_proxy, else NO_PROXY, as
// libcurl reads them.
TEST(EnvironmentProxy, AHostNoProxyNamesGoesDirectWhateverTheProxyVariableHolds) {
  constexpr const char* kBad = "http://us/er:pa/ss@127.0.0.1:18081";
  const struct {
    const char* no_proxy;
    const char* no_proxy_upper;
    const char* http_proxy;
    const char* host;
    const char* expected;
  } kCases[] = {
      {"127.0.0.1,localhost", nullptr, kBad, "127.0.0.1", "direct"},
      {"127.0.0.1,localhost", nullptr, kBad, "127.0.0.2", "refused"},
      {"127.0.0.1,localhost", nullptr, "http://a:b@proxy:1", "localhost", "direct"},
      {"127.0.0.1,localhost", nullptr, "http://a:b@proxy:1", "example.com", "http://proxy:1"},
      {nullptr, "127.0.0.0/8", kBad, "127.0.0.2", "direct"},
      {"", "127.0.0.0/8", kBad, "127.0.0.2", "direct"},  // empty is unset
      {"example.com", "127.0.0.0/8", kBad, "127.0.0.2", "refused"},
      {"*", nullptr, kBad, "[::1]", "direct"},
      {nullptr, nullptr, kBad, "127.0.0.1", "refused"},
      {"127.0.0.1", nullptr, nullptr, "example.com", "direct"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.host) + " no_proxy=" + (c.no_proxy ? c.no_proxy : "(unset)") +
                 " NO_PROXY=" + (c.no_proxy_upper ? c.no_proxy_upper : "(unset)"));
    const auto value = [](const char* text) { return text ? std::optional<std::string>(text) : std::nullopt; };
    rig::ScopedEnv no_proxy("no_proxy", value(c.no_proxy));
    rig::ScopedEnv no_proxy_upper("NO_PROXY", value(c.no_proxy_upper));
    rig::ScopedEnv http_proxy("http_proxy", value(c.http_proxy));
    rig::ScopedEnv all_proxy("all_proxy", std::nullopt);
    rig::ScopedEnv all_proxy_upper("ALL_PROXY", std::nullopt);
    const Result<ProxySetting, std::string> proxy = environment_proxy("http", c.host);
    const std::string outcome = !proxy.has_value()           ? "refused"
                                : proxy.value().address.empty() ? "direct"
                                                                : proxy.value().address;
    EXPECT_EQ(outcome, c.expected);
    if (!proxy.has_value()) {
      EXPECT_TRUE(proxy.error().starts_with("the proxy in http_proxy is not used")) << proxy.error();
    }
  }
}

// "address | userinfo", "address" without user information, or the refusal.
std::string read(std::string_view value) {
  const Result<ProxySetting, std::string> read = read_proxy(ProxyVariable{"all_proxy", std::string(value)});
  if (!read.has_value()) return "refused: " + read.error();
  const ProxySetting& setting = read.value();
  return setting.userinfo ? setting.address + " | " + *setting.userinfo : setting.address;
}

TEST(EnvironmentProxy, TheUserInformationGoesApartFromTheAddress) {
  const struct {
    const char* value;
    const char* expected;
  } kCases[] = {
      {"http://proxy.example:3128", "http://proxy.example:3128"},
      {"proxy.example:3128", "proxy.example:3128"},
      {"http://alice:secret@proxy.example:3128", "http://proxy.example:3128 | alice:secret"},
      {"alice:secret@proxy.example:3128", "proxy.example:3128 | alice:secret"},
      {"SOCKS5h://alice:secret@[::1]:1080/", "SOCKS5h://[::1]:1080/ | alice:secret"},
      {"socks4a://alice:secret@proxy", "socks4a://proxy | alice:secret"},
      // Escapes stay for libcurl to decode, as it does an address's.
      {"http://a%40b:p%3Aw%2F%25@proxy:1", "http://proxy:1 | a%40b:p%3Aw%2F%25"},
      {"http://alice@proxy:1", "http://proxy:1 | alice"},
      {"http://:pw@proxy:1", "http://proxy:1 | :pw"},
      {"http://@proxy:1", "http://proxy:1 | "},
      {"p%20w:é@[::1]:8080", "[::1]:8080 | p%20w:é"},
      // No scheme: "://" only after a character a scheme cannot hold.
      {"1http://alice:secret@proxy", "refused"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.value);
    const std::string outcome = read(c.value);
    if (std::string_view(c.expected) == "refused") {
      EXPECT_TRUE(outcome.starts_with("refused: ")) << outcome;
    } else {
      EXPECT_EQ(outcome, c.expected);
    }
  }
}

// libcurl ends an address's authority at its first "/", "?" or "#", where we
// split at the last "@": a user information holding one of them would be
// read two ways, and libcurl's error texts would then quote a piece of it.
// Every piece of these values' credentials starts with "Q".
TEST(EnvironmentProxy, UserInformationReadTwoWaysIsRefusedWithoutQuotingIt) {
  const char* kValues[] = {
      "Quser:Qab://Qcd@proxy.example:3128",       // no scheme; "://" in the password
      "http://Quser:Q1234/Qrest@proxy.example:3128",  // libcurl: host "Quser", port 1234
      "http://Quser:Q1234#Qrest@proxy.example:3128",
      "http://Quser:Q1234?Qrest@proxy.example:3128",
      "http://Quser:/Qrest@proxy.example:3128",
      "socks5h://Quser:Q1234/Qrest@proxy.example:1080",
      "http://Quser/Qrest@proxy.example:3128",
      "Quser:/Qrest@proxy.example:3128",  // libcurl: the scheme "Quser"
      "Qalice:Qse/cr@t@proxy:8080",
      "socks5h://Qbob:Qp@Qss@[::1]:1080",
      "http://proxy.example:3128/Qpath@Qx",  // an "@" in the path reads as ours
  };
  for (const char* value : kValues) {
    SCOPED_TRACE(value);
    const Result<ProxySetting, std::string> read = read_proxy(ProxyVariable{"https_proxy", value});
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error(),
              "the proxy in https_proxy is not used: its user name and password must write \"/\", \"?\", \"#\" and "
              "\"@\" as %2F, %3F, %23 and %40");
  }
}

// A value is checked whole: whatever in it would keep libcurl from using the
// proxy is refused here, naming the variable and what is wrong, as waiting
// cannot mend it. Every piece of these credentials starts with "Q".
TEST(EnvironmentProxy, AValueLibcurlCannotUseIsRefusedSayingWhatIsWrong) {
  constexpr const char* kSpace = "it holds white space or a control character";
  constexpr const char* kScheme = "its scheme is none of http, https, socks4, socks4a, socks5 and socks5h";
  constexpr const char* kNoHost = "it names no host";
  constexpr const char* kHost = "its host is neither a name nor an address";
  constexpr const char* kIpv6 = "its IPv6 address is not well formed";
  constexpr const char* kPort = "its port is not a number from 1 to 65535";
  const struct {
    const char* value;
    const char* why;
  } kCases[] = {
      {"foo://Qu:Qp@proxy:3128", kScheme},
      {"ftp://proxy:3128", kScheme},
      {"socks://proxy:1080", kScheme},
      {"http:/proxy:3128", kScheme},  // libcurl would take "http" for a scheme
      {"proxy:/", kScheme},
      {"http://:3128", kNoHost},
      {"http://Qu:Qp@:3128", kNoHost},
      {"http://", kNoHost},
      {"http:///proxy:3128", kNoHost},
      {"http://pro!xy:3128", kHost},
      {"http://a,b:3128", kHost},
      {"http://bücher.test:3128", kHost},
      {"http://pro%20xy:3128", kHost},
      {"http://pro%xy:3128", kHost},
      {"http://proxy]:3128", kHost},
      {"http://[::1:3128", kIpv6},
      {"http://Qu:Qp@[::1]x:3128", kIpv6},
      {"http://[::g]:3128", kIpv6},
      {"http://[v1.x]:3128", kIpv6},
      {"http://[fe80::1%25]:3128", kIpv6},
      {"http://[fe80::1%lo]:3128", kIpv6},
      {"http://::1", kIpv6},
      {"fe80::1:3128", kIpv6},
      {"http://proxy:65536", kPort},
      {"http://proxy:0", kPort},
      {"http://proxy:99999999999999999999999", kPort},
      {"http://proxy:3128x", kPort},
      {"http://proxy:+3128", kPort},
      {"http://proxy:-1", kPort},
      {"http://proxy:3128:", kPort},
      {"http://Qu:Qp@[::1]:http", kPort},
      {"http://proxy:3128 ", kSpace},
      {" http://proxy:3128", kSpace},
      {"http://pro xy:3128", kSpace},
      {"http://proxy:3128/\t", kSpace},
      {"http://Q u:Qp@proxy:3128", kSpace},
      {"http://Qu:Q\x7fp@proxy:3128", kSpace},
      {"http://Qu:Q\xc2\x85p@proxy:3128", kSpace},  // U+0085
      {"http://Qu:Q\xe2\x80\x83p@proxy:3128", kSpace},  // U+2003
      {"http://proxy:3128\n", kSpace},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.value);
    const Result<ProxySetting, std::string> read = read_proxy(ProxyVariable{"http_proxy", c.value});
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error(), std::string("the proxy in http_proxy is not used: ") + c.why);
  }
}

// Forms libcurl reads and uses go to it as they are: what follows the
// authority it passes over, an empty port is its default, a port may have
// leading zeros, and a host may be percent-escaped or an IPv6 address with a
// zone.
TEST(EnvironmentProxy, EveryFormLibcurlUsesPasses) {
  const char* kValues[] = {
      "http://proxy:3128/",
      "http://proxy:3128/any/path?q=1#f",
      "HTTPS://proxy",
      "Socks5H://proxy:1080",
      "socks4://10.0.0.1:1080",
      "proxy.example",
      "proxy.example:3128",
      "http://proxy:",
      "http://proxy:00080",
      "http://proxy:65535",
      "http://proxy:1",
      "http://a_b-c~d.example:1",
      "http://pro%78y:1",
      "http://[::ffff:127.0.0.1]:1",
      "http://[fe80::1%25eth0]:1",
      "[::1]",
  };
  for (const char* value : kValues) {
    SCOPED_TRACE(value);
    EXPECT_EQ(read(value), value);
  }
}

// What no reader takes more of for a user name and password than we do.
TEST(EnvironmentProxy, TheUserInformationIsWhatStandsBeforeTheLastAt) {
  const struct {
    const char* value;
    std::optional<std::string_view> userinfo;
  } kCases[] = {
      {"http://annabel:k3y@s3cret:9/x@proxy.example:3128", "annabel:k3y@s3cret:9/x"},
      {"socks5h://u:p@h:1080", "u:p"},
      {"bob:hunter2@proxy:8080", "bob:hunter2"},
      {"1http://a:b@h", "1http://a:b"},  // no scheme starts with a digit
      {"http://@proxy", ""},
      {"http://proxy.example:3128", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(proxy_userinfo(c.value), c.userinfo);
  }
}

TEST(EnvironmentProxy, EveryProxyVariableButNoProxyIsListed) {
  rig::ScopedEnv http("http_proxy", "http://a:b@h1");
  rig::ScopedEnv ftp("FTP_PROXY", "ftp://c:d@h2");
  rig::ScopedEnv mixed("Socks_Proxy", "socks5://e:f@h3");
  rig::ScopedEnv empty("all_proxy", "");
  rig::ScopedEnv hosts("no_proxy", "g:h@h4");
  rig::ScopedEnv hosts_upper("NO_PROXY", "i:j@h5");
  rig::ScopedEnv other("proxy", "k:l@h6");
  std::vector<std::string> values = proxy_variable_values();
  std::sort(values.begin(), values.end());
  std::vector<std::string> ours;
  for (const std::string& value : values) {
    if (value.ends_with("@h1") || value.ends_with("@h2") || value.ends_with("@h3") || value.ends_with("@h4") ||
        value.ends_with("@h5") || value.ends_with("@h6") || value.empty()) {
      ours.push_back(value);
    }
  }
  EXPECT_EQ(ours, (std::vector<std::string>{"ftp://c:d@h2", "http://a:b@h1", "socks5://e:f@h3"}));
}

}  // namespace
}  // namespace palomerine::base
