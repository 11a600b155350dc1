// mpv_client.h: the few calls through which the player talks to libmpv: run a
// command, read a property, set a property, and turn a status into a text.
// Three rules hold for the whole player: property values travel as JSON
// values, failures are the texts libmpv gives for its status codes, and text
// with a NUL byte never reaches libmpv ("... contains a NUL byte"). No state;
// any thread (libmpv's client API is safe to call from several at once).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/src/json_value.h"
#include "base/src/result.h"
#include "core/src/mpv/mpv_api.h"
#include "core/src/mpv/property_kind.h"

namespace palomerine::core::mpv {

// The mpv format a kind is read in: Flag 3, Double 5, String and Json 1.
mpv_format property_format(PropertyKind kind);

// libmpv's text for a status code (lossy UTF-8); "" when it has none.
std::string mpv_error_text(decltype(&::mpv_error_string) error_string, int status);

// Success for a status of 0 or more, else a failure holding its text.
base::Failure mpv_check(decltype(&::mpv_error_string) error_string, int status);

// Runs a command given as its arguments, the name first. An argument with a
// NUL byte fails with its "... contains a NUL byte" text and nothing is run.
base::Failure mpv_run_command(const MpvApi& api, std::span<const std::string> args);

// Runs "loadfile" for `url` with the flag ("replace" or "append") and the
// per-file options ("" for none). By named arguments where libmpv has
// mpv_command_node, which every release reads the same way; else in the
// positional form this libmpv takes (loadfile_args). A text with a NUL byte
// fails as in mpv_run_command and nothing is run.
base::Failure mpv_run_loadfile(const MpvApi& api, const std::string& url, const std::string& flag,
                               const std::string& options);

// Reads a property; absent when the read fails for any reason (a name with a
// NUL byte included). Memory libmpv hands out is given back before return.
std::optional<base::JsonValue> mpv_get_property(const MpvApi& api, std::string_view name, PropertyKind kind);

// Sets a property from its string form.
base::Failure mpv_set_property(const MpvApi& api, std::string_view name, std::string_view value);

// Json: the value the whole text encodes, or null for text that is not one
// JSON document (trailing characters other than blanks, tabs, carriage returns
// and line feeds included) or nests deeper than 128 levels. Other kinds: the
// text itself as a JSON string.
base::JsonValue parse_property_json(std::string text, PropertyKind kind);

}  // namespace palomerine::core::mpv
