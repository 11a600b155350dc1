// subtitle_store.h: stores a subtitle file that the page hands over (a name
// and base64 text) in the subtitles folder, so that a player can load it by
// path. Files are named by a process-wide counter (0.srt, 1.ass, ...); the
// page's name only supplies the extension. Called by the dispatcher on the
// main thread; the counter is atomic, so any thread could take a number.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/src/result.h"

namespace palomerine::core::bridge {

// Most decoded bytes a stored file may hold; exactly this many is allowed.
constexpr std::size_t kSubtitleFileMaxBytes = 10'485'760;

// The counter that numbers stored files: 0 at process start, never reset.
std::atomic<std::uint32_t>& subtitle_file_counter();

// Checks the name's extension (srt, vtt, ass, ssa, sub, sup; any case),
// decodes `data` strictly, creates `folder` as needed and writes the file as
// "<number>.<lower-case extension>". Returns the stored file's path, or
// "not a subtitle file", the base64 decoder's text, "too big", or a system
// error text ("<description> (os error <n>)"). Only a failure while writing
// uses up a number.
base::Result<std::filesystem::path, std::string> store_subtitle_file(
    const std::filesystem::path& folder, std::string_view name, std::string_view data);

// The same, numbering from `counter`; a fresh counter stands for a new run.
base::Result<std::filesystem::path, std::string> store_subtitle_file_counted(
    std::atomic<std::uint32_t>& counter, const std::filesystem::path& folder,
    std::string_view name, std::string_view data);

// The extension of `name`'s last path part, lower-cased, when it is one of
// the subtitle extensions; otherwise empty.
std::string subtitle_extension(std::string_view name);

}  // namespace palomerine::core::bridge
