// licence_list.h: the answer to the page's "licenses": every licence text
// and the libraries and packages that use them, merged from the licence
// files in the first folders that hold usable ones. Built anew for each
// request; nothing is logged, and what cannot be read is left out. Reading is
// bounded (see kMaxLicenceBytes), so a request on the main thread returns
// promptly whatever lies in the folders. Pure apart from file reads; any
// thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "core/src/bridge/outbound.h"

namespace palomerine::core::licenses {

using LicenceList = bridge::Outbound::Licenses;

// Where packages without a repository are shown: base + "/crates/" + name.
inline constexpr std::string_view kPackageRegistry = "https://crates.io";

// The folders to search, in order: for the executable's folder, then for the
// parent folder of each libmpv candidate (candidates without one skipped),
// the folder joined with "../Resources", then the folder itself.
std::vector<std::filesystem::path> licence_folders(const std::optional<std::filesystem::path>& executable_folder,
                                                   const std::vector<std::filesystem::path>& libmpv_candidates);

// The library index of the first folder whose "licenses/index.json" reads,
// then the package list of the first folder whose
// "third-party-licenses.json" reads.
LicenceList collect_licences(const std::vector<std::filesystem::path>& folders,
                             std::string_view registry = kPackageRegistry);

}  // namespace palomerine::core::licenses
