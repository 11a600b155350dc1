#include "base/src/ca_bundle.h"

#include <gtest/gtest.h>

#include "tests/rig/fixtures.h"

namespace palomerine::base {
namespace {

std::size_t count(const std::string& text, std::string_view what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class CaBundle : public ::testing::Test {
 protected:
  void SetUp() override {
    const rig::TlsCertificate tls = rig::tls_certificate();  // made by the openssl command line
    cert = rig::read_file(tls.cert_path);
    key = rig::read_file(tls.key_path);
    ASSERT_NE(cert.find("-----BEGIN CERTIFICATE-----"), std::string::npos);
    ASSERT_NE(key.find("PRIVATE KEY-----"), std::string::npos);
  }
  std::string cert;
  std::string key;
};

TEST_F(CaBundle, KeepsOnlyCertificatesThatDecode) {
  // Base64 that is not a certificate, and a section whose base64 is broken.
  const std::string not_der = "-----BEGIN CERTIFICATE-----\nAAECAwQFBgcICQ==\n-----END CERTIFICATE-----\n";
  const std::string broken = "-----BEGIN CERTIFICATE-----\n@@@@ not base64 @@@@\n-----END CERTIFICATE-----\n";
  const struct {
    const char* name;
    std::string bundle;
    std::size_t certificates;
  } kCases[] = {
      {"one certificate", cert, 1},
      {"key, then two certificates", key + "some words\n" + cert + cert, 2},
      {"broken sections around one", not_der + broken + cert + broken, 1},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    auto roots = read_ca_bundle(c.bundle);
    ASSERT_TRUE(roots.has_value());
    EXPECT_EQ(count(roots.value(), "-----BEGIN CERTIFICATE-----"), c.certificates);
    EXPECT_EQ(roots.value().find("PRIVATE KEY"), std::string::npos);
  }
}

TEST_F(CaBundle, NoCertificateGivesNothing) {
  const std::string not_der = "-----BEGIN CERTIFICATE-----\nAAECAwQFBgcICQ==\n-----END CERTIFICATE-----\n";
  for (const std::string& bundle : {key, std::string(), std::string("plain words"), not_der,
                                    cert.substr(0, cert.size() / 2)}) {
    EXPECT_EQ(read_ca_bundle(bundle), std::nullopt);
  }
}

}  // namespace
}  // namespace palomerine::base
