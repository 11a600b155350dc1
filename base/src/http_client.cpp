// http_client.cpp: exchanges over one libcurl easy handle per client, with the
// redirects followed hop by hop. Clients made from one another share a DNS
// cache and TLS sessions through a lock-guarded share handle.
#include "base/src/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>

#include "base/src/ascii_case.h"
#include "base/src/environment_proxy.h"
#include "base/src/http_redirect.h"
#include "base/src/owned.h"
#include "base/src/saturating_cast.h"
#include "base/src/utf8.h"

#if LIBCURL_VERSION_NUM < 0x074d00
#error "libcurl 7.77 or newer is needed for CURLOPT_CAINFO_BLOB"
#endif

namespace palomerine::base {
namespace {

using CurlEasy = Owned<CURL, curl_easy_cleanup>;
using CurlList = Owned<curl_slist, curl_slist_free_all>;

void init_curl_once() {
  // Before the first handle; libcurl 7.84 and newer make this safe from any
  // thread, and the static makes it happen once.
  static const CURLcode status = curl_global_init(CURL_GLOBAL_DEFAULT);
  (void)status;  // a failure shows as curl_easy_init returning nothing
}

// The caches a client shares with the clients made from it on other threads.
// libcurl does not support one connection cache used by concurrent threads,
// so each handle keeps its own connections; name lookups and TLS sessions
// (cheap resumption of the others' connections) are shared.
class SharedCaches {
 public:
  static std::shared_ptr<SharedCaches> make() {
    auto caches = std::make_shared<SharedCaches>();
    CURLSH* share = caches->handle_.get();
    if (!share || curl_share_setopt(share, CURLSHOPT_LOCKFUNC, &SharedCaches::lock) != CURLSHE_OK ||
        curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, &SharedCaches::unlock) != CURLSHE_OK ||
        curl_share_setopt(share, CURLSHOPT_USERDATA, caches.get()) != CURLSHE_OK ||
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS) != CURLSHE_OK ||
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION) != CURLSHE_OK) {
      return nullptr;
    }
    return caches;
  }
  CURLSH* handle() const { return handle_.get(); }

 private:
  static std::mutex& mutex_for(void* self, curl_lock_data data) {
    auto& locks = static_cast<SharedCaches*>(self)->locks_;
    const auto index = static_cast<std::size_t>(data);
    return locks[index < locks.size() ? index : 0];
  }
  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self) { mutex_for(self, data).lock(); }
  static void unlock(CURL*, curl_lock_data data, void* self) { mutex_for(self, data).unlock(); }

  // One lock per kind of shared data. Declared before the handle, whose
  // clean-up still takes them.
  std::array<std::mutex, CURL_LOCK_DATA_LAST> locks_;
  Owned<CURLSH, curl_share_cleanup> handle_{curl_share_init()};
};

long to_millis(std::chrono::nanoseconds duration) {
  // libcurl reads 0 as "no time-out"; the shortest time-out it can take is 1 ms.
  if (duration == std::chrono::nanoseconds::max()) return 0;
  if (duration.count() <= 0) return 1;
  const auto count = static_cast<std::uint64_t>(duration.count());
  const std::uint64_t millis = count / 1'000'000 + (count % 1'000'000 != 0 ? 1 : 0);
  return saturating_cast<long>(millis);
}

std::string setup_text(CURLcode code) { return std::string("HTTP client set-up: ") + curl_easy_strerror(code); }

// Sets options on a handle one after the other; after the first that
// libcurl refuses, the rest are skipped and code() tells why.
class CurlOptions {
 public:
  explicit CurlOptions(CURL* easy) : easy_(easy) {}
  template <class Value>
  void operator()(CURLoption option, Value value) {
    if (code_ == CURLE_OK) code_ = curl_easy_setopt(easy_, option, value);
  }
  CURLcode code() const { return code_; }

 private:
  CURL* easy_;
  CURLcode code_ = CURLE_OK;
};

// libcurl's text of a failed exchange, or the code's own when it gave none.
// The text goes to the log and to the page. One that fills libcurl's buffer
// was cut there, maybe inside an address, which then goes too.
std::string transport_text(const std::array<char, CURL_ERROR_SIZE>& buffer, CURLcode code) {
  const std::size_t length = ::strnlen(buffer.data(), buffer.size());
  if (length == 0) return curl_easy_strerror(code);
  std::string text(buffer.data(), length);
  return length + 1 >= buffer.size() ? drop_cut_address(std::move(text)) : text;
}

}  // namespace

