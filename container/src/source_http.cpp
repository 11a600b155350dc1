// source_http.cpp: reads of a Source over HTTP(S) range requests, through the
// program's HTTP client (one client per source; clones share its DNS cache
// and TLS sessions). The checks here are those of a range answer.
#include <algorithm>

#include "base/src/http_client.h"
#include "base/src/http_headers.h"
#include "container/src/source_reads.h"

namespace palomerine::container {

using base::Result;
using base::unexpected;

// Redirects are followed up to this many in a row.
constexpr int kMaxRedirects = 10;

struct HttpAgent {
  base::HttpClientPtr client;
};

void HttpAgentFree::operator()(HttpAgent* agent) const { delete agent; }

namespace {

// Takes the answer to one range request: the status and Content-Range are
// checked before any of the body is taken, and the body may not outgrow the
// asked length.
class RangeSink : public base::HttpSink {
 public:
  RangeSink(Source& source, std::uint64_t offset, std::uint64_t len) : source_(source), offset_(offset), len_(len) {}

  base::Failure on_head(const base::HttpHead& head) override {
    if (head.status != 206) return "range answered " + base::http_status_text(head.status);
    const std::optional<std::string> range = head.header("content-range");
    if (!source_.known_size && range) source_.known_size = base::content_range_total(*range);
    // Bytes from elsewhere in the file would be taken for the asked ones.
    const auto start = base::content_range_start(range ? *range : std::string());
    if (!start) return std::string("range answered without a byte range");
    if (*start != offset_) {
      return "range answered from byte " + std::to_string(*start) + " instead of " + std::to_string(offset_);
    }
    return std::nullopt;
  }

  base::Failure on_body(std::string_view bytes) override {
    if (bytes.size() > len_ - body.size()) {
      return "range answered more than the " + std::to_string(len_) + " bytes asked";
    }
    // Grow with what arrives, never past the asked length.
    if (body.capacity() - body.size() < bytes.size()) {
      const std::uint64_t wanted = std::max<std::uint64_t>(body.size() + bytes.size(), body.capacity() * 2);
      body.reserve(std::min(wanted, len_));
    }
    body.insert(body.end(), bytes.begin(), bytes.end());
    return std::nullopt;
  }

  bool cancelled() override { return is_cancelled(source_); }

  Bytes body;

 private:
  Source& source_;
  std::uint64_t offset_;
  std::uint64_t len_;
};

Result<HttpAgentPtr, ContainerError> wrap(Result<base::HttpClientPtr, std::string> client) {
  if (!client.has_value()) return unexpected(ContainerError::http(std::move(client).error()));
  return HttpAgentPtr(new HttpAgent{std::move(client).value()});
}

}  // namespace

Result<HttpAgentPtr, ContainerError> make_http_agent(const SourceOptions& options,
                                                     std::optional<std::string> trusted_pem) {
  // Checked now, so that a source that cannot send its headers never opens.
  auto lines = base::request_header_lines(options.headers);
  if (!lines.has_value()) return unexpected(ContainerError::http(std::move(lines).error()));
  base::HttpClientOptions client;
  client.trusted_pem = std::move(trusted_pem);
  client.timeout = options.timeout;
  client.connect_timeout = options.connect_timeout;
  return wrap(base::make_http_client(std::move(client)));
}

Result<HttpAgentPtr, ContainerError> share_http_agent(const HttpAgent& agent) {
  return wrap(base::share_http_client(*agent.client));
}

Result<Bytes, ContainerError> fetch_range(Source& source, std::uint64_t offset, std::uint64_t len) {
  // Only a source moved from, or made other than by open_source, has none.
  if (!source.agent) return unexpected(ContainerError::http("no HTTP client"));
  base::HttpRequest request;
  request.url = source.url;
  request.headers.reserve(source.options.headers.size() + 1);
  request.headers.emplace_back("Range", "bytes=" + std::to_string(offset) + "-" + std::to_string(offset + (len - 1)));
  request.headers.insert(request.headers.end(), source.options.headers.begin(), source.options.headers.end());
  // Credentials go only to the origin the source was opened with, also when
  // reads go straight to where an earlier redirect led.
  request.credential_origin = source.initial_url;
  request.max_redirects = kMaxRedirects;

  RangeSink sink(source, offset, len);
  Result<base::HttpHead, base::HttpError> head = base::http_exchange(*source.agent->client, request, sink);
  if (!head.has_value()) {
    base::HttpError error = std::move(head).error();
    if (error.kind == base::HttpError::Kind::Proxy) return unexpected(ContainerError::proxy(std::move(error.text)));
    return unexpected(ContainerError::http(std::move(error.text)));
  }
  source.url = std::move(head).value().url;
  return std::move(sink.body);
}

}  // namespace palomerine::container
