// mp4_builder.h: small MP4 files and boxes made byte by byte for tests, with a
// default video track whose tables a test changes one field at a time.
#pragma once

#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "container/src/mp4_box.h"
#include "container/src/source.h"

namespace palomerine::container::mp4_test {

inline void put_u16(Bytes& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}
inline void put_u32(Bytes& out, std::uint32_t v) {
  put_u16(out, static_cast<std::uint16_t>(v >> 16));
  put_u16(out, static_cast<std::uint16_t>(v));
}
inline void put_u64(Bytes& out, std::uint64_t v) {
  put_u32(out, static_cast<std::uint32_t>(v >> 32));
  put_u32(out, static_cast<std::uint32_t>(v));
}
inline void put_text(Bytes& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }

inline Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
inline Bytes cat_all(const std::vector<Bytes>& parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

inline Bytes u32s(std::initializer_list<std::uint32_t> values) {
  Bytes out;
  for (auto v : values) put_u32(out, v);
  return out;
}

// A box with an 8-byte header.
inline Bytes box(std::string_view type, const Bytes& body) {
  Bytes out;
  put_u32(out, static_cast<std::uint32_t>(8 + body.size()));
  put_text(out, type);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}
// A box with a 16-byte header (size 1 and a 64-bit size).
inline Bytes large_box(std::string_view type, const Bytes& body) {
  Bytes out;
  put_u32(out, 1);
  put_text(out, type);
  put_u64(out, 16 + body.size());
  out.insert(out.end(), body.begin(), body.end());
  return out;
}
// A header alone, claiming `size`.
inline Bytes header(std::uint32_t size, std::string_view type) {
  Bytes out;
  put_u32(out, size);
  put_text(out, type);
  return out;
}

// A table: version 0, flags 0, the entry count, then the fields.
inline Bytes table(std::uint32_t count, const std::vector<std::uint32_t>& fields) {
  Bytes out;
  put_u32(out, 0);
  put_u32(out, count);
  for (auto f : fields) put_u32(out, f);
  return out;
}
inline std::vector<std::uint32_t> pairs(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& runs) {
  std::vector<std::uint32_t> fields;
  for (auto [a, b] : runs) {
    fields.push_back(a);
    fields.push_back(b);
  }
  return fields;
}

// A visual sample entry body: 24 bytes before the size, 78 before children.
inline Bytes visual_entry(std::uint16_t width, std::uint16_t height, const std::vector<Bytes>& children) {
  Bytes body(24, 0);
  put_u16(body, width);
  put_u16(body, height);
  body.resize(78, 0);
  for (const auto& c : children) body.insert(body.end(), c.begin(), c.end());
  return body;
}

// One video track (every field has an initializer, so designated
// initializers may name any subset); by default 4 samples of 100 bytes, 2 chunks of 2 at
// offsets 1000 and 5000, 1/1000 s timescale, 40 units a sample, no ctts, no stss.
struct TrackSpec {
  std::uint32_t track_id = 7;
  std::string handler = "vide";
  std::string entry_type = "avc1";
  std::uint16_t width = 720, height = 576;
  std::vector<Bytes> entry_children = {box("avcC", {1, 0x64, 0, 0x1f})};
  std::optional<Bytes> mdhd{};  // replaces the default body
  std::uint32_t timescale = 1000;
  std::optional<std::uint32_t> duration{};  // mdhd version 0 duration, when given
  std::uint32_t sample_size = 100;
  std::uint32_t sample_count = 4;
  std::vector<std::uint32_t> sizes{};  // per-sample sizes when sample_size is 0
  std::vector<std::uint32_t> chunk_offsets = {1000, 5000};
  std::optional<std::vector<std::uint64_t>> co64{};  // replaces stco
  std::vector<std::pair<std::uint32_t, std::uint32_t>> stsc = {{1, 2}};
  std::vector<std::pair<std::uint32_t, std::uint32_t>> stts = {{4, 40}};
  std::optional<std::vector<std::pair<std::uint32_t, std::uint32_t>>> ctts{};
  std::optional<std::vector<std::uint32_t>> stss{};  // 1-based, as stored
  std::vector<Bytes> extra_stbl{};  // appended to stbl
  std::optional<Bytes> edts{};      // between tkhd and mdia
};

// A version-0 elst of (segment duration, media time) edits at rate 1.
inline Bytes elst_v0(const std::vector<std::pair<std::uint32_t, std::int32_t>>& edits) {
  Bytes body = u32s({0, static_cast<std::uint32_t>(edits.size())});
  for (auto [duration, media_time] : edits) {
    put_u32(body, duration);
    put_u32(body, static_cast<std::uint32_t>(media_time));
    put_u32(body, 0x10000);
  }
  return box("elst", body);
}

inline Bytes make_mdhd(const TrackSpec& t) {
  if (t.mdhd) return box("mdhd", *t.mdhd);
  Bytes body(12, 0);  // version 0, flags, creation and modification times
  put_u32(body, t.timescale);
  if (t.duration) put_u32(body, *t.duration);
  return box("mdhd", body);
}

inline Bytes make_stbl(const TrackSpec& t) {
  Bytes stsd_body = u32s({0, 1});
  const Bytes entry = box(t.entry_type, visual_entry(t.width, t.height, t.entry_children));
  stsd_body.insert(stsd_body.end(), entry.begin(), entry.end());
  Bytes stsz_body = u32s({0, t.sample_size, t.sample_count});
  for (auto s : t.sizes) put_u32(stsz_body, s);
  Bytes offsets;
  if (t.co64) {
    offsets = u32s({0, static_cast<std::uint32_t>(t.co64->size())});
    for (auto o : *t.co64) put_u64(offsets, o);
    offsets = box("co64", offsets);
  } else {
    offsets = box("stco", table(static_cast<std::uint32_t>(t.chunk_offsets.size()), t.chunk_offsets));
  }
  std::vector<std::uint32_t> stsc_fields;
  for (auto [first, per] : t.stsc) stsc_fields.insert(stsc_fields.end(), {first, per, 1});
  std::vector<Bytes> parts = {
      box("stsd", stsd_body),
      box("stts", table(static_cast<std::uint32_t>(t.stts.size()), pairs(t.stts))),
      box("stsz", stsz_body),
      box("stsc", table(static_cast<std::uint32_t>(t.stsc.size()), stsc_fields)),
      offsets,
  };
  if (t.ctts) parts.push_back(box("ctts", table(static_cast<std::uint32_t>(t.ctts->size()), pairs(*t.ctts))));
  if (t.stss) parts.push_back(box("stss", table(static_cast<std::uint32_t>(t.stss->size()), *t.stss)));
  for (const auto& e : t.extra_stbl) parts.push_back(e);
  return box("stbl", cat_all(parts));
}

inline Bytes make_hdlr(std::string_view handler) {
  Bytes body = u32s({0, 0});
  put_text(body, handler);
  body.resize(body.size() + 13, 0);  // reserved and an empty name
  return box("hdlr", body);
}

inline Bytes make_mdia(const TrackSpec& t) {
  return box("mdia", cat({make_mdhd(t), make_hdlr(t.handler), box("minf", make_stbl(t))}));
}

// A version-0 tkhd body holding `track_id`.
inline Bytes make_tkhd(std::uint32_t track_id) {
  Bytes body = u32s({0x7, 0, 0, track_id, 0});
  body.resize(84, 0);
  return box("tkhd", body);
}

inline Bytes make_trak(const TrackSpec& t) {
  if (t.edts) return box("trak", cat({make_tkhd(t.track_id), *t.edts, make_mdia(t)}));
  return box("trak", cat({make_tkhd(t.track_id), make_mdia(t)}));
}

inline Bytes make_ftyp() {
  Bytes body;
  put_text(body, "isom");
  put_u32(body, 0x200);
  put_text(body, "isomiso2avc1mp41");
  return box("ftyp", body);
}

inline void write_bytes(const std::string& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}


}  // namespace palomerine::container::mp4_test
