// subtitle_index_state.cpp: the one state change every load makes.
#include "core/src/embedded/subtitles/subtitle_index_state.h"

namespace palomerine::core::embedded {

void SubtitleIndexFields::replace_source(std::string url, std::vector<std::pair<std::string, std::string>> headers) {
  source = SubtitleSource{std::move(url), std::move(headers), std::nullopt};
  indexing = false;
  index_requested = false;
}

}  // namespace palomerine::core::embedded
