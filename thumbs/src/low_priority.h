// low_priority.h: the scheduling of the thumbnail engine's render and strip
// threads, which must never take time from playback or the window.
#pragma once

namespace palomerine::thumbs {

// Nice 19 and the idle scheduling class for the calling thread; a refusal of
// either is ignored (the thread then merely runs at its old priority).
void lower_thread_priority();

}  // namespace palomerine::thumbs
