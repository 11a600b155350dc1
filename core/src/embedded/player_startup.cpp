// player_startup.cpp: creation-time readings of the embedded player.
#include "core/src/embedded/player_startup.h"

#include "core/src/mpv/mpv_text.h"

namespace palomerine::core::embedded {

// The value is fetched into a local, so the text is copied out before that local goes away. A
// failed read and a value of another type both end as nothing, and the caller cannot tell them
// apart.
std::optional<std::string> read_string_property(const mpv::MpvApi& api, std::string_view name) {
  std::optional<base::JsonValue> value = mpv::mpv_get_property(api, name, mpv::PropertyKind::String);
  if (!value || !value->as_string()) return std::nullopt;
  return *value->as_string();
}

base::Failure observe_property(const mpv::MpvApi& api, std::string_view name, mpv::PropertyKind kind,
                               std::uint64_t id) {
  // A string_view need not end in a NUL, and libmpv takes C strings, so the name is copied. A name
  // with a NUL byte inside would be cut short there and is refused before libmpv is called.
  const std::optional<std::string> c_name = mpv::mpv_c_string(name);
  if (!c_name) return mpv::nul_byte_error(name);
  const int status = api.fn().observe_property(api.handle(), id, c_name->c_str(), mpv::property_format(kind));
  return mpv::mpv_check(api.fn().error_string, status);
}

bool has_ac3_encoder(const base::JsonValue& encoder_list) {
  const base::JsonValue::Array* encoders = encoder_list.as_array();
  if (!encoders) return false;
  for (const base::JsonValue& encoder : *encoders) {
    if (base::json_text_is(base::json_member(encoder, "driver"), "ac3")) return true;
  }
  return false;
}

// Fetches the list and leaves the decision to the overload above; a failed read counts as no
// encoder.
bool has_ac3_encoder(const mpv::MpvApi& api) {
  std::optional<base::JsonValue> list = mpv::mpv_get_property(api, "encoder-list", mpv::PropertyKind::Json);
  return list && has_ac3_encoder(*list);
}

std::string mpv_started_text(const std::optional<std::string>& mpv_version,
                             const std::optional<std::string>& ffmpeg_version) {
  // With version "v1" and no FFmpeg version the line reads: mpv started version="v1" ffmpeg= with
  // nothing after the last sign.
  return "mpv started version=\"" + mpv_version.value_or("") + "\" ffmpeg=" + ffmpeg_version.value_or("");
}

std::optional<std::vector<std::filesystem::path>> ffmpeg_search_dirs(const std::filesystem::path& library_path) {
  if (!library_path.has_relative_path()) return std::nullopt;  // a root: no parent
  std::filesystem::path folder = library_path.parent_path();
  // A relative folder would be looked up from whatever the working folder is
  // when the first thumbnail decodes: pin it now.
  if (folder.is_relative() && !folder.empty()) {
    // The error_code overload reports failure without throwing. When the working folder cannot be
    // read, the relative folder is kept as it was.
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(folder, error);
    if (!error) folder = std::move(absolute);
  }
  return std::vector<std::filesystem::path>{std::move(folder)};
}

}  // namespace palomerine::core::embedded
