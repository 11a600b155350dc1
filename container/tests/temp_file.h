// temp_file.h: a folder of its own per test, with files of patterned bytes.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "container/src/source.h"

namespace palomerine::container {

// Byte i of every test file: a pattern that shows misplaced reads.
inline std::uint8_t pattern_byte(std::uint64_t i) { return static_cast<std::uint8_t>((i * 7 + i / 251) % 256); }

inline Bytes pattern(std::uint64_t offset, std::uint64_t len) {
  Bytes out;
  for (std::uint64_t i = offset; i < offset + len; ++i) out.push_back(pattern_byte(i));
  return out;
}

class TempFolder {
 public:
  TempFolder() {
    std::string templ = ::testing::TempDir() + "palomerine-source-XXXXXX";
    if (::mkdtemp(templ.data())) path_ = templ;
  }
  ~TempFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return path_; }

  // A file of `size` pattern bytes; its path.
  std::string write(const std::string& name, std::uint64_t size) const {
    const std::string file = path_ + "/" + name;
    const Bytes bytes = pattern(0, size);
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return file;
  }

 private:
  std::string path_;
};

}  // namespace palomerine::container
