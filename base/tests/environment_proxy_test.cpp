// environment_proxy_test.cpp: which variable names a request's proxy, and
// how its value splits into the address libcurl gets and the user
// information it gets apart, or is refused, judged against libcurl itself.
#include "base/src/environment_proxy.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

#include <algorithm>
#include <clocale>
#include <array>
#include <memory>
#include <set>
#include <ostream>
#include <vector>

#include "base/src/curl_url.h"
#include "base/src/owned.h"
#include "tests/rig/refusing_port.h"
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
  constexpr const char* kBad = "http://us@er:pa@127.0.0.1:18081";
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

// "address | userinfo", "address" without user information, or "refused: "
// and why.
std::string read(std::string_view value) {
  const Result<ProxySetting, std::string> read = read_proxy(ProxyVariable{"all_proxy", std::string(value)});
  if (!read.has_value()) return "refused: " + read.error().substr(read.error().find(": ") + 2);
  const ProxySetting& setting = read.value();
  return setting.userinfo ? setting.address + " | " + *setting.userinfo : setting.address;
}

// What libcurl does with a proxy, seen from a transfer through it to a
// loopback port named "target.invalid" (a name libcurl finds in its own cache,
// so that only the proxy is ever looked up): whether it goes as far as
// looking up or connecting to the proxy (stopped there, so nothing leaves
// this machine), passes the proxy over and connects to the port itself
// (stopped as well), or refuses the proxy and fails before either.
enum class Libcurl { Tries, GoesDirect, Refuses };

std::ostream& operator<<(std::ostream& out, Libcurl verdict) {
  constexpr const char* kWords[] = {"tries", "goes direct", "refuses"};
  return out << kWords[static_cast<int>(verdict)];
}

struct Attempt {
  std::uint16_t target_port = 0;
  bool resolving = false;     // a look-up began: the proxy's
  bool to_target = false;     // a connection to the target itself
  bool to_elsewhere = false;  // a connection to any other address: the proxy's
};

Libcurl libcurl_verdict(const std::string& proxy, const std::optional<std::string>& userinfo = std::nullopt) {
  static const rig::RefusingPort target;
  Attempt attempt{.target_port = target.port()};
  using Resolving = int (*)(void*, void*, void*);
  using Opening = curl_socket_t (*)(void*, curlsocktype, curl_sockaddr*);
  const Resolving on_resolve = [](void*, void*, void* data) {
    static_cast<Attempt*>(data)->resolving = true;
    return 1;  // no look-up
  };
  const Opening on_open = [](void* data, curlsocktype, curl_sockaddr* address) {
    auto* seen = static_cast<Attempt*>(data);
    const auto* in = reinterpret_cast<const sockaddr_in*>(&address->addr);
    const bool target_address = address->family == AF_INET && in->sin_addr.s_addr == htonl(INADDR_LOOPBACK) &&
                                ntohs(in->sin_port) == seen->target_port;
    (target_address ? seen->to_target : seen->to_elsewhere) = true;
    return CURL_SOCKET_BAD;  // no connection
  };
  const std::string port = std::to_string(target.port());
  const Owned<curl_slist, curl_slist_free_all> known(
      curl_slist_append(nullptr, ("target.invalid:" + port + ":127.0.0.1").c_str()));
  const Owned<CURL, curl_easy_cleanup> curl(curl_easy_init());
  const std::string url = "http://target.invalid:" + port + "/";
  curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_RESOLVE, known.get());
  curl_easy_setopt(curl.get(), CURLOPT_PROXY, proxy.c_str());
  if (userinfo) curl_easy_setopt(curl.get(), CURLOPT_PROXYUSERPWD, userinfo->c_str());
  curl_easy_setopt(curl.get(), CURLOPT_NOPROXY, "");
  curl_easy_setopt(curl.get(), CURLOPT_RESOLVER_START_FUNCTION, on_resolve);
  curl_easy_setopt(curl.get(), CURLOPT_RESOLVER_START_DATA, &attempt);
  curl_easy_setopt(curl.get(), CURLOPT_OPENSOCKETFUNCTION, on_open);
  curl_easy_setopt(curl.get(), CURLOPT_OPENSOCKETDATA, &attempt);
  EXPECT_NE(curl_easy_perform(curl.get()), CURLE_OK);
  if (attempt.to_target) return Libcurl::GoesDirect;
  if (attempt.resolving || attempt.to_elsewhere) return Libcurl::Tries;
  return Libcurl::Refuses;
}

