// downloads-bench: times the download worker on one large file beside
// `curl -o`, both fetching it from the same loopback HTTP server; or, with
// "adds", how fast the service takes new jobs beside stored lists of 1, 50
// and 500 big jobs (adds.h).
//
//   downloads-bench [MIB] [ROUNDS]
//   downloads-bench adds [TEXT_KIB] [ADDS]
//
// A file of MIB mebibytes (default 512) of random bytes is written to a
// temporary folder and served on 127.0.0.1. Each round fetches it with the
// worker as the application runs it (its client, its 256 KiB pieces, a
// progress report per piece), with the worker given libcurl's default 16 KiB
// pieces, and with the curl command line; every copy is checked against the
// original. Prints the time and MiB/s of each. Figures for comparison, not a
// test.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "core/src/downloads/download_worker.h"
#include "tests/rig/http_server.h"
#include "tools/downloads_bench/adds.h"
#include "tests/rig/process.h"

namespace {

using namespace palomerine;
using Clock = std::chrono::steady_clock;

void write_random_file(const std::filesystem::path& path, std::uint64_t bytes) {
  std::ofstream out(path, std::ios::binary);
  std::mt19937_64 random(20261213);
  std::vector<std::uint64_t> block(1 << 16);
  for (std::uint64_t written = 0; written < bytes;) {
    for (auto& word : block) word = random();
    const std::uint64_t size = std::min<std::uint64_t>(bytes - written, block.size() * sizeof(std::uint64_t));
    out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(size));
    written += size;
  }
}

bool same_files(const std::filesystem::path& a, const std::filesystem::path& b) {
  std::ifstream left(a, std::ios::binary);
  std::ifstream right(b, std::ios::binary);
  std::vector<char> x(1 << 20);
  std::vector<char> y(1 << 20);
  for (;;) {
    left.read(x.data(), static_cast<std::streamsize>(x.size()));
    right.read(y.data(), static_cast<std::streamsize>(y.size()));
    if (left.gcount() != right.gcount()) return false;
    if (left.gcount() == 0) return true;
    if (!std::equal(x.begin(), x.begin() + left.gcount(), y.begin())) return false;
  }
}

// Seconds for the worker to fetch `url` into `folder`/big.bin; negative on failure.
double time_worker(const std::string& url, const std::filesystem::path& folder, std::size_t piece_bytes) {
  base::HttpClientOptions options = core::downloads::download_http_options();
  options.body_piece_bytes = piece_bytes;
  auto client = base::make_http_client(options);
  if (!client.has_value()) return -1;
  auto [sender, inbox] = base::make_channel<core::downloads::DownloadMessage>();
  core::downloads::WorkerStart start{
      {"bench", "Bench", {{url, "big.mkv", core::bridge::DownloadKind::Video, {}}}, {}},
      folder,
      sender,
      std::shared_ptr<const base::HttpClient>(std::move(client).value()),
      std::make_shared<std::atomic<bool>>(false),
      nullptr};
  const auto began = Clock::now();
  std::vector<std::string> written;
  const core::downloads::JobOutcome outcome = core::downloads::run_download_job(start, written);
  const double seconds = std::chrono::duration<double>(Clock::now() - began).count();
  if (!std::holds_alternative<core::downloads::JobOutcome::Done>(outcome.value)) return -1;
  return seconds;
}

double time_curl(const std::string& url, const std::filesystem::path& out) {
  const auto began = Clock::now();
  const rig::CommandResult result = rig::run_command({"curl", "-s", "-o", out.string(), url}, std::chrono::minutes(10));
  const double seconds = std::chrono::duration<double>(Clock::now() - began).count();
  return result.ok() ? seconds : -1;
}

void print_row(const char* name, double seconds, std::uint64_t bytes, bool same) {
  if (seconds < 0) {
    std::printf("%-28s failed\n", name);
    return;
  }
  std::printf("%-28s %8.3f s %9.1f MiB/s%s\n", name, seconds, static_cast<double>(bytes) / (1 << 20) / seconds,
              same ? "" : "  (copy differs!)");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "adds") return tools::run_add_bench(argc, argv);
  const std::uint64_t mib = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 512;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
  if (mib == 0 || rounds <= 0) {
    std::fprintf(stderr, "usage: downloads-bench [MIB] [ROUNDS]\n");
    return 2;
  }
  const std::uint64_t bytes = mib << 20;
  char pattern[] = "/tmp/downloads-bench-XXXXXX";
  if (!::mkdtemp(pattern)) return 1;
  const std::filesystem::path dir = pattern;
  const std::filesystem::path original = dir / "original.bin";
  write_random_file(original, bytes);

  rig::TestHttpServer server;
  server.serve_file("/big.mkv", original.string());
  const std::string url = server.url("/big.mkv");
  std::printf("%llu MiB from %s, %d rounds\n", static_cast<unsigned long long>(mib), url.c_str(), rounds);
  for (int round = 1; round <= rounds; ++round) {
    std::printf("round %d\n", round);
    const struct {
      const char* name;
      std::size_t piece;
    } kWorkers[] = {{"worker (256 KiB pieces)", 262'144}, {"worker (16 KiB pieces)", 0}};
    for (const auto& worker : kWorkers) {
      const std::filesystem::path folder = dir / "worker";
      std::filesystem::remove_all(folder);
      std::filesystem::create_directories(folder);
      const double seconds = time_worker(url, folder, worker.piece);
      print_row(worker.name, seconds, bytes, seconds >= 0 && same_files(original, folder / "big.mkv"));
      std::filesystem::remove_all(folder);
    }
    const std::filesystem::path copy = dir / "curl.bin";
    const double seconds = time_curl(url, copy);
    print_row("curl -o", seconds, bytes, seconds >= 0 && same_files(original, copy));
    std::filesystem::remove(copy);
  }
  std::filesystem::remove_all(dir);
  return 0;
}
