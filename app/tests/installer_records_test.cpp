// Versions, the installer's JSON files and package archives, read from text
// and bytes made here.
#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <span>
#include <string>
#include <vector>

#include "app/src/installer/package_archive.h"
#include "app/src/installer/release_records.h"
#include "app/src/installer/release_records_rows.h"
#include "app/src/installer/semantic_version.h"
#include "app/tests/installer_fixture.h"
#include "base/src/json_decode.h"
#include "base/src/json_reader.h"
#include "tests/rig/json_samples.h"
#include "tests/rig/secret_addresses.h"
#include "tests/rig/writes_take_nothing.h"

namespace palomerine::app::installer {
namespace {

using testing::make_tar;
using testing::TarItem;

TEST(SemanticVersion, PrecedenceFollowsNumbersThenPreReleases) {
  // Each follows the one before it.
  const std::vector<std::string> ordered = {"1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta",
                                            "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1", "1.0.0",
                                            "1.0.1", "1.1.0", "2.0.0", "10.0.0"};
  // Neighbours are compared in both directions, so a comparison that answers true for any pair
  // fails too. "beta.2" before "beta.11" needs a comparison by number, since as text "11" would
  // sort before "2"; "alpha.1" before "alpha.beta" puts numbers below words.
  for (std::size_t i = 1; i < ordered.size(); ++i) {
    SCOPED_TRACE(ordered[i - 1] + " < " + ordered[i]);
    EXPECT_TRUE(version_is_newer(ordered[i], ordered[i - 1]));
    EXPECT_FALSE(version_is_newer(ordered[i - 1], ordered[i]));
  }
  // Numeric identifiers of any length compare as numbers.
  EXPECT_TRUE(version_is_newer("10.0.0-x.100000000000000000000", "10.0.0-x.99999999999999999999"));
  // A version without a pre-release is newer than its own pre-releases, however large their
  // numbers are.
  EXPECT_TRUE(version_is_newer("10.0.0", "10.0.0-x.99999999999999999999"));
  // Build identifiers do not count.
  EXPECT_FALSE(version_is_newer("1.0.0+b", "1.0.0+a"));
  // False in both directions means the two versions rank as equal, so neither is offered as an
  // update of the other.
  EXPECT_FALSE(version_is_newer("1.0.0+a", "1.0.0+b"));
}

// The rows cover missing and surplus numbers, leading zeros, empty identifiers, a second "+",
// surrounding spaces and bytes outside ASCII. 18446744073709551616 is 2^64, one more than a 64-bit
// number holds.
TEST(SemanticVersion, RefusesTextsOutsideTheGrammar) {
  for (const char* text : {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.02.3", "1.2.3-", "1.2.3-01", "1.2.3-a..b",
                           "1.2.3+", "v1.2.3", " 1.2.3", "1.2.3 ", "1.2.3-\xc3\xa4", "18446744073709551616.0.0",
                           "1.2.-3", "1..3", "1.2.3-a+b+c"}) {
    EXPECT_FALSE(parse_semantic_version(text)) << text;
  }
  // The largest 64-bit value is still accepted, which together with the refused 2^64 above pins
  // the limit exactly. The pre-release is split at its dots and ends before the "+".
  const auto version = parse_semantic_version("18446744073709551615.0.7-rc.1+build.5");
  ASSERT_TRUE(version);
  EXPECT_EQ(version->major, UINT64_MAX);
  EXPECT_EQ(version->patch, 7u);
  EXPECT_EQ(version->pre_release, (std::vector<std::string>{"rc", "1"}));
  // A number of 200 digits must be refused, not wrapped round to some small value that would then
  // compare as an old version.
  EXPECT_FALSE(parse_semantic_version(std::string(200, '1') + ".0.0"));
}

// The text is pasted in unchecked, so that a test can pass a release that is malformed.
std::string feed_with(std::string_view release) { return R"({"releases":[)" + std::string(release) + "]}"; }

const std::string kSha = std::string(64, 'a');

TEST(ReleaseFeed, ReadsReleasesAndRefusesWhatCouldHarmOrMislead) {
  // The digest is given in upper case and expected in lower case, so later comparisons with a
  // computed digest need not care about case. The unknown field "notes" must not make the feed
  // unreadable.
  auto good = read_release_feed(feed_with(R"({"version":"0.29.0","file":"p-0.29.0.tar","size":10,"sha256":")" +
                                          std::string(64, 'A') + R"(","notes":"skipped"})"));
  ASSERT_TRUE(good.has_value()) << good.error();
  ASSERT_EQ(good.value().size(), 1u);
  EXPECT_EQ(good.value()[0].sha256, kSha) << "read in lower case";
  EXPECT_EQ(good.value()[0].size, 10u);

