// source_reads.h: the two ways a Source reads outside its window and the
// making of its HTTP client. Used by source.cpp only; the caller has already
// clamped the read, tested the budgets and owns the counters and the window.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/src/result.h"
#include "container/src/source.h"

namespace palomerine::container {

using HttpAgentPtr = std::unique_ptr<HttpAgent, HttpAgentFree>;

// True when `location` starts with "http://" or "https://", exact bytes: a
// scheme written in capitals names a local path.
bool is_remote_location(std::string_view location);

// True once the source's owner has cancelled its reads.
bool is_cancelled(const Source& source);

// Opens, reads and closes the file at `source.url`; refreshes `known_size`
// from the file system. Failures carry the system's error text.
base::Result<Bytes, ContainerError> read_local_file(Source& source, std::uint64_t offset,
                                                    std::uint64_t len);

// One range request of `len` (> 0) bytes at `offset` to `source.url`. Learns
// `known_size` from Content-Range and moves `url` to where redirects led.
base::Result<Bytes, ContainerError> fetch_range(Source& source, std::uint64_t offset,
                                                std::uint64_t len);

// The client of a new remote source: checks the request headers and takes
// `trusted_pem` (certificates only, see read_ca_bundle) as its only trust
// roots when present. Nothing is sent.
base::Result<HttpAgentPtr, ContainerError> make_http_agent(
    const SourceOptions& options, std::optional<std::string> trusted_pem);

// A client configured like `agent` whose connections, DNS cache and TLS
// sessions are shared with it, for use on another thread.
base::Result<HttpAgentPtr, ContainerError> share_http_agent(const HttpAgent& agent);

}  // namespace palomerine::container
