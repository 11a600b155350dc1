// sound_filters.cpp: installing and removing the sound profile's filters.
#include "core/src/sound/sound_filters.h"

#include <array>

#include "base/src/log.h"
#include "core/src/mpv/mpv_client.h"

namespace palomerine::core::sound {

namespace {

// "audio-spdif" as it reads now (spdif_codecs).
std::vector<std::string> read_spdif_codecs(const mpv::MpvApi& api) {
  std::optional<base::JsonValue> value = mpv::mpv_get_property(api, "audio-spdif", mpv::PropertyKind::String);
  if (!value || !value->as_string()) return {};
  return split_spdif_codecs(*value->as_string());
}

// Runs ["af", op, arg]: info "af <op> <arg>" and true on success, warning
// "mpv af <op> <arg>: <error>" and false on failure.
bool run_af_command(const mpv::MpvApi& api, std::string_view op, std::string_view arg) {
  const std::array<std::string, 3> args = {"af", std::string(op), std::string(arg)};
  if (base::Failure failure = mpv::mpv_run_command(api, args)) {
    LOG_WARN(kSoundLogTarget, "mpv af " + args[1] + " " + args[2] + ": " + *failure);
    return false;
  }
  LOG_INFO(kSoundLogTarget, "af " + args[1] + " " + args[2]);
  return true;
}

}  // namespace

std::vector<std::string> spdif_codecs(const SoundState& state, const mpv::MpvApi& api) {
  return state.spdif_codecs ? *state.spdif_codecs : read_spdif_codecs(api);
}

void apply_sound(SoundState& state, const mpv::MpvApi& api, const bridge::Sound& sound) {
  const std::optional<std::string> chain = wanted_chain(state.layout, sound);
  // "audio-spdif" is read only when the encoder could be wanted at all.
  const bool ac3 = wants_ac3(state.layout, sound, state.ac3_refused,
                             state.layout && sound.ac3_encode ? spdif_codecs(state, api) : std::vector<std::string>{});
  if (chain != state.chain) {
    if (state.chain) {
      state.chain.reset();
      (void)run_af_command(api, "remove", kSoundLabel);
    }
    if (chain && run_af_command(api, "pre", std::string(kSoundLabel) + ":" + *chain)) state.chain = chain;
  }
  if (ac3 != state.ac3_active) {
    const bool done = ac3 ? run_af_command(api, "add", kAc3Encoder) : run_af_command(api, "remove", kAc3Label);
    if (done) state.ac3_active = ac3;
  }
}

void refuse_ac3(SoundState& state, const mpv::MpvApi& api, const bridge::Sound& sound) {
  LOG_WARN(kSoundLogTarget, "the output refused AC-3, so this file plays without encoding");
  state.ac3_refused = true;
  apply_sound(state, api, sound);
}

}  // namespace palomerine::core::sound
