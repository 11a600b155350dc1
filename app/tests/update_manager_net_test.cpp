// The installer's update manager against loopback servers: which addresses
// it will fetch feeds and packages from, hop by hop, and how a package
// download copes with a slow, stalled or broken link.
//
// Addresses off this machine appear only as targets that must be refused
// before anything is sent. Should one get through, the test's proxy (a
// loopback server that every request to a host other than this machine's is
// sent to) logs it and nothing leaves the machine.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "app/src/installer/package_file.h"
#include "app/src/installer/update_manager.h"
#include "app/tests/installer_fixture.h"
#include "tests/rig/http_server.h"
#include "tests/rig/scoped_env.h"
#include "tests/rig/unusable_proxies.h"

namespace palomerine::app::installer {
namespace {

using namespace std::chrono_literals;
using testing::read_file;
using testing::write_file;

struct FeedRig {
  testing::TempDir dir;
  std::filesystem::path root = dir.path() / "install";
  rig::TestHttpServer proxy;  // stands in for every host off this machine
  rig::TestHttpServer server;
  rig::ScopedEnv http_proxy{"http_proxy", proxy.origin()};
  rig::ScopedEnv no_proxy{"no_proxy", "127.0.0.1,localhost"};
  UpdateHost host;

  FeedRig() {
    testing::make_installation(root, "0.28.0");
    host.installation_root = root;
    host.updater_program = "/bin/true";
  }

  // Publishes `archive` as the package of `version` in the feed at /feed/.
  Release publish(const std::string& version, const std::string& archive) {
    const auto package = dir.write("p-" + version + ".tar", archive);
    server.serve_body("/feed/p-" + version + ".tar", archive);
    Release release = testing::release_of(package, version);
    server.serve_body("/feed/releases.linux-x64.json", release_feed_json({release}));
    return release;
  }

  base::Result<UpdateManagerPtr, std::string> open(const std::string& feed) const {
    return open_update_manager(feed, {"linux-x64", 0, false}, host);
  }

  // Opens, checks and downloads; the first error on the way.
  base::Failure update(const std::string& feed) const {
    auto manager = open(feed);
    if (!manager.has_value()) return manager.error();
    auto checked = check_for_updates(*manager.value());
    if (!checked.has_value()) return checked.error();
    const auto* offered = std::get_if<UpdateInfo>(&checked.value());
    if (!offered) return std::string("no update offered");
    return download_update(*manager.value(), *offered);
  }

  // The feed moves to another name of this machine, the package to another
  // path of the server.
  void move_on_this_machine(const Release& release) {
    const std::string port = std::to_string(server.port());
    server.behave("/feed/releases.linux-x64.json",
                  {.redirect = rig::Redirect{301, "http://localhost:" + port + "/moved/releases.json"}});
    server.serve_body("/moved/releases.json", release_feed_json({release}));
    server.behave("/feed/" + release.file, {.redirect = rig::Redirect{302, "/moved/p.tar"}});
    server.serve_body("/moved/p.tar", read_file(dir.path() / release.file));
  }

  std::filesystem::path package(const Release& release) const { return root / "packages" / release.file; }

