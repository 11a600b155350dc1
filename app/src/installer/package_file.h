// package_file.h: package files checked by size and SHA-256, and their
// download from the feed folder into the packages folder. A package reaches
// its final name only once its size and checksum match what the feed says;
// until then it is "<name>.part". Any thread; the download blocks on the
// network up to the client's time-outs.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "app/src/installer/release_records.h"
#include "base/src/result.h"

namespace palomerine::base {
struct HttpClient;
struct HttpRequest;
}

namespace palomerine::app::installer {

// Asked between the reads of a long check: true gives the check up, for a
// caller that must end soon (a run told to quit while it starts).
using ShouldStop = std::function<bool()>;

// Nothing when `file` has the release's size and checksum. Errors:
// "package <name> is missing", "package <name> has <n> bytes, not <size>",
// "package <name> does not match its checksum", and "package <name>: check
// stopped" when `should_stop` answered true before the whole was read.
base::Failure verify_package(const std::filesystem::path& file, const Release& release,
                             const ShouldStop& should_stop = {});

// Downloads the package `request` names into `folder`/<release.file>,
// checked as verify_package does while the bytes arrive; an answer larger
// than the release's size ends the download early. What arrived before a
// failure stays in the part file, and the next download asks only for the
// rest (a Range request), unless it is known not to be the package; a
// resumed package that fails its checksum is fetched once more whole.
// Errors: "download of <name>: " + the reason, or verify_package's texts.
base::Failure download_package(base::HttpClient& http, const base::HttpRequest& request,
                               const std::filesystem::path& folder, const Release& release);

}  // namespace palomerine::app::installer
