// upscale_shader.cpp: the upscaling shader's text.
//
// The numbers are set by hand, not trained. Layer 0 takes the luma's
// Laplacian (the centre against the mean of its four neighbours) and keeps its
// positive and negative parts apart (channels 0 and 1; the clamp to [0, 1]
// would lose a signed value). Layer 1 passes them on; layer 2 lowers both by
// 0.02, so grain and compression noise are not sharpened. Layer 3 gives each
// of the four sub-pixels of the doubled pixel the detail at its own place:
// half from the pixel, a quarter from each neighbour on its side, which is the
// detail interpolated to the sub-pixel centre at a quarter pixel out, times
// two, around 0.5. The last pass adds it to the bilinear picture and holds the
// result softly within the 3 x 3 neighbourhood's luma range, so edges get
// steeper without halos. Channels 2 and 3 of the layers stay zero.
#include "core/src/upscale/upscale_shader.h"

namespace palomerine::core::upscale {
namespace {

constexpr char kShader[] = R"glsl(
// palomerine-upscale, https://palomerine.app
// SPDX-License-Identifier: MIT

//!DESC upscale layer 0
//!HOOK MAIN
//!BIND MAIN
//!SAVE UPSCALE_0
//!WIDTH MAIN.w
//!HEIGHT MAIN.h
//!COMPONENTS 4
//!WHEN OUTPUT.h MAIN.h / 1.2 >
vec4 hook() {
    vec4 r = vec4(0.0, 0.0, 0.0, 0.0);
    r += vec4(-0.25, 0.25, 0.0, 0.0) * dot(MAIN_texOff(vec2(0.0, -1.0)).rgb, vec3(0.299, 0.587, 0.114));
    r += vec4(-0.25, 0.25, 0.0, 0.0) * dot(MAIN_texOff(vec2(-1.0, 0.0)).rgb, vec3(0.299, 0.587, 0.114));
    r += vec4(1.0, -1.0, 0.0, 0.0) * dot(MAIN_texOff(vec2(0.0, 0.0)).rgb, vec3(0.299, 0.587, 0.114));
    r += vec4(-0.25, 0.25, 0.0, 0.0) * dot(MAIN_texOff(vec2(1.0, 0.0)).rgb, vec3(0.299, 0.587, 0.114));
    r += vec4(-0.25, 0.25, 0.0, 0.0) * dot(MAIN_texOff(vec2(0.0, 1.0)).rgb, vec3(0.299, 0.587, 0.114));
    return clamp(r, 0.0, 1.0);
}

//!DESC upscale layer 1
//!HOOK MAIN
//!BIND UPSCALE_0
//!SAVE UPSCALE_1
//!WIDTH MAIN.w
//!HEIGHT MAIN.h
//!COMPONENTS 4
//!WHEN OUTPUT.h MAIN.h / 1.2 >
vec4 hook() {
    vec4 r = vec4(0.0, 0.0, 0.0, 0.0);
    r += mat4(0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0) * UPSCALE_0_texOff(vec2(0.0, -2.0));
    r += mat4(0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0) * UPSCALE_0_texOff(vec2(-2.0, 0.0));
    r += mat4(1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0) * UPSCALE_0_texOff(vec2(0.0, 0.0));
    r += mat4(0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0) * UPSCALE_0_texOff(vec2(2.0, 0.0));
    r += mat4(0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0) * UPSCALE_0_texOff(vec2(0.0, 2.0));
    return clamp(r, 0.0, 1.0);
}

//!DESC upscale layer 2
//!HOOK MAIN
//!BIND UPSCALE_1
//!SAVE UPSCALE_2
//!WIDTH MAIN.w
//!HEIGHT MAIN.h
//!COMPONENTS 4
//!WHEN OUTPUT.h MAIN.h / 1.2 >
vec4 hook() {
    vec4 r = vec4(-0.02, -0.02, 0.0, 0.0);
    r += mat4(0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0) * UPSCALE_1_texOff(vec2(0.0, -1.0));
    r += mat4(0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0) * UPSCALE_1_texOff(vec2(-1.0, 0.0));
    r += mat4(1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0) * UPSCALE_1_texOff(vec2(0.0, 0.0));
    r += mat4(0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0) * UPSCALE_1_texOff(vec2(1.0, 0.0));
    r += mat4(0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0) * UPSCALE_1_texOff(vec2(0.0, 1.0));
    return clamp(r, 0.0, 1.0);
}

//!DESC upscale layer 3
//!HOOK MAIN
//!BIND UPSCALE_2
//!SAVE UPSCALE_3
//!WIDTH MAIN.w
//!HEIGHT MAIN.h
//!COMPONENTS 4
//!WHEN OUTPUT.h MAIN.h / 1.2 >
vec4 hook() {
    vec4 r = vec4(0.5, 0.5, 0.5, 0.5);
    r += mat4(0.5, 0.5, 0.0, 0.0, -0.5, -0.5, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0) * UPSCALE_2_texOff(vec2(0.0, -1.0));
    r += mat4(0.5, 0.0, 0.5, 0.0, -0.5, 0.0, -0.5, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0) * UPSCALE_2_texOff(vec2(-1.0, 0.0));
    r += mat4(1.0, 1.0, 1.0, 1.0, -1.0, -1.0, -1.0, -1.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0) * UPSCALE_2_texOff(vec2(0.0, 0.0));
    r += mat4(0.0, 0.5, 0.0, 0.5, 0.0, -0.5, 0.0, -0.5, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0) * UPSCALE_2_texOff(vec2(1.0, 0.0));
    r += mat4(0.0, 0.0, 0.5, 0.5, 0.0, 0.0, -0.5, -0.5, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0) * UPSCALE_2_texOff(vec2(0.0, 1.0));
    return clamp(r, 0.0, 1.0);
}

//!DESC upscale range
//!HOOK MAIN
//!BIND MAIN
//!SAVE UPSCALE_RANGE
//!WIDTH MAIN.w
//!HEIGHT MAIN.h
//!COMPONENTS 2
//!WHEN OUTPUT.h MAIN.h / 1.2 >
vec4 hook() {
    float low = 1.0;
    float high = 0.0;
    for (int y = -1; y <= 1; y++) {
        for (int x = -1; x <= 1; x++) {
            float v = dot(MAIN_texOff(vec2(x, y)).rgb, vec3(0.299, 0.587, 0.114));
            low = min(low, v);
            high = max(high, v);
        }
    }
    return vec4(low, high, 0.0, 0.0);
}

//!DESC upscale
//!HOOK MAIN
//!BIND MAIN
//!BIND UPSCALE_3
//!BIND UPSCALE_RANGE
//!SAVE MAIN
//!WIDTH UPSCALE_3.w 2 *
//!HEIGHT UPSCALE_3.h 2 *
//!WHEN OUTPUT.h MAIN.h / 1.2 >
vec4 hook() {
    vec2 f = fract(UPSCALE_3_pos * UPSCALE_3_size);
    ivec2 i = ivec2(f * 2.0);
    vec2 centre = (0.5 - f) * UPSCALE_3_pt + UPSCALE_3_pos;
    float e = dot(UPSCALE_3_tex(centre), vec4(equal(ivec4(i.y * 2 + i.x), ivec4(0, 1, 2, 3))));
    vec4 c = MAIN_tex(MAIN_pos);
    c.rgb += (e - 0.5) * 0.305327;
    vec2 range = UPSCALE_RANGE_tex(centre).xy;
    float y = dot(c.rgb, vec3(0.299, 0.587, 0.114));
    float gate = clamp((range.y - range.x - 0.1) / 0.15, 0.0, 1.0);
    float mid = (range.x + range.y) / 2.0;
    float reach = max((range.y - range.x) / 2.0, 0.0001);
    float t = clamp((y - mid) / reach, -4.0, 4.0);
    float s = mid + (reach + (t < 0.0 ? 0.0229866 : 0.0)) * tanh(3.17725 * t) * 1.0034839;
    return vec4(c.rgb + gate * (s - y), c.a);
}
)glsl";

}  // namespace

// The raw literal opens with a line break, which is not part of the file.
std::string_view upscale_shader_text() { return std::string_view(kShader + 1, sizeof kShader - 2); }

}  // namespace palomerine::core::upscale