  std::vector<std::string> ranges(const Release& release) const {
    std::vector<std::string> out;
    for (const auto& request : server.requests_for("/feed/" + release.file)) out.push_back(request.range);
    return out;
  }
};

// A package with a large file, so that a cut answer leaves most of it to come.
std::string large_package(const std::string& version) {
  return testing::make_tar({{"palomerine-desktop", testing::stand_in_program(version), '0', 0755},
                            {"big", std::string(64 << 10, 'b')}});
}

TEST(FeedAddress, OnlyHttpsOrPlainHttpToThisMachineAsTheClientReadsIt) {
  const struct {
    const char* url;
    const char* error;  // none: taken
  } kCases[] = {
      {"https://releases.example.org/desktop/", nullptr},
      {"http://127.0.0.1:8080/feed/", nullptr},
      {"http://127.45.6.7/", nullptr},
      {"http://localhost:9/f/", nullptr},
      {"http://LocalHost/", nullptr},
      {"http://[::1]:8080/", nullptr},
      {"http://192.0.2.10/", "only https, or http on this machine"},
      {"http://127.0.0.1.example.org/", "only https, or http on this machine"},
      {"http://localhost.example.org/", "only https, or http on this machine"},
      {"http://[::2]/", "only https, or http on this machine"},
      {"ftp://127.0.0.1/", "only https, or http on this machine"},
      // The standard reads "\" as "/": the host would be 127.0.0.1; the
      // client reads user "127.0.0.1\" at 192.0.2.10.
      {"http://127.0.0.1\\@192.0.2.10/", "an address read two ways"},
      {"http://127.0.0.1\\\\@192.0.2.10/", "an address read two ways"},
      {"https://localhost\\@192.0.2.10/", "an address read two ways"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.url);
    const base::Failure failure = check_feed_url(c.url);
    if (c.error) {
      EXPECT_EQ(failure, std::optional<std::string>(c.error));
    } else {
      EXPECT_EQ(failure, std::nullopt);
    }
  }
  EXPECT_TRUE(check_feed_url("").has_value());
  EXPECT_TRUE(check_feed_url("127.0.0.1/feed/").has_value()) << "no scheme for the client to guess";
}

TEST(FeedAddress, EveryHopOfTheFeedAndThePackageIsCheckedBeforeItIsContacted) {
  const struct {
    const char* name;
    // The feed address, "@" standing for the server's origin.
    std::string feed;
    void (*set_up)(FeedRig& rig, const Release& release);
    std::string error;  // empty: the update is downloaded
    bool error_begins = false;  // `error` is the beginning of the text
  } kCases[] = {
      {"backslash in the feed", "http://127.0.0.1\\@192.0.2.10/feed/", nullptr,
       "update feed http://127.0.0.1\\@192.0.2.10/feed/: an address read two ways"},
      {"a host that only begins like loopback", "http://127.0.0.1.example.org/feed/", nullptr,
       "update feed http://127.0.0.1.example.org/feed/: only https, or http on this machine"},
      {"the feed redirects off the machine", "@/feed/",
       [](FeedRig& rig, const Release&) {
         rig.server.behave("/feed/releases.linux-x64.json",
                           {.redirect = rig::Redirect{302, "http://192.0.2.10/feed/releases.linux-x64.json"}});
       },
       "update feed: redirect to http://192.0.2.10/feed/releases.linux-x64.json refused: only https, or http "
       "on this machine"},
      {"the package redirects off the machine", "@/feed/",
       [](FeedRig& rig, const Release& release) {
         rig.server.behave("/feed/" + release.file, {.redirect = rig::Redirect{307, "http://192.0.2.10/p.tar"}});
       },
       "download of p-0.29.0.tar: redirect to http://192.0.2.10/p.tar refused: only https, or http on this "
       "machine"},
      {"the package redirects with a backslash", "@/feed/",
       [](FeedRig& rig, const Release& release) {
         rig.server.behave("/feed/" + release.file,
                           {.redirect = rig::Redirect{302, "http://127.0.0.1\\@192.0.2.10/p.tar"}});
       },
       // The client reads the Location as it will send it; whatever it makes
       // of it, nothing goes off the machine.
       "download of p-0.29.0.tar: redirect to ", true},
      {"redirects on this machine are followed", "@/feed/",
       [](FeedRig& rig, const Release& release) { rig.move_on_this_machine(release); },
       ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    FeedRig rig;
    const Release release = rig.publish("0.29.0", testing::stand_in_package("0.29.0"));
    if (c.set_up) c.set_up(rig, release);
    std::string feed = c.feed;
    if (feed.starts_with("@")) feed = rig.server.origin() + feed.substr(1);
    const base::Failure failure = rig.update(feed);
    if (c.error.empty()) {
      EXPECT_EQ(failure, std::nullopt);
      EXPECT_EQ(read_file(rig.package(release)), read_file(rig.dir.path() / release.file));
    } else if (c.error_begins) {
      ASSERT_TRUE(failure);
      EXPECT_TRUE(failure->starts_with(c.error)) << *failure;
    } else {
      EXPECT_EQ(failure, std::optional<std::string>(c.error));
      EXPECT_FALSE(std::filesystem::exists(rig.package(release)));
    }
    EXPECT_TRUE(rig.proxy.requests().empty()) << "a request left for " << rig.proxy.requests()[0].target;
  }
}

// The environment's proxy variables as libcurl reads them, for this test
// alone: `variable` names the rig's proxy, no other proxy variable is set and
// no host is exempt.
struct ProxyOnly {
  rig::ProxyVariablesUnset unset;
  rig::ScopedEnv chosen;
  ProxyOnly(const char* variable, const FeedRig& rig) : chosen(variable, rig.proxy.origin()) {}
};

TEST(FeedAddress, PlainHttpGoesToThisMachineItselfWhateverProxyTheEnvironmentNames) {
  for (const char* variable : {"http_proxy", "all_proxy", "ALL_PROXY"}) {
    SCOPED_TRACE(variable);
    FeedRig rig;
    const ProxyOnly proxy(variable, rig);
    const Release release = rig.publish("0.29.0", testing::stand_in_package("0.29.0"));
    rig.move_on_this_machine(release);  // every hop plain http

    const base::Failure failure = rig.update(rig.server.url("/feed/"));
    EXPECT_TRUE(rig.proxy.requests().empty()) << "the proxy was asked for " << rig.proxy.requests()[0].target;
    std::vector<std::string> paths;
    for (const auto& request : rig.server.requests()) paths.push_back(request.path);
    EXPECT_EQ(paths, (std::vector<std::string>{"/feed/releases.linux-x64.json", "/moved/releases.json",
                                               "/feed/" + release.file, "/moved/p.tar"}));
    EXPECT_EQ(failure, std::nullopt);
    EXPECT_TRUE(read_file(rig.package(release)) == read_file(rig.dir.path() / release.file)) << "the package differs";
  }
}

TEST(FeedAddress, HttpsKeepsTheEnvironmentsProxyHopByHop) {
  const struct {
    const char* name;
    const char* variable;
    bool https_feed;  // else a plain feed whose package moves to https
  } kCases[] = {
      {"an https feed", "https_proxy", true},
      {"a plain feed, its package on https", "all_proxy", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    FeedRig rig;
    const ProxyOnly proxy(c.variable, rig);
    const Release release = rig.publish("0.29.0", testing::stand_in_package("0.29.0"));
    // The https address is the loopback server's own: libcurl asks the proxy
    // for a tunnel there, which the recording proxy refuses.
    const std::string https_origin = "https://127.0.0.1:" + std::to_string(rig.server.port());
    std::string feed = rig.server.url("/feed/");
    if (c.https_feed) {
      feed = https_origin + "/feed/";
    } else {
      rig.server.behave("/feed/" + release.file, {.redirect = rig::Redirect{302, https_origin + "/p.tar"}});
    }
    EXPECT_TRUE(rig.update(feed).has_value());
    // The proxy's refusal of the tunnel is logged after it went out.
    ASSERT_TRUE(rig.proxy.wait_for_requests(1, 30s));
    const auto asked = rig.proxy.requests();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].method, "CONNECT");
    EXPECT_EQ(asked[0].target, "127.0.0.1:" + std::to_string(rig.server.port()));
    // The plain hops before it went to the server itself.
    EXPECT_EQ(rig.server.requests().size(), c.https_feed ? 0u : 2u);
  }
}

// A proxy variable written so that no request can use it fails an https
// check at once, naming the variable and what is wrong, and asks nobody.
TEST(FeedAddress, AProxyVariableThatIsNotUsedFailsTheCheckAtOnce) {
  FeedRig rig;
  const ProxyOnly proxy("https_proxy", rig);
  rig.publish("0.29.0", testing::stand_in_package("0.29.0"));
  const std::string feed = "https://127.0.0.1:" + std::to_string(rig.server.port()) + "/feed/";
  for (const rig::UnusableProxy& unusable : rig::kUnusableProxies) {
    SCOPED_TRACE(unusable.value);
    rig::ScopedEnv https_proxy{"https_proxy", unusable.value};
    EXPECT_EQ(rig.update(feed), "update feed: " + rig::proxy_refusal("https_proxy", unusable));
  }
  EXPECT_TRUE(rig.server.requests().empty());
  EXPECT_TRUE(rig.proxy.requests().empty());
}

TEST(PackageDownload, ASlowSteadyPackageOutlastsTheFeedsLimitAndAStalledOneEnds) {
  FeedRig rig;
  rig.host.feed_timeout = 1s;
  rig.host.stall_timeout = 2s;
  const Release release = rig.publish("0.29.0", testing::stand_in_package("0.29.0"));
  // About three seconds, a piece every 50 ms.
  rig.server.behave("/feed/" + release.file, {.bytes_per_second = release.size / 3});
  EXPECT_EQ(rig.update(rig.server.url("/feed/")), std::nullopt);
  EXPECT_EQ(read_file(rig.package(release)), read_file(rig.dir.path() / release.file));
  EXPECT_TRUE(find_pending_update({rig.root, {"0.28.0", "linux-x64"}}));

  // The answer's head comes, then nothing.
  FeedRig stalled;
  stalled.host.stall_timeout = 300ms;
  const Release held = stalled.publish("0.29.0", testing::stand_in_package("0.29.0"));
  stalled.server.behave("/feed/" + held.file, {.hold_after = 0});
  EXPECT_EQ(stalled.update(stalled.server.url("/feed/")),
            std::optional<std::string>("download of p-0.29.0.tar: stalled: no data for 300 ms"));
  EXPECT_FALSE(std::filesystem::exists(stalled.package(held)));
  EXPECT_FALSE(std::filesystem::exists(stalled.root / "packages/pending.json"));
}

TEST(PackageDownload, ABrokenTransferResumesWithRangeNowAndInTheNextDownload) {
  FeedRig rig;
  const Release release = rig.publish("0.29.0", large_package("0.29.0"));
  // Every answer ends after 1000 bytes: each exchange brings a little more.
  rig.server.behave("/feed/" + release.file, {.cut_after = 1000});
  const base::Failure failure = rig.update(rig.server.url("/feed/"));
  ASSERT_TRUE(failure);
  const auto ranges = rig.ranges(release);
  ASSERT_EQ(ranges.size(), 5u) << *failure;
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    EXPECT_EQ(ranges[i], i == 0 ? "" : "bytes=" + std::to_string(1000 * i) + "-");
  }
  auto part = rig.package(release);
  part += ".part";
  EXPECT_EQ(std::filesystem::file_size(part), 5000u) << "what arrived is kept";
  EXPECT_FALSE(std::filesystem::exists(rig.package(release)));