// The user information libcurl's parser reads in a proxy's value, as it
// stands there: "user", "user:password"; none when it reads none, or does not
// read the value.
std::optional<std::string> libcurl_userinfo(const std::string& value) {
  const Result<CurlUrl, int> parsed = parse_curl_url(value, CURLU_NON_SUPPORT_SCHEME | CURLU_GUESS_SCHEME);
  if (!parsed.has_value()) return std::nullopt;
  std::optional<std::string> user = curl_url_part(parsed.value(), CURLUPART_USER);
  const std::optional<std::string> password = curl_url_part(parsed.value(), CURLUPART_PASSWORD);
  if (!user && !password) return std::nullopt;
  return user.value_or(std::string()) + (password ? ":" + *password : std::string());
}

// The process's locale for as long as it lives; libcurl writes a host name
// beyond ASCII in punycode through it.
class ScopedLocale {
 public:
  explicit ScopedLocale(const char* name) : old_(std::setlocale(LC_ALL, nullptr)) {
    EXPECT_NE(std::setlocale(LC_ALL, name), nullptr) << name;
  }
  ~ScopedLocale() { std::setlocale(LC_ALL, old_.c_str()); }
  ScopedLocale(const ScopedLocale&) = delete;
  ScopedLocale& operator=(const ScopedLocale&) = delete;

 private:
  std::string old_;
};

constexpr const char* kSpace = "refused: it holds white space or a control character";
constexpr const char* kUserinfo =
    "refused: its user name and password must write \"/\", \"?\", \"#\" and \"@\" as %2F, %3F, %23 and %40";
constexpr const char* kScheme =
    "refused: its scheme is none of http, https, socks, socks4, socks4a, socks5 and socks5h";
constexpr const char* kNoHost = "refused: it names no host";
constexpr const char* kHost = "refused: its host is neither a name nor an address";
constexpr const char* kIdnHost = "refused: its host name cannot be written in ASCII (punycode) here";
constexpr const char* kIpv6 = "refused: its IPv6 address is not well formed";
constexpr const char* kPort = "refused: its port is not a number from 1 to 65535";
constexpr const char* kSlashes = "refused: too many \"/\" follow its scheme";
constexpr const char* kEscapedControl =
    "refused: an escape in its user name, password or host stands for a control character";
// libcurl's own words, for the one fault of a value it names and we do not.
const std::string kFileUrl =
    "refused: libcurl cannot read it as an address (" + std::string(curl_url_strerror(CURLUE_BAD_FILE_URL)) + ")";

// Each value, what we make of it, and what libcurl does where that is not
// what we do. Where libcurl would try such a proxy, our refusal is stricter
// on purpose: a control character or white space in it, port 0, or a "/",
// "?", "#" or "@" in what stands before its last "@" (which readers split
// differently, and then look up and print a piece of the password as a
// host) is never what the user meant. Where libcurl would go around it
// (an escape in the user name or password that decodes to a control
// character), we refuse too: a request never goes direct past a proxy the
// user set. Every piece of these user names and passwords starts with "Q".
struct ProxyRow {
  const char* value;
  const char* ours;                       // read()'s outcome
  std::optional<Libcurl> libcurl = {};    // libcurl's verdict where it is not ours
  const char* locale = "C";
  const char* ours_libcurl_8 = nullptr;  // where libcurl 8 reads the value otherwise
};

bool libcurl_8_or_newer() { return curl_version_info(CURLVERSION_NOW)->version_num >= 0x080000; }

