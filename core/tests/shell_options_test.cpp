// shell_options_test.cpp: the options, fixed properties, certificate choice
// and demuxer cache default the shell hands the player.
#include "core/src/embedded/shell_options.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include <gtest/gtest.h>

#include "base/src/ca_bundle.h"
#include "base/src/whole_file.h"

namespace palomerine::core::embedded {
namespace {

using Options = std::vector<mpv::MpvAssignment>;
namespace fs = std::filesystem;

// 64 bits wide, so that products such as `32768 * kMiB` (2^35) don't overflow an int.
constexpr std::uint64_t kMiB = 1 << 20;

// A fresh folder under the system's temporary folder, removed afterwards.
class TempDir {
 public:
  // `mkdtemp` writes the name it chose over the X's in `pattern` itself, so the path is built from
  // `pattern` after the call. If it fails, `path_` is empty and the destructor finds nothing to
  // remove.
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "shell-options-XXXXXX").string();
    path_ = mkdtemp(pattern.data()) ? fs::path(pattern) : fs::path();
  }
  // The overload with an error code keeps a failed removal from throwing out of a destructor.
  // Links are removed as links, so a target such as /dev/zero is left alone.
  ~TempDir() {
    std::error_code error;
    fs::remove_all(path_, error);
  }
  const fs::path& path() const { return path_; }
  // The stream is a temporary that closes at the end of its statement, so the text is on file
  // before the path is returned. Binary mode keeps bytes such as newlines as given.
  fs::path write(const std::string& name, const std::string& text) const {
    std::ofstream(path_ / name, std::ios::binary) << text;
    return path_ / name;
  }

 private:
  fs::path path_;
};

// Compares whole option lists, so an added, missing or moved option fails. "tls-verify" is "yes"
// in all three cases, also when no bundle was found; the bundle only decides whether "tls-ca-file"
// follows. In "stream-lavf-o", `%23%` is mpv's length prefix: the next 23 bytes are one value, and
// without it the commas between the status codes would split the list. A changed list of codes
// needs a new count.
TEST(ShellOptions, CertificatesAreAlwaysVerified) {
  const Options common = {
      {"config-dir", "/home/u/.config/palomerine/mpv"},
      {"config", "yes"},
      {"audio-client-name", "Palomerine"},
      {"stream-lavf-o", "reconnect=1,reconnect_on_http_error=%23%408,429,500,502,503,504,reconnect_delay_max=15"},
      {"vo", "libmpv"},
      {"hwdec", "auto-safe"},
      {"tls-verify", "yes"},
  };
  Options outside = common;
  outside.push_back({"tls-ca-file", "/etc/ssl/certs/ca-certificates.crt"});
  EXPECT_EQ(player_options("/home/u/.config/palomerine/mpv", false, "/etc/ssl/certs/ca-certificates.crt"), outside);
  EXPECT_EQ(player_options("/home/u/.config/palomerine/mpv", false, std::nullopt), common);
  // Inside the sandbox libmpv finds its certificates itself.
  EXPECT_EQ(player_options("/home/u/.config/palomerine/mpv", true, "/etc/ssl/cert.pem"), common);

  EXPECT_EQ(kStreamLavfOptions.size(), 86u);
  // A byte that is not valid UTF-8 becomes U+FFFD, the bytes EF BF BD, instead of reaching libmpv
  // raw.
  EXPECT_EQ(player_options("/home/u\xff/mpv", false, std::nullopt)[0].value, "/home/u\xef\xbf\xbd/mpv");
}

TEST(ShellOptions, TheFixedPropertiesComeInOrder) {
  const Options expected = {
      {"idle", "yes"},         {"keep-open", "no"},          {"force-window", "no"},
      {"input-default-bindings", "no"}, {"input-vo-keyboard", "no"}, {"input-cursor", "no"},
      {"osc", "no"},           {"osd-bar", "no"},            {"background", "color"},
      {"background-color", "#000000"}, {"ytdl", "no"},
  };
  EXPECT_EQ(player_fixed_properties(), expected);
}

// Covers the choice in two steps: the list of candidates, with a path from the environment put
// before the system's, and then the first of them that is a regular file.
TEST(ShellOptions, TheFirstRegularBundleIsChosen) {
  const std::vector<std::string> system = {
      "/etc/ssl/certs/ca-certificates.crt", "/etc/pki/tls/certs/ca-bundle.crt", "/etc/ssl/ca-bundle.pem",
      "/etc/pki/tls/cacert.pem", "/etc/pki/ca-trust/extracted/pem/tls-ca-bundle.pem", "/etc/ssl/cert.pem",
  };
  EXPECT_EQ(base::certificate_candidates(nullptr), system);
  std::vector<std::string> with_env = system;
  with_env.insert(with_env.begin(), "/opt/ca.pem");
  EXPECT_EQ(base::certificate_candidates("/opt/ca.pem"), with_env);
  EXPECT_EQ(base::certificate_candidates("/opt/\xff.pem"), system);  // not valid UTF-8: ignored

  TempDir dir;
  const fs::path bundle = dir.write("bundle.pem", "-----BEGIN CERTIFICATE-----\n");
  fs::create_directory(dir.path() / "folder.pem");
  fs::create_symlink(bundle, dir.path() / "link.pem");
  const auto in_dir = [&](const char* name) { return (dir.path() / name).string(); };
  const std::vector<std::string> candidates = {in_dir("missing.pem"), in_dir("folder.pem"), in_dir("link.pem"),
                                               in_dir("bundle.pem")};
  // The missing path and the folder are passed over. The link counts because its target is a
  // regular file, and the answer is the link's own path, not the target's.
  EXPECT_EQ(base::first_certificate_bundle(candidates), in_dir("link.pem"));
  EXPECT_EQ(base::first_certificate_bundle(std::vector<std::string>{in_dir("missing.pem"), in_dir("folder.pem")}),
            std::nullopt);

  // `in_flatpak` takes the path of the marker to look for, so an existing file can stand for it
  // here.
  EXPECT_TRUE(in_flatpak(bundle));
  EXPECT_FALSE(in_flatpak(dir.path() / "missing"));
}

