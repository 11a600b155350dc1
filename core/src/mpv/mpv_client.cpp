// mpv_client.cpp: commands and property access over the entry points.
#include "core/src/mpv/mpv_client.h"

#include <cmath>
#include <iterator>
#include <vector>

#include "base/src/json_reader.h"
#include "base/src/utf8.h"
#include "core/src/mpv/mpv_compat.h"
#include "core/src/mpv/mpv_text.h"

namespace palomerine::core::mpv {
namespace {

// Deeper property values are refused; libmpv's own never come close.
constexpr std::size_t kMaxPropertyDepth = 128;

// A C string that libmpv allocated, given back with mpv_free.
class MpvString {
 public:
  explicit MpvString(decltype(&::mpv_free) free) : free_(free) {}
  ~MpvString() {
    if (text_) free_(text_);
  }
  MpvString(const MpvString&) = delete;
  MpvString& operator=(const MpvString&) = delete;
  char** out() { return &text_; }
  const char* get() const { return text_; }

 private:
  decltype(&::mpv_free) free_;
  char* text_ = nullptr;
};

}  // namespace

mpv_format property_format(PropertyKind kind) {
  // Indexed by the kind; the same table serves observation.
  constexpr mpv_format kFormats[] = {MPV_FORMAT_FLAG, MPV_FORMAT_DOUBLE, MPV_FORMAT_STRING, MPV_FORMAT_STRING};
  return kFormats[static_cast<std::size_t>(kind)];
}

std::string mpv_error_text(decltype(&::mpv_error_string) error_string, int status) {
  return cstr_to_string(error_string(status));
}

base::Failure mpv_check(decltype(&::mpv_error_string) error_string, int status) {
  if (status >= 0) return {};
  return mpv_error_text(error_string, status);
}

base::Failure mpv_run_command(const MpvApi& api, std::span<const std::string> args) {
  for (const std::string& arg : args) {
    if (!mpv_c_string(arg)) return nul_byte_error(arg);
  }
  std::vector<const char*> argv;
  argv.reserve(args.size() + 1);
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  argv.push_back(nullptr);
  return mpv_check(api.fn().error_string, api.fn().command(api.handle(), argv.data()));
}

base::Failure mpv_run_loadfile(const MpvApi& api, const std::string& url, const std::string& flag,
                               const std::string& options) {
  if (!api.fn().command_node || !api.fn().free_node_contents) {
    const std::vector<std::string> args = loadfile_args(api.compat(), url, flag, options);
    return mpv_run_command(api, args);
  }
  const std::string* const texts[] = {&url, &flag, &options};
  for (const std::string* text : texts) {
    if (!mpv_c_string(*text)) return nul_byte_error(*text);
  }
  // libmpv only reads the node; the casts drop const for its C declaration.
  char* keys[] = {const_cast<char*>("name"), const_cast<char*>("url"), const_cast<char*>("flags"),
                  const_cast<char*>("options")};
  mpv_node values[4] = {};
  const char* const strings[] = {"loadfile", url.c_str(), flag.c_str(), options.c_str()};
  for (std::size_t i = 0; i < std::size(values); ++i) {
    values[i].format = MPV_FORMAT_STRING;
    values[i].u.string = const_cast<char*>(strings[i]);
  }
  mpv_node_list list{static_cast<int>(std::size(values)), values, keys};
  mpv_node command{};
  command.format = MPV_FORMAT_NODE_MAP;
  command.u.list = &list;
  // libmpv 0.35 makes the command's result node even when the caller asks
  // for none, and then never frees it: about 400 bytes lost per load. Taking
  // the result and giving it back costs nothing on releases that get it right.
  mpv_node result{};
  const int status = api.fn().command_node(api.handle(), &command, &result);
  api.fn().free_node_contents(&result);
  return mpv_check(api.fn().error_string, status);
}

std::optional<base::JsonValue> mpv_get_property(const MpvApi& api, std::string_view name, PropertyKind kind) {
  const std::optional<std::string> c_name = mpv_c_string(name);
  if (!c_name) return std::nullopt;
  const MpvEntryPoints& fn = api.fn();
  switch (kind) {
    case PropertyKind::String:
    case PropertyKind::Json: {
      MpvString text(fn.free);
      if (fn.get_property(api.handle(), c_name->c_str(), MPV_FORMAT_STRING, text.out()) < 0 || !text.get()) {
        return std::nullopt;
      }
      return std::make_optional<base::JsonValue>(parse_property_json(cstr_to_string(text.get()), kind));
    }
    case PropertyKind::Double: {
      double value = 0.0;
      if (fn.get_property(api.handle(), c_name->c_str(), MPV_FORMAT_DOUBLE, &value) < 0) return std::nullopt;
      if (!std::isfinite(value)) return std::make_optional<base::JsonValue>();
      return std::make_optional<base::JsonValue>(value);
    }
    case PropertyKind::Flag: {
      int value = 0;
      if (fn.get_property(api.handle(), c_name->c_str(), MPV_FORMAT_FLAG, &value) < 0) return std::nullopt;
      return std::make_optional<base::JsonValue>(value != 0);
    }
  }
  return std::nullopt;
}

base::Failure mpv_set_property(const MpvApi& api, std::string_view name, std::string_view value) {
  const std::optional<std::string> c_name = mpv_c_string(name);
  if (!c_name) return nul_byte_error(name);
  const std::optional<std::string> c_value = mpv_c_string(value);
  if (!c_value) return nul_byte_error(value);
  const int status = api.fn().set_property_string(api.handle(), c_name->c_str(), c_value->c_str());
  return mpv_check(api.fn().error_string, status);
}

base::JsonValue parse_property_json(std::string text, PropertyKind kind) {
  if (kind != PropertyKind::Json) return base::JsonValue(std::move(text));
  base::JsonReadOptions options;
  options.max_depth = kMaxPropertyDepth;
  // The reader takes only valid UTF-8; a stray byte must not cost the whole value.
  text = base::into_valid_utf8(std::move(text));
  base::Result<base::JsonValue, base::JsonError> value = base::read_json(text, options);
  if (!value.has_value()) return base::JsonValue{};
  return std::move(value).value();
}

}  // namespace palomerine::core::mpv
