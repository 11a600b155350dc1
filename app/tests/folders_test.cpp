// folders_test.cpp: the configuration and data folders, portable mode, the
// videos folder of user-dirs.dirs, the preparation at each start, AppPaths
// and the libmpv candidates.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>

#include "app/src/platform/linux/app_folders.h"
#include "app/src/platform/linux/app_paths.h"
#include "app/src/platform/linux/libmpv_candidates.h"
#include "app/src/platform/linux/prepare_folders.h"
#include "app/src/platform/linux/user_dirs.h"
#include "app/tests/temp_dir.h"

namespace palomerine::app::platform {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// Everything goes through the text and the home path handed in, so "/h" need not exist. A nullopt
// means that no videos folder is set, which compute_app_folders answers with the downloads folder
// under the data folder.
TEST(UserDirs, VideosFolder) {
  // The escape case, without the C++ quoting, holds $HOME/a\"b\\c\$d: each backslash gives way to
  // the character after it, and only the leading $HOME is replaced, which leaves /h/a"b\c$d.
  const struct {
    const char* name;
    std::string_view text;
    std::optional<fs::path> videos;
  } kCases[] = {
      {"inside home", "XDG_VIDEOS_DIR=\"$HOME/Videos\"\n", "/h/Videos"},
      {"blanks around key and value", " \tXDG_VIDEOS_DIR = \"$HOME/My Videos\"\t\n", "/h/My Videos"},
      {"absolute", "XDG_VIDEOS_DIR=\"/media/films\"", "/media/films"},
      {"disabled", "XDG_VIDEOS_DIR=\"$HOME/\"\n", std::nullopt},
      {"unquoted skipped, a later line used",
       "XDG_VIDEOS_DIR=$HOME/Skipped\nXDG_VIDEOS_DIR=\"$HOME/Used\"\n", "/h/Used"},
      {"relative value skipped", "XDG_VIDEOS_DIR=\"Videos\"\n", std::nullopt},
      {"the first good line wins", "XDG_VIDEOS_DIR=\"/a\"\nXDG_VIDEOS_DIR=\"/b\"\n", "/a"},
      {"backslash escapes", "XDG_VIDEOS_DIR=\"$HOME/a\\\"b\\\\c\\$d\"\n", "/h/a\"b\\c$d"},
      {"other keys and comments", "# XDG_VIDEOS_DIR=\"/x\"\nXDG_MUSIC_DIR=\"/m\"\nXDG_VIDEOS_DIR=\"/v\"", "/v"},
      {"a lone quote", "XDG_VIDEOS_DIR=\"\n", std::nullopt},
      {"no equals sign", "XDG_VIDEOS_DIR \"/v\"\n", std::nullopt},
      {"empty file", "", std::nullopt},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parse_videos_dir(c.text, "/h"), c.videos);
  }
}

// A temporary world: an executable path in "<root>/app/bin", a home folder
// and a config folder for user-dirs.dirs.
class Folders : public ::testing::Test {
 protected:
  fs::path root() const { return dir_.path(); }
  fs::path home() const { return root() / "home"; }
  // Only home, the password entry's home and the executable are set, and nothing is created on
  // disk. The two homes differ so that a result shows which one was used.
  FolderEnvironment env() const {
    FolderEnvironment env;
    // The file itself is never created: the folders follow from its path alone. Two levels up from
    // it is "<root>/app", where the portable marker is looked for.
    env.executable = root() / "app/bin/palomerine-desktop";
    env.home = home().string();
    env.password_home = "/pw";
    return env;
  }
  // A second call for the same folder replaces the earlier text, which lets one test go through
  // several states of the file.
  void write_user_dirs(const fs::path& config_dir, std::string_view text) {
    fs::create_directories(config_dir);
    write_file(config_dir / "user-dirs.dirs", text);
  }

  // GoogleTest builds a new fixture object for each test, so files left by one test are not seen
  // by another.
  TempDir dir_;
};

