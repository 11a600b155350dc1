// http_client.h: the program's one HTTP(S) client, on libcurl. The byte source
// reads ranges through it; downloads, update checks and the trailer resolver
// send their requests through it. A client is one connection cache with its
// trust roots and time-outs, used by one thread at a time; clients made with
// share_http_client share name lookups and TLS sessions across threads.
//
// Every exchange speaks http and https only. Redirects are followed here, not
// by libcurl, up to the request's count: a redirect to another scheme ends the
// exchange, and credentials (Authorization and Cookie headers) go only to the
// origin the request names. Error statuses are answers, not failures: the
// caller sees the final answer's head before any of its body and decides.
// The proxy of each hop comes from the environment, a host that no_proxy
// names going direct whatever the proxy variables hold (environment_proxy.h).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/src/http_headers.h"
#include "base/src/result.h"

namespace palomerine::base {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct HttpClientOptions {
  // PEM text of certificates only (see read_ca_bundle); when present, the
  // only trust roots for https. Otherwise the system's.
  std::optional<std::string> trusted_pem;
  // One hop of an exchange, from its start to the end of its body;
  // nanoseconds::max(): no bound, for a transfer of any length that
  // stall_timeout bounds instead.
  std::chrono::nanoseconds timeout = std::chrono::seconds(30);
  // The longest time a hop may go without a byte of its answer arriving
  // (connecting counts as such a time); zero: no such bound.
  std::chrono::nanoseconds stall_timeout{0};
  // Establishing the connection of one hop.
  std::chrono::nanoseconds connect_timeout = std::chrono::seconds(10);
  // The User-Agent of every request, unless the request names its own;
  // empty: none is sent.
  std::string user_agent;
  // The most body bytes one HttpSink::on_body call gets; 0: libcurl's own
  // default (16 KiB). A large file is written in fewer, larger pieces.
  std::size_t body_piece_bytes = 0;
};

// Defined in http_client.cpp.
struct HttpClient;
struct HttpClientFree {
  void operator()(HttpClient* client) const;
};
using HttpClientPtr = std::unique_ptr<HttpClient, HttpClientFree>;

// Failures: "HTTP client set-up: " and libcurl's text.
Result<HttpClientPtr, std::string> make_http_client(HttpClientOptions options);
// A client with the same options whose name lookups and TLS sessions are
// shared with `client`, for use on another thread.
Result<HttpClientPtr, std::string> share_http_client(const HttpClient& client);

struct HttpRequest {
  std::string method = "GET";
  std::string url{};
  // Sent in this order. Names must be HTTP tokens and values free of CR, LF
  // and NUL (request_header_lines), else nothing is sent.
  HttpHeaders headers{};
  // Sent when not empty; a 303 answer, or a 301 or 302 to a POST, turns the
  // next hop into a GET without it.
  std::string body{};
  // Credential headers go only to this address's origin; empty: the url's.
  std::string credential_origin{};
  // Redirects followed in a row; one more is a failure.
  int max_redirects = 10;
  // False: a redirect answer is the final answer, Location header and all,
  // for a caller that follows redirects under rules of its own (see
  // http_redirect.h). Credentials stay with `credential_origin` either way.
  bool follow_redirects = true;
  // Asked with the address of each hop, the first and every redirect's,
  // before anything is sent there: a text ends the exchange with Refused,
  // "<url>: <text>" for the first hop, "redirect to <url> refused: <text>"
  // for a redirect. Empty: every address is taken.
  std::function<Failure(std::string_view url)> check_address{};
  // True: every hop to a plain http address, the first and every
  // redirect's, connects to that address itself and never through a proxy
  // the environment names, so that what check_address allows over plain
  // http reaches the host it allowed. https hops keep the proxy, whose
  // tunnel hides nothing from the certificate check.
  bool plain_http_direct = false;
};

// The final answer, once its headers are in.
struct HttpHead {
  long status = 0;
  std::string url;      // where the answer came from, after redirects
  HttpHeaders headers;  // in order, values without surrounding white space

  // The first value of `name`, matched without regard to case.
  std::optional<std::string> header(std::string_view name) const;
};

struct HttpError {
  enum class Kind {
    Setup,      // the client or the request could not be made; nothing was sent
    Transport,  // libcurl's text: connection, TLS, time-out, a body cut short; or a stall
    Redirect,   // a redirect to another scheme, or too many
    Refused,    // the sink refused the answer, or check_address a hop's address; its text
    TooLarge,   // a capped body grew past its cap
    Cancelled,  // the sink asked to stop
    // A proxy variable is written so that it is not used (read_proxy); its
    // text names the variable. Nothing was sent, and waiting cannot mend it.
    Proxy,
  };
  Kind kind;
  std::string text;
};

// Receives the final answer of an exchange. Called on the exchange's thread.
class HttpSink {
 public:
  virtual ~HttpSink() = default;
  // The final answer's head, before any of its body. A text ends the
  // exchange with Refused.
  virtual Failure on_head(const HttpHead& head) = 0;
  // The next piece of the body. A text ends the exchange with Refused.
  virtual Failure on_body(std::string_view bytes) = 0;
  // Asked often while the exchange runs, also while it waits on the
  // network: true ends it with Cancelled.
  virtual bool cancelled() { return false; }
};

// One exchange: sends the request, follows redirects, hands the final
// answer to `sink`. The head it returns is the one the sink saw.
Result<HttpHead, HttpError> http_exchange(HttpClient& client, const HttpRequest& request, HttpSink& sink);

struct HttpResponse {
  HttpHead head;
  std::string body;
};

// The whole answer in memory, any status; a body longer than
// `max_body_bytes` fails with TooLarge. `cancelled`, when given, is asked as
// HttpSink::cancelled is.
Result<HttpResponse, HttpError> http_fetch(HttpClient& client, const HttpRequest& request,
                                           std::size_t max_body_bytes, std::function<bool()> cancelled = {});

// "<kind>: <text>" is not used: the text alone is what callers show.
inline const std::string& http_error_text(const HttpError& error) { return error.text; }

}  // namespace palomerine::base