const ProxyRow kProxyRows[] = {
    // As desktops and users write them.
    {"http://proxy.example:3128/", "http://proxy.example:3128/"},
    {"socks://127.0.0.1:1080/", "socks://127.0.0.1:1080/"},  // a SOCKS host in a desktop's settings
    {"SoCkS://proxy:1080", "SoCkS://proxy:1080"},
    {"https://proxy.example:8443", "https://proxy.example:8443"},
    {"proxy.example:3128", "proxy.example:3128"},
    {"proxy.example", "proxy.example"},
    {"http://Qalice:Qsecret@proxy.example:3128/", "http://proxy.example:3128/ | Qalice:Qsecret"},
    {"Qalice:Qsecret@proxy.example:3128", "proxy.example:3128 | Qalice:Qsecret"},
    {"SOCKS5h://Qalice:Qsecret@[::1]:1080/", "SOCKS5h://[::1]:1080/ | Qalice:Qsecret"},
    {"socks4a://Qalice:Qsecret@proxy", "socks4a://proxy | Qalice:Qsecret"},
    {"Socks5H://proxy:1080", "Socks5H://proxy:1080"},
    {"socks4://10.0.0.1:1080", "socks4://10.0.0.1:1080"},
    {"HTTPS://proxy", "HTTPS://proxy"},
    // A SOCKS proxy on localhost with a path: libcurl's Unix socket.
    {"socks5h://localhost/run/proxy.sock", "socks5h://localhost/run/proxy.sock"},
    // The user information as written, escapes kept for libcurl to decode.
    {"http://Qa%40b:Qp%3Aw%2F%25@proxy:1", "http://proxy:1 | Qa%40b:Qp%3Aw%2F%25"},
    {"http://Qalice@proxy:1", "http://proxy:1 | Qalice"},
    {"http://:Qpw@proxy:1", "http://proxy:1 | :Qpw"},
    {"http://Qu:@proxy:1", "http://proxy:1 | Qu:"},
    {"http://@proxy:1", "http://proxy:1 | "},
    {"Qp%20w:Qé@[::1]:8080", "[::1]:8080 | Qp%20w:Qé"},
    {"http://Qu:Qp:Qq@proxy:1", "http://proxy:1 | Qu:Qp:Qq"},
    {"http:/Qu:Qp@proxy:1", "http:/proxy:1 | Qu:Qp"},
    {"http://Qu:Qp%7E%C3%A9@proxy:1", "http://proxy:1 | Qu:Qp%7E%C3%A9"},
    // What follows the authority is passed over, as long as no "@" stands
    // there.
    {"http://proxy:3128/any/path?q=1#f", "http://proxy:3128/any/path?q=1#f"},
    // A "/", "?" or "#" before the last "@": libcurl takes the user name for
    // the host (and the password's start for the port, where it is a
    // number), FFmpeg the same; we refuse the value, and an "@" in a path is
    // the price.
    {"http://Quser:8080/Qpass@proxy.example:3128", kUserinfo, Libcurl::Tries},
    {"socks5h://Quser:77#Qpass@proxy.example:1080", kUserinfo, Libcurl::Tries},
    {"https://Quser:5?Qpass@proxy.example:3128", kUserinfo, Libcurl::Tries},
    {"http://Quser/Qpass@proxy.example:3128", kUserinfo, Libcurl::Tries},
    {"http://Quser:/Qrest@proxy.example:3128", kUserinfo, Libcurl::Tries},
    {"Quser/Qpass@proxy.example:3128", kUserinfo, Libcurl::Tries},
    {"http://127.0.0.1:3128/p@x", kUserinfo, Libcurl::Tries},
    {"http://127.0.0.1:3128?p@x", kUserinfo, Libcurl::Tries},
    {"http://127.0.0.1:3128#p@x", kUserinfo, Libcurl::Tries},
    {"http://Quser:Q1234/Qrest@proxy.example:3128", kUserinfo},  // libcurl: the host "Quser", the port "Q1234"
    {"http://Quser:Q1234?Qrest@proxy.example:3128", kUserinfo},
    {"Quser:Qab://Qcd@proxy.example:3128", kUserinfo},
    {"Qalice:Qse/cr@t@proxy:8080", kUserinfo},
    // Two "@": libcurl ends the user information at the first, FFmpeg at
    // the last.
    {"socks5h://Qbob:Qp@Qss@[::1]:1080", kUserinfo},
    {"http://Qa@Qb@127.0.0.1:1", kUserinfo},
    // Hosts and ports as libcurl reads them.
    {"http://[::1%lo]:3128", "http://[::1%lo]:3128"},
    {"http://[fe80::1%25]:3128", "http://[fe80::1%25]:3128"},
    {"http://[fe80::1%25eth0]:1", "http://[fe80::1%25eth0]:1"},
    {"http://[::ffff:127.0.0.1]:1", "http://[::ffff:127.0.0.1]:1"},
    {"[::1]", "[::1]"},
    {"http:/proxy:3128", "http:/proxy:3128"},
    {"http:///proxy:3128", "http:///proxy:3128"},
    {.value = "http://pro%xy:3128", .ours = "http://pro%xy:3128", .ours_libcurl_8 = kHost},
    {"http://pro%78y:1", "http://pro%78y:1"},
    {"http://a_b-c~d.example:1", "http://a_b-c~d.example:1"},
    {"http://proxy:", "http://proxy:"},
    {"http://proxy:00080", "http://proxy:00080"},
    {"http://proxy:65535", "http://proxy:65535"},
    {"http://bücher.test:3128", "http://bücher.test:3128", {}, "C.UTF-8"},
    {"http://bücher.test:3128", kIdnHost},  // no UTF-8 in the C locale
    // Schemes: a value without one whose host starts "ftp.", "dict.",
    // "ldap.", "imap.", "smtp." or "pop3." reads as that scheme.
    {"foo://Qu:Qp@proxy:3128", kScheme},
    {"ftp://proxy:3128", kScheme},
    {"ftp.example:3128", kScheme},
    {"dict.example", kScheme},
    {"ldap.example:389", kScheme},
    {"imap.example", kScheme},
    {"smtp.example", kScheme},
    {"pop3.example", kScheme},
    // libcurl 8 takes no scheme that starts with a digit, and then finds no
    // port in "1http:".
    {.value = "1http://Qalice:Qsecret@proxy", .ours = kScheme, .ours_libcurl_8 = kPort},
    {"Quser:/Qrest@proxy.example:3128", kScheme},
    {"http:////proxy:3128", kSlashes},
    {"file://", kFileUrl.c_str()},
    {"file://Qu:Qp@proxy.example/x", kFileUrl.c_str()},
    // Hosts.
    {"proxy:/", kNoHost},
    {"http://:3128", kNoHost},
    {"http://Qu:Qp@:3128", kNoHost},
    {"http://", kNoHost},
    {"http://pro!xy:3128", kHost},
    {"http://a,b:3128", kHost},
    {"http://pro%20xy:3128", kHost},
    {"http://proxy]:3128", kHost},
    {"Qalice:Qsecret@pro*xy:3128/", kHost},
    {"http://[::1:3128", kIpv6},
    {"http://[::g]:3128", kIpv6},
    {"http://[v1.x]:3128", kIpv6},
    // Ports, and what reads as one.
    {"127.0.0.1:", kPort},
    {"http://proxy:65536", kPort},
    {"http://proxy:99999999999999999999999", kPort},
    {"http://proxy:3128x", kPort},
    {"http://proxy:+3128", kPort},
    {"http://proxy:-1", kPort},
    {"http://proxy:3128:", kPort},
    {"http://Qu:Qp@[::1]:http", kPort},
    {"http://Qu:Qp@[::1]x:3128", kPort},
    {"http://::1", kPort},
    {"fe80::1:3128", kPort},
    {"http://proxy:0", kPort, Libcurl::Tries},
    {"http://proxy:000", kPort, Libcurl::Tries},
    // Escapes that decode to a control character. libcurl decodes the user
    // name and password when it uses them, and then passes the proxy over
    // for the value as a whole (and, given them apart, fails on a NUL and
    // sends a line feed to the proxy); it decodes the host it holds once
    // more, and refuses it (libcurl 8 refuses the "%" already). We refuse every such value, DEL, C1 and a zone
    // too, where libcurl would try the proxy.
    {"http://Qu:QPA%00SS@127.0.0.1:9", kEscapedControl, Libcurl::GoesDirect},
    {"http://Qu:QPA%0ASS@127.0.0.1:9", kEscapedControl, Libcurl::GoesDirect},
    {"socks5h://Qu:Q%0Dp@proxy:1", kEscapedControl, Libcurl::GoesDirect},
    {"http://Q%09u:Qp@proxy:1", kEscapedControl, Libcurl::GoesDirect},
    {"http://Qu%1F@proxy:1", kEscapedControl, Libcurl::GoesDirect},
    // libcurl 8 refuses a "%" in a host once decoded.
    {.value = "http://prox%250Ay.test:9", .ours = kEscapedControl, .ours_libcurl_8 = kHost},
    {.value = "http://pro%2500y:1", .ours = kEscapedControl, .ours_libcurl_8 = kHost},
    {"http://Qu:Qp%7F@proxy:1", kEscapedControl, Libcurl::Tries},
    {"http://Qu:Qp%C2%85@proxy:1", kEscapedControl, Libcurl::Tries},
    {"http://[fe80::1%25%0A]:9", kEscapedControl, Libcurl::Tries},
    // Our own rules.
    {"http://proxy:3128 ", kSpace},
    {" http://proxy:3128", kSpace},
    {"http://pro xy:3128", kSpace},
    {"http://proxy:3128/\t", kSpace},
    {"http://Q u:Qp@proxy:3128", kSpace},
    {"http://Qu:Q\x7fp@proxy:3128", kSpace},
    {"http://Qu:Q\xc2\x85p@proxy:3128", kSpace, Libcurl::Tries},      // U+0085
    {"http://Qu:Q\xe2\x80\x83p@proxy:3128", kSpace, Libcurl::Tries},  // U+2003
    {"http://proxy:3128\n", kSpace},
};

