// prepare_folders.h: what start-up does to the folders at each start: the
// subtitles folder of the last run goes, the mpv configuration folder is
// made, a commented mpv.conf is put there when the user has none, and the
// temporary files of saves that a killed run left in the folders go.
// Main thread, at start-up, before the player exists.
#pragma once

#include <string_view>

#include "app/src/platform/linux/app_folders.h"

namespace palomerine::app::platform {

// The twelve comment lines of the default mpv.conf.
extern const std::string_view kDefaultMpvConf;

// Every failure is ignored: the player reports later what it cannot read.
// An existing mpv.conf entry of any kind, even empty, is left alone.
void prepare_app_folders(const AppFolders& folders);

}  // namespace palomerine::app::platform
