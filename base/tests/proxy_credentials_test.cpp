// proxy_credentials_test.cpp: which proxies of the environment hold
// credentials, and their masking in texts that quote them, whole or cut.
#include "base/src/proxy_credentials.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/rig/scoped_env.h"

namespace palomerine::base {
namespace {

TEST(ProxyCredentials, EveryProxyVariableWithUserInformationCounts) {
  rig::ScopedEnv http{"http_proxy", "http://alice:secret@proxy.example:3128"};
  rig::ScopedEnv all{"ALL_PROXY", "socks5h://bob:p@ss@[::1]:1080"};
  rig::ScopedEnv https{"Https_Proxy", "carol:pw/#x@proxy:8080"};  // no scheme; "/" and "#" in the password
  rig::ScopedEnv same{"ftp_proxy", "carol:pw/#x@proxy:8080"};
  rig::ScopedEnv plain{"HTTPS_PROXY", "http://proxy.example:3128"};
  rig::ScopedEnv none{"no_proxy", "localhost,127.0.0.1"};
  rig::ScopedEnv other{"proxy", "dave:secret@proxy"};  // not a proxy variable
  std::vector<std::string> found = environment_proxy_credentials();
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::string>{"alice:secret", "bob:p@ss", "carol:pw/#x"}));
}

TEST(ProxyCredentials, MaskedWholeOrCutWhereverTheTextQuotesThem) {
  const std::vector<std::string> credentials = {"alice:secret", "bob"};
  const struct {
    const char* text;
    bool cut;
    const char* expected;
  } kCases[] = {
      {"Unsupported proxy syntax in 'alice:secret@[bad:8080'", false, "Unsupported proxy syntax in '***@[bad:8080'"},
      {"Unsupported proxy syntax in 'socks5://alice:secret@[bad'", false, "Unsupported proxy syntax in 'socks5://***@[bad'"},
      {"'bob@a' and 'bob@b'", false, "'***@a' and '***@b'"},
      {"bob without an at sign", false, "bob without an at sign"},
      // Cut inside the credentials, or just before their "@".
      {"Unsupported proxy syntax in 'alice:sec", true, "Unsupported proxy syntax in '***"},
      {"Unsupported proxy syntax in 'alice:secret", true, "Unsupported proxy syntax in '***"},
      {"Unsupported proxy syntax in 'socks4a://b", true, "Unsupported proxy syntax in 'socks4a://***"},
      // Not cut: a text that ends like their start is left as it is.
      {"Unsupported proxy syntax in 'alice:sec", false, "Unsupported proxy syntax in 'alice:sec"},
      {"", true, ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(mask_proxy_credentials(c.text, credentials, c.cut), c.expected);
  }
}

}  // namespace
}  // namespace palomerine::base
