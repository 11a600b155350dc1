// own_handlers_refused.cpp: tables of the embedded event thread's own
// handlers that the build must refuse. Each `#ifdef REFUSE_...` block is one
// case, and the text after it is the refusal's own words; core/CMakeLists.txt
// makes one test of each, which compiles this file with that name and REFUSE
// defined and expects the compiler to fail with those words. With none
// defined the file must compile without a warning, and the allowed table must
// find its handlers. Never linked.
#include <cstdint>
#include <tuple>

#include "core/src/embedded/own_handlers.h"

namespace palomerine::core::embedded {

struct Loop {};
using Handle = void (*)(Loop&);
inline void handle(Loop&) {}

// Rows as the watched properties' table writes them: one the page hears of,
// two the event thread handles.
using namespace player::watched;
using namespace player::watched::table;
inline constexpr std::tuple kTestRows{
    row(0, "time-pos", kDouble, kBoth, kThrottled, state(&S::position_ms, Milliseconds{})),
    row(1000, "video-params/gamma", kString, kEmbedded, kEach, EventThread{}),
    row(1001, "sub-text", kString, kEmbedded, kEach, EventThread{}),
};

constexpr OwnHandler<Handle> kAllowed[] = {{1001, handle}, {1000, handle}};
static_assert(own_handler<kTestRows, kAllowed>(1000) == &kAllowed[1]);
static_assert(own_handler<kTestRows, kAllowed>(1001) == &kAllowed[0]);
static_assert(own_handler<kTestRows, kAllowed>(0) == nullptr);
static_assert(own_handler<kTestRows, kAllowed>(7) == nullptr);

#ifdef REFUSE_OWN_ROW_WITHOUT_HANDLER  // a row marked EventThread has no handler in the event thread's table
constexpr OwnHandler<Handle> kRefused[] = {{1000, handle}};
#endif

#ifdef REFUSE_OWN_ROW_TWICE  // a row marked EventThread has two handlers in the event thread's table
constexpr OwnHandler<Handle> kRefused[] = {{1000, handle}, {1001, handle}, {1000, handle}};
#endif

#ifdef REFUSE_HANDLER_OF_A_STATE_ROW  // a handler in the event thread's table is for no row marked EventThread
constexpr OwnHandler<Handle> kRefused[] = {{1000, handle}, {1001, handle}, {0, handle}};
#endif

// A case's table is checked where it is first looked in. REFUSE stands
// beside each case's own name.
#ifdef REFUSE
static_assert(own_handler<kTestRows, kRefused>(1000)->id == 1000);
#endif

}  // namespace palomerine::core::embedded
