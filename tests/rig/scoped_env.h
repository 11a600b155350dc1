// scoped_env.h: an environment variable set (or unset) for one test and
// restored afterwards. The environment is the process's: only for tests
// that run no other threads reading it meanwhile.
#pragma once

#include <stdlib.h>

#include <optional>
#include <string>

namespace palomerine::rig {

class ScopedEnv {
 public:
  // None unsets the variable.
  ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = ::getenv(name)) old_ = old;
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

}  // namespace palomerine::rig
