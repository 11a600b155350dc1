/*
 * Turns a Presence into the JSON request that makes a chat client show an activity, sends it and
 * judges the answer. The sender counts up the connection's nonce, takes the process id and the
 * wall clock, and passes them to a builder whose output depends on its arguments alone. Title,
 * hover text and state go through one trimming and cutting rule, while an id that passes the film
 * check switches on the poster, the film links and a second button. Each request is followed by
 * one reply, read as success or as a refusal with a text; socket trouble is reported apart from
 * both.
 */
#include "core/src/discord/presence_activity.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <optional>

#include "base/src/char_class.h"
#include "base/src/json_writer.h"
#include "base/src/number_text.h"
#include "base/src/unicode_space.h"
#include "base/src/utf8.h"
#include "core/src/discord/presence_config.h"
#include "core/src/discord/presence_connection.h"

namespace palomerine::core::discord {
namespace {

using base::JsonWriter;
using bridge::Presence;

constexpr std::size_t kMaxTextChars = 128;
constexpr std::size_t kMinTextChars = 2;

// "tt" and digits, 2 to 12 bytes in all.
bool valid_film_id(const std::optional<std::string>& imdb) {
  // The id is put into web addresses unescaped, so this check keeps other characters out of them.
  // At most ten digits may follow the prefix: "tt0111161" passes, "tt01/x" does not.
  if (!imdb || imdb->size() < 2 || imdb->size() > 12 || imdb->compare(0, 2, "tt") != 0) return false;
  return base::all_ascii_digits(std::string_view(*imdb).substr(2));
}

// Expects 0 to 59, which is what the remainders in presence_time_text give; a negative value would
// come out as "0-5".
std::string two_digits(std::int64_t value) { return (value < 10 ? "0" : "") + base::integer_text(value); }

// Each JSON object below is written with its keys in ascending byte order,
// as the client's requests are.
void write_assets(JsonWriter& w, const std::string& hover, bool film, const std::string& id) {
  w.key("assets");
  w.begin_object();
  w.key("large_image");
  // For a film the poster takes the large place and the program's picture moves to the small one.
  // Otherwise the picture is the large one and the small keys are left out.
  w.string(film ? std::string(kPosterServiceUrl) + "/poster/medium/" + id + "/img" : kPresenceImageUrl);
  w.key("large_text");
  w.string(truncate_presence_text(hover));
  if (film) {
    w.key("small_image");
    w.string(kPresenceImageUrl);
    w.key("small_text");
    w.string("Palomerine");
  }
  w.end_object();
}

void write_button(JsonWriter& w, std::string_view label, std::string_view url) {
  w.begin_object();
  w.key("label");
  w.string(label);
  w.key("url");
  w.string(url);
  w.end_object();
}

void write_activity(JsonWriter& w, const Presence& p, std::int64_t now_ms) {
  const bool film = valid_film_id(p.imdb);
  // The optional may be read here because the film check fails when it is empty.
  const std::string film_page = film ? std::string(kFilmDatabaseUrl) + "/title/" + *p.imdb + "/" : "";
  std::optional<std::string> subtitle;
  if (p.subtitle) {
    const std::string_view trimmed = base::trim_unicode_space(*p.subtitle);
    if (!trimmed.empty()) subtitle = std::string(trimmed);
  }
  // A duration of zero or less counts as unknown: the paused text then has no "of" part, and no
  // timestamps are written.
  const bool has_duration = p.duration && *p.duration > 0;
  std::optional<std::string> state;
  if (p.paused) {
    // While paused, this text takes the place of the subtitle, which then shows only in the hover
    // text. Position 65000 and duration 3600000 give "Paused at 1:05 of 1:00:00".
    state = "Paused at " + presence_time_text(p.position);
    if (has_duration) *state += " of " + presence_time_text(*p.duration);
  } else {
    state = subtitle;
  }
  // The title is trimmed here because the separator, a middle dot in UTF-8, follows it, and the
  // later trimming reaches only the ends of the joined text.
  const std::string hover =
      subtitle ? std::string(base::trim_unicode_space(p.title)) + " \xc2\xb7 " + *subtitle : p.title;

  w.begin_object();
  write_assets(w, hover, film, film ? *p.imdb : "");
  w.key("buttons");
  w.begin_array();
  if (film) write_button(w, "View on IMDb", film_page);
  write_button(w, "Palomerine", kPresenceProjectUrl);
  w.end_array();
  w.key("details");
  w.string(truncate_presence_text(p.title));
  if (film) {
    w.key("details_url");
    w.string(film_page);
  }
  // Playing without a subtitle leaves the key out altogether; an empty text would be padded to two
  // spaces and sent.
  if (state) {
    w.key("state");
    w.string(truncate_presence_text(*state));
  }
  if (!p.browsing) {
    w.key("status_display_type");
    w.integer(2);
  }
  // Both timestamps are moments on the wall clock, so they hold only while playback moves on; a
  // paused activity carries its position in the state text instead.
  if (!p.paused && has_duration) {
    // Saturating: the page's numbers may be anything a 64-bit integer holds.
    const auto sub = [](std::int64_t a, std::int64_t b) {
      std::int64_t r;
      return __builtin_sub_overflow(a, b, &r) ? (b > 0 ? INT64_MIN : INT64_MAX) : r;
    };
    const auto add = [](std::int64_t a, std::int64_t b) {
      std::int64_t r;
      return __builtin_add_overflow(a, b, &r) ? (b > 0 ? INT64_MAX : INT64_MIN) : r;
    };
    // The moment at which playback would have begun had it run without a break. With now 1000000,
    // position 60000 and duration 600000, start is 940000 and end 1540000.
    const std::int64_t start = sub(now_ms, p.position);
    w.key("timestamps");
    w.begin_object();
    w.key("end");
    w.integer(add(start, *p.duration));
    w.key("start");
    w.integer(start);
    w.end_object();
  }
  w.key("type");
  w.integer(3);
  w.end_object();
}

// A value as compact JSON, object keys in ascending byte order (a repeated
// key keeps its last value).
void write_json_value(JsonWriter& w, const base::JsonValue& value) {
  using Kind = base::JsonValue::Kind;
  switch (value.kind()) {
    case Kind::Null: w.null(); return;
    case Kind::Bool: w.boolean(*value.as_bool()); return;
    case Kind::Unsigned: w.integer(std::get<std::uint64_t>(value.value)); return;
    case Kind::Signed: w.integer(std::get<std::int64_t>(value.value)); return;
    case Kind::Float: w.number(std::get<double>(value.value)); return;
    case Kind::String: w.string(*value.as_string()); return;
    case Kind::Array:
      w.begin_array();
      for (const auto& element : *value.as_array()) write_json_value(w, element);
      w.end_array();
      return;
    case Kind::Object: {
      // The map holds views and pointers into the value, which must stay unchanged until the loop
      // below ends. Assigning through the index lets a later member with the same key replace the
      // earlier one.
      std::map<std::string_view, const base::JsonValue*> sorted;
      for (const auto& member : std::get<base::JsonValue::Object>(value.value)) sorted[member.key] = &member.value;
      w.begin_object();
      for (const auto& [key, member] : sorted) {
        w.key(key);
        write_json_value(w, *member);
      }
      w.end_object();
      return;
    }
  }
}

std::int64_t wall_clock_ms() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
  // A clock set before 1970 gives 0 rather than a negative time.
  return ms < 0 ? 0 : ms;
}

}  // namespace

