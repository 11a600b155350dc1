// ca_bundle.h: the trust roots a caller gives a source as a PEM bundle. Called
// by open_source on the caller's thread.
#pragma once

#include <string>
#include <string_view>

#include "base/src/result.h"
#include "container/src/container_error.h"

namespace palomerine::container {

// The bundle's "CERTIFICATE" sections that decode, written again as PEM; other
// sections and broken ones are skipped. No certificate at all gives
// Malformed "CA bundle".
base::Result<std::string, ContainerError> read_ca_bundle(std::string_view pem);

}  // namespace palomerine::container
