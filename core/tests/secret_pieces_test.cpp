// secret_pieces_test.cpp: no piece of a proxy's user name and password shows
// in what the log writes or the page gets, however a program split the value
// and whatever it printed of it; and a big text costs what its kept start
// costs.
#include "core/src/logs/secret_pieces.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/src/ascii_case.h"
#include "base/src/environment_proxy.h"
#include "base/src/json_errors.h"
#include "base/src/json_writer.h"
#include "base/src/percent_encoding.h"
#include "core/src/logs/log_redaction.h"
#include "core/src/player/player_command.h"
#include "tests/rig/proxy_pieces.h"
#include "tests/rig/secret_addresses.h"

namespace palomerine::core::logs {
namespace {

// Values a user may set, well written or not, each with the proxy's address.
const struct ProxyValue {
  std::string value;
  std::string address;
  // Where the address stands before the value's last "@" (a value that is
  // refused), it is masked with what stands there: how it then reads. Empty:
  // it reads as it is.
  std::string address_masked = {};
} kValues[] = {
    // libcurl ends the user information at the authority's first "@",
    // FFmpeg at its last one.
    {"http://annabel:k3y@s3cret@proxy.example:3128", "proxy.example:3128"},
    {"http://annabel:7@s3cret:9@proxy.example:3128", "proxy.example:3128"},
    {"http://annabel:k3y@s3cret@proxy.example:3128/x@y", "proxy.example:3128", "***:3128"},
    {"http://al%40ice:p%3Ass%2Fw%25rd:x@proxy.example:3128", "proxy.example:3128"},
    {"socks5h://Rosalind:Tr0ub4dor&3@127.0.0.1:1080", "127.0.0.1:1080"},
    {"bob:hunter2@proxy.example:8080", "proxy.example:8080"},
    {"https://j%C3%B6rg:p%C3%A4ss%20w%C3%B6rt@proxy.example", "proxy.example"},
    {"http://jörg:päss wört@proxy.example", "proxy.example"},
    {"http://ab:12345678@proxy.example", "proxy.example"},
    // A "/", "?" or "#" in the password, unescaped: libcurl and FFmpeg take
    // the user name for the host and print it.
    {"http://annabel:8080/s3cret@proxy.example:3128", "proxy.example:3128"},
    {"socks5h://annabel:77#s3cret@proxy.example:1080", "proxy.example:1080"},
    {"https://annabel:5?s3cret@proxy.example:3128", "proxy.example:3128"},
    {"http://annabel/s3cret@proxy.example:3128", "proxy.example:3128"},
    // FFmpeg takes what stands between "[" and "]" for the host.
    {"http://[annabel]:80/x@proxy.example:3128", "proxy.example:3128"},
    {"http://jsmith:p@[s3cret]:1/x@proxy.example:3128", "proxy.example:3128"},
    // Bytes that are not UTF-8, a C1 control.
    {"http://[Gr\xFC\xDF" "eWort]:1#y@proxy.invalid:3128", "proxy.invalid:3128"},
    {"http://anna:\xAB" "Geheimnis\xBB@proxy.invalid", "proxy.invalid"},
    {"http://Moritz\u009Bgeheim:x@proxy.example", "proxy.example"},
};

SecretPieces pieces_of(const std::string& value) {
  return SecretPieces::of_proxy_variables(std::vector<base::NamedProxyValue>{{"http_proxy", value}});
}

std::string masked(const SecretPieces& pieces, const std::string& text) { return pieces.mask(text).value_or(text); }

// `text` percent-escaped byte by byte, a space as "+", as a form writes it.
std::string escaped(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    out += c == ' ' ? std::string("+") : std::string{'%', kHex[c >> 4], kHex[c & 15]};
  }
  return out;
}

// Every piece, alone, among other text, in capitals, twice, escaped as an
// address writes it, and in the messages players print.
TEST(SecretPieces, NoPieceOfAUserInformationSurvivesWhereverItStands) {
  for (const auto& [value, address, address_masked] : kValues) {
    SCOPED_TRACE(value);
    const SecretPieces pieces = pieces_of(value);
    const std::vector<std::string> expected = rig::proxy_pieces(value);
    for (const std::string& piece : expected) {
      const std::string upper = base::ascii_uppercase(piece);
      for (const std::string& text : {piece, upper, "[ffmpeg] tcp: Failed to resolve hostname " + piece + ": x",
                                      "x" + piece + piece + "y", "http://h/" + escaped(piece) + "?q=" + escaped(piece)}) {
        const std::string out = masked(pieces, text);
        EXPECT_EQ(rig::shown_piece(out, expected), "") << out;
        EXPECT_EQ(rig::shown_piece(base::percent_decode(out), expected), "") << out;
      }
    }
    // The proxy itself stays readable.
    EXPECT_EQ(masked(pieces, "Failed to connect to " + address),
              "Failed to connect to " + (address_masked.empty() ? address : address_masked));
  }
}

// The words of a value's user information, written out by hand: runs of four
// characters or more between ASCII punctuation, white space (Unicode's) and
// controls (C0, DEL, C1), and not only digits, as written, decoded once and
// decoded twice. However a reader splits the value, it prints no word whole:
// each goes as a whole, and only it; what is no word stays.
TEST(SecretPieces, EveryWordOfTheUserInformationIsMaskedWhateverStandsAroundIt) {
  const struct {
    std::string value;
    std::vector<std::string> words;
    std::vector<std::string> kept;  // too short, or only digits
  } kCases[] = {
      {"http://[mwilson]:80/x@proxy.example:3128", {"mwilson"}, {"80", "x"}},
      {"http://jsmith:p@[Autumn]:1/x@proxy.example:3128", {"jsmith", "autumn"}, {"p"}},
      {"http://CORP\\jdoe:Secr3t\"Pw!@proxy.example", {"corp", "jdoe", "secr3t"}, {"pw"}},
      {"http://mary.ann_lee:p4ss-word(1)@proxy.example", {"mary", "p4ss", "word"}, {"ann", "lee"}},
      // As written, "%" ends a word too.
      {"http://%5Bjsmith%5D:1234%2D5678@proxy.example", {"5bjsmith", "jsmith", "2d5678"}, {"1234", "5678"}},
      {"http://%255Bjsmith%255D:x@proxy.example", {"255bjsmith", "255d", "5bjsmith", "jsmith"}, {"5d"}},
      {"http://jörg:päss wört@proxy.example", {"jörg", "päss", "wört"}, {}},
      // White space beyond ASCII ends a word: U+00A0 escaped, U+3000 raw.
      {"http://anna:long%C2%A0wort@proxy.example", {"anna", "long", "a0wort", "wort"}, {"c2"}},
      {"http://anna:lang\u3000wort@proxy.example", {"anna", "lang", "wort"}, {}},
      // So does a C1 control (U+009B), raw or escaped.
      {"http://Moritz\u009Bgeheim:x@proxy.example", {"moritz", "geheim"}, {"x"}},
      {"http://Moritz%C2%9Bgeheim:x@proxy.example", {"moritz", "9bgeheim", "geheim"}, {"c2"}},
      // Only what stands before the last "@" counts; after it, the proxy.
      {"socks5h://Rosalind:Tr0ub4dor&3@proxy.example:1080", {"rosalind", "tr0ub4dor"}, {"proxy", "example"}},
  };
  // Amid punctuation that stands in none of the values, so that the mask
  // takes only the word: "[mwilson]" would go whole, as a run of its value.
  using Writer = std::string (*)(const std::string&);
  const Writer as_is = [](const std::string& word) { return word; };
  const Writer upper = [](const std::string& word) { return base::ascii_uppercase(word); };
  const struct {
    const char* before;
    Writer write;
    const char* after;
  } kPlaces[] = {
      {"[ffmpeg] tcp: Failed to resolve hostname ", upper, ": x"},
      {"(", as_is, ")"},
      {"<", upper, ">."},
      {"http://h/", escaped, ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.value);
    const SecretPieces pieces = pieces_of(c.value);
    for (const std::string& word : c.words) {
      for (const auto& place : kPlaces) {
        const std::string text = place.before + place.write(word) + place.after;
        EXPECT_EQ(masked(pieces, text), place.before + std::string("***") + place.after) << text;
      }
      // Between brackets, as FFmpeg takes a host: the word goes, and where a
      // run of the value holds the brackets too, they go with it.
      const std::string bracketed = masked(pieces, "[" + word + "]");
      EXPECT_TRUE(bracketed == "[***]" || bracketed == "***") << bracketed;
    }
    for (const std::string& other : c.kept) {
      const std::string text = "[ffmpeg] tcp: Failed to resolve hostname [" + other + "]: x";
      EXPECT_EQ(pieces.mask(text), std::nullopt) << other;
    }
  }
}

// Our readers repair a line that is not UTF-8 before it is masked (each
// maximal invalid part a U+FFFD), other writers keep the bytes raw or escape
// them. Such a byte ends a word and a piece, so the words around it go
// however the line writes it, and no piece holds it: words too short on
// either side of it stay.
TEST(SecretPieces, ABytePastUtf8EndsAWordHoweverALineWritesIt) {
  struct Line {
    std::string text;
    std::string masked;
  };
  const struct {
    std::string value;
    Line raw, repaired, escaped;
  } kCases[] = {
      // Latin-1 within a word, after one and around one.
      {"http://[Gr\xFC\xDF" "eWort]:1#y@proxy.invalid:3128",
       {"hostname Gr\xFC\xDF" "eWort", "hostname Gr\xFC\xDF***"},
       {"hostname Gr\uFFFD\uFFFDeWort", "hostname Gr\uFFFD\uFFFD***"},
       {"hostname Gr%FC%DFeWort", "hostname Gr%FC%DF***"}},
      {"http://[Kennwort\xE4]:1#y@proxy.invalid:3128",
       {"hostname Kennwort\xE4", "hostname ***\xE4"},
       {"hostname Kennwort\uFFFD", "hostname ***\uFFFD"},
       {"hostname Kennwort%E4", "hostname ***%E4"}},
      {"http://anna:\xAB" "Geheimnis\xBB@proxy.invalid",
       {"hostname \xAB" "Geheimnis\xBB", "hostname \xAB***\xBB"},
       {"hostname \uFFFDGeheimnis\uFFFD", "hostname \uFFFD***\uFFFD"},
       {"hostname %ABGeheimnis%BB", "hostname %AB***%BB"}},
      // A lone continuation byte; a character cut short (two bytes, one
      // U+FFFD).
      {"http://[Sommer\xBB" "Abend]:1#y@proxy.invalid:3128",
       {"hostname Sommer\xBB" "Abend", "hostname ***\xBB***"},
       {"hostname Sommer\uFFFDAbend", "hostname ***\uFFFD***"},
       {"hostname Sommer%BBAbend", "hostname ***%BB***"}},
      {"http://Preis\xE2\x82" "Euro:x@proxy.invalid",
       {"hostname Preis\xE2\x82" "Euro", "hostname ***\xE2\x82***"},
       {"hostname Preis\uFFFDEuro", "hostname ***\uFFFD***"},
       {"hostname Preis%E2%82Euro", "hostname ***%E2%82***"}},
      // Short words on both sides: no piece.
      {"http://ab\xFC" "cd:x@proxy.invalid",
       {"hostname ab\xFC" "cd", "hostname ab\xFC" "cd"},
       {"hostname ab\uFFFDcd", "hostname ab\uFFFDcd"},
       {"hostname ab%FCcd", "hostname ab%FCcd"}},
      // The same bytes escaped in the value: as written, "%" ends a word
      // ("DFeWort") and the run holds no such byte ("%ABGeheimnis%BB").
      {"http://[Gr%FC%DFeWort]:1#y@proxy.invalid:3128",
       {"hostname Gr\xFC\xDF" "eWort", "hostname Gr\xFC\xDF***"},
       {"hostname Gr\uFFFD\uFFFDeWort", "hostname Gr\uFFFD\uFFFD***"},
       {"hostname Gr%FC%DFeWort", "hostname Gr%FC%***"}},
      {"http://[Kennwort%E4]:1#y@proxy.invalid:3128",
       {"hostname Kennwort\xE4", "hostname ***\xE4"},
       {"hostname Kennwort\uFFFD", "hostname ***\uFFFD"},
       {"hostname Kennwort%E4", "hostname ***%E4"}},
      {"http://anna:%ABGeheimnis%BB@proxy.invalid",
       {"hostname \xAB" "Geheimnis\xBB", "hostname \xAB***\xBB"},
       {"hostname \uFFFDGeheimnis\uFFFD", "hostname \uFFFD***\uFFFD"},
       {"hostname %ABGeheimnis%BB", "hostname ***"}},
      {"http://[Sommer%BBAbend]:1#y@proxy.invalid:3128",
       {"hostname Sommer\xBB" "Abend", "hostname ***\xBB***"},
       {"hostname Sommer\uFFFDAbend", "hostname ***\uFFFD***"},
       {"hostname Sommer%BBAbend", "hostname ***%***"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.value);
    const SecretPieces pieces = pieces_of(c.value);
    for (const Line& line : {c.raw, c.repaired, c.escaped}) {
      EXPECT_EQ(masked(pieces, line.text), line.masked) << line.text;
    }
  }
}

TEST(SecretPieces, WhatPlayersPrintOfTheValuesTheyMisread) {
  const struct {
    std::string value;
    std::string printed;
    std::string written;
  } kCases[] = {
      // libcurl's reading: the user "annabel", the host "s3cret@proxy.example".
      {kValues[0].value, "Couldn't resolve proxy 's3cret@proxy.example'", "Couldn't resolve proxy '***@proxy.example'"},
      {kValues[1].value, "[ffmpeg] http: Proxy-Authorization for ANNABEL", "[ffmpeg] http: Proxy-Authorization for ***"},
      {kValues[1].value, "Opening tcp://s3cret:9 through proxy.example:3128",
       "Opening tcp://***:9 through proxy.example:3128"},
      // A "/", "?" or "#" ends the authority for every reader, which then
      // takes the user name for the host: all that stands before the last
      // "@" is the user's name and password all the same.
      {"http://annabel:8080/s3cret@proxy.example:3128",
       "[ffmpeg] tcp: Failed to resolve hostname annabel: Name or service not known",
       "[ffmpeg] tcp: Failed to resolve hostname ***: Name or service not known"},
      {"socks5h://annabel:77#s3cret@proxy.example:1080", "Could not resolve proxy: annabel",
       "Could not resolve proxy: ***"},
      {"https://annabel:5?s3cret@proxy.example:3128", "Failed to connect to annabel port 5 after 3 ms",
       "Failed to connect to *** port 5 after 3 ms"},
      {"http://annabel/s3cret@proxy.example:3128", "GET http://annabel/s3cret@proxy.example:3128/x",
       "GET http://***/***@proxy.example:3128/x"},
      // What FFmpeg takes for a host between "[" and "]" is a word of it.
      {"http://[annabel]:80/x@proxy.example:3128",
       "[ffmpeg] tcp: Failed to resolve hostname annabel: Name or service not known",
       "[ffmpeg] tcp: Failed to resolve hostname ***: Name or service not known"},
      {"http://jsmith:p@[s3cret]:1/x@proxy.example:3128", "[ffmpeg] tcp: Failed to resolve hostname S3CRET: x",
       "[ffmpeg] tcp: Failed to resolve hostname ***: x"},
      // Numbers and short pieces cannot be told from other text.
      {kValues[8].value, "HTTP error 407 from ab at port 12345678", std::string()},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.printed);
    EXPECT_EQ(pieces_of(c.value).mask(c.printed), c.written.empty() ? std::nullopt : std::optional(c.written));
  }
  // Without a proxy nothing is looked for.
  EXPECT_TRUE(SecretPieces::of_proxy_variables(
      std::vector<base::NamedProxyValue>{{"http_proxy", "http://proxy.example:3128"}, {"all_proxy", ""}}).empty());
}

// Values whose pieces our writers escape: a domain login's "\", a quote, a
// tab and other controls, and non-ASCII; raw or percent-escaped in the value.
const std::vector<std::string> kQuotedValues = {
    "http://CORP\\jdoe:Secr3t\"Pw@proxy.example:3128",
    "http://CORP%5Cjd%09o%C3%A9:S%22cr%C3%A9t%7F@proxy.example:3128",
    "http://J\xC3\xB6rg\tTab:Pa\x01ss\"w\\d@proxy.example",
};

std::string json_text(std::string_view text) {
  std::string out;
  base::append_json_string(out, text);
  return out;
}

// Our refusal of a value names its variable and what is wrong in fixed
// words, and stays whole wherever it stands, even where the value's words are
// its own ("proxy", "used", "host" stand before a value's last "@" here); the
// same words elsewhere, and a text that only looks like it, are masked.
TEST(SecretPieces, OurRefusalStaysWholeAndTheSameWordsElsewhereGo) {
  const SecretPieces pieces = SecretPieces::of_proxy_variables(std::vector<base::NamedProxyValue>{
      {"http_proxy", "http://proxy.example:3128/x@y"}, {"HTTPS_PROXY", "http://host.example:1/used@z"}});
  const std::string delimiters =
      R"(its user name and password must write "/", "?", "#" and "@" as %2F, %3F, %23 and %40)";
  const std::string refusal = "the proxy in http_proxy is not used: " + delimiters;
  const struct {
    std::string text;
    std::string written;
  } kCases[] = {
      {"player-load: " + refusal, "player-load: " + refusal},
      {refusal + "; proxy.example and Example go", refusal + "; *** and *** go"},
      {"the proxy in HTTPS_PROXY is not used: it names no host (example)",
       "the proxy in HTTPS_PROXY is not used: it names no host (***)"},
      // Quoted by a writer, its quotes escaped.
      {R"(error="the proxy in http_proxy is not used: too many \"/\" follow its scheme")",
       R"(error="the proxy in http_proxy is not used: too many \"/\" follow its scheme")"},
      // A variable the environment does not hold, a reason we never give,
      // another letter case, and our words inside others: not ours.
      {"the proxy in ftp_proxy is not used: it names no host", "the *** in ftp_*** is not ***: it names no ***"},
      {"the proxy in http_proxy is not used: proxy down", "the *** in http_*** is not ***: *** down"},
      {"The proxy in http_proxy is not used: it names no host", "The *** in http_*** is not ***: it names no ***"},
      {"xthe proxy in http_proxy is not used: it names no host", "xthe *** in http_*** is not ***: it names no ***"},
      {"the proxy in http_proxy is not used: it names no hostexample",
       "the *** in http_*** is not ***: it names no ******"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(masked(pieces, c.text), c.written);
  }
  // Written as JSON, the refusal reads the same.
  EXPECT_EQ(masked(pieces, json_text(refusal)), json_text(refusal));
}

// Every piece, in any case, in each form in which our writers write a text:
// as it is, percent-escaped as an address writes it, quoted for the log and
// written as a JSON string. The mask takes the whole piece and nothing more:
// masked once written, a piece reads as it does masked before.
TEST(SecretPieces, APieceIsMaskedInEveryFormOurWritersGiveIt) {
  using Writer = std::string (*)(std::string_view);
  const struct {
    const char* name;
    Writer write;
  } kWriters[] = {
      {"as it is", [](std::string_view text) { return std::string(text); }},
      {"percent-escaped", [](std::string_view text) { return base::percent_encode(text, base::PercentEncodeSet::Userinfo); }},
      {"quoted", base::quoted_text},
      {"JSON", json_text},
  };
  for (const std::string& value : kQuotedValues) {
    SCOPED_TRACE(value);
    const SecretPieces pieces = pieces_of(value);
    const std::vector<std::string> expected = rig::proxy_pieces(value);
    for (const std::string& piece : expected) {
      for (const std::string& cased : {piece, base::ascii_uppercase(piece)}) {
        // A run across a delimiter reads "***:***".
        const std::string hidden = masked(pieces, cased);
        EXPECT_EQ(rig::shown_piece(hidden, expected), "") << hidden;
        for (const auto& writer : kWriters) {
          SCOPED_TRACE(writer.name);
          const std::string text = "said " + writer.write(cased) + ", here";
          EXPECT_EQ(masked(pieces, text), "said " + writer.write(hidden) + ", here") << text;
        }
      }
    }
  }
}

// The texts of the log and the page that quote what they were given.
TEST(SecretPieces, QuotedMessagesShowNoPiece) {
  const SecretPieces pieces = pieces_of(kQuotedValues[0]);
  const std::string user = "CORP\\jdoe";
  const std::string password = "Secr3t\"Pw";
  const std::vector<std::string> command = {"sub-add", "http://x.example/a.srt", user, password};
  const struct {
    std::string text;
    std::string written;
  } kCases[] = {
      {base::json_invalid_type(base::JsonValue{user}, "a boolean"),
       "invalid type: string \"***\", expected a boolean"},
      {"mpv command " + player::command_list_text(command) + ": error running command",
       "mpv command [\"sub-add\", \"http://x.example/a.srt\", \"***\", \"***\"]: error running command"},
      {"user " + json_text(base::ascii_uppercase(user)) + " left", "user \"***\" left"},
      // A backslash that escapes nothing is read as written.
      {"CORP\\jdoe\\x", "***\\x"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(masked(pieces, c.text), c.written);
  }
}

// A piece cut off at a text's end, as written or escaped, goes with the cut.
TEST(SecretPieces, APieceCutAtTheEndIsDropped) {
  const SecretPieces pieces = pieces_of("http://jörg:päss wört@proxy.example");
  const struct {
    std::string text;
    std::size_t dropped;
  } kCases[] = {
      {"hostname päss w", 7},       {"hostname PäSS", 5},       {"hostname p%C3%A4ss+w", 11},
      {"hostname p%C3%A", 6},       {"hostname j", 1},          {"hostname x", 0},
      {"hostname päss wört", 11},   {"", 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(pieces.cut_piece_bytes(c.text), c.dropped);
  }
  // Quoted by our writers, and cut in an escape.
  const SecretPieces quoted = pieces_of(kQuotedValues[0]);
  const struct {
    std::string text;
    std::size_t dropped;
  } kQuotedCases[] = {
      {"string \"CORP\\\\jd", 8}, {"string \"CORP\\", 5},   {"string \"Secr3t\\u00", 10},
      {"string \"Secr3t\\u{2", 10},  {"string \"x\\", 1},
  };
  for (const auto& c : kQuotedCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(quoted.cut_piece_bytes(c.text), c.dropped);
  }
}

// Cut at every place around a piece, neither the page's error text nor the
// log's redacted start keeps any part of it long enough to show.
TEST(SecretPieces, NoCutKeepsAPartOfAPiece) {
  const SecretPieces pieces = pieces_of("http://Qannabel:Qk3yQ@Qs3cretQ@proxy.example:3128");
  const std::vector<std::string> expected = rig::proxy_pieces("http://Qannabel:Qk3yQ@Qs3cretQ@proxy.example:3128");
  constexpr std::size_t kMax = 200;
  for (std::size_t pad = kMax - 40; pad < kMax + 10; ++pad) {
    const std::string text = std::string(pad, 'x') + " Qannabel Qs3cretQ " + std::string(100'000, 'y');
    for (const std::string& out :
         {mask_and_cut(text, kMax, pieces), redact_and_cut(text, kMax, pieces),
          redact_message_head(text, kMax, pieces).text.substr(0, kMax)}) {
      SCOPED_TRACE(pad);
      EXPECT_FALSE(rig::shows_a_secret(out)) << out.substr(0, 300);
    }
  }
  EXPECT_EQ(mask_and_cut(std::string(50, 'x') + " Qs3cretQ", 100, pieces), std::string(50, 'x') + " ***");
  EXPECT_EQ(mask_and_cut(std::string(300'000, 'x'), 100, pieces), std::string(82, 'x') + "\u2026 (300000 bytes)");
}

// Addresses and pieces in one message: the addresses are redacted first, so a
// piece inside a long token does not keep the rest of the token readable.
TEST(LogRedaction, AddressesFirstThenPieces) {
  const SecretPieces pieces = pieces_of("http://annabel:k3y@s3cret@proxy.example:3128");
  const struct {
    std::string message;
    std::string written;
  } kCases[] = {
      {"load http://user:pw@video.example/film.mkv for annabel",
       "load http://***@video.example/film.mkv for ***"},
      {"http://h/v/0123annabel0123456789abcdef0123456789/x", "http://h/v/***/x"},
      {"proxy http://annabel:k3y@s3cret@proxy.example:3128 refused", "proxy http://***@proxy.example:3128/ refused"},
      // Where no address is read, the pieces go all the same.
      {"proxy http://annabel:8080/s3cret@proxy.example:3128 refused",
       "proxy http://***:8080/***@proxy.example:3128 refused"},
      {"tcp://annabel:8080 refused", "tcp://***:8080 refused"},
      {"nothing to hide", "nothing to hide"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(redact_message(c.message, pieces), c.written);
  }
}

// A message of megabytes is read only as far as its kept start and a margin;
// within that, the head says the same as the whole.
TEST(LogRedaction, AHeadIsRedactedAsTheWholeWouldBe) {
  const SecretPieces none;
  constexpr std::size_t kKeep = 4000;
  const std::string words = "the player said something ";
  std::string message;
  while (message.size() < 2 * kRedactionMargin) message += words + "http://u:p@h/live/a/b/1.ts ";
  const RedactedHead head = redact_message_head(message + std::string(1 << 20, 'z'), kKeep, none);
  EXPECT_FALSE(head.whole);
  const std::string whole = redact_message(message, none);
  EXPECT_EQ(head.text.substr(0, kKeep), whole.substr(0, kKeep));
  EXPECT_LT(head.text.size(), 2 * (kKeep + kRedactionMargin));

  // A text that fits with the margin is redacted whole.
  const RedactedHead short_head = redact_message_head("see http://u:p@h/x", kKeep, none);
  EXPECT_TRUE(short_head.whole);
  EXPECT_EQ(short_head.text, "see http://***@h/x");

  // One word of addresses without white space, longer than the margin: its
  // start may be an address whose end the head cut, so it goes.
  std::string dense;
  while (dense.size() < (4 << 20)) dense += "h://u:p@h?q=http://v:w@i/";
  const RedactedHead dense_head = redact_message_head(dense, kKeep, none);
  EXPECT_FALSE(dense_head.whole);
  EXPECT_EQ(dense_head.text, "\u2026");
  EXPECT_EQ(redact_and_cut("see " + dense, 100, none),
            "see \u2026\u2026 (" + std::to_string(dense.size() + 4) + " bytes)");
}

// Every secret the redaction knows, cut at every place near the head's end.
TEST(LogRedaction, NoSecretAcrossTheHeadsEnd) {
  const SecretPieces none;
  constexpr std::size_t kKeep = 100;
  for (const std::string& address : rig::secret_addresses()) {
    for (std::size_t pad = kKeep + kRedactionMargin - address.size() - 2; pad < kKeep + kRedactionMargin + 2; ++pad) {
      const std::string message = std::string(pad, 'x') + " " + address + " " + std::string(100, 'y');
      const RedactedHead head = redact_message_head(message, kKeep, none);
      ASSERT_FALSE(head.whole);
      EXPECT_FALSE(rig::shows_a_secret(head.text)) << head.text.substr(head.text.size() - 100);
    }
  }
}

}  // namespace
}  // namespace palomerine::core::logs
