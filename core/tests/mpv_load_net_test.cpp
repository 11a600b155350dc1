// mpv_load_net_test.cpp: files loaded by the real libmpv from the loopback
// server: certificates are verified, and "loadfile" goes out in the form this
// libmpv takes.
#include <chrono>
#include <filesystem>

#include <gtest/gtest.h>

#include "base/src/ca_bundle.h"
#include "core/src/embedded/shell_options.h"
#include "core/src/mpv/mpv_client.h"
#include "core/src/mpv/mpv_compat.h"
#include "core/src/mpv/mpv_instance.h"
#include "core/tests/mpv_test_support.h"
#include "tests/rig/fixtures.h"
#include "tests/rig/http_server.h"

namespace palomerine::core::mpv {
namespace {

using rig::TestHttpServer;
using testing::kRealLibmpv;

// An instance with the shell's options (null outputs, an empty configuration
// folder) and `ca_file` as the certificate bundle.
SharedMpvApi start_with(const std::optional<std::string>& ca_file, bool verify = true) {
  std::vector<MpvAssignment> options =
      embedded::player_options(std::filesystem::temp_directory_path() / "palomerine-no-mpv-config", false, ca_file);
  if (!verify) std::erase(options, MpvAssignment{"tls-verify", "yes"});
  options.push_back({"vo", "null"});
  options.push_back({"ao", "null"});
  options.push_back({"idle", "yes"});
  base::Result<SharedMpvApi, std::string> started = start_mpv(kRealLibmpv, options);
  EXPECT_TRUE(started.has_value()) << started.error();
  return started.has_value() ? std::move(started).value() : nullptr;
}

// Runs a load and waits for its outcome: "loaded", "restarted" (playback began,
// when `until_playing`), or "ended <reason> <libmpv's text>".
std::string load(const MpvApi& api, const std::vector<std::string>& args, bool until_playing = false) {
  if (base::Failure failure = mpv_run_command(api, args)) return "refused: " + *failure;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    const mpv_event* event = api.fn().wait_event(api.handle(), 0.5);
    if (event->event_id == MPV_EVENT_FILE_LOADED && !until_playing) return "loaded";
    if (event->event_id == MPV_EVENT_PLAYBACK_RESTART && until_playing) return "restarted";
    if (event->event_id == MPV_EVENT_END_FILE) {
      const auto* end = static_cast<const mpv_event_end_file*>(event->data);
      return "ended " + std::to_string(end->reason) + " " + mpv_error_text(api.fn().error_string, end->error);
    }
  }
  return "no outcome";
}

std::string tls_verify_text(const MpvApi& api) {
  std::optional<base::JsonValue> value = mpv_get_property(api, "tls-verify", PropertyKind::String);
  return value && value->as_string() ? *value->as_string() : "";
}

std::vector<std::string> load_args(const MpvApi& api, std::string url) {
  return loadfile_args(api.compat(), std::move(url), "replace", "");
}

class TlsLoad : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TestHttpServer::https_available()) GTEST_SKIP() << "cpp-httplib was built without TLS";
    server_ = std::make_unique<TestHttpServer>(TestHttpServer::Options{.https = true});
    ASSERT_NE(server_->port(), 0);
    const std::string video = rig::fixture_path("h264_aac.mkv");
    ASSERT_FALSE(video.empty());
    server_->serve_file("/v.mkv", video);
  }
  // The server's own name, and another address of the same server that its
  // certificate (127.0.0.1 and localhost) does not name.
  std::string by_its_name() const { return server_->url("/v.mkv"); }
  std::string by_another_name() const {
    return "https://[::ffff:127.0.0.1]:" + std::to_string(server_->port()) + "/v.mkv";
  }
  std::unique_ptr<TestHttpServer> server_;
};

TEST_F(TlsLoad, ATrustedCertificateForTheNameLoads) {
  const SharedMpvApi api = start_with(server_->certificate_path());
  ASSERT_TRUE(api);
  EXPECT_EQ(load(*api, load_args(*api, by_its_name())), "loaded");
  EXPECT_FALSE(server_->requests_for("/v.mkv").empty());
}

TEST_F(TlsLoad, ACertificateForAnotherNameIsRefused) {
  const SharedMpvApi api = start_with(server_->certificate_path());
  ASSERT_TRUE(api);
  EXPECT_EQ(load(*api, load_args(*api, by_another_name())).rfind("ended 4 ", 0), 0u);  // an error
  EXPECT_TRUE(server_->requests_for("/v.mkv").empty());  // no request went over the connection
}

TEST_F(TlsLoad, AnUntrustedCertificateIsRefused) {
  const SharedMpvApi api = start_with(base::first_certificate_bundle(base::certificate_candidates(nullptr)));
  ASSERT_TRUE(api);
  EXPECT_EQ(load(*api, load_args(*api, by_its_name())).rfind("ended 4 ", 0), 0u);
  EXPECT_TRUE(server_->requests_for("/v.mkv").empty());
}

TEST_F(TlsLoad, WithoutTlsVerifyLibmpvWouldTrustAnyone) {
  // Why "tls-verify" is always set: a certificate bundle alone verifies nothing.
  const SharedMpvApi api = start_with(base::first_certificate_bundle(base::certificate_candidates(nullptr)),
                                      /*verify=*/false);
  ASSERT_TRUE(api);
  if (tls_verify_text(*api) != "no") GTEST_SKIP() << "this libmpv verifies by default";
  EXPECT_EQ(load(*api, load_args(*api, by_another_name())), "loaded");
}

TEST(LoadForm, LoadfileGoesOutInThisLibmpvsForm) {
  TestHttpServer server;
  const std::string video = rig::fixture_path("h264_aac.mkv");
  ASSERT_FALSE(video.empty());
  server.serve_file("/v.mkv", video);
  const SharedMpvApi api = start_with(std::nullopt);
  ASSERT_TRUE(api);
  const MpvApi& mpv = *api;

  // The full form with its index, on a libmpv that takes none, is refused.
  if (!mpv.compat().loadfile_index) {
    EXPECT_EQ(load(mpv, {"loadfile", server.url("/v.mkv"), "replace", "-1", "start=2"}),
              "refused: invalid parameter");
  }
  ASSERT_EQ(load(mpv, loadfile_args(mpv.compat(), server.url("/v.mkv"), "replace", "start=2,pause=yes"),
                 /*until_playing=*/true),
            "restarted");
  std::optional<base::JsonValue> position = mpv_get_property(mpv, "time-pos", PropertyKind::Double);
  ASSERT_TRUE(position.has_value());
  const double seconds = std::get<double>(position->value);
  EXPECT_GE(seconds, 1.9);
  EXPECT_LT(seconds, 2.5);
}

}  // namespace
}  // namespace palomerine::core::mpv
