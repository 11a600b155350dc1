// installation.h: an installed copy of the program. An installation is a
// folder that holds the program, its web folder and licence files, and the
// manifest that names its version and channel; its packages folder keeps
// downloaded packages until they are applied. A copy without a manifest
// beside the program (a build folder, a developer's run) is no installation:
// updates are off for it. Any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/src/installer/release_records.h"
#include "base/src/result.h"

namespace palomerine::app::installer {

inline constexpr std::string_view kManifestName = "install-manifest.json";
inline constexpr std::string_view kProgramName = "palomerine-desktop";
inline constexpr std::string_view kPackagesFolderName = "packages";
inline constexpr std::string_view kPendingName = "pending.json";

struct Installation {
  std::filesystem::path root;  // the folder of the program and its manifest
  InstallManifest manifest;
};

std::filesystem::path packages_folder(const Installation& installation);
std::filesystem::path program_path(const std::filesystem::path& root);

// The installation whose manifest lies in `root`. Errors: "no installation
// manifest in <root>", "installation manifest: " + the reader's text.
base::Result<Installation, std::string> read_installation(const std::filesystem::path& root);

// The installation of the program at `executable` (the running one when
// none is given, as the system reports it): its folder must hold the manifest.
base::Result<Installation, std::string> locate_installation(const std::optional<std::filesystem::path>& executable);

// The downloaded package waiting in the packages folder, or none when there
// is none or its record cannot be read.
std::optional<PendingUpdate> find_pending_update(const Installation& installation);
// Records `pending` as waiting, after its package is in place.
base::Failure record_pending_update(const Installation& installation, const PendingUpdate& pending);
// Forgets the waiting package: its record and its file go.
void discard_pending_update(const Installation& installation);

}  // namespace palomerine::app::installer