  // The size is passed as text because the cases need values such as -1 that a size type could not
  // carry. Nothing is escaped, so the arguments must not contain quotes or backslashes.
  const auto release = [](std::string version, std::string file, std::string size, std::string sha) {
    return feed_with(R"({"version":")" + version + R"(","file":")" + file + R"(","size":)" + size +
                     R"(,"sha256":")" + sha + R"("})");
  };
  // The errors are compared in full. 4294967297 is 2^32 + 1, the first size refused; the stored
  // feed further down has a release of exactly 2^32 bytes that must be read. The last row is blank
  // text one byte over the limit: its error shows that the length is checked before parsing, which
  // would have complained of a missing value instead.
  const struct {
    std::string text;
    std::string error;
  } cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"{}", "missing field `releases`"},
      {R"({"releases":[],"releases":[]})", "duplicate field `releases`"},
      {release("0.29", "p.tar", "1", kSha), R"(bad version "0.29")"},
      {release("0.29.0", "../p.tar", "1", kSha), R"(bad file name "../p.tar")"},
      {release("0.29.0", "dir/p.tar", "1", kSha), R"(bad file name "dir/p.tar")"},
      {release("0.29.0", "..", "1", kSha), R"(bad file name "..")"},
      {release("0.29.0", ".p.tar", "1", kSha), R"(bad file name ".p.tar")"},
      {release("0.29.0", "", "1", kSha), R"(bad file name "")"},
      {release("0.29.0", "p.tar", "0", kSha), "bad size 0 of p.tar"},
      {release("0.29.0", "p.tar", "4294967297", kSha), "bad size 4294967297 of p.tar"},
      {release("0.29.0", "p.tar", "-1", kSha), "invalid value: integer `-1`, expected u64"},
      {release("0.29.0", "p.tar", "1", std::string(63, 'a')), "bad sha256 of p.tar"},
      {release("0.29.0", "p.tar", "1", std::string(63, 'a') + "g"), "bad sha256 of p.tar"},
      {std::string(kMaxRecordFileBytes + 1, ' '), "file too large"},
  };
  for (const auto& c : cases) {
    auto read = read_release_feed(c.text);
    // This must end the test on failure, because the next line asks for the error of a result that
    // would then hold a value.
    ASSERT_FALSE(read.has_value()) << c.text.substr(0, 200);
    EXPECT_EQ(read.error(), c.error) << c.text.substr(0, 200);
  }

  // A refused name is quoted for the log cut to 80 bytes: an address cut
  // there shows no part of its secret.
  for (const std::string& address : rig::secret_addresses()) {
    // The padding moves the address along under the cut: with `pad` 0 up to 79 of its bytes fit
    // before the 80th, with 79 only the space does. So the cut falls at each place within the
    // address's first 79 bytes, including inside a secret there.
    for (std::size_t pad = 0; pad < 80; ++pad) {
      auto read = read_release_feed(release("0.29.0", std::string(pad, 'x') + " " + address, "1", kSha));
      ASSERT_FALSE(read.has_value());
      EXPECT_FALSE(rig::shows_a_secret(read.error())) << read.error();
    }
  }
}

