// installer_fixture.h: installations, packages and feeds for the installer's
// tests. An installation here holds a stand-in program, a shell script that
// writes its version to "started" beside the installation when it runs, so
// that a test sees which version the updater started.
#pragma once

#include <sys/stat.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "app/src/installer/installation.h"
#include "app/src/installer/release_records.h"
#include "app/tests/temp_dir.h"
#include "tests/rig/process.h"

namespace palomerine::app::testing {

// One entry of a hand-made archive: type '0' file, '5' folder, '2' link.
struct TarItem {
  std::string name;
  std::string data;
  char type = '0';
  unsigned mode = 0644;
};

inline void put_octal(std::string& block, std::size_t at, std::size_t len, std::uint64_t value) {
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + value % 8));
    value /= 8;
  } while (value > 0);
  while (digits.size() < len - 1) digits.insert(digits.begin(), '0');
  block.replace(at, len - 1, digits);
}

// A ustar archive, written here so that tests can make entries `tar` refuses.
inline std::string make_tar(const std::vector<TarItem>& items) {
  std::string out;
  for (const TarItem& item : items) {
    std::string block(512, '\0');
    block.replace(0, std::min<std::size_t>(item.name.size(), 100), item.name.substr(0, 100));
    put_octal(block, 100, 8, item.mode);
    put_octal(block, 108, 8, 0);
    put_octal(block, 116, 8, 0);
    put_octal(block, 124, 12, item.type == '0' ? item.data.size() : 0);
    put_octal(block, 136, 12, 0);
    block[156] = item.type;
    if (item.type == '2') block.replace(157, item.data.size(), item.data);
    block.replace(257, 6, std::string("ustar\0", 6));
    block.replace(263, 2, "00");
    block.replace(148, 8, "        ");
    unsigned sum = 0;
    for (unsigned char c : block) sum += c;
    put_octal(block, 148, 7, sum);
    out += block;
    if (item.type == '0') {
      out += item.data;
      out.append((512 - item.data.size() % 512) % 512, '\0');
    }
  }
  out.append(1024, '\0');
  return out;
}

inline std::string stand_in_program(const std::string& version) {
  return "#!/bin/sh\necho " + version + " >> \"$(dirname \"$0\")/../started\"\n";
}

inline std::string sha256_of(const std::filesystem::path& file) {
  const auto result = rig::run_command({"sha256sum", file.string()}, std::chrono::seconds(30));
  return result.out.substr(0, 64);
}

inline installer::Release release_of(const std::filesystem::path& package, const std::string& version) {
  return {version, package.filename().string(), std::filesystem::file_size(package), sha256_of(package)};
}

// The package of a stand-in version: the program and a web folder.
inline std::string stand_in_package(const std::string& version) {
  return make_tar({{"./", "", '5', 0755},
                   {"./palomerine-desktop", stand_in_program(version), '0', 0755},
                   {"./web/", "", '5', 0755},
                   {"./web/index.html", "<!doctype html>" + version}});
}

// An installation of `version` in `root`.
inline void make_installation(const std::filesystem::path& root, const std::string& version,
                              const std::string& channel = "linux-x64") {
  std::filesystem::create_directories(root / "web");
  write_file(root / "palomerine-desktop", stand_in_program(version));
  ::chmod((root / "palomerine-desktop").c_str(), 0755);
  write_file(root / "web/index.html", "<!doctype html>" + version);
  write_file(root / installer::kManifestName, installer::install_manifest_json({version, channel}));
}

inline std::string installed_version(const std::filesystem::path& root) {
  auto installation = installer::read_installation(root);
  return installation.has_value() ? installation.value().manifest.version : "(none: " + installation.error() + ")";
}

}  // namespace palomerine::app::testing