struct HttpClient {
  std::shared_ptr<SharedCaches> caches{};            // outlives `easy`, which uses it
  std::shared_ptr<const std::string> trusted_pem{};  // none: the system's roots
  HttpClientOptions options{};                       // trusted_pem moved out
  CurlEasy easy{};
  std::array<char, CURL_ERROR_SIZE> error_text{};
};

void HttpClientFree::operator()(HttpClient* client) const { delete client; }

namespace {

// The settings every exchange of the client shares.
CURLcode configure(HttpClient& client) {
  CurlOptions set(client.easy.get());
  set(CURLOPT_NOSIGNAL, 1L);  // several threads run exchanges at once
  set(CURLOPT_ERRORBUFFER, client.error_text.data());
  set(CURLOPT_TIMEOUT_MS, to_millis(client.options.timeout));
  set(CURLOPT_CONNECTTIMEOUT_MS, to_millis(client.options.connect_timeout));
  set(CURLOPT_FOLLOWLOCATION, 0L);  // followed by hand, under our rules
#if LIBCURL_VERSION_NUM >= 0x075500
  set(CURLOPT_PROTOCOLS_STR, "http,https");
#else
  set(CURLOPT_PROTOCOLS, static_cast<long>(CURLPROTO_HTTP | CURLPROTO_HTTPS));
#endif
  // A proxy tunnel's own answer would read as the answer to the request.
  set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  // Which hosts go direct is decided with each hop's proxy (hop_proxy). An
  // empty list keeps libcurl from reading no_proxy again, in its version's
  // way: libcurl 7.88 compares an IPv6 host as a name.
  set(CURLOPT_NOPROXY, "");
  set(CURLOPT_SHARE, client.caches->handle());
  set(CURLOPT_NOPROGRESS, 0L);
  if (!client.options.user_agent.empty()) set(CURLOPT_USERAGENT, client.options.user_agent.c_str());
  if (client.options.body_piece_bytes > 0) {
    // libcurl keeps the size within 1 KiB and 10 MiB itself.
    const std::size_t piece = std::min<std::size_t>(client.options.body_piece_bytes, CURL_MAX_READ_SIZE);
    set(CURLOPT_BUFFERSIZE, static_cast<long>(piece));
  }
  if (client.trusted_pem) {
    curl_blob roots{const_cast<char*>(client.trusted_pem->data()), client.trusted_pem->size(), CURL_BLOB_COPY};
    set(CURLOPT_CAINFO_BLOB, &roots);
    // The blob replaces the default bundle file, but the default folder of
    // hashed certificates would still be searched: no other roots.
    set(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
  }
  return set.code();
}

Result<HttpClientPtr, std::string> build_client(HttpClientPtr client) {
  init_curl_once();
  client->easy.reset(curl_easy_init());
  if (!client->easy) return unexpected(setup_text(CURLE_FAILED_INIT));
  const CURLcode code = configure(*client);
  if (code != CURLE_OK) return unexpected(setup_text(code));
  return client;
}

}  // namespace

Result<HttpClientPtr, std::string> make_http_client(HttpClientOptions options) {
  init_curl_once();
  HttpClientPtr client(new HttpClient{.options = std::move(options)});
  client->caches = SharedCaches::make();
  if (!client->caches) return unexpected(setup_text(CURLE_FAILED_INIT));
  // The clients made from this one share one copy of the roots.
  if (std::optional<std::string>& pem = client->options.trusted_pem) {
    client->trusted_pem = std::make_shared<const std::string>(std::move(*pem));
    pem.reset();
  }
  return build_client(std::move(client));
}

Result<HttpClientPtr, std::string> share_http_client(const HttpClient& original) {
  HttpClientPtr client(new HttpClient);
  client->caches = original.caches;
  client->trusted_pem = original.trusted_pem;
  client->options = original.options;
  return build_client(std::move(client));
}

std::optional<std::string> HttpHead::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (equals_ignoring_ascii_case(key, name)) return value;
  }
  return std::nullopt;
}