TEST(InstallRecords, ManifestAndPendingRecordReadBackWhatIsWritten) {
  const InstallManifest manifest{"1.0.0-nightly.3", "linux-x64-nightly"};
  auto read = read_install_manifest(install_manifest_json(manifest));
  ASSERT_TRUE(read.has_value()) << read.error();
  EXPECT_EQ(read.value().version, manifest.version);
  EXPECT_EQ(read.value().channel, manifest.channel);
  // The exact text is pinned as well, since a round trip alone would not notice a field renamed in
  // both the writer and the reader.
  EXPECT_EQ(install_manifest_json(manifest), R"({"version":"1.0.0-nightly.3","channel":"linux-x64-nightly"})");

  // The release is a nested struct here, but its fields stand beside "channel" in the JSON, as the
  // refused record at the end of this test shows.
  const PendingUpdate pending{{"0.29.0", "p.tar", 12, kSha}, "linux-x64"};
  auto back = read_pending_update(pending_update_json(pending));
  ASSERT_TRUE(back.has_value()) << back.error();
  EXPECT_EQ(back.value().release.file, "p.tar");
  EXPECT_EQ(back.value().channel, "linux-x64");

  // These records go through the same checks of version and file name as the feed, with the same
  // error texts.
  EXPECT_EQ(read_install_manifest(R"({"version":"0.28","channel":"linux-x64"})").error(), R"(bad version "0.28")");
  EXPECT_EQ(read_install_manifest(R"({"version":"0.28.0","channel":""})").error(), "empty channel");
  EXPECT_EQ(read_install_manifest(R"({"version":"0.28.0"})").error(), "missing field `channel`");
  EXPECT_EQ(read_pending_update(R"({"version":"0.29.0","file":"a/b","size":1,"sha256":")" + kSha +
                                R"(","channel":"x"})")
                .error(),
            R"(bad file name "a/b")");
}

// `text` read through R's rows alone: the round trips below set every field
// to a sample that the read_* checks (versions, names, sizes) would refuse.
template <class R>
base::Result<R, std::string> rows_only(std::string_view text) {
  auto value = base::read_json(text);
  if (!value.has_value()) return base::unexpected(base::json_error_text(value.error()));
  // The record starts out with default values, so a field that has no row keeps its default and
  // the round trip sees that it differs from the sample.
  R record{};
  if (base::Failure failure = base::decode_json(value.value(), record)) return base::unexpected(*failure);
  return record;
}

TEST(InstallRecords, EveryRowIsWrittenAndReadBack) {
  {
    SCOPED_TRACE("InstallManifest");
    rig::expect_rows_round_trip<InstallManifest>(
        rig::json_sample<InstallManifest>(), [](const InstallManifest& m) { return std::optional(install_manifest_json(m)); },
        rows_only<InstallManifest>);
  }
  {
    SCOPED_TRACE("PendingUpdate");
    rig::expect_rows_round_trip<PendingUpdate>(
        rig::json_sample<PendingUpdate>(), [](const PendingUpdate& p) { return std::optional(pending_update_json(p)); },
        rows_only<PendingUpdate>);
  }
  // The writer takes the bare list of releases, not the ReleaseFeed around it, so this adapts it
  // for both round trips below.
  const auto feed_text = [](const ReleaseFeed& feed) { return std::optional(release_feed_json(feed.releases)); };
  const ReleaseFeed feed = rig::json_sample<ReleaseFeed>();
  {
    SCOPED_TRACE("ReleaseFeed");
    rig::expect_rows_round_trip<ReleaseFeed>(feed, feed_text, rows_only<ReleaseFeed>);
  }
  SCOPED_TRACE("Release");
  // A Release is written only as part of a feed here: it is wrapped in a feed of one, and the
  // reader takes that one release out again.
  rig::expect_rows_round_trip<Release>(
      feed.releases.at(0), [&](const Release& release) { return feed_text(ReleaseFeed{{release}}); },
      [](std::string_view text) -> base::Result<Release, std::string> {
        auto read = rows_only<ReleaseFeed>(text);
        if (!read.has_value()) return base::unexpected(read.error());
        return read.value().releases.at(0);
      });
}