// 8 GiB gives 512 MiB, a sixteenth. At that share 2 GiB would give 128 MiB and is raised to 256,
// and 32 GiB would give 2048 MiB and is cut to 1024. Memory that can't be worked out gets the
// lower bound, while a product beyond 64 bits gets the upper one instead of wrapping round. A mere
// mention of the option in mpv.conf, even in a comment, leaves the cache to mpv; text that is not
// UTF-8 counts as no mention.
TEST(ShellOptions, TheDemuxerCacheFollowsMemoryWithinBounds) {
  const long page = 4096;
  const auto pages = [&](std::uint64_t bytes) { return static_cast<long>(bytes / page); };
  const struct {
    const char* name;
    std::optional<std::string> conf;
    long pages;
    long page_size;
    std::optional<std::uint64_t> cache;
  } kCases[] = {
      {"2 GiB", std::nullopt, pages(2048 * kMiB), page, 256 * kMiB},
      {"8 GiB", std::nullopt, pages(8192 * kMiB), page, 512 * kMiB},
      {"32 GiB", std::nullopt, pages(32768 * kMiB), page, 1024 * kMiB},
      {"unknown memory", std::nullopt, -1, page, 256 * kMiB},
      {"no page size", std::nullopt, pages(8192 * kMiB), 0, 256 * kMiB},
      {"beyond 64 bits", std::nullopt, LONG_MAX, LONG_MAX, 1024 * kMiB},
      {"conf sets it", "demuxer-max-bytes=2GiB\n", pages(8192 * kMiB), page, std::nullopt},
      {"only a comment mentions it", "# demuxer-max-bytes later\n", pages(8192 * kMiB), page, std::nullopt},
      {"conf without it", "hwdec=auto\n", pages(8192 * kMiB), page, 512 * kMiB},
      {"conf not UTF-8", "\xff demuxer-max-bytes=1\n", pages(8192 * kMiB), page, 512 * kMiB},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(demuxer_cache_default(c.conf, c.pages, c.page_size), c.cache);
  }
}

TEST(ShellOptions, TheUsersMpvConfIsReadWhenSmallAndRegular) {
  TempDir dir;
  EXPECT_EQ(base::read_small_file(dir.path() / "mpv.conf", 100), std::nullopt);
  EXPECT_EQ(base::read_small_file(dir.path(), 100), std::nullopt);  // a folder
  dir.write("mpv.conf", "demuxer-max-bytes=1G\n");
  EXPECT_EQ(base::read_small_file(dir.path() / "mpv.conf", 100), "demuxer-max-bytes=1G\n");
  // The text has 21 bytes. Over the limit, the answer is nothing at all, not the first 10 bytes,
  // so half an option is never read.
  EXPECT_EQ(base::read_small_file(dir.path() / "mpv.conf", 10), std::nullopt);
  EXPECT_EQ(demuxer_cache_default_here(dir.path()), std::nullopt);
  // Without an mpv.conf the size follows this machine's memory, so the test can only ask that
  // there is one.
  EXPECT_TRUE(demuxer_cache_default_here(dir.path() / "elsewhere").has_value());
}

// libmpv opens mpv.conf itself and would wait on a named pipe for ever; the
// player then starts without its configuration folder.
TEST(ShellOptions, AnMpvConfThatIsNoFileTurnsTheFolderOff) {
  TempDir dir;
  EXPECT_FALSE(mpv_conf_not_a_file(dir.path()));  // missing: libmpv goes without
  dir.write("real.conf", "hwdec=no\n");
  // The relative target is resolved from the link's own folder. A link to a regular file is fine,
  // so the check follows links.
  fs::create_symlink("real.conf", dir.path() / "mpv.conf");
  EXPECT_FALSE(mpv_conf_not_a_file(dir.path()));
  fs::remove(dir.path() / "mpv.conf");
  ASSERT_EQ(::mkfifo((dir.path() / "mpv.conf").c_str(), 0600), 0);
  EXPECT_TRUE(mpv_conf_not_a_file(dir.path()));
  fs::remove(dir.path() / "mpv.conf");
  fs::create_symlink("/dev/zero", dir.path() / "mpv.conf");
  EXPECT_TRUE(mpv_conf_not_a_file(dir.path()));

  // The last argument turns "config" to "no", while "config-dir" stays in its place.
  const Options off = player_options("/c/mpv", false, std::nullopt, false);
  EXPECT_EQ(off[1], (mpv::MpvAssignment{"config", "no"}));
  EXPECT_EQ(off[0], (mpv::MpvAssignment{"config-dir", "/c/mpv"}));
}

}  // namespace
}  // namespace palomerine::core::embedded