// Each value is judged twice, by our reading and by libcurl itself, and the
// two agree but where the row says why not; a new libcurl that reads a value
// otherwise shows here. What we give libcurl of a value we use, it tries;
// the user information we split off is the one libcurl's parser reads; and
// of a value we refuse, whatever libcurl takes for a user name and password
// stands in what the log masks.
TEST(EnvironmentProxy, AValueIsJudgedAsLibcurlJudgesIt) {
  for (const ProxyRow& row : kProxyRows) {
    SCOPED_TRACE(std::string(row.value) + " (locale " + row.locale + ")");
    const ScopedLocale locale(row.locale);
    const std::string ours = read(row.value);
    EXPECT_EQ(ours, row.ours_libcurl_8 && libcurl_8_or_newer() ? row.ours_libcurl_8 : row.ours);
    const bool used = !ours.starts_with("refused: ");
    EXPECT_EQ(libcurl_verdict(row.value), row.libcurl.value_or(used ? Libcurl::Tries : Libcurl::Refuses));
    const std::optional<std::string> libcurls = libcurl_userinfo(row.value);
    const std::optional<std::string_view> userinfo = proxy_userinfo(row.value);
    if (used) {
      const ProxySetting setting = read_proxy(ProxyVariable{"all_proxy", row.value}).value();
      EXPECT_EQ(libcurl_verdict(setting.address, setting.userinfo), Libcurl::Tries);
      EXPECT_EQ(userinfo, libcurls ? std::optional<std::string_view>(*libcurls) : std::nullopt);
    } else {
      // A refusal quotes nothing of the value, and its reason is one that
      // others may pass over as ours.
      EXPECT_EQ(ours.find('Q'), std::string::npos) << ours;
      const std::span<const std::string> reasons = proxy_refusal_reasons();
      EXPECT_NE(std::find(reasons.begin(), reasons.end(), ours.substr(std::string_view("refused: ").size())),
                reasons.end());
      if (libcurls) {
        ASSERT_TRUE(userinfo);
        EXPECT_NE(userinfo->find(*libcurls), std::string_view::npos) << *libcurls;
      }
    }
  }
}