// No user-dirs.dirs is written here, so the downloads folder stays under the data folder. The home
// is taken from HOME, then from the password entry; without either, TMPDIR and then /tmp hold a
// single folder that serves as both config and data.
TEST_F(Folders, NormalMode) {
  const std::string h = home().string();
  const std::string app = "Palomerine Desktop";
  struct Case {
    const char* name;
    FolderEnvironment env;
    std::string config;
    std::string data;
    std::string downloads;
  };
  // Each change is made to a fresh copy of env(), so a case states only what differs from the base
  // and cannot affect the next one.
  auto with = [&](auto change) {
    FolderEnvironment e = env();
    change(e);
    return e;
  };
  const Case kCases[] = {
      {"home only", env(), h + "/.config/" + app, h + "/.local/share/" + app, h + "/.local/share/" + app + "/downloads"},
      {"absolute XDG bases", with([](auto& e) { e.xdg_config_home = "/c"; e.xdg_data_home = "/d"; }),
       "/c/" + app, "/d/" + app, "/d/" + app + "/downloads"},
      {"relative or empty XDG bases are ignored", with([](auto& e) { e.xdg_config_home = "c"; e.xdg_data_home = ""; }),
       h + "/.config/" + app, h + "/.local/share/" + app, h + "/.local/share/" + app + "/downloads"},
      {"empty HOME: the password entry", with([](auto& e) { e.home = ""; }),
       "/pw/.config/" + app, "/pw/.local/share/" + app, "/pw/.local/share/" + app + "/downloads"},
      {"no home: TMPDIR", with([](auto& e) { e.home.reset(); e.password_home = ""; e.tmpdir = "/t"; }),
       "/t/" + app, "/t/" + app, "/t/" + app + "/downloads"},
      {"no home, no TMPDIR: /tmp", with([](auto& e) { e.home.reset(); e.password_home.reset(); }),
       "/tmp/" + app, "/tmp/" + app, "/tmp/" + app + "/downloads"},
      {"no executable path", with([](auto& e) { e.executable.reset(); }),
       h + "/.config/" + app, h + "/.local/share/" + app, h + "/.local/share/" + app + "/downloads"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const AppFolders folders = compute_app_folders(c.env);
    EXPECT_FALSE(folders.portable);
    EXPECT_EQ(folders.config_dir, c.config);
    EXPECT_EQ(folders.data_dir, c.data);
    EXPECT_EQ(folders.default_downloads_dir, c.downloads);
    EXPECT_EQ(folders.logs_dir, c.data + "/logs");
  }
}

// The downloads folder is "Palomerine" inside the videos folder when user-dirs.dirs names a usable
// one. Each failure below must end at the data folder's downloads instead of an error.
TEST_F(Folders, VideosFolderFromUserDirs) {
  const std::string h = home().string();
  const std::string data_downloads = h + "/.local/share/Palomerine Desktop/downloads";
  write_user_dirs(home() / ".config", "XDG_VIDEOS_DIR=\"$HOME/Videos\"\n");
  // "$HOME/" names the home folder itself, which counts as no videos folder.
  write_user_dirs(root() / "xdg", "XDG_VIDEOS_DIR=\"$HOME/\"\n");

  EXPECT_EQ(compute_app_folders(env()).default_downloads_dir, h + "/Videos/Palomerine");

  FolderEnvironment xdg = env();
  xdg.xdg_config_home = (root() / "xdg").string();  // its file disables the folder
  EXPECT_EQ(compute_app_folders(xdg).default_downloads_dir, data_downloads);

  FolderEnvironment relative = env();
  relative.xdg_config_home = "xdg";  // ignored: the file in <home>/.config counts
  EXPECT_EQ(compute_app_folders(relative).default_downloads_dir, h + "/Videos/Palomerine");

  // The byte 0xE9 would open a three-byte UTF-8 sequence, but the "o" after it is no continuation
  // byte, so the path is rejected.
  write_user_dirs(home() / ".config", "XDG_VIDEOS_DIR=\"$HOME/Vid\xe9os\"\n");  // Latin-1, not UTF-8
  EXPECT_EQ(compute_app_folders(env()).default_downloads_dir, data_downloads);

  // The file has to go first, since a folder cannot be created under a name that a file holds.
  fs::remove(home() / ".config/user-dirs.dirs");
  fs::create_directory(home() / ".config/user-dirs.dirs");  // unreadable as a file
  EXPECT_EQ(compute_app_folders(env()).default_downloads_dir, data_downloads);
}

// The XDG bases and a valid videos folder are set on purpose: portable mode must override them all
// and keep everything in "<root>/app/data".
TEST_F(Folders, PortableMode) {
  const fs::path app = root() / "app";
  fs::create_directories(app / "bin");
  write_user_dirs(home() / ".config", "XDG_VIDEOS_DIR=\"$HOME/Videos\"\n");
  FolderEnvironment e = env();
  e.xdg_config_home = "/c";
  e.xdg_data_home = "/d";

  fs::create_directory(app / ".portable");  // a folder does not count
  EXPECT_FALSE(compute_app_folders(e).portable);
  fs::remove(app / ".portable");

  write_file(root() / "marker", "");
  fs::create_symlink(root() / "marker", app / ".portable");  // a link to a file counts
  const AppFolders folders = compute_app_folders(e);
  EXPECT_TRUE(folders.portable);
  EXPECT_EQ(folders.config_dir, app / "data");
  EXPECT_EQ(folders.data_dir, app / "data");
  EXPECT_EQ(folders.default_downloads_dir, app / "data/downloads");
  EXPECT_EQ(folders.logs_dir, app / "data/logs");

  // The link itself remains in place; the marker counts only while following it reaches a file.
  fs::remove(root() / "marker");  // now a dangling link
  EXPECT_FALSE(compute_app_folders(e).portable);
}

// The braces fill AppFolders in its declared order: config, data, portable, downloads, logs. The
// downloads folder lies outside "/d" to show that it is passed on and not derived from the data
// folder.
TEST_F(Folders, AppPathsJoinTheFolders) {
  AppFolders folders{"/c", "/d", false, "/v/Palomerine", "/d/logs"};
  const auto paths = make_app_paths(folders, "/d/logs/palomerine-desktop-2024-05-01.log");
  EXPECT_EQ(paths->mpv_config_dir, "/c/mpv");
  EXPECT_EQ(paths->logs_dir, "/d/logs");
  EXPECT_EQ(paths->log_file, "/d/logs/palomerine-desktop-2024-05-01.log");
  EXPECT_EQ(paths->players_file, "/c/players.json");
  EXPECT_EQ(paths->subtitles_dir, "/d/subtitles");
  EXPECT_EQ(paths->downloads_file, "/d/downloads.json");
  EXPECT_EQ(paths->default_downloads_dir, "/v/Palomerine");
  EXPECT_EQ(paths->upscaling_shader, "/d/upscaling.glsl");
}

class Preparation : public Folders {
 protected:
  // Config and data are separate folders that do not exist yet, so a test can spoil one of them
  // beforehand or leave their creation to prepare_app_folders.
  AppFolders folders() const {
    return {root() / "config", root() / "data", false, root() / "data/downloads", root() / "data/logs"};
  }
  fs::path conf() const { return root() / "config/mpv/mpv.conf"; }
};

TEST_F(Preparation, WritesTheDefaultMpvConfOnlyWhenMissing) {
  prepare_app_folders(folders());
  EXPECT_EQ(read_file(conf()), kDefaultMpvConf);
  std::size_t lines = 0;
  // Each step lands on the first character of a line. The text has to end with a newline:
  // otherwise find gives npos, and npos + 1 wraps to 0, the first line again.
  for (std::size_t at = 0; at < kDefaultMpvConf.size(); at = kDefaultMpvConf.find('\n', at) + 1) {
    // With every line a comment, the default file changes no mpv setting. A blank line would fail
    // here too, as its first character is the newline.
    EXPECT_EQ(kDefaultMpvConf[at], '#');
    ++lines;
  }
  EXPECT_EQ(lines, 12u);
  EXPECT_TRUE(kDefaultMpvConf.ends_with("# slang=eng\n"));
  // Nothing but the file is left in the folder: the temporary file was renamed.
  EXPECT_EQ(std::distance(fs::directory_iterator(conf().parent_path()), fs::directory_iterator()), 1);

  write_file(conf(), "");  // the user's own file, even empty, stays
  prepare_app_folders(folders());
  EXPECT_EQ(read_file(conf()), "");

  fs::remove(conf());
  // A check that follows links would report this one as missing, and writing through it would put
  // the file in a place the user chose. The entry itself has to be tested.
  fs::create_symlink(root() / "elsewhere/mpv.conf", conf());  // a link to nothing yet
  prepare_app_folders(folders());
  EXPECT_TRUE(fs::is_symlink(conf()));
  EXPECT_FALSE(fs::exists(root() / "elsewhere"));

  fs::remove(conf());
  fs::create_directory(conf());  // any kind of entry stays
  prepare_app_folders(folders());
  EXPECT_TRUE(fs::is_directory(conf()));

  // fs::remove throws on a folder that is not empty, so this line also shows that nothing was put
  // inside it.
  fs::remove(conf());  // deleted: written again at the next start
  prepare_app_folders(folders());
  EXPECT_EQ(read_file(conf()), kDefaultMpvConf);
}

TEST_F(Preparation, RemovesTheSubtitlesFolderWithoutFollowingLinks) {
  fs::create_directories(root() / "data/subtitles/nested");
  write_file(root() / "data/subtitles/nested/old.srt", "1");
  prepare_app_folders(folders());
  EXPECT_FALSE(fs::exists(root() / "data/subtitles"));

  fs::create_directories(root() / "keep");
  write_file(root() / "keep/mine.srt", "1");
  // Deleting through this link would empty "keep", which stands for a folder of the user's own.
  fs::create_directory_symlink(root() / "keep", root() / "data/subtitles");
  prepare_app_folders(folders());
  // symlink_status looks at the link and not at its target; a plain exists would also be false for
  // a link left dangling.
  EXPECT_FALSE(fs::exists(fs::symlink_status(root() / "data/subtitles")));
  EXPECT_EQ(read_file(root() / "keep/mine.srt"), "1");

  prepare_app_folders(folders());  // absent: nothing to do, nothing fails
}

// The mpv folder cannot be created below a regular file. The failure must not escape as an
// exception, and the file must keep its content.
TEST_F(Preparation, UnusableFoldersAreIgnored) {
  write_file(root() / "config", "a file where the folder belongs");
  prepare_app_folders(folders());
  EXPECT_EQ(read_file(root() / "config"), "a file where the folder belongs");
}

// The order is the order of preference: the given path, the copy in the program's folder, then the
// fixed system places. Paths are listed without a check that they exist, as "/missing/libmpv.so"
// shows.
TEST(Libmpv, Candidates) {
  const std::vector<fs::path> kSystem = {"/app/lib/libmpv.so.2", "/usr/lib/x86_64-linux-gnu/libmpv.so.2",
                                         "/usr/lib/aarch64-linux-gnu/libmpv.so.2", "/usr/lib64/libmpv.so.2",
                                         "/usr/lib/libmpv.so.2"};
  auto with = [&](std::vector<fs::path> first) {
    first.insert(first.end(), kSystem.begin(), kSystem.end());
    return first;
  };
  EXPECT_EQ(libmpv_candidates("/missing/libmpv.so", fs::path("/opt/p/bin")),
            with({"/missing/libmpv.so", "/opt/p/bin/libmpv.so.2"}));
  EXPECT_EQ(libmpv_candidates("relative.so", std::nullopt), with({"relative.so"}));
  // A path that is not valid UTF-8 is left out, and the other candidates move up.
  EXPECT_EQ(libmpv_candidates("/lib\xff.so", fs::path("/b")), with({"/b/libmpv.so.2"}));  // not UTF-8
  EXPECT_EQ(libmpv_candidates(std::nullopt, std::nullopt), kSystem);
}

TEST(Libmpv, FindLibmpvPutsTheVariableFirst) {
  ::setenv("PALOMERINE_LIBMPV", "/nowhere/libmpv.so.2", 1);
  // The variable belongs to the whole process, so it is cleared right after this call, before an
  // assertion can leave the test early.
  const auto candidates = find_libmpv();
  ::unsetenv("PALOMERINE_LIBMPV");
  // One from the variable, one beside the program and five system places make seven; without the
  // variable six remain.
  ASSERT_EQ(candidates.size(), 7u);
  EXPECT_EQ(candidates[0], "/nowhere/libmpv.so.2");
  // The second is beside the running program, here the test executable.
  EXPECT_EQ(candidates[1], fs::read_symlink("/proc/self/exe").parent_path() / "libmpv.so.2");
  EXPECT_EQ(find_libmpv().size(), 6u);
}

}  // namespace
}  // namespace palomerine::app::platform