// The installer's files as release 0.28.0 wrote them (kept byte for byte in
// app/tests/stored): read with every check, and written back unchanged.
TEST(InstallRecords, TheLastReleasesFilesReadTheSameAndAreWrittenBackUnchanged) {
  const std::filesystem::path stored = std::filesystem::path(PALOMERINE_SOURCE_DIR) / "app/tests/stored";
  const Release release{"0.29.0-rc.1+b.5", "palomerine-desktop-0.29.0-rc.1-linux-x64.tar", 73400320,
                        "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08"};
  // 4294967296 is 2^32, the largest size accepted; one byte more is refused in the feed test
  // above.
  const Release older{"0.28.0", "palomerine-desktop-0.28.0-linux-x64.tar", 4294967296,
                      "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"};

  const std::string manifest_text = testing::read_file(stored / "install-manifest.json");
  auto manifest = read_install_manifest(manifest_text);
  ASSERT_TRUE(manifest.has_value()) << manifest.error();
  EXPECT_EQ(manifest.value(), (InstallManifest{"0.28.0", "linux-x64-nightly"}));
  // Comparing the bytes also catches a change in field order or spacing, which reading alone would
  // let through.
  EXPECT_EQ(install_manifest_json(manifest.value()), manifest_text);

  const std::string feed_text = testing::read_file(stored / "releases.linux-x64.json");
  auto feed = read_release_feed(feed_text);
  ASSERT_TRUE(feed.has_value()) << feed.error();
  // The order counts too: the releases must come back in the order in which the file lists them.
  EXPECT_EQ(feed.value(), (std::vector<Release>{release, older}));
  EXPECT_EQ(release_feed_json(feed.value()), feed_text);

  const std::string pending_text = testing::read_file(stored / "pending.json");
  auto pending = read_pending_update(pending_text);
  ASSERT_TRUE(pending.has_value()) << pending.error();
  EXPECT_EQ(pending.value(), (PendingUpdate{release, "linux-x64"}));
  EXPECT_EQ(pending_update_json(pending.value()), pending_text);
}

// The copy does not check the length, so `archive` must hold at least one block. What make_tar
// returns does, as it ends with 1024 zero bytes even without items.
base::Result<TarEntry, std::string> header_of(const std::string& archive) {
  std::array<unsigned char, kTarBlockBytes> block{};
  std::copy_n(archive.begin(), kTarBlockBytes, block.begin());
  return read_tar_header(block);
}

// A leading "./" and a folder's trailing slash are dropped from the path. "./" is therefore the
// empty path, which a folder may have, being the root of the package, but a file may not.
TEST(PackageArchive, HeadersOfFilesAndFoldersOnlyWithSafeNames) {
  const struct {
    TarItem item;
    std::string path_or_error;
  } cases[] = {
      {{"./bin/x", "abc", '0', 0755}, "bin/x"},
      {{"web/", "", '5', 0755}, "web"},
      {{"./", "", '5', 0755}, ""},
      {{"../x", "a"}, "unsafe entry name ../x"},
      {{"web/../../x", "a"}, "unsafe entry name web/../../x"},
      {{"/etc/x", "a"}, "unsafe entry name /etc/x"},
      {{"./", "a"}, "unsafe entry name ./"},
      {{"link", "/etc/passwd", '2'}, "unsupported entry link"},
      {{"dev", "", '3'}, "unsupported entry dev"},
  };
  for (const auto& c : cases) {
    auto entry = header_of(make_tar({c.item}));
    EXPECT_EQ(entry.has_value() ? entry.value().path : entry.error(), c.path_or_error) << c.item.name;
  }
  auto executable = header_of(make_tar({{"x", "abc", '0', 0755}}));
  EXPECT_TRUE(executable.value().executable);
  EXPECT_EQ(executable.value().size, 3u);

  std::string damaged = make_tar({{"x", "abc"}});
  // Changing 'x' to 'y' raises the sum of the header's bytes by one, so it no longer matches the
  // stored checksum.
  damaged[0] = 'y';
  EXPECT_EQ(header_of(damaged).error(), "bad header checksum");
  // A zero block marks the end and has to be recognised before the checksum is compared: with the
  // checksum field counted as eight spaces its sum is 256, while the stored value is 0.
  EXPECT_EQ(header_of(std::string(512, '\0')).value().kind, TarEntry::Kind::End);
}

