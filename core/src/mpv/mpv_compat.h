// mpv_compat.h: what the loaded libmpv offers of the names the player uses.
// libmpv renamed and added options, properties and command arguments between
// releases (Debian 12 ships mpv 0.35, Debian 13 mpv 0.40). The player probes
// the instance once at creation and keeps the answers in `MpvCompat` inside
// the shared `MpvApi`; every part of the player asks this one record instead
// of guessing from version numbers. A current libmpv takes our own names
// unchanged; an older one gets its equivalents, or nothing where it has none.
//
// The probe runs on the creating thread before the record is shared; the
// functions on a probed record are pure and may run on any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/src/mpv/mpv_assignment.h"

namespace palomerine::core::mpv {

class MpvApi;

// Each flag is true where this libmpv has what the player asks for by its own
// name; that is also the value when the probe learns nothing.
struct MpvCompat {
  // libmpv's client API version, (major << 16) | minor; 0 when unknown.
  std::uint32_t client_api = 0;
  // The entry point mpv_get_time_ns exists (client API 2.2, mpv 0.37).
  bool get_time_ns = true;
  // "loadfile" takes an index between its flag and its options (mpv 0.38);
  // older ones take the options third.
  bool loadfile_index = true;
  // "background" chooses none, color or tiles and "background-color" holds the
  // colour (mpv 0.38); older ones have "background" as the colour.
  bool background_color = true;
  // "sub-outline-size" and "sub-outline-color" (mpv 0.39); older ones call
  // them "sub-border-size" and "sub-border-color".
  bool sub_outline = true;
  // "sub-border-style" (mpv 0.39); older ones have no box style.
  bool sub_border_style = true;
  // "sub-pos" takes fractions (mpv 0.37); older ones take whole numbers.
  bool sub_pos_fraction = true;
  // "subs-fallback" and "subs-fallback-forced".
  bool subs_fallback = true;
  // "secondary-sub-delay", with "sub-step ... secondary" moving it alone
  // (mpv 0.38); on older ones that step moves the primary "sub-delay".
  bool secondary_sub_delay = true;
  // The ".../ass-full" sub-properties of "sub-text" and "secondary-sub-text"
  // (mpv 0.39, client API 2.4).
  bool sub_text_ass_full = true;
  // "video-target-params" (mpv 0.38); older ones have only "video-out-params".
  bool video_target_params = true;
  // The "dolby-vision-profile" of a track (mpv 0.38, client API 2.3); older
  // ones do not say, and the file itself has to be read.
  bool dolby_vision_profile = true;
  // The "stats" script binds "display-page-<n>-toggle" for pages 1 to 5
  // (mpv 0.38, client API 2.3). Older ones bind only one-shot pages that hide
  // again after a few seconds, and no page 5; "script-binding" answers
  // success for a binding that does not exist, so only the version tells.
  bool stats_page_toggles = true;

  bool operator==(const MpvCompat&) const = default;
};

// Whether an mpv of this client API version has the stats page toggles
// (`MpvCompat::stats_page_toggles`); 0, a version not known, counts as having
// them. The mpv program answers "get_version" on its IPC socket with the same
// number, so the external player decides by this rule too.
bool offers_stats_page_toggles(std::uint32_t client_api);

// Asks the instance what it offers: its property list (options included), the
// arguments of "loadfile" from its command list, the type of "sub-pos" and the
// client API version.
MpvCompat probe_mpv_compat(const MpvApi& api);

// The assignment to make on this libmpv for our (name, value): unchanged, its
// older equivalent, or nothing when this libmpv has no equivalent (the caller
// skips it). Names the table does not know pass unchanged.
std::optional<MpvAssignment> compat_property(const MpvCompat& compat, std::string_view name, std::string_view value);

// The arguments of a "loadfile" command in this libmpv's form: url, flag
// ("replace" or "append"), the index -1 where it takes one, and the per-file
// options ("" for none).
std::vector<std::string> loadfile_args(const MpvCompat& compat, std::string url, std::string flag, std::string options);

// One line naming the paths taken, e.g. "client API 2.0; loadfile url flag
// options; background colour; sub-border-*; ..." (for the log and tests).
std::string compat_summary(const MpvCompat& compat);

}  // namespace palomerine::core::mpv