  rig.server.clear_behaviours();
  rig.server.clear_requests();
  EXPECT_EQ(rig.update(rig.server.url("/feed/")), std::nullopt);
  EXPECT_EQ(rig.ranges(release), std::vector<std::string>{"bytes=5000-"});
  EXPECT_EQ(read_file(rig.package(release)), read_file(rig.dir.path() / release.file));
  EXPECT_FALSE(std::filesystem::exists(part));
}

TEST(PackageDownload, APartLeftBehindIsResumedOnlyWhileItIsTheStartOfThePackage) {
  const std::string archive = large_package("0.29.0");
  const struct {
    const char* name;
    std::string part;  // the part file found at the start
    bool ignore_range;
    std::vector<std::string> ranges;  // the package requests made
  } kCases[] = {
      {"its start", archive.substr(0, 7000), false, {"bytes=7000-"}},
      {"all of it", archive, false, {}},
      {"the server ignores ranges", archive.substr(0, 7000), true, {"bytes=7000-"}},
      {"another build under the name", std::string(7000, 'x'), false, {"bytes=7000-", ""}},
      {"longer than the package", archive + "x", false, {""}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    FeedRig rig;
    const Release release = rig.publish("0.29.0", archive);
    rig.server.behave("/feed/" + release.file, {.ignore_range = c.ignore_range});
    std::filesystem::create_directories(rig.root / "packages");
    auto part = rig.package(release);
    part += ".part";
    write_file(part, c.part);
    write_file(rig.root / "packages/p-0.28.5.tar.part", "an older download's part");
    EXPECT_EQ(rig.update(rig.server.url("/feed/")), std::nullopt);
    EXPECT_EQ(rig.ranges(release), c.ranges);
    EXPECT_EQ(read_file(rig.package(release)), archive);
    EXPECT_FALSE(std::filesystem::exists(part));
    EXPECT_FALSE(std::filesystem::exists(rig.root / "packages/p-0.28.5.tar.part"));
  }
}

TEST(PackageDownload, APartFileThatIsNoRegularFileIsRefusedAtOnce) {
  FeedRig rig;
  const Release release = rig.publish("0.29.0", testing::stand_in_package("0.29.0"));
  std::filesystem::create_directories(rig.root / "packages");
  auto part = rig.package(release);
  part += ".part";
  ASSERT_EQ(::mkfifo(part.c_str(), 0600), 0);
  EXPECT_EQ(rig.update(rig.server.url("/feed/")),
            std::optional<std::string>("download of p-0.29.0.tar: the part file is not a regular file"));
  EXPECT_TRUE(rig.ranges(release).empty());
}

}  // namespace
}  // namespace palomerine::app::installer