namespace {

// Where one hop goes and how; a redirect may change all three.
struct HopTarget {
  std::string url;
  std::string method;
  bool with_body = false;
};

// One hop of an exchange: what arrives of its answer, and what the exchange
// learnt. libcurl's callbacks fill it; no exception may pass through them.
struct Hop {
  using Clock = std::chrono::steady_clock;

  CURL* easy;
  HttpSink& sink;
  const std::string& url;
  bool follow_redirects = true;
  std::chrono::nanoseconds stall_timeout{0};  // zero: none
  Clock::time_point last_arrival = Clock::now();
  bool stalled = false;
  HttpHead head{};
  std::optional<std::string> location{};
  bool redirect = false;   // the answer is a redirect to follow; its body is dropped
  bool delivered = false;  // the sink has the head
  bool cancelled = false;
  std::optional<HttpError> failure{};
};

long response_code(CURL* easy) {
  long code = 0;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
  return code;
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n')) {
    text.remove_suffix(1);
  }
  return text;
}

void deliver(Hop& hop, long status) {
  hop.delivered = true;
  hop.head.status = status;
  hop.head.url = hop.url;
  if (Failure refused = hop.sink.on_head(hop.head)) hop.failure = HttpError{HttpError::Kind::Refused, *refused};
}

void take_header(Hop& hop, std::string_view line) {
  if (line.starts_with("HTTP/")) {  // each answer, interim ones included, starts afresh
    hop.head.headers.clear();
    hop.location.reset();
    return;
  }
  const std::string_view content = trim(line);
  if (!content.empty()) {
    const std::size_t colon = content.find(':');
    if (colon == std::string_view::npos) return;
    std::string name(trim(content.substr(0, colon)));
    std::string value(trim(content.substr(colon + 1)));
    if (equals_ignoring_ascii_case(name, "location")) hop.location = value;
    hop.head.headers.emplace_back(std::move(name), std::move(value));
    return;
  }
  // The end of an answer's headers.
  const long status = response_code(hop.easy);
  if (status < 200 || hop.delivered || hop.redirect) return;  // interim answers are not the answer
  if (hop.follow_redirects && is_redirect_status(status) && hop.location) {
    hop.redirect = true;
  } else {
    deliver(hop, status);
  }
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  Hop& hop = *static_cast<Hop*>(user);
  hop.last_arrival = Hop::Clock::now();
  try {
    take_header(hop, std::string_view(data, size * count));
  } catch (...) {
    hop.failure = HttpError{HttpError::Kind::Transport, "out of memory"};
  }
  return hop.failure ? 0 : size * count;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  Hop& hop = *static_cast<Hop*>(user);
  hop.last_arrival = Hop::Clock::now();
  if (hop.redirect) return size * count;
  try {
    if (!hop.delivered) deliver(hop, response_code(hop.easy));
    if (!hop.failure) {
      if (Failure refused = hop.sink.on_body(std::string_view(data, size * count))) {
        hop.failure = HttpError{HttpError::Kind::Refused, *refused};
      }
    }
  } catch (...) {
    hop.failure = HttpError{HttpError::Kind::Transport, "out of memory"};
  }
  return hop.failure ? 0 : size * count;
}

// libcurl calls it at least about once a second, also while nothing arrives.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  Hop& hop = *static_cast<Hop*>(user);
  if (hop.sink.cancelled()) hop.cancelled = true;
  if (hop.stall_timeout.count() > 0 && Hop::Clock::now() - hop.last_arrival > hop.stall_timeout) hop.stalled = true;
  return hop.cancelled || hop.stalled ? 1 : 0;
}

std::string stall_text(std::chrono::nanoseconds stall) {
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(stall).count();
  if (millis % 1000 == 0) return "stalled: no data for " + std::to_string(millis / 1000) + " s";
  return "stalled: no data for " + std::to_string(millis) + " ms";
}

// The refusal of a hop's address by the request's own check.
std::optional<HttpError> refused_address(const HttpRequest& request, const std::string& url, int redirects) {
  if (!request.check_address) return std::nullopt;
  Failure refused = request.check_address(url);
  if (!refused) return std::nullopt;
  std::string text = redirects == 0 ? url + ": " + *refused : "redirect to " + url + " refused: " + *refused;
  return HttpError{HttpError::Kind::Refused, std::move(text)};
}

