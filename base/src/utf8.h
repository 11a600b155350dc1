// utf8.h: UTF-8 checks and lossy decoding for bytes that come from outside
// (files, sockets, libmpv, the system). Pure functions; any thread.
//
// Lossy decoding replaces each maximal invalid subpart with U+FFFD, the
// practice Unicode recommends and the WHATWG decoder follows: a byte that
// cannot start a character, and the longest prefix of a well-formed sequence
// that is cut short or broken, each become one U+FFFD. Overlong forms,
// surrogates (U+D800..U+DFFF) and code points above U+10FFFF are invalid.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace palomerine::base {

bool is_valid_utf8(std::string_view bytes);

// True for a byte 10xxxxxx, which continues the character before it.
constexpr bool is_utf8_continuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// Where the character that starts at `pos` (< text.size()) ends: past its
// first byte and the continuation bytes after it, four bytes at most, the
// longest a character takes. Bytes that are not UTF-8 are stepped over all
// the same, never split from the continuation bytes after them, and a run of
// stray continuation bytes goes four at a time.
std::size_t utf8_char_end(std::string_view text, std::size_t pos);

// The characters of `text`, counted by the bytes that do not continue one:
// a stray continuation byte adds nothing.
std::size_t utf8_char_count(std::string_view text);

// The start of `text` that holds its first `max_chars` characters, stepped
// as utf8_char_end steps; the whole text when it holds no more.
std::string_view utf8_first_chars(std::string_view text, std::size_t max_chars);

// U+FFFD, what the repair writes for each maximal invalid subpart.
inline constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

// A copy of `bytes` with every maximal invalid subpart replaced by U+FFFD.
std::string to_valid_utf8(std::string_view bytes);

// `text` itself, moved and not copied, when it is valid UTF-8; otherwise the
// repaired copy that to_valid_utf8 gives.
std::string into_valid_utf8(std::string text);

// The length of the longest prefix of `text` that is at most `max_bytes` long
// and does not end inside a character. Meant for valid UTF-8; on other bytes it
// still never backs up by more than the three bytes a character can continue.
std::size_t utf8_floor_boundary(std::string_view text, std::size_t max_bytes);

// `text` itself when it is at most `max_bytes` long. Otherwise its start, cut
// where utf8_floor_boundary allows, followed by cut_note(its length): at most
// `max_bytes` in all, for any bound of 32 bytes or more (below that the note
// alone comes back). The result is a new, small buffer, so a long text's
// memory goes with it.
std::string cut_text(std::string text, std::size_t max_bytes);

// cut_text for `head`, the start of a longer text of `full_bytes`: cut all
// the same, however short, and its note names the whole text's length.
std::string cut_head(std::string head, std::size_t max_bytes, std::size_t full_bytes);

// A text whose end was cut before it reached us (a bounded read, a library's
// fixed buffer), fit for the log: when its last word (what follows its last
// ASCII white space, quote or angle bracket, which no address runs past)
// holds "://", it may be the start of an address whose secret the cut hid
// from redaction, and "…" takes its place.
std::string drop_cut_address(std::string text);

// What ends a cut text: "… (" + `full_bytes`, the whole text's length, +
// " bytes)".
std::string cut_note(std::size_t full_bytes);

}  // namespace palomerine::base
