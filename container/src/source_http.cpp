// source_http.cpp: reads of a Source over HTTP(S) range requests with libcurl,
// one easy handle per source. A source and its clones share a DNS cache and
// TLS sessions through a lock-guarded share handle.
#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <limits>
#include <mutex>

#include "base/src/owned.h"
#include "container/src/http_headers.h"
#include "container/src/source_reads.h"

#if LIBCURL_VERSION_NUM < 0x074d00
#error "libcurl 7.77 or newer is needed for CURLOPT_CAINFO_BLOB"
#endif

namespace palomerine::container {
namespace {

using base::Owned;
using base::Result;
using base::unexpected;
using CurlEasy = Owned<CURL, curl_easy_cleanup>;
using CurlHeaders = Owned<curl_slist, curl_slist_free_all>;
using CurlUrl = Owned<CURLU, curl_url_cleanup>;
using CurlText = Owned<char, curl_free>;

// Redirects are followed up to this many in a row.
constexpr long kMaxRedirects = 10;

void init_curl_once() {
  // Before the first handle; libcurl 7.84 and newer make this safe from any
  // thread, and the static makes it happen once.
  static const CURLcode status = curl_global_init(CURL_GLOBAL_DEFAULT);
  (void)status;  // a failure shows as curl_easy_init returning nothing
}

// The caches a source shares with its clones on other threads. libcurl does
// not support one connection cache used by concurrent threads, so each handle
// keeps its own connections; name lookups and TLS sessions (cheap resumption
// of the clones' own connections) are shared.
class SharedCaches {
 public:
  static std::shared_ptr<SharedCaches> make() {
    auto caches = std::make_shared<SharedCaches>();
    CURLSH* share = caches->handle_.get();
    if (!share ||
        curl_share_setopt(share, CURLSHOPT_LOCKFUNC, &SharedCaches::lock) != CURLSHE_OK ||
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
  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
    mutex_for(self, data).lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* self) { mutex_for(self, data).unlock(); }

  // One lock per kind of shared data. Declared before the handle, whose
  // clean-up still takes them.
  std::array<std::mutex, CURL_LOCK_DATA_LAST> locks_;
  Owned<CURLSH, curl_share_cleanup> handle_{curl_share_init()};
};

long to_millis(std::chrono::nanoseconds duration) {
  // libcurl reads 0 as "no time-out"; the shortest time-out it can take is 1 ms.
  if (duration.count() <= 0) return 1;
  const auto count = static_cast<std::uint64_t>(duration.count());
  const std::uint64_t millis = count / 1'000'000 + (count % 1'000'000 != 0 ? 1 : 0);
  return static_cast<long>(std::min<std::uint64_t>(millis, std::numeric_limits<long>::max()));
}

std::string lower_ascii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// "scheme://host:port" with the scheme's default port filled in; none when
// the URL does not parse.
std::optional<std::string> origin_of(const std::string& url) {
  CurlUrl parsed(curl_url());
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
    return std::nullopt;
  }
  std::string origin;
  const CURLUPart parts[] = {CURLUPART_SCHEME, CURLUPART_HOST, CURLUPART_PORT};
  for (const CURLUPart part : parts) {
    char* text = nullptr;
    if (curl_url_get(parsed.get(), part, &text, CURLU_DEFAULT_PORT) != CURLUE_OK) {
      return std::nullopt;
    }
    origin += lower_ascii(CurlText(text).get());
    origin += '|';
  }
  return origin;
}

bool same_origin(const std::string& a, const std::string& b) {
  if (a == b) return true;
  const auto origin_a = origin_of(a);
  return origin_a && origin_a == origin_of(b);
}

}  // namespace

struct HttpAgent {
  std::shared_ptr<SharedCaches> caches;                     // outlives `easy`, which uses it
  std::shared_ptr<const std::string> trusted_pem;           // none: the system's roots
  std::shared_ptr<const std::vector<std::string>> header_lines;  // checked at open
  std::chrono::nanoseconds timeout{0};
  std::chrono::nanoseconds connect_timeout{0};
  CurlEasy easy;
  std::array<char, CURL_ERROR_SIZE> error_text{};
};

void HttpAgentFree::operator()(HttpAgent* agent) const { delete agent; }

namespace {

ContainerError setup_error(CURLcode code) {
  return ContainerError::http(std::string("HTTP client set-up: ") + curl_easy_strerror(code));
}

// The settings every request of the agent shares.
CURLcode configure(HttpAgent& agent) {
  CURL* easy = agent.easy.get();
  CURLcode code = CURLE_OK;
  const auto set = [&](CURLoption option, auto value) {
    if (code == CURLE_OK) code = curl_easy_setopt(easy, option, value);
  };
  set(CURLOPT_NOSIGNAL, 1L);  // several threads run sources at once
  set(CURLOPT_ERRORBUFFER, agent.error_text.data());
  set(CURLOPT_TIMEOUT_MS, to_millis(agent.timeout));
  set(CURLOPT_CONNECTTIMEOUT_MS, to_millis(agent.connect_timeout));
  set(CURLOPT_FOLLOWLOCATION, 1L);
  set(CURLOPT_MAXREDIRS, kMaxRedirects);
#if LIBCURL_VERSION_NUM >= 0x075500
  set(CURLOPT_PROTOCOLS_STR, "http,https");
  set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
#else
  set(CURLOPT_PROTOCOLS, static_cast<long>(CURLPROTO_HTTP | CURLPROTO_HTTPS));
  set(CURLOPT_REDIR_PROTOCOLS, static_cast<long>(CURLPROTO_HTTP | CURLPROTO_HTTPS));
#endif
  // A proxy tunnel's own answer would read as the answer to the range.
  set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  set(CURLOPT_SHARE, agent.caches->handle());
  if (agent.trusted_pem) {
    curl_blob roots{const_cast<char*>(agent.trusted_pem->data()), agent.trusted_pem->size(),
                    CURL_BLOB_COPY};
    set(CURLOPT_CAINFO_BLOB, &roots);
    // The blob replaces the default bundle file, but the default folder of
    // hashed certificates would still be searched: no other roots.
    set(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
  }
  return code;
}

Result<HttpAgentPtr, ContainerError> build_agent(HttpAgentPtr agent) {
  init_curl_once();
  agent->easy.reset(curl_easy_init());
  if (!agent->easy) return unexpected(setup_error(CURLE_FAILED_INIT));
  const CURLcode code = configure(*agent);
  if (code != CURLE_OK) return unexpected(setup_error(code));
  return agent;
}

}  // namespace

Result<HttpAgentPtr, ContainerError> make_http_agent(const SourceOptions& options,
                                                     std::optional<std::string> trusted_pem) {
  auto lines = request_header_lines(options.headers);
  if (!lines.has_value()) return unexpected(ContainerError::http(std::move(lines).error()));
  init_curl_once();
  HttpAgentPtr agent(new HttpAgent);
  agent->caches = SharedCaches::make();
  if (!agent->caches) return unexpected(setup_error(CURLE_FAILED_INIT));
  if (trusted_pem) agent->trusted_pem = std::make_shared<const std::string>(std::move(*trusted_pem));
  agent->header_lines = std::make_shared<const std::vector<std::string>>(std::move(lines).value());
  agent->timeout = options.timeout;
  agent->connect_timeout = options.connect_timeout;
  return build_agent(std::move(agent));
}

Result<HttpAgentPtr, ContainerError> share_http_agent(const HttpAgent& original) {
  HttpAgentPtr agent(new HttpAgent);
  agent->caches = original.caches;
  agent->trusted_pem = original.trusted_pem;
  agent->header_lines = original.header_lines;
  agent->timeout = original.timeout;
  agent->connect_timeout = original.connect_timeout;
  return build_agent(std::move(agent));
}

namespace {

// What one range request gathers as its answer arrives. The callbacks abort
// the transfer by setting `refusal`.
struct Exchange {
  Source& source;
  std::uint64_t offset;
  std::uint64_t len;
  std::optional<std::string> content_range;  // of the answer whose headers are arriving
  bool location = false;                     // that answer names a redirect target
  bool answer_checked = false;
  std::optional<ContainerError> refusal;
  Bytes body;
};

long response_code(CURL* easy) {
  long code = 0;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
  return code;
}

// The checks of the final answer, before any of its body is taken: status,
// total size, and that the bytes start where they were asked.
void check_answer(Exchange& exchange) {
  exchange.answer_checked = true;
  const long code = response_code(exchange.source.agent->easy.get());
  if (code != 206) {
    exchange.refusal = ContainerError::http("range answered " + http_status_text(code));
    return;
  }
  const std::string_view range =
      exchange.content_range ? std::string_view(*exchange.content_range) : std::string_view();
  if (!exchange.source.known_size && exchange.content_range) {
    exchange.source.known_size = content_range_total(range);
  }
  // Bytes from elsewhere in the file would be taken for the asked ones.
  const auto start = content_range_start(range);
  if (!start) {
    exchange.refusal = ContainerError::http("range answered without a byte range");
  } else if (*start != exchange.offset) {
    exchange.refusal = ContainerError::http("range answered from byte " + std::to_string(*start) +
                                            " instead of " + std::to_string(exchange.offset));
  }
}

bool header_is(std::string_view line, std::string_view name) {
  if (line.size() <= name.size() || line[name.size()] != ':') return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = line[i];
    const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    if (lower != name[i]) return false;
  }
  return true;
}

std::string header_value(std::string_view line, std::size_t name_size) {
  line.remove_prefix(name_size + 1);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  return std::string(line);
}

void take_header(Exchange& exchange, std::string_view line) {
  if (line.starts_with("HTTP/")) {  // each answer, redirects included, starts afresh
    exchange.content_range.reset();
    exchange.location = false;
  } else if (header_is(line, "content-range")) {
    exchange.content_range = header_value(line, 13);
  } else if (header_is(line, "location")) {
    exchange.location = true;
  } else if ((line == "\r\n" || line == "\n") && !exchange.answer_checked) {
    // End of an answer's headers. Interim answers and redirects that libcurl
    // follows are not the answer to the range.
    const long code = response_code(exchange.source.agent->easy.get());
    const bool followed = code >= 300 && code < 400 && code != 304 && exchange.location;
    if (code >= 200 && !followed) check_answer(exchange);
  }
}

void take_body(Exchange& exchange, const char* data, std::size_t arrived) {
  if (!exchange.answer_checked) check_answer(exchange);
  if (exchange.refusal) return;
  Bytes& body = exchange.body;
  if (arrived > exchange.len - body.size()) {
    exchange.refusal = ContainerError::http("range answered more than the " +
                                            std::to_string(exchange.len) + " bytes asked");
    return;
  }
  // Grow with what arrives, never past the asked length.
  if (body.capacity() - body.size() < arrived) {
    const std::uint64_t wanted = std::max<std::uint64_t>(body.size() + arrived, body.capacity() * 2);
    body.reserve(std::min(wanted, exchange.len));
  }
  body.insert(body.end(), data, data + arrived);
}

// libcurl's callbacks: no exception may pass through its C frames. Returning
// less than was given aborts the transfer.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto& exchange = *static_cast<Exchange*>(user);
  try {
    take_header(exchange, std::string_view(data, size * count));
  } catch (...) {
    exchange.refusal = ContainerError::http("out of memory");
  }
  return exchange.refusal ? 0 : size * count;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& exchange = *static_cast<Exchange*>(user);
  try {
    take_body(exchange, data, size * count);
  } catch (...) {
    exchange.refusal = ContainerError::http("out of memory");
  }
  return exchange.refusal ? 0 : size * count;
}

// "Range" first, then the caller's headers; credentials only at the origin the
// source was opened with, as libcurl does itself within one request's redirects.
Result<CurlHeaders, ContainerError> request_headers(const Source& source, std::uint64_t offset,
                                                    std::uint64_t len) {
  const std::string range =
      "Range: bytes=" + std::to_string(offset) + "-" + std::to_string(offset + (len - 1));
  CurlHeaders list(curl_slist_append(nullptr, range.c_str()));
  const bool home = same_origin(source.url, source.initial_url);
  for (const std::string& line : *source.agent->header_lines) {
    if (!list) break;
    if (!home && is_credential_header(line)) continue;
    // Appending keeps the list's head; on failure the list is left as it was.
    if (!curl_slist_append(list.get(), line.c_str())) list.reset();
  }
  if (!list) return unexpected(setup_error(CURLE_OUT_OF_MEMORY));
  return list;
}

}  // namespace

