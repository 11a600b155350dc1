// palomerine-runtime-libraries: prints the file names of the libraries the
// program opens at run time, one a line, for scripts/licence-index.
#include <cstdio>

#include "base/src/runtime_libraries.h"

int main() {
  for (const std::string& name : palomerine::base::runtime_library_names()) std::printf("%s\n", name.c_str());
  return 0;
}
