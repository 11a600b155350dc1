// download_http.h: the HTTP client of downloads. One `DownloadHttp` is made at
// start-up and shared by every worker (name lookups and TLS sessions are
// shared); each worker opens its own `HttpSession`, which keeps its
// connections from one request to the next. A request follows no redirect:
// the answer's head goes to the caller before any byte of its body, so the
// caller decides what becomes of the body (the part file, or nothing).
// A session belongs to one thread; the client may be shared by any.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/src/result.h"

namespace palomerine::core::downloads {

struct DownloadHttpConfig {
  std::string user_agent = "Palomerine Desktop/0.28.0";
  std::chrono::milliseconds connect_timeout{20'000};
  std::chrono::milliseconds timeout{90'000};  // a whole request, from its start to the end of its body
};

class DownloadHttp;
// None when libcurl cannot be set up.
std::shared_ptr<DownloadHttp> make_download_http(DownloadHttpConfig config);

// The status line and the headers a download looks at.
struct HttpHead {
  long status = 0;
  std::optional<std::string> location;
  std::optional<std::string> content_range;
  std::optional<std::string> content_length;
};

// Where the answer goes. Each call may stop the transfer by returning false.
class HttpReceiver {
 public:
  virtual ~HttpReceiver() = default;
  // The final head (informational answers are skipped), before any body byte.
  virtual bool on_head(const HttpHead& head) = 0;
  // One block of the body, at most 256 KiB.
  virtual bool on_block(std::span<const char> block) = 0;
  // Asked about once a second while the transfer runs, also when no byte comes.
  virtual bool keep_going() = 0;
};

struct HttpOutcome {
  // The transport's failure text (connection, name, TLS, time-out, a body cut
  // short); none when the answer ended normally or the receiver stopped it.
  std::optional<std::string> failure;
  bool stopped = false;  // the receiver returned false
};

class HttpSession {
 public:
  explicit HttpSession(std::shared_ptr<DownloadHttp> client);
  ~HttpSession();
  HttpSession(const HttpSession&) = delete;
  HttpSession& operator=(const HttpSession&) = delete;

  // One GET of `url` with the header lines ("Name: value") given, through the
  // client's user agent and time-outs, only over http or https.
  HttpOutcome get(const std::string& url, const std::vector<std::string>& header_lines, HttpReceiver& receiver);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// `location` resolved against `base` as a relative reference; none when the
// location has characters other than visible ASCII and tab, when it does not
// make a valid address, or when that address is not http or https.
std::optional<std::string> resolve_location(const std::string& base, const std::string& location);

// "scheme://host:port" of an address, the port filled in; none when it does
// not parse. Credentials go only to the origin they were given for.
std::optional<std::string> address_origin(const std::string& url);

}  // namespace palomerine::core::downloads
