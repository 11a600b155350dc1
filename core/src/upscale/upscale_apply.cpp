// upscale_apply.cpp: the shader file and mpv's shader list.
#include "core/src/upscale/upscale_apply.h"

#include <array>
#include <string>

#include "base/src/log.h"
#include "base/src/path_text.h"
#include "base/src/whole_file.h"
#include "core/src/mpv/mpv_client.h"
#include "core/src/upscale/upscale_shader.h"

namespace palomerine::core::upscale {
namespace {

// `op` is "append" or "remove". A result that tests true holds the error text, and the caller
// returns on it before it changes the recorded mode.
base::Failure change_shader_list(const mpv::MpvApi& api, const char* op, const std::filesystem::path& path) {
  // libmpv takes UTF-8 text; a path that is not valid UTF-8 is passed with
  // replacement characters rather than not at all.
  const std::array<std::string, 4> args = {"change-list", "glsl-shaders", op, base::path_text(path)};
  return mpv::mpv_run_command(api, args);
}

}  // namespace

void apply_upscale(UpscaleState& state, const mpv::MpvApi& api) {
  const UpscaleMode wanted = wanted_upscale_mode(state);
  if (wanted == state.mode) return;
  if (state.mode == UpscaleMode::Shader) {
    if (base::Failure failure = change_shader_list(api, "remove", state.shader_path)) {
      LOG_WARN(kUpscaleLogTarget,
               "mpv upscaling " + std::string(upscale_mode_text(state.mode)) + " off: " + *failure);
      return;
    }
    // Recorded as soon as mpv has dropped the shader. With two modes, a removal is not followed by
    // an append in the same call, since the wanted mode is then Off.
    state.mode = UpscaleMode::Off;
  }
  if (wanted == UpscaleMode::Shader) {
    if (!state.shader_written) {
      if (base::Failure failure =
              base::write_file_atomically(state.shader_path, upscale_shader_text(), base::kSharedFileMode)) {
        LOG_WARN(kUpscaleLogTarget, "upscaling shader: " + *failure);
        return;
      }
      // Set only after the write succeeded, so a failed write is tried again on the next call and
      // later appends reuse the file.
      state.shader_written = true;
    }
    if (base::Failure failure = change_shader_list(api, "append", state.shader_path)) {
      LOG_WARN(kUpscaleLogTarget, "mpv upscaling " + std::string(upscale_mode_text(wanted)) + ": " + *failure);
      return;
    }
  }
  LOG_INFO(kUpscaleLogTarget, "upscaling " + std::string(upscale_mode_text(wanted)));
  // Reached only when each needed step succeeded. The failure returns above leave the old mode, so
  // the next call still sees a difference and tries again.
  state.mode = wanted;
}

}  // namespace palomerine::core::upscale
