// licence_index_test.cpp: the licence index the build writes beside the
// executable against the libraries the executable really uses: every one it
// links (its ELF NEEDED entries, as readelf reads them) and every one it
// opens at run time that the dynamic linker finds here must be covered by an
// entry, and the list the page gets must show that entry with its text.
#include <dlfcn.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>

#include <gtest/gtest.h>

#include "base/src/json_reader.h"
#include "base/src/runtime_libraries.h"
#include "core/src/licenses/licence_list.h"
#include "tests/rig/fixtures.h"
#include "tests/rig/process.h"

namespace palomerine::app {
namespace {

const std::filesystem::path kBin = std::filesystem::path(PALOMERINE_BINARY_DIR) / "bin";

std::vector<std::string> needed_entries(const std::filesystem::path& program) {
  const std::vector<std::string> argv = {"readelf", "-d", "--wide", program.string()};
  const rig::CommandResult read = rig::run_command(argv, std::chrono::seconds(60));
  EXPECT_TRUE(read.ok()) << rig::describe_command(argv, read);
  std::vector<std::string> names;
  std::istringstream lines(read.out);
  for (std::string line; std::getline(lines, line);) {
    const auto open = line.find("(NEEDED)");
    const auto start = line.find('[');
    if (open == std::string::npos || start == std::string::npos || !line.ends_with("]")) continue;
    names.push_back(line.substr(start + 1, line.size() - start - 2));
  }
  return names;
}

// The run-time libraries the dynamic linker finds on this machine. They stay
// loaded: libGL, for one, must not be unloaded once opened.
std::vector<std::string> loadable_runtime_libraries() {
  std::vector<std::string> names;
  for (const std::string& name : base::runtime_library_names()) {
    if (::dlopen(name.c_str(), RTLD_LAZY | RTLD_LOCAL)) names.push_back(name);
  }
  return names;
}

// File name -> the index entry that covers it, from the entries' "sonames".
std::map<std::string, std::string> covered_by(const base::JsonValue& index) {
  std::map<std::string, std::string> covered;
  const auto* top = index.as_object();
  if (!top) return covered;
  for (const auto& member : *top) {
    if (member.key != "libraries" || !member.value.as_array()) continue;
    for (const base::JsonValue& entry : *member.value.as_array()) {
      if (!entry.as_object()) continue;
      std::string name;
      const base::JsonValue::Array* sonames = nullptr;
      for (const auto& field : *entry.as_object()) {
        if (field.key == "name" && field.value.as_string()) name = *field.value.as_string();
        if (field.key == "sonames") sonames = field.value.as_array();
      }
      if (!sonames) continue;
      for (const base::JsonValue& soname : *sonames) {
        if (soname.as_string()) covered[*soname.as_string()] = name;
      }
    }
  }
  return covered;
}

TEST(LicenceIndex, CoversEveryLibraryTheProgramLinksAndOpens) {
  const std::vector<std::string> needed = needed_entries(kBin / "palomerine-desktop");
  ASSERT_FALSE(needed.empty());
  std::vector<std::string> used = needed;
  for (const std::string& name : loadable_runtime_libraries()) used.push_back(name);
  // This machine runs the player and the GL video area, so these are here.
  for (const char* name : {base::kEglFileName, base::kGlFileName}) {
    EXPECT_NE(std::find(used.begin(), used.end(), name), used.end()) << name;
  }

  auto index = base::read_json(rig::read_file((kBin / "licenses" / "index.json").string()));
  ASSERT_TRUE(index.has_value());
  const std::map<std::string, std::string> covered = covered_by(index.value());
  const core::licenses::LicenceList list = core::licenses::collect_licences({kBin});
  for (const std::string& name : used) {
    SCOPED_TRACE(name);
    const auto entry = covered.find(name);
    ASSERT_NE(entry, covered.end()) << "no entry of the index covers it";
    const auto shown = std::find_if(list.libraries.begin(), list.libraries.end(),
                                    [&](const auto& library) { return library.name == entry->second; });
    ASSERT_NE(shown, list.libraries.end()) << entry->second;
    ASSERT_FALSE(shown->texts.empty()) << entry->second;
    EXPECT_GT(list.texts.at(shown->texts[0]).size(), 100u) << entry->second;
    EXPECT_TRUE(shown->version && !shown->version->empty()) << entry->second;
  }
}

}  // namespace
}  // namespace palomerine::app