// The proxy of one hop: the environment's for its scheme and host, unless
// the request sends plain http direct; a redirect may change both. None: no
// proxy.
Result<ProxySetting, HttpError> hop_proxy(const HttpRequest& request, const std::string& url) {
  const std::optional<HttpAuthority> authority = http_authority(url);
  if (!authority || (request.plain_http_direct && authority->scheme != "https")) return ProxySetting{};
  Result<ProxySetting, std::string> named = environment_proxy(authority->scheme, authority->host);
  if (!named.has_value()) return unexpected(HttpError{HttpError::Kind::Proxy, std::move(named).error()});
  return std::move(named).value();
}

// libcurl is always given a proxy (empty: none), so that it never reads the
// proxy variables itself, and the proxy's user name and password apart from
// its address, so that none of its texts can quote them.
void set_hop_proxy(CurlOptions& set, const ProxySetting& proxy) {
  set(CURLOPT_PROXY, proxy.address.c_str());
  // The last hop's user and password go first: libcurl 8 keeps them when
  // given no user information, and would send them to this hop's proxy.
  set(CURLOPT_PROXYUSERNAME, static_cast<const char*>(nullptr));
  set(CURLOPT_PROXYPASSWORD, static_cast<const char*>(nullptr));
  // Split at its first ":" and decoded as libcurl decodes an address's.
  if (proxy.userinfo) set(CURLOPT_PROXYUSERPWD, proxy.userinfo->c_str());
}

// What a hop lent the handle goes when the hop ends. Clearing a pointer
// that libcurl took once cannot be refused: it only stores it.
void release_hop(CURL* easy) {
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, static_cast<curl_slist*>(nullptr));
  curl_easy_setopt(easy, CURLOPT_POSTFIELDS, static_cast<const char*>(nullptr));
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, static_cast<void*>(nullptr));
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, static_cast<void*>(nullptr));
  curl_easy_setopt(easy, CURLOPT_XFERINFODATA, static_cast<void*>(nullptr));
}

// The address, proxy, method, body, headers and callbacks of one hop: the
// header list the handle then points at, or the set-up failure (nothing is
// sent then). Credentials only at the origin the request names; within one
// exchange libcurl never sees a redirect.
Result<CurlList, HttpError> set_hop(Hop& hop, const HttpRequest& request, const HopTarget& target,
                                    const std::vector<std::string>& lines) {
  const std::string& home = request.credential_origin.empty() ? request.url : request.credential_origin;
  const bool at_home = same_http_origin(target.url, home);
  CurlList list;
  for (const std::string& line : lines) {
    if (!at_home && is_credential_header(line)) continue;
    curl_slist* grown = curl_slist_append(list.get(), line.c_str());
    if (!grown) return unexpected(HttpError{HttpError::Kind::Setup, setup_text(CURLE_OUT_OF_MEMORY)});
    if (!list) list.reset(grown);
  }
  Result<ProxySetting, HttpError> proxy = hop_proxy(request, target.url);
  if (!proxy.has_value()) return unexpected(std::move(proxy).error());

  CurlOptions set(hop.easy);
  set(CURLOPT_URL, target.url.c_str());
  set_hop_proxy(set, proxy.value());
  const std::string& method = target.method;
  set(CURLOPT_CUSTOMREQUEST, static_cast<const char*>(nullptr));
  set(CURLOPT_NOBODY, 0L);
  set(CURLOPT_HTTPGET, 1L);
  if (method == "HEAD") {
    set(CURLOPT_NOBODY, 1L);
  } else if (target.with_body || method == "POST" || method == "PUT") {
    set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(target.with_body ? request.body.size() : 0));
    set(CURLOPT_POSTFIELDS, target.with_body ? request.body.data() : "");
    if (method != "POST") set(CURLOPT_CUSTOMREQUEST, method.c_str());
  } else if (method != "GET") {
    set(CURLOPT_CUSTOMREQUEST, method.c_str());
  }
  set(CURLOPT_HTTPHEADER, list.get());
  set(CURLOPT_HEADERFUNCTION, &on_header);
  set(CURLOPT_HEADERDATA, static_cast<void*>(&hop));
  set(CURLOPT_WRITEFUNCTION, &on_body);
  set(CURLOPT_WRITEDATA, static_cast<void*>(&hop));
  set(CURLOPT_XFERINFOFUNCTION, &on_progress);
  set(CURLOPT_XFERINFODATA, static_cast<void*>(&hop));
  if (set.code() != CURLE_OK) {
    release_hop(hop.easy);
    return unexpected(HttpError{HttpError::Kind::Setup, setup_text(set.code())});
  }
  return list;
}

