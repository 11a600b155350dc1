// ca_bundle.h: trust roots. The certificates of a PEM bundle that a caller
// hands an HTTP client, and the system's certificate bundle files, in the
// order they are looked for. Any thread.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace palomerine::base {

// The bundle's "CERTIFICATE" sections that decode, written again as PEM; other
// sections (keys among them) and broken ones are skipped. None when the
// bundle holds no certificate at all.
std::optional<std::string> read_ca_bundle(std::string_view pem);

// The certificate bundles to try, in order: `ssl_cert_file` (the value of
// SSL_CERT_FILE, null when unset) when it is valid UTF-8, then the places
// where the common distributions keep theirs.
std::vector<std::string> certificate_candidates(const char* ssl_cert_file);

// The first candidate that is a regular file (links followed), if any.
std::optional<std::string> first_certificate_bundle(std::span<const std::string> candidates);

}  // namespace palomerine::base
