// release_records.cpp: the installer's files read and written through their
// rows (release_records_rows.h), and the checks after reading.
#include "app/src/installer/release_records.h"

#include <algorithm>

#include "app/src/installer/release_records_rows.h"
#include "app/src/installer/semantic_version.h"
#include "base/src/ascii_case.h"
#include "base/src/char_class.h"
#include "base/src/json_decode.h"
#include "base/src/json_encode.h"
#include "base/src/json_reader.h"
#include "base/src/number_text.h"
#include "core/src/logs/log_redaction.h"

namespace palomerine::app::installer {

namespace {

// The quoted text for an error line, cut so that a long value stays readable;
// redacted before the cut, as every text bound for the log.
constexpr std::size_t kQuotedBytes = 80;
// The limit counts bytes before quoting, so the quotes and escapes can make the result longer than
// kQuotedBytes.
std::string quoted_for_log(std::string_view text) {
  const std::string redacted = core::logs::redact_message_head(std::string(text), kQuotedBytes).text;
  std::string out;
  base::append_json_string(out, std::string_view(redacted).substr(0, kQuotedBytes));
  return out;
}

base::Failure check_version(std::string_view version) {
  if (!parse_semantic_version(version)) return "bad version " + quoted_for_log(version);
  return {};
}

// Takes the release by reference because it also normalises it: after success the checksum is in
// lower case. The checks run in a set order, and the first that fails gives the error.
base::Failure check_release(Release& release) {
  if (auto failure = check_version(release.version)) return failure;
  // This comes before the size and checksum checks because their messages print the file name
  // bare; by then it is known to hold only plain characters. A name that fails is quoted instead.
  if (!is_plain_file_name(release.file)) return "bad file name " + quoted_for_log(release.file);
  if (release.size == 0 || release.size > kMaxPackageBytes) {
    return "bad size " + base::integer_text(release.size) + " of " + release.file;
  }
  // A SHA-256 digest has 32 bytes, so 64 hex digits. Both cases are accepted here.
  if (release.sha256.size() != 64 || !std::all_of(release.sha256.begin(), release.sha256.end(), base::is_ascii_hex)) {
    return "bad sha256 of " + release.file;
  }
  // The package check compares this text with a digest it writes in lower case, so "AB" left as it
  // came would not match "ab".
  release.sha256 = base::ascii_lowercase(release.sha256);
  return {};
}

// Shared first half of the three readers: size limit, JSON syntax, then decoding into R, each with
// its own error text. What the values mean is left to the caller to check.
template <class R>
base::Result<R, std::string> read_record(std::string_view text) {
  if (text.size() > kMaxRecordFileBytes) return base::unexpected(std::string("file too large"));
  auto value = base::read_json(text);
  if (!value.has_value()) return base::unexpected(base::json_error_text(value.error()));
  R record{};
  if (auto failure = base::decode_json(value.value(), record)) return base::unexpected(std::move(*failure));
  return record;
}

}  // namespace

bool is_plain_file_name(std::string_view name) {
  // Refusing a leading dot rules out "." and "..", and the character set below has no slash, so a
  // name that passes stays inside the folder it is joined to. "app-1.2+3.tar" passes; "../x" and
  // "a/b" do not.
  if (name.empty() || name.size() > 255 || name[0] == '.') return false;
  return std::all_of(name.begin(), name.end(),
                     [](char c) { return base::is_ascii_alnum(c) || c == '.' || c == '-' || c == '_' || c == '+'; });
}

base::Result<InstallManifest, std::string> read_install_manifest(std::string_view text) {
  auto manifest = read_record<InstallManifest>(text);
  if (!manifest.has_value()) return manifest;
  if (auto failure = check_version(manifest.value().version)) return base::unexpected(std::move(*failure));
  if (manifest.value().channel.empty()) return base::unexpected(std::string("empty channel"));
  return manifest;
}

base::Result<std::vector<Release>, std::string> read_release_feed(std::string_view text) {
  auto feed = read_record<ReleaseFeed>(text);
  if (!feed.has_value()) return base::unexpected(std::move(feed).error());
  // The loop goes by reference so that the lower-cased checksums stay in the result. One bad
  // release fails the whole feed, while a feed with no releases gives an empty list.
  for (Release& release : feed.value().releases) {
    if (auto failure = check_release(release)) return base::unexpected(std::move(*failure));
  }
  return std::move(feed).value().releases;
}

base::Result<PendingUpdate, std::string> read_pending_update(std::string_view text) {
  auto pending = read_record<PendingUpdate>(text);
  if (!pending.has_value()) return pending;
  // The record gets the same checks as a feed entry, because its file name is later joined to the
  // packages folder and the file there may be removed.
  if (auto failure = check_release(pending.value().release)) return base::unexpected(std::move(*failure));
  if (pending.value().channel.empty()) return base::unexpected(std::string("empty channel"));
  return pending;
}

std::string install_manifest_json(const InstallManifest& manifest) { return base::json_text(manifest); }

// The list is wrapped in a ReleaseFeed because read_release_feed decodes that type, not a bare
// list. Nothing is checked on writing; a bad release is refused only when read back.
std::string release_feed_json(const std::vector<Release>& releases) {
  return base::json_text(ReleaseFeed{releases});
}

std::string pending_update_json(const PendingUpdate& pending) { return base::json_text(pending); }

}  // namespace palomerine::app::installer
