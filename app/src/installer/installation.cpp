// installation.cpp: finding an installation and its waiting package.
#include "app/src/installer/installation.h"

#include "app/src/platform/linux/executable.h"
#include "base/src/utf8.h"
#include "base/src/whole_file.h"

namespace palomerine::app::installer {

std::filesystem::path packages_folder(const Installation& installation) {
  return installation.root / kPackagesFolderName;
}

std::filesystem::path program_path(const std::filesystem::path& root) { return root / kProgramName; }

base::Result<Installation, std::string> read_installation(const std::filesystem::path& root) {
  const auto text = base::read_small_file(root / kManifestName, kMaxRecordFileBytes);
  if (!text) return base::unexpected("no installation manifest in " + base::to_valid_utf8(root.native()));
  auto manifest = read_install_manifest(*text);
  if (!manifest.has_value()) return base::unexpected("installation manifest: " + manifest.error());
  return Installation{root, std::move(manifest).value()};
}

base::Result<Installation, std::string> locate_installation(const std::optional<std::filesystem::path>& executable) {
  const auto program = executable ? executable : platform::executable_path();
  const auto folder = platform::executable_folder(program);
  if (!folder) return base::unexpected(std::string("the program's own path is unknown"));
  return read_installation(*folder);
}

std::optional<PendingUpdate> find_pending_update(const Installation& installation) {
  const auto text = base::read_small_file(packages_folder(installation) / kPendingName, kMaxRecordFileBytes);
  if (!text) return std::nullopt;
  auto pending = read_pending_update(*text);
  if (!pending.has_value()) return std::nullopt;
  return std::move(pending).value();
}

base::Failure record_pending_update(const Installation& installation, const PendingUpdate& pending) {
  return base::write_file_atomically(packages_folder(installation) / kPendingName, pending_update_json(pending),
                                     base::kSharedFileMode);
}

void discard_pending_update(const Installation& installation) {
  std::error_code ignored;
  if (auto pending = find_pending_update(installation)) {
    std::filesystem::remove(packages_folder(installation) / pending->release.file, ignored);
  }
  std::filesystem::remove(packages_folder(installation) / kPendingName, ignored);
}

}  // namespace palomerine::app::installer
