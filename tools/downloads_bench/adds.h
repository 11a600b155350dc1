// adds.h: the add part of downloads-bench: jobs taken per second beside
// stored lists of 1, 50 and 500 big jobs, and what the close then leaves.
#pragma once

namespace palomerine::tools {

// `downloads-bench adds [TEXT_KIB] [ADDS]`; the exit status.
int run_add_bench(int argc, char** argv);

}  // namespace palomerine::tools
