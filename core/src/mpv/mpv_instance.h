// mpv_instance.h: bringing one libmpv instance up: open the library, find its
// entry points, create the instance, set the options, initialize it and probe
// what it offers. The player's creation starts here (main thread); tests use
// it to drive a bare instance.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "base/src/result.h"
#include "core/src/mpv/mpv_api.h"
#include "core/src/mpv/mpv_assignment.h"

namespace palomerine::core::mpv {

// Log target of the options' warnings.
inline constexpr std::string_view kMpvLogTarget = "palomerine_desktop_core::mpv";

// Loads libmpv from `path` and makes an initialized instance with `options`
// set in order before mpv_initialize. An option libmpv refuses is logged as a
// warning ("mpv option <name>=<value>: <mpv's text>") and skipped. Failures:
// the loader's texts, "mpv_create failed", "<text> contains a NUL byte" for
// an option name or value (nothing of it reaches libmpv), or libmpv's text for
// a failed initialization. After a failure no instance exists and the
// library is closed; once an instance was created, the library stays mapped
// (pin_library).
base::Result<SharedMpvApi, std::string> start_mpv(std::string_view path, std::span<const MpvAssignment> options);

}  // namespace palomerine::core::mpv