// Whether the method is one libcurl can send as written: a token.
bool is_method(std::string_view method) { return is_header_token(method); }

}  // namespace

Result<HttpHead, HttpError> http_exchange(HttpClient& client, const HttpRequest& request, HttpSink& sink) {
  auto lines = request_header_lines(request.headers);
  if (!lines.has_value()) return unexpected(HttpError{HttpError::Kind::Setup, std::move(lines).error()});
  if (!is_method(request.method)) return unexpected(HttpError{HttpError::Kind::Setup, "not an HTTP method"});
  CURL* easy = client.easy.get();
  HopTarget target{.url = request.url, .method = request.method, .with_body = !request.body.empty()};
  for (int redirects = 0;; ++redirects) {
    if (auto refused = refused_address(request, target.url, redirects)) return unexpected(std::move(*refused));
    Hop hop{.easy = easy,
            .sink = sink,
            .url = target.url,
            .follow_redirects = request.follow_redirects,
            .stall_timeout = client.options.stall_timeout};
    auto list = set_hop(hop, request, target, lines.value());
    if (!list.has_value()) return unexpected(std::move(list).error());
    client.error_text[0] = '\0';
    const CURLcode code = curl_easy_perform(easy);
    // The list, the body and the hop end here; the handle must not point at them.
    release_hop(easy);

    if (hop.failure) return unexpected(std::move(*hop.failure));
    if (hop.cancelled) return unexpected(HttpError{HttpError::Kind::Cancelled, "cancelled"});
    if (hop.stalled) return unexpected(HttpError{HttpError::Kind::Transport, stall_text(hop.stall_timeout)});
    if (code != CURLE_OK) {
      return unexpected(HttpError{HttpError::Kind::Transport, transport_text(client.error_text, code)});
    }
    if (!hop.redirect) {
      if (!hop.delivered) deliver(hop, response_code(easy));  // an answer without a body
      if (hop.failure) return unexpected(std::move(*hop.failure));
      return std::move(hop.head);
    }
    if (redirects >= request.max_redirects) {
      return unexpected(HttpError{HttpError::Kind::Redirect,
                                  "Maximum (" + std::to_string(request.max_redirects) + ") redirects followed"});
    }
    auto next = redirect_target(target.url, *hop.location);
    if (!next.has_value()) return unexpected(HttpError{HttpError::Kind::Redirect, std::move(next).error()});
    std::string next_method = redirect_method(response_code(easy), target.method);
    if (next_method != target.method) target.with_body = false;
    target.method = std::move(next_method);
    target.url = std::move(next).value();
  }
}

namespace {

class BufferSink : public HttpSink {
 public:
  BufferSink(std::size_t cap, std::function<bool()> cancelled) : cap_(cap), cancelled_(std::move(cancelled)) {}
  Failure on_head(const HttpHead&) override { return std::nullopt; }
  Failure on_body(std::string_view bytes) override {
    if (bytes.size() > cap_ - body.size()) {
      too_large = true;
      return "body larger than " + std::to_string(cap_) + " bytes";
    }
    body.append(bytes);  // grows with what arrives, never past the cap
    return std::nullopt;
  }
  bool cancelled() override { return cancelled_ && cancelled_(); }

  std::string body;
  bool too_large = false;

 private:
  std::size_t cap_;
  std::function<bool()> cancelled_;
};

}  // namespace

Result<HttpResponse, HttpError> http_fetch(HttpClient& client, const HttpRequest& request,
                                           std::size_t max_body_bytes, std::function<bool()> cancelled) {
  BufferSink sink(max_body_bytes, std::move(cancelled));
  Result<HttpHead, HttpError> head = http_exchange(client, request, sink);
  if (!head.has_value()) {
    HttpError error = std::move(head).error();
    if (sink.too_large) error.kind = HttpError::Kind::TooLarge;
    return unexpected(std::move(error));
  }
  return HttpResponse{std::move(head).value(), std::move(sink.body)};
}

}  // namespace palomerine::base
