// downloads_service.cpp: the download service as the application starts it,
// in a process of its own until it is killed, for the tests that kill it
// mid-download: downloads_service STORE FOLDER. A program of its own rather
// than a fork of the test, whose server threads may hold a lock (the
// allocator's among them) at the moment of a fork that the child would then
// wait on for ever.
#include <unistd.h>

#include "core/src/downloads/downloads_start.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  auto service = palomerine::core::downloads::start_downloads(argv[1], argv[2], {});
  if (!service.has_value()) return 1;
  for (;;) ::pause();
}