// The list of reasons (which the mask keeps whole in our refusal) holds
// each once, and each is one a value above is refused for: none that no
// value can meet.
TEST(EnvironmentProxy, EachListedReasonIsOneAValueIsRefusedFor) {
  std::set<std::string> given;
  for (const ProxyRow& row : kProxyRows) {
    const ScopedLocale locale(row.locale);
    const std::string ours = read(row.value);
    if (ours.starts_with("refused: ")) given.insert(ours.substr(std::string_view("refused: ").size()));
  }
  const std::span<const std::string> reasons = proxy_refusal_reasons();
  EXPECT_EQ(std::set<std::string>(reasons.begin(), reasons.end()).size(), reasons.size());
  for (const std::string& reason : reasons) EXPECT_TRUE(given.contains(reason)) << reason;
}

// The user information of values libcurl refuses too: other programs read
// the variables, and the log masks what any of them may take for a user name
// or password, which is all that stands before the value's last "@".
TEST(EnvironmentProxy, TheUserInformationIsAllThatStandsBeforeTheLastAt) {
  const struct {
    const char* value;
    std::optional<std::string_view> userinfo;
  } kCases[] = {
      {"http://annabel:k3y@s3cret@proxy.example:3128/x@y", "annabel:k3y@s3cret@proxy.example:3128/x"},
      {"http://annabel:k3y@s3cret:9/x@proxy.example:3128", "annabel:k3y@s3cret:9/x"},
      {"http://annabel:8080/s3cret@proxy.example:3128", "annabel:8080/s3cret"},
      {"socks5h://annabel:77#s3cret@proxy.example:1080", "annabel:77#s3cret"},
      {"https://annabel:5?s3cret@proxy.example:3128", "annabel:5?s3cret"},
      {"http://proxy.example:3128/x@y", "proxy.example:3128/x"},
      {"http://proxy.example:3128?x@y", "proxy.example:3128?x"},
      {"http://proxy.example:3128/x", std::nullopt},
      {"bob:hunter2@proxy:8080", "bob:hunter2"},
      {"bob/hunter2@proxy:8080", "bob/hunter2"},
      {"http:///bob:hunter2@proxy:8080", "bob:hunter2"},
      {"http:/bob:hunter2@proxy:8080", "bob:hunter2"},
      {"http:////bob:hunter2@proxy:8080", "/bob:hunter2"},  // three "/" at most follow a scheme
      {"foo+bar.baz-1://bob:hunter2@proxy", "bob:hunter2"},
      {"http:bob:hunter2@proxy", "http:bob:hunter2"},  // no scheme without a "/"
      {"http://@proxy", ""},
      {"http://proxy@", "proxy"},
      {"", std::nullopt},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(proxy_userinfo(c.value), c.userinfo);
  }
}

}  // namespace
}  // namespace palomerine::base
