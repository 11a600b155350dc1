// load_plan.cpp: the address check, the per-file options and the load commands.
#include "core/src/player/load_plan.h"

#include <algorithm>

#include "base/src/ascii_case.h"
#include "base/src/char_class.h"
#include "base/src/number_text.h"
#include "base/src/url.h"
#include "core/src/downloads/downloads_shared.h"
#include "core/src/player/players_proxy.h"

namespace palomerine::core::player {
namespace {

using bridge::SubtitleMode;

// A language code as mpv's track choice takes it: "en", "eng", "pt-BR".
constexpr std::size_t kMaxLanguageBytes = 16;

// For a live stream, instead of the player's reconnect settings: a live
// stream cannot resume where it broke off, so only a network error reconnects.
constexpr std::string_view kLiveOption = "stream-lavf-o=[reconnect=0,reconnect_on_network_error=1]";

bool is_language(std::string_view code) {
  if (code.empty() || code.size() > kMaxLanguageBytes) return false;
  for (char c : code) {
    if (!base::is_ascii_alnum(c) && c != '-') return false;
  }
  return true;
}

// The first code that is not a language, as the failure text.
base::Failure check_languages(const std::vector<std::string>& codes) {
  for (const std::string& code : codes) {
    if (!is_language(code)) return code + " is not a language";
  }
  return {};
}

// "alang=en", "alang-append=de", ...
void add_languages(std::vector<std::string>& options, std::string_view name, const std::vector<std::string>& codes) {
  for (std::size_t i = 0; i < codes.size(); ++i) {
    options.push_back(std::string(name) + (i == 0 ? "=" : "-append=") + codes[i]);
  }
}

void add_subtitle_mode(std::vector<std::string>& options, const bridge::LoadOptions& load) {
  switch (load.subtitle_mode) {
    case SubtitleMode::Default:
      add_languages(options, "slang", load.subtitle_languages);
      break;
    case SubtitleMode::Always:
      add_languages(options, "slang", load.subtitle_languages);
      options.emplace_back("subs-fallback=yes");
      options.emplace_back("subs-with-matching-audio=yes");
      break;
    case SubtitleMode::Smart:
      add_languages(options, "slang", load.subtitle_languages);
      options.emplace_back("subs-with-matching-audio=no");
      break;
    case SubtitleMode::Forced:
      options.emplace_back("subs-fallback=no");
      options.emplace_back("subs-fallback-forced=always");
      break;
    case SubtitleMode::None:
      options.emplace_back("sid=no");
      break;
  }
}

// A value mpv's header list keeps as one field: visible ASCII and blanks only
// (no line breaks to split the request), and no final backslash, which would
// escape the comma that ends the field.
bool is_header_value(std::string_view value) {
  return std::all_of(value.begin(), value.end(), base::is_printable_ascii) && !value.ends_with('\\');
}

// The whole "http-header-fields" option. mpv splits the list at unescaped
// commas, so those inside a value get a backslash; the option's value is
// counted ("%<length>%") so that the per-file option parser takes it whole.
base::Result<std::optional<std::string>, std::string> header_option(const bridge::HeaderMap& headers) {
  if (headers.empty()) return std::optional<std::string>();
  std::string fields;
  for (const auto& [name, value] : headers) {
    if (!is_header_token(name) || !is_header_value(value)) {
      return base::unexpected("header " + name + " is not allowed");
    }
    if (!fields.empty()) fields += ',';
    fields += name;
    fields += ": ";
    for (char c : value) {
      if (c == ',') fields += '\\';
      fields += c;
    }
  }
  return std::optional<std::string>("http-header-fields=%" + base::integer_text(fields.size()) + "%" + fields);
}

// The page's address for mpv with only its scheme lowered: mpv knows its
// protocols in lower case alone, and everything after the scheme must reach
// it as the page wrote it, so that the addresses mpv reports back (an added
// subtitle's, the playing path) match the page's. The blanks and controls
// the parser ignores at either end go; a text the parser read otherwise
// (tabs or line breaks inside, which it drops) gives none, so that what mpv
// opens is never other than the address that was checked.
std::optional<std::string> with_lower_scheme(std::string_view url, std::string_view scheme) {
  url = base::trim_c0_and_space(url);
  if (url.size() <= scheme.size() || url[scheme.size()] != ':') return std::nullopt;
  if (url.find_first_of("\t\n\r") != std::string_view::npos) return std::nullopt;
  std::string address(url);
  for (std::size_t i = 0; i < scheme.size(); ++i) address[i] = base::ascii_lower(address[i]);
  if (std::string_view(address).substr(0, scheme.size()) != scheme) return std::nullopt;
  return address;
}

}  // namespace

std::optional<std::string> playable_address(std::string_view url, const downloads::DownloadsShared& downloads) {
  base::Result<base::Url, std::string> parsed = base::Url::parse(url);
  if (parsed.has_value() && (parsed.value().scheme() == "http" || parsed.value().scheme() == "https")) {
    if (std::optional<std::string> address = with_lower_scheme(url, parsed.value().scheme())) return address;
    return parsed.value().serialize();
  }
  if (downloads::is_downloaded_file(downloads, url)) return std::string(url);
  return std::nullopt;
}

base::Result<std::string, std::string> player_address(std::string_view url,
                                                      const downloads::DownloadsShared& downloads) {
  std::optional<std::string> address = playable_address(url, downloads);
  if (!address) return base::unexpected(std::string(kNotPlayable));
  if (base::Failure refused = player_proxy_failure(*address)) return base::unexpected(std::move(*refused));
  return std::move(*address);
}

base::Result<LoadPlan, std::string> build_load_plan(const bridge::LoadOptions& load,
                                                    const downloads::DownloadsShared& downloads) {
  base::Result<std::string, std::string> address = player_address(load.url, downloads);
  if (!address.has_value()) return base::unexpected(std::move(address).error());

  LoadPlan plan;
  plan.url = std::move(address).value();
  if (load.start_ms > 0.0) plan.options.push_back("start=" + seconds_text(load.start_ms));
  if (load.live) plan.options.emplace_back(kLiveOption);
  if (base::Failure failure = check_languages(load.audio_languages)) return base::unexpected(std::move(*failure));
  add_languages(plan.options, "alang", load.audio_languages);
  if (base::Failure failure = check_languages(load.subtitle_languages)) return base::unexpected(std::move(*failure));
  add_subtitle_mode(plan.options, load);
  plan.flag = load.append ? "append" : "replace";

  base::Result<std::optional<std::string>, std::string> headers = header_option(load.headers);
  if (!headers.has_value()) return base::unexpected(std::move(headers).error());
  plan.header_fields = std::move(headers).value();
  return plan;
}

std::vector<PlayerCommand> build_load_requests(const LoadPlan& plan) {
  std::string options;
  const auto add = [&](const std::string& option) {
    if (!options.empty()) options += ',';
    options += option;
  };
  for (const std::string& option : plan.options) add(option);
  if (plan.header_fields) add(*plan.header_fields);

  std::vector<PlayerCommand> commands;
  if (plan.flag == "append") commands.emplace_back(PlayerCommand::Command{{"playlist-clear"}});
  commands.emplace_back(PlayerCommand::Load{plan.url, plan.flag, std::move(options)});
  return commands;
}

std::string seconds_text(double ms) { return base::fixed_number_text(ms / 1000.0, 3); }

std::string load_log_text(const LoadPlan& plan) {
  std::string options;
  for (const std::string& option : plan.options) {
    if (!options.empty()) options += ',';
    options += option;
  }
  return "url=" + plan.url + " options=" + options;
}

}  // namespace palomerine::core::player
