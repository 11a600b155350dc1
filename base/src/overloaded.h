// overloaded.h: `Overloaded`, one visitor made of several lambdas, for
// std::visit over a variant. Without a catch-all lambda, a variant that
// gains an alternative no lambda takes no longer compiles, so every visit
// names what it does for each. Header only; any thread.
#pragma once

namespace palomerine::base {

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};

}  // namespace palomerine::base
