// source.h: bytes of one video file, local or over HTTP range reads, within
// budgets of requests, bytes and time. The Matroska and MP4 readers read
// through source_read_at; the embedded-subtitle index and the thumbnail engine
// open sources.
//
// Opening touches nothing; reads may block on the file system or the network
// up to the time-outs. A Source belongs to one thread at a time and holds no
// lock; source_clone makes a copy for another thread that shares the HTTP
// connections.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/src/result.h"
#include "container/src/container_error.h"

namespace palomerine::container {

using Bytes = std::vector<std::uint8_t>;

struct SourceOptions {
  // The most bytes that reads outside the window may return in total.
  std::optional<std::uint64_t> byte_budget;
  // Sent with every range request, in this order, after "Range". Names must be
  // HTTP tokens and values free of CR, LF and NUL. Authorization and Cookie go
  // only to the origin the source was opened with.
  std::vector<std::pair<std::string, std::string>> headers;
  // PEM text; when present its certificates are the only trust roots for HTTPS.
  std::optional<std::string> ca_bundle;
  // The most reads outside the window that may succeed.
  std::optional<std::uint32_t> request_budget;
  // One whole HTTP request, from its start to the end of its body.
  std::chrono::nanoseconds timeout = std::chrono::seconds(10);
  // Establishing the connection of one request.
  std::chrono::nanoseconds connect_timeout = std::chrono::seconds(5);
  // No read outside the window starts at or after this instant.
  std::optional<std::chrono::steady_clock::time_point> deadline;
  // Once set, reads outside the window fail with Http "cancelled" and a
  // request in flight ends within about a second: how the owner lets go of
  // a source that another thread is blocked in. Clones share it.
  std::shared_ptr<const std::atomic<bool>> cancel;
};

// The HTTP client of a remote source: one libcurl handle, its request
// configuration and trust roots, and the connection cache it shares with the
// source's clones. Defined in source_http.cpp.
struct HttpAgent;
struct HttpAgentFree {
  void operator()(HttpAgent* agent) const;
};

// Read the fields; only source_read_at changes them.
struct Source {
  SourceOptions options;
  std::optional<std::uint64_t> known_size;  // total size of the file, once learnt
  std::string url;          // where reads go: the location, later where redirects led
  std::string initial_url;  // the location given to open_source; never changes
  std::uint64_t window_offset = 0;
  std::optional<Bytes> window;  // the bytes of the last read outside the window
  std::chrono::nanoseconds time_spent{0};        // of successful reads outside the window
  std::unique_ptr<HttpAgent, HttpAgentFree> agent;  // absent for local files
  std::uint64_t bytes_fetched = 0;  // returned by successful reads outside the window
  std::uint32_t requests_made = 0;  // successful reads outside the window
};

// `location` is an http(s) URL (scheme in lower case) or else a local path.
// Touches neither the file system nor the network. Fails with "malformed CA
// bundle" when `ca_bundle` holds no readable certificate, and with an Http
// error when a request header is not fit to send.
base::Result<Source, ContainerError> open_source(std::string_view location, SourceOptions options);

// At most `len` bytes from `offset`; fewer at the end of the file, none at or
// past its known end. A read inside the window is served from memory; any
// other read is tested against the budgets and goes to the file or the network
// for all its bytes. Errors are Http, Proxy or BudgetSpent.
base::Result<Bytes, ContainerError> source_read_at(Source& source, std::uint64_t offset,
                                                   std::uint64_t len);

// A source for another thread: the same current and initial URL, options and
// known size, an HTTP client of its own that shares the original's connections,
// DNS cache and TLS sessions; no window and counters at zero. The two may then
// be used at the same time from different threads.
base::Result<Source, ContainerError> source_clone(const Source& source);

}  // namespace palomerine::container