Result<Bytes, ContainerError> fetch_range(Source& source, std::uint64_t offset, std::uint64_t len) {
  // Only a source moved from, or made other than by open_source, has none.
  if (!source.agent) return unexpected(ContainerError::http("no HTTP client"));
  HttpAgent& agent = *source.agent;
  CURL* easy = agent.easy.get();
  auto headers = request_headers(source, offset, len);
  if (!headers.has_value()) return unexpected(std::move(headers).error());

  Exchange exchange{source, offset, len, {}, false, false, {}, {}};
  agent.error_text[0] = '\0';
  curl_easy_setopt(easy, CURLOPT_URL, source.url.c_str());
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers.value().get());
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &on_header);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &exchange);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &on_body);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &exchange);
  const CURLcode code = curl_easy_perform(easy);
  // The list and the exchange end here; the handle must not point at them.
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, static_cast<curl_slist*>(nullptr));
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, static_cast<void*>(nullptr));
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, static_cast<void*>(nullptr));

  if (exchange.refusal) return unexpected(std::move(*exchange.refusal));
  if (code != CURLE_OK) {
    const char* text = agent.error_text[0] != '\0' ? agent.error_text.data() : curl_easy_strerror(code);
    return unexpected(ContainerError::http(text));
  }
  if (!exchange.answer_checked) check_answer(exchange);  // an answer without a body
  if (exchange.refusal) return unexpected(std::move(*exchange.refusal));

  char* effective = nullptr;
  if (curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective) {
    source.url = effective;
  }
  return std::move(exchange.body);
}

}  // namespace palomerine::container
