// installation.cpp: finding an installation, its waiting package, its update lock and what a killed updater left.
#include "app/src/installer/installation.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>

#include "app/src/platform/linux/executable.h"
#include "base/src/path_text.h"
#include "base/src/utf8.h"
#include "base/src/whole_file.h"

namespace palomerine::app::installer {

std::filesystem::path packages_folder(const Installation& installation) {
  return installation.root / kPackagesFolderName;
}

std::filesystem::path program_path(const std::filesystem::path& root) { return root / kProgramName; }

base::Result<Installation, std::string> read_installation(const std::filesystem::path& root) {
  // The read is capped at kMaxRecordFileBytes, and whatever makes it yield nothing is reported the
  // same way, as a missing manifest.
  const auto text = base::read_small_file(root / kManifestName, kMaxRecordFileBytes);
  if (!text) return base::unexpected("no installation manifest in " + base::path_text(root));
  auto manifest = read_install_manifest(*text);
  if (!manifest.has_value()) return base::unexpected("installation manifest: " + manifest.error());
  return Installation{root, std::move(manifest).value()};
}

base::Result<Installation, std::string> locate_installation(const std::optional<std::filesystem::path>& executable) {
  // A path given by the caller wins over the system's answer. Either may lead to no folder, so the
  // one test on `folder` covers both.
  const auto program = executable ? executable : platform::executable_path();
  const auto folder = platform::executable_folder(program);
  if (!folder) return base::unexpected(std::string("the program's own path is unknown"));
  return read_installation(*folder);
}

std::optional<PendingUpdate> find_pending_update(const Installation& installation) {
  const auto text = base::read_small_file(packages_folder(installation) / kPendingName, kMaxRecordFileBytes);
  if (!text) return std::nullopt;
  auto pending = read_pending_update(*text);
  // A record that fails its checks counts as no waiting update. The reader's error text is dropped
  // and the file stays where it is.
  if (!pending.has_value()) return std::nullopt;
  return std::move(pending).value();
}

base::Failure record_pending_update(const Installation& installation, const PendingUpdate& pending) {
  // One fixed name holds one record, so recording again replaces the earlier one. The package file
  // that the earlier record named is not touched here.
  return base::write_file_atomically(packages_folder(installation) / kPendingName, pending_update_json(pending),
                                     base::kSharedFileMode);
}

void discard_pending_update(const Installation& installation) {
  std::error_code ignored;
  // The record alone names the package file, so it is read before it is removed. Removing the
  // package first means that a run stopped in between still leaves the record for another call to
  // follow. With an unreadable record only the record goes.
  if (auto pending = find_pending_update(installation)) {
    std::filesystem::remove(packages_folder(installation) / pending->release.file, ignored);
  }
  std::filesystem::remove(packages_folder(installation) / kPendingName, ignored);
}

base::UniqueFd lock_installation(const std::filesystem::path& root, bool wait) {
  const std::filesystem::path folder = root / kPackagesFolderName;
  std::error_code ignored;
  // A failure here needs no check of its own: without the folder the open below fails and the
  // caller gets an invalid descriptor.
  std::filesystem::create_directories(folder, ignored);
  // The flock belongs to the open file, so a child program that inherited the descriptor would
  // keep the lock held; O_CLOEXEC prevents that. O_NOFOLLOW refuses a symbolic link at the lock's
  // name.
  base::UniqueFd fd(::open((folder / kUpdateLockName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644));
  if (!fd.valid()) return {};
  int locked = -1;
  do {
    // Without `wait`, a lock held elsewhere fails at once with an errno other than EINTR, which
    // ends the loop; only a call interrupted by a signal is repeated.
    locked = ::flock(fd.get(), LOCK_EX | (wait ? 0 : LOCK_NB));
  } while (locked != 0 && errno == EINTR);
  if (locked != 0) return {};
  return fd;
}

void remove_update_leftovers(const std::filesystem::path& root) {
  std::filesystem::path staged = root;
  // += extends the last part of the name where / would add a folder: "/opt/app" gives its sibling
  // "/opt/app.new". This needs a root without a trailing slash.
  staged += ".new";
  std::filesystem::path old = root;
  old += ".old";
  std::error_code ignored;
  // Most starts find nothing and make no lock file.
  if (!std::filesystem::exists(staged, ignored) && !std::filesystem::exists(old, ignored)) return;
  // A running updater's staging folder is its work in progress. After its
  // swap the lock file it holds is in the old version, and this one is new.
  const base::UniqueFd lock = lock_installation(root, false);
  // The leftovers then wait for a later call. Otherwise the lock is held until this function
  // returns, after both removals.
  if (!lock.valid()) return;
  std::filesystem::remove_all(staged, ignored);
  std::filesystem::remove_all(old, ignored);
}

void record_updater_failure(const std::filesystem::path& root, std::string_view reason) {
  std::error_code ignored;
  std::filesystem::create_directories(root / kPackagesFolderName, ignored);
  (void)base::write_file_atomically(root / kPackagesFolderName / kUpdaterFailureName, reason, base::kSharedFileMode);
}

std::optional<std::string> take_updater_failure(const std::filesystem::path& root) {
  const std::filesystem::path note = root / kPackagesFolderName / kUpdaterFailureName;
  auto text = base::read_small_file(note, kMaxRecordFileBytes);
  if (!text) return std::nullopt;
  std::error_code ignored;
  // Removed before the text is handed over, so one note is reported once; if the removal fails,
  // the next start reads it again.
  std::filesystem::remove(note, ignored);
  std::string line = base::to_valid_utf8(*text);
  for (char& c : line) {
    // Each break becomes its own space, so "a\r\nb" turns into "a", two spaces and "b". Going byte
    // by byte cannot split a character, as the bytes of longer UTF-8 characters are all above 127.
    if (c == '\n' || c == '\r') c = ' ';
  }
  return line;
}

}  // namespace palomerine::app::installer
