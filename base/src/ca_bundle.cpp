// ca_bundle.cpp: a PEM bundle read with OpenSSL, keeping its certificates;
// the system's bundle files.
#include "base/src/ca_bundle.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <climits>
#include <cstring>
#include <filesystem>

#include "base/src/owned.h"
#include "base/src/utf8.h"

namespace palomerine::base {
namespace {

using Bio = Owned<BIO, BIO_free_all>;
using Certificate = Owned<X509, X509_free>;

// OPENSSL_free is a macro, so it needs a real function around it to serve as a deleter.
void free_openssl(void* p) { OPENSSL_free(p); }
template <class T>
using OpenSslText = Owned<T, free_openssl>;

constexpr std::string_view kSystemBundles[] = {
    "/etc/ssl/certs/ca-certificates.crt",
    "/etc/pki/tls/certs/ca-bundle.crt",
    "/etc/ssl/ca-bundle.pem",
    "/etc/pki/tls/cacert.pem",
    "/etc/pki/ca-trust/extracted/pem/tls-ca-bundle.pem",
    "/etc/ssl/cert.pem",
};

// One section of the bundle, or nothing at its end. A section that fails to
// decode is consumed and reported as an empty name.
struct PemSection {
  OpenSslText<char> name;
  OpenSslText<unsigned char> data;
  long len = 0;
};

// Returns whether the caller should go on, which is also true after a broken section; the null
// name then tells the caller to skip it.
bool next_section(BIO* in, PemSection& section) {
  const long before = BIO_pending(in);
  char* name = nullptr;
  char* header = nullptr;
  unsigned char* data = nullptr;
  long len = 0;
  const int read = PEM_read_bio(in, &name, &header, &data, &len);
  // Owned at once, so the header is freed on every way out.
  const OpenSslText<char> header_text(header);  // encryption headers are not used
  section.name.reset(name);
  section.data.reset(data);
  section.len = len;
  if (read == 1) return true;
  // PEM_read_bio reports the plain end of the input as an error too: no further BEGIN line was
  // found.
  const bool at_end = ERR_GET_REASON(ERR_peek_last_error()) == PEM_R_NO_START_LINE;
  ERR_clear_error();
  // A broken section was consumed; go on unless nothing moved.
  section.name.reset();
  // A failed read that consumed nothing would fail the same way again, and the caller's loop would
  // never end.
  return !at_end && BIO_pending(in) < before;
}

}  // namespace

std::optional<std::string> read_ca_bundle(std::string_view pem) {
  // BIO_new_mem_buf takes an int length and treats a negative one as a request to measure the text
  // with strlen, so the size must fit before the cast.
  if (pem.size() > static_cast<std::size_t>(INT_MAX)) {
    return std::nullopt;
  }
  Bio in(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  Bio out(BIO_new(BIO_s_mem()));
  if (!in || !out) return std::nullopt;

  int certificates = 0;
  PemSection section;
  while (next_section(in.get(), section)) {
    if (!section.name || std::strcmp(section.name.get(), "CERTIFICATE") != 0) continue;
    // d2i_X509 moves the pointer it is given, so it gets a copy and `section.data` still frees the
    // original address.
    const unsigned char* der = section.data.get();
    Certificate certificate(d2i_X509(nullptr, &der, section.len));
    if (certificate && PEM_write_bio_X509(out.get(), certificate.get()) == 1) ++certificates;
  }
  // A section that did not decode leaves errors in the thread's OpenSSL queue, where a later call
  // could take them for its own.
  ERR_clear_error();
  if (certificates == 0) return std::nullopt;

  char* text = nullptr;
  // `text` points into the buffer of `out`, so the bytes are copied into the string before `out`
  // is freed.
  const long len = BIO_get_mem_data(out.get(), &text);
  return std::string(text, static_cast<std::size_t>(len));
}

std::vector<std::string> certificate_candidates(const char* ssl_cert_file) {
  std::vector<std::string> candidates;
  if (ssl_cert_file && is_valid_utf8(ssl_cert_file)) candidates.emplace_back(ssl_cert_file);
  for (const std::string_view bundle : kSystemBundles) candidates.emplace_back(bundle);
  return candidates;
}

std::optional<std::string> first_certificate_bundle(std::span<const std::string> candidates) {
  for (const std::string& candidate : candidates) {
    // With an error code passed in, a missing or unreachable path counts as no regular file
    // instead of throwing.
    std::error_code error;
    if (std::filesystem::is_regular_file(candidate, error)) return candidate;
  }
  return std::nullopt;
}

}  // namespace palomerine::base
