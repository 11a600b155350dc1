// upscale_apply.h: brings mpv's "glsl-shaders" list in line with the wanted
// upscaling mode, writing the shader file the first time it is needed in a
// run. Runs on "mpv-events", which owns the state, calling libmpv directly.
#pragma once

#include "core/src/upscale/upscale_policy.h"

namespace palomerine::core::mpv {
class MpvApi;
}

namespace palomerine::core::upscale {

// Nothing when the mode is already the wanted one. A failure is logged and
// leaves the state so that the next call tries again; the shader is only
// appended once its file is written.
void apply_upscale(UpscaleState& state, const mpv::MpvApi& api);

}  // namespace palomerine::core::upscale
