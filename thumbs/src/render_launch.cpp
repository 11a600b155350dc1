#include "thumbs/src/render_launch.h"

namespace palomerine::thumbs {

// Until the decoder lands, an opened video indexes and fetches but makes no
// pictures.
base::Failure start_render_thread(RenderLaunch) { return std::string("thumbnails are not available yet"); }

}  // namespace palomerine::thumbs