TEST(PackageArchive, UnpacksWhatTarWritesAndNothingOfADamagedArchive) {
  testing::TempDir dir;
  // An archive of a folder as tar itself writes it.
  const auto tree = dir.path() / "tree";
  std::filesystem::create_directories(tree / "web/css");
  // 70,000 bytes are no multiple of 512: they fill 137 blocks with 144 bytes of padding, which
  // must not end up in the unpacked file.
  testing::write_file(tree / "palomerine-desktop", std::string(70'000, 'p'));
  ::chmod((tree / "palomerine-desktop").c_str(), 0755);
  testing::write_file(tree / "web/css/a.css", "body{}");
  // Naming "." makes tar write an entry for the root folder and put "./" before the other names.
  const auto made = rig::run_command({"tar", "--format=ustar", "-cf", (dir.path() / "p.tar").string(), "-C",
                                      tree.string(), "."},
                                     std::chrono::seconds(30));
  ASSERT_TRUE(made.ok()) << made.err;
  ASSERT_EQ(unpack_package(dir.path() / "p.tar", dir.path() / "out"), std::nullopt);
  EXPECT_EQ(testing::read_file(dir.path() / "out/palomerine-desktop"), std::string(70'000, 'p'));
  EXPECT_EQ(testing::read_file(dir.path() / "out/web/css/a.css"), "body{}");
  struct stat info {};
  ASSERT_EQ(::stat((dir.path() / "out/palomerine-desktop").c_str(), &info), 0);
  EXPECT_TRUE(info.st_mode & S_IXUSR);

  // Cutting at 1024 bytes leaves a header and one block of data. For "truncated" that is 512 of
  // 2000 bytes; for "no end" the file is whole and only the closing zero blocks are gone, which
  // must still be an error.
  const struct {
    std::string name;
    std::string archive;
    std::string error;
  } bad[] = {
      {"link", make_tar({{"a", "x"}, {"l", "/tmp", '2'}}), "package: unsupported entry l"},
      {"escape", make_tar({{"a", "x"}, {"../b", "x"}}), "package: unsafe entry name ../b"},
      {"truncated", make_tar({{"a", std::string(2000, 'x')}}).substr(0, 1024), "package: a: truncated archive"},
      {"no end", make_tar({{"a", "x"}}).substr(0, 1024), "package: truncated archive"},
      {"twice", make_tar({{"a", "x"}, {"a", "y"}}), "package: a: File exists"},
      {"file as folder", make_tar({{"a", "x"}, {"a/b", "y"}}), "package: a/b: Not a directory"},
  };
  for (const auto& c : bad) {
    SCOPED_TRACE(c.name);
    const auto package = dir.write(c.name + ".tar", c.archive);
    // Each case gets a folder of its own, because a folder that already exists would be refused
    // before the archive's fault is met.
    const auto into = dir.path() / ("out-" + c.name);
    const auto failure = unpack_package(package, into);
    ASSERT_TRUE(failure);
    // Only the start of the message is compared, so more text may follow it.
    EXPECT_EQ(failure->rfind(c.error, 0), 0u) << *failure;
  }
  // The good archive is used again, so the existing folder is the only reason to fail. If
  // unpacking succeeded, value_or would give an empty string, which does not start with "package:
  // ".
  EXPECT_EQ(unpack_package(dir.path() / "p.tar", dir.path() / "out").value_or("").rfind("package: ", 0), 0u)
      << "an existing folder is never unpacked into";
}

// A file system that takes none of a write's bytes: the unpacking says so,
// not whatever errno value an earlier call left behind.
TEST(PackageArchive, AWriteThatTakesNothingFailsWithItsOwnText) {
  testing::TempDir dir;
  // The package is written before writes stop taking bytes, as it could not be made afterwards.
  const auto package = dir.write("p.tar", make_tar({{"a", "x"}}));
  base::Failure failure;
  {
    // The block ends this object's life before the result is compared, so the failing writes cover
    // the unpacking alone.
    const rig::WritesTakeNothing nothing;
    // A write that returns 0 does not set errno. With ENOENT planted here, code that reported
    // errno would give the text for a missing file and fail the comparison below.
    errno = ENOENT;
    failure = unpack_package(package, dir.path() / "out");
  }
  EXPECT_EQ(failure, "package: a: a write took no bytes");
}

}  // namespace
}  // namespace palomerine::app::installer