std::string truncate_presence_text(std::string_view text) {
  // Trimming comes before cutting, so outer spaces use up none of the 128 characters. Padding
  // comes last and is not trimmed away: "" becomes two spaces, and "a" becomes "a" with two spaces
  // after it.
  std::string out(base::utf8_first_chars(base::trim_unicode_space(text), kMaxTextChars));
  if (base::utf8_char_count(out) < kMinTextChars) out += "  ";
  return out;
}

std::string presence_time_text(std::int64_t ms) {
  // The division drops the part of a second: 59999 gives "0:59", and 3725000 gives 3725 seconds
  // and so "1:02:05".
  const std::int64_t seconds = std::max<std::int64_t>(ms, 0) / 1000;
  if (seconds >= 3600) {
    return base::integer_text(seconds / 3600) + ":" + two_digits(seconds / 60 % 60) + ":" + two_digits(seconds % 60);
  }
  return base::integer_text(seconds / 60) + ":" + two_digits(seconds % 60);
}

std::string presence_request_json(const Presence* presence, std::uint64_t nonce, std::int64_t pid,
                                  std::int64_t now_ms) {
  std::string out;
  JsonWriter w(out);
  w.begin_object();
  w.key("args");
  w.begin_object();
  w.key("activity");
  if (presence) {
    write_activity(w, *presence, now_ms);
  } else {
    w.null();
  }
  w.key("pid");
  w.integer(std::max<std::int64_t>(pid, 0));
  w.end_object();
  w.key("cmd");
  w.string("SET_ACTIVITY");
  w.key("nonce");
  w.string(base::integer_text(nonce));
  w.end_object();
  return out;
}

SendOutcome presence_reply_outcome(const base::JsonValue& reply) {
  // A default SendOutcome has the kind Sent, so a reply of any other sort counts as success.
  if (!base::json_text_is(base::json_member(reply, "evt"), "ERROR")) return {};
  const base::JsonValue* data = base::json_member(reply, "data");
  if (data) {
    // Only a message that is a JSON string is taken, even an empty one; with any other type the
    // whole data is written out below.
    if (const base::JsonValue* message = base::json_member(*data, "message"); message && message->as_string()) {
      return {SendOutcome::Kind::Refused, *message->as_string()};
    }
  }
  std::string text;
  JsonWriter w(text);
  if (data) {
    write_json_value(w, *data);
  } else {
    w.null();
  }
  return {SendOutcome::Kind::Refused, text};
}

SendOutcome send_presence_activity(PresenceConnection& connection, const Presence* presence) {
  // Counted before writing, so a failed attempt uses up its number too. The first request on a new
  // connection has nonce 1.
  const std::uint64_t nonce = ++connection.nonce;
  const std::string request = presence_request_json(presence, nonce, ::getpid(), wall_clock_ms());
  if (auto failure = connection.write_frame(PresenceOpcode::Frame, request)) {
    return {SendOutcome::Kind::Io, *failure};
  }
  auto reply = connection.read_reply();
  // The reply's nonce is not compared: request and answer are matched only by reading one reply
  // after each write. After an Io outcome a late answer or part of a frame may still be in the
  // stream, so another request on this connection could read the wrong reply.
  if (!reply.has_value()) return {SendOutcome::Kind::Io, reply.error()};
  return presence_reply_outcome(reply.value());
}

}  // namespace palomerine::core::discord
