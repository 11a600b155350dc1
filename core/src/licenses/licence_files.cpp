// licence_files.cpp: the record tables of the licence files.
#include "core/src/licenses/licence_files.h"

#include "base/src/json_decode.h"
#include "base/src/json_reader.h"

namespace palomerine::core::licenses {

using base::JsonPresence;
using base::json_field;

constexpr base::JsonField<IndexEntry> kIndexEntry[] = {
    json_field<&IndexEntry::name>("name", JsonPresence::Required),
    json_field<&IndexEntry::pins>("pins", JsonPresence::Optional),
    json_field<&IndexEntry::files>("files", JsonPresence::Required),
};
constexpr base::JsonField<Index> kIndex[] = {
    json_field<&Index::libraries>("libraries", JsonPresence::Required),
};
constexpr base::JsonField<Crate> kCrate[] = {
    json_field<&Crate::name>("name", JsonPresence::Required),
    json_field<&Crate::version>("version", JsonPresence::Required),
    json_field<&Crate::license>("license", JsonPresence::Optional),
    json_field<&Crate::repository>("repository", JsonPresence::Optional),
};
constexpr base::JsonField<UsedBy> kUsedBy[] = {
    json_field<&UsedBy::crate>("crate", JsonPresence::Required),
};
constexpr base::JsonField<AboutLicence> kAboutLicence[] = {
    json_field<&AboutLicence::text>("text", JsonPresence::Required),
    json_field<&AboutLicence::used_by>("used_by", JsonPresence::Required),
};
constexpr base::JsonField<About> kAbout[] = {
    json_field<&About::licenses>("licenses", JsonPresence::Required),
};

// Found by the decoder next to each record type.
base::Failure decode_json_value(const base::JsonValue& value, IndexEntry& out) {
  return base::decode_json_record(value, out, {"struct IndexEntry", kIndexEntry});
}
base::Failure decode_json_value(const base::JsonValue& value, Index& out) {
  return base::decode_json_record(value, out, {"struct Index", kIndex});
}
base::Failure decode_json_value(const base::JsonValue& value, Crate& out) {
  return base::decode_json_record(value, out, {"struct Crate", kCrate});
}
base::Failure decode_json_value(const base::JsonValue& value, UsedBy& out) {
  return base::decode_json_record(value, out, {"struct UsedBy", kUsedBy});
}
base::Failure decode_json_value(const base::JsonValue& value, AboutLicence& out) {
  return base::decode_json_record(value, out, {"struct AboutLicence", kAboutLicence});
}
base::Failure decode_json_value(const base::JsonValue& value, About& out) {
  return base::decode_json_record(value, out, {"struct About", kAbout});
}

namespace {

template <class R>
std::optional<R> parse(std::string_view text) {
  auto value = base::read_json(text);
  if (!value.has_value()) return std::nullopt;
  R record{};
  if (decode_json_value(value.value(), record)) return std::nullopt;
  return record;
}

}  // namespace

std::optional<Index> parse_index(std::string_view text) { return parse<Index>(text); }
std::optional<About> parse_about(std::string_view text) { return parse<About>(text); }

}  // namespace palomerine::core::licenses
