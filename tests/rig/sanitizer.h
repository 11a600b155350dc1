// sanitizer.h: what tests must know about the sanitizer build.
#pragma once

namespace palomerine::rig {

// Sanitizer builds open every library with RTLD_NODELETE, so that the leak
// check can still name a library at exit: closing one never unmaps it there.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kLibrariesStayMapped = true;
#else
inline constexpr bool kLibrariesStayMapped = false;
#endif

}  // namespace palomerine::rig
