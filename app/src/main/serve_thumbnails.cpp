// serve_thumbnails.cpp: seek previews of the playing video.
#include "app/src/main/serve.h"

namespace palomerine::app {
namespace {

constexpr std::string_view kNoThumbnails = "seek previews are not available yet";

}  // namespace

void serve(const Call& call, Inbound::PlayerThumbnail&) { report_unavailable(call, kNoThumbnails); }

}  // namespace palomerine::app
