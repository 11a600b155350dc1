// upscale_shader.h: the text of the upscaling shader, an mpv user shader that
// doubles the picture and adds the detail a small four-layer network finds.
// Pure; any thread.
#pragma once

#include <string_view>

namespace palomerine::core::upscale {

// The whole file as written to the shader path. Every pass runs only while the
// window shows the video more than 1.2 times its height.
std::string_view upscale_shader_text();

}  // namespace palomerine::core::upscale
