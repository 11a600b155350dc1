// players_fuzz.cpp: libFuzzer target for the reader of "players.json", fed as
// a file the way start-up reads it. Any bytes must give a map or nothing, and
// a map the writer can write must read back the same. Built and run by
// scripts/fuzz.
#include <cstddef>
#include <cstdint>

#include "core/src/external/players_file.h"
#include "tools/fuzz/memory_file.h"

namespace external = palomerine::core::external;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const palomerine::fuzz::MemoryFile file("players_fuzz");
  file.write(data, size);
  const external::PlayersMap players = external::read_players_file(file.path);
  auto text = external::players_file_text(players);
  if (!text.has_value()) return 0;
  const std::string& again = text.value();
  file.write(reinterpret_cast<const std::uint8_t*>(again.data()), again.size());
  if (external::read_players_file(file.path) != players) __builtin_trap();
  return 0;
}
