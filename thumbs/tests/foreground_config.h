// foreground_config.h: a handle's settings for tests that wait for pictures.
#pragma once

#include "thumbs/src/thumb_types.h"

namespace palomerine::thumbs {

// The defaults, with the render thread and strip workers at normal priority:
// on a busy machine idle-class threads may not run for minutes, and what
// these tests check is the pictures, not the scheduling.
inline ThumbsConfig foreground_config() {
  ThumbsConfig config;
  config.low_priority = false;
  return config;
}

}  // namespace palomerine::thumbs
