// page-message-bench: what one big "log" message from the page costs the main
// thread, from the posted text to the line in the log file: reading the
// request, redacting, cutting and writing. The same size of plain words and
// of addresses dense with user information and nested addresses, taken in
// turns, each several times; prints the fastest and the median of each.
//
//   page-message-bench [--megabytes N] [--runs N] [--only words|addresses]
//
// The figures depend on the machine's load; for counts that do not,
// `valgrind --tool=callgrind --toggle-collect='*take_script_message*'` with
// --runs 1 and --only gives each kind's instructions.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "app/src/logging/log_setup.h"
#include "app/src/main/script_intake.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace palomerine;

constexpr std::string_view kOrigin = "palomerine://localhost";
constexpr std::string_view kPage = "palomerine://localhost/index.html";

std::string filled(std::string_view unit, std::size_t bytes) {
  std::string text;
  text.reserve(bytes + unit.size());
  while (text.size() < bytes) text += unit;
  text.resize(bytes);
  return text;
}

std::string log_request(const std::string& message) {
  return R"({"type":"log","level":"info","message":")" + message + "\"}";
}

double run_ms(const std::string& request, const app::DispatchContext& context) {
  const Clock::time_point start = Clock::now();
  app::take_script_message(kPage, kOrigin, request, context);
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Figures {
  const char* name;
  std::string request;
  std::vector<double> ms;
};

void print(const Figures& figures) {
  std::vector<double> sorted = figures.ms;
  std::sort(sorted.begin(), sorted.end());
  std::printf("%-10s fastest %8.1f ms   median %8.1f ms\n", figures.name, sorted.front(), sorted[sorted.size() / 2]);
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t megabytes = 4;
  int runs = 7;
  std::string_view only;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string_view flag = argv[i];
    if (flag == "--megabytes") megabytes = std::strtoul(argv[i + 1], nullptr, 10);
    if (flag == "--runs") runs = std::max(1, std::atoi(argv[i + 1]));
    if (flag == "--only") only = argv[i + 1];
  }
  const std::filesystem::path data = std::filesystem::temp_directory_path() / "page-message-bench";
  std::filesystem::remove_all(data);
  (void)app::logging::setup_logging(data);

  const std::size_t bytes = megabytes << 20;
  Figures plain{"words", log_request(filled("lorem ipsum dolor sit amet ", bytes)), {}};
  Figures addresses{"addresses", log_request(filled("h://u:p@h?q=http://v:w@i/", bytes)), {}};
  const app::DispatchContext context{};
  std::vector<Figures*> kinds;
  for (Figures* figures : {&plain, &addresses}) {
    if (only.empty() || only == figures->name) kinds.push_back(figures);
  }
  // A first run of each warms the allocator and the caches.
  for (Figures* figures : kinds) (void)run_ms(figures->request, context);
  for (int run = 0; run < runs; ++run) {
    for (Figures* figures : kinds) figures->ms.push_back(run_ms(figures->request, context));
  }
  std::printf("one %zu MiB \"log\" message, %d runs each:\n", megabytes, runs);
  for (const Figures* figures : kinds) print(*figures);
  std::filesystem::remove_all(data);
  return 0;
}
