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
#include "base/src/owned.h"
#include "base/src/result.h"

namespace palomerine::app::installer {

inline constexpr std::string_view kManifestName = "install-manifest.json";
inline constexpr std::string_view kProgramName = "palomerine-desktop";
inline constexpr std::string_view kPackagesFolderName = "packages";
inline constexpr std::string_view kPendingName = "pending.json";
// In the packages folder: why the last updater failed, for the next start's log.
inline constexpr std::string_view kUpdaterFailureName = "updater-failure.txt";
// In the packages folder: locked while the installation is being changed.
inline constexpr std::string_view kUpdateLockName = "update.lock";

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

// Takes the lock that the updater holds while it changes the installation
// at `root`, waiting for it or not. Invalid when another holds it or it
// cannot be made; released when the descriptor closes.
base::UniqueFd lock_installation(const std::filesystem::path& root, bool wait);

// Removes what a killed updater left beside the installation at `root`: the
// staging folder (after the swap, the old version) and the old folder of the
// swap by two renames. Left alone while an updater holds the lock.
void remove_update_leftovers(const std::filesystem::path& root);

// Writes down why the updater failed, for the next start; and takes that
// text back once (none when there is none), as one line of valid UTF-8.
void record_updater_failure(const std::filesystem::path& root, std::string_view reason);
std::optional<std::string> take_updater_failure(const std::filesystem::path& root);

}  // namespace palomerine::app::installer
