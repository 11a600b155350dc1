// no_proxy_test.cpp: which hosts a no_proxy list names. Each row's answer is
// what libcurl 7.88 answers for it, but for the IPv6 rows, which follow
// libcurl's documented reading of addresses and ranges, and the ranges with
// a sign, which follow newer curl: a "+" is taken, and a negative range
// names nothing.
#include "base/src/no_proxy.h"

#include <gtest/gtest.h>

namespace palomerine::base {
namespace {

TEST(NoProxy, ListsNameHostsAsLibcurlReadsThem) {
  const struct {
    const char* list;
    const char* host;
    bool named;
  } kCases[] = {
      // Names: the host and the hosts below it, in any case.
      {"example.com", "example.com", true},
      {"example.com", "www.example.com", true},
      {"example.com", "a.b.example.com", true},
      {"example.com", "nonexample.com", false},
      {"www.example.com", "example.com", false},
      {"com", "example.com", true},
      {"m", "example.com", false},
      {"EXAMPLE.Com", "example.com", true},
      {"example.com", "EXAMPLE.COM", true},
      // A leading dot, and a trailing one on either side, change nothing.
      {".example.com", "example.com", true},
      {".example.com", "www.example.com", true},
      {"example.com.", "example.com", true},
      {"example.com", "example.com.", true},
      {".", "example.com", false},
      {"*.example.com", "www.example.com", false},
      {"example.com:80", "example.com", false},
      // The list: commas, blanks or both between entries; empty ones skipped.
      {"a.test,example.com", "example.com", true},
      {"a.test, example.com ,b.test", "example.com", true},
      {" \texample.com\t ", "example.com", true},
      {"a.test example.com", "example.com", true},
      {",,example.com,,", "example.com", true},
      {"a.test,b.test", "example.com", false},
      {"", "example.com", false},
      {",", "example.com", false},
      // "*" only as the whole list.
      {"*", "example.com", true},
      {"*", "[::1]", true},
      {"*", "127.0.0.1", true},
      {" *", "example.com", false},
      {"a.test,*", "example.com", false},
      // IPv4: the address alone, or a range.
      {"127.0.0.1", "127.0.0.1", true},
      {"127.0.0.1", "127.0.0.2", false},
      {"127.0.0.0/8", "127.0.0.2", true},
      {"127.255.0.0/8", "127.0.0.2", true},
      {"10.1.2.0/23", "10.1.3.255", true},
      {"10.1.2.0/23", "10.1.4.0", false},
      {"10.1.2.3/32", "10.1.2.3", true},
      {"127.0.0.1/0", "127.0.0.2", false},  // 0 bits: the address alone
      {"127.0.0.1/x", "127.0.0.1", true},
      {"10.0.0.0/33", "10.0.0.0", false},
      {"10.0.0.0/99999999999999999999999", "10.0.0.0", false},
      {"0.0.0.0/1", "127.0.0.1", true},
      {"0.0.0.0/1", "128.0.0.1", false},
      // A range with a sign: "+" is taken, a negative number is no range.
      {"127.0.0.1/+8", "127.0.0.2", true},
      {"127.0.0.1/+8", "128.0.0.1", false},
      {"127.0.0.1/+32", "127.0.0.1", true},
      {"127.0.0.1/+33", "127.0.0.1", false},
      {"127.0.0.1/-1", "127.0.0.1", false},
      {"127.0.0.1/-0", "127.0.0.1", true},  // 0: the address alone
      {"127.0.0.1/+", "127.0.0.1", true},   // no digits: 0, the address alone
      {"127.0.0.1/++8", "127.0.0.2", false},
      {"127.0.0.1/8x", "127.0.0.2", true},  // the digits up to another byte
      // Addresses name addresses, names name names.
      {"localhost", "127.0.0.1", false},
      {"127.0.0.1", "localhost", false},
      {".0.0.1", "127.0.0.1", false},
      {"127.1", "127.0.0.1", false},
      {"0.0.1", "127.0.0.1", false},
      // IPv6, written without brackets.
      {"::1", "[::1]", true},
      {"[::1]", "[::1]", false},
      {"0:0::1", "[::1]", true},
      {"::1", "[::2]", false},
      {"2001:DB8::/32", "[2001:db8:ffff::5]", true},
      {"2001:db8::/32", "[2001:db9::5]", false},
      {"2001:db8::/127", "[2001:db8::1]", true},
      {"2001:db8::/127", "[2001:db8::2]", false},
      {"2001:db8::/129", "[2001:db8::]", false},
      {"2001:db8::/+32", "[2001:db8:ffff::5]", true},
      {"2001:db8::/-32", "[2001:db8::]", false},
      {"127.0.0.1", "[::ffff:127.0.0.1]", false},
      {"::ffff:127.0.0.1", "127.0.0.1", false},
      {"::ffff:127.0.0.1", "[::ffff:127.0.0.1]", true},
      {"a.test,::1 127.0.0.0/8", "[::1]", true},
      {"", "", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string("\"") + c.list + "\" " + c.host);
    EXPECT_EQ(no_proxy_names(c.list, c.host), c.named);
  }
}

}  // namespace
}  // namespace palomerine::base
