// ca_bundle.cpp: a PEM bundle read with OpenSSL, keeping its certificates.
#include "container/src/ca_bundle.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <climits>
#include <cstring>

#include "base/src/owned.h"

namespace palomerine::container {
namespace {

using base::Owned;
using Bio = Owned<BIO, BIO_free_all>;
using Certificate = Owned<X509, X509_free>;

void free_openssl(void* p) { OPENSSL_free(p); }
template <class T>
using OpenSslText = Owned<T, free_openssl>;

constexpr std::string_view kPart = "CA bundle";

// One section of the bundle, or nothing at its end. A section that fails to
// decode is consumed and reported as an empty name.
struct PemSection {
  OpenSslText<char> name;
  OpenSslText<unsigned char> data;
  long len = 0;
};

bool next_section(BIO* in, PemSection& section) {
  const long before = BIO_pending(in);
  char* name = nullptr;
  char* header = nullptr;
  unsigned char* data = nullptr;
  long len = 0;
  const int read = PEM_read_bio(in, &name, &header, &data, &len);
  const OpenSslText<char> header_text(header);  // encryption headers are not used
  section.name.reset(name);
  section.data.reset(data);
  section.len = len;
  if (read == 1) return true;
  const bool at_end = ERR_GET_REASON(ERR_peek_last_error()) == PEM_R_NO_START_LINE;
  ERR_clear_error();
  // A broken section was consumed; go on unless nothing moved.
  section.name.reset();
  return !at_end && BIO_pending(in) < before;
}

}  // namespace

base::Result<std::string, ContainerError> read_ca_bundle(std::string_view pem) {
  if (pem.size() > static_cast<std::size_t>(INT_MAX)) {
    return base::unexpected(ContainerError::malformed(kPart));
  }
  Bio in(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  Bio out(BIO_new(BIO_s_mem()));
  if (!in || !out) return base::unexpected(ContainerError::malformed(kPart));

  int certificates = 0;
  PemSection section;
  while (next_section(in.get(), section)) {
    if (!section.name || std::strcmp(section.name.get(), "CERTIFICATE") != 0) continue;
    const unsigned char* der = section.data.get();
    Certificate certificate(d2i_X509(nullptr, &der, section.len));
    if (certificate && PEM_write_bio_X509(out.get(), certificate.get()) == 1) ++certificates;
  }
  ERR_clear_error();
  if (certificates == 0) return base::unexpected(ContainerError::malformed(kPart));

  char* text = nullptr;
  const long len = BIO_get_mem_data(out.get(), &text);
  return std::string(text, static_cast<std::size_t>(len));
}

}  // namespace palomerine::container
