// release_records_rows.h: the keys of the installer's JSON files, one row
// each, from which the files are both read and written (base/src/json_rows.h).
// Included by release_records.cpp and its tests; constant tables, any thread.
#pragma once

#include <vector>

#include "app/src/installer/release_records.h"
#include "base/src/json_rows.h"
#include "core/src/bridge/row_words.h"

namespace palomerine::app::installer {

// A release feed's root.
struct ReleaseFeed {
  std::vector<Release> releases;
  bool operator==(const ReleaseFeed&) const = default;
};

constexpr auto json_rows(base::JsonOf<InstallManifest>) {
  using namespace core::bridge::row_words;
  return base::json_table<InstallManifest>("struct InstallManifest", base::JsonForm::ObjectOrArray,
                                           json_field<&InstallManifest::version>("version", kRequired),
                                           json_field<&InstallManifest::channel>("channel", kRequired));
}

constexpr auto json_rows(base::JsonOf<Release>) {
  using namespace core::bridge::row_words;
  return base::json_table<Release>("struct Release", base::JsonForm::ObjectOrArray,
                                   json_field<&Release::version>("version", kRequired),
                                   json_field<&Release::file>("file", kRequired),
                                   json_field<&Release::size>("size", kRequired),
                                   json_field<&Release::sha256>("sha256", kRequired));
}

constexpr auto json_rows(base::JsonOf<ReleaseFeed>) {
  return base::json_table<ReleaseFeed>(
      "struct ReleaseFeed", base::JsonForm::ObjectOrArray,
      base::json_field<&ReleaseFeed::releases>("releases", base::JsonPresence::Required));
}

constexpr auto json_rows(base::JsonOf<PendingUpdate>) {
  return base::json_table<PendingUpdate>(
      "struct PendingUpdate", base::JsonForm::ObjectOrArray, base::json_flatten<&PendingUpdate::release>(),
      base::json_field<&PendingUpdate::channel>("channel", base::JsonPresence::Required));
}

}  // namespace palomerine::app::installer
