/*
 * Pins the exact text that container_error_fmt gives for errors built by each of the factories
 * listed in the table.
 */
#include "container/src/container_error.h"

#include <gtest/gtest.h>

namespace palomerine::container {
namespace {

TEST(ContainerError, TextsOfEveryKind) {
  // The proxy row expects the same "http: " prefix as the http row, so the text alone does not
  // tell these two apart.
  const struct {
    ContainerError error;
    const char* text;
  } kCases[] = {
      {ContainerError::http("range answered 200 OK"), "http: range answered 200 OK"},
      {ContainerError::budget_spent(), "read budget spent"},
      {ContainerError::no_index(), "no index"},
      {ContainerError::unsupported("fragmented MP4"), "unsupported: fragmented MP4"},
      {ContainerError::malformed("CA bundle"), "malformed CA bundle"},
      {ContainerError::proxy("the proxy in http_proxy is not used"), "http: the proxy in http_proxy is not used"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(container_error_fmt(c.error), c.text);
  }
}

}  // namespace
}  // namespace palomerine::container
