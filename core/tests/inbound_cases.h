// inbound_cases.h: table rows for the request reader's tests: a message text
// and either the request it reads as or the reader's exact error text.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <span>
#include <string>

#include "core/src/bridge/inbound.h"

namespace palomerine::core::bridge {

struct InboundCase {
  std::string name;
  std::string text;
  std::optional<Inbound> request;  // what the text reads as, or
  std::string error;               // the error when it is refused
};

inline InboundCase reads(std::string name, std::string text, Inbound request) {
  return {std::move(name), std::move(text), std::move(request), {}};
}

inline InboundCase refused(std::string name, std::string text, std::string error) {
  return {std::move(name), std::move(text), std::nullopt, std::move(error)};
}

inline void expect_cases(std::span<const InboundCase> cases) {
  for (const InboundCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto read = read_inbound(c.text);
    if (c.request) {
      ASSERT_TRUE(read.has_value()) << read.error();
      EXPECT_EQ(inbound_tag(read.value()), inbound_tag(*c.request));
      EXPECT_TRUE(read.value() == *c.request);
    } else {
      ASSERT_FALSE(read.has_value()) << "read as " << inbound_tag(read.value());
      EXPECT_EQ(read.error(), c.error);
    }
  }
}

}  // namespace palomerine::core::bridge
