// jpeg.cpp: libjpeg with an error manager that returns instead of exiting.
#include "thumbs/src/jpeg.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

extern "C" {
#include <jpeglib.h>
}

namespace palomerine::thumbs {
namespace {

// A JPEG frame header holds each size in 16 bits.
constexpr std::uint32_t kMaxJpegSide = 65535;
// Chroma keeps full resolution from this quality on.
constexpr std::uint8_t kFullChromaQuality = 90;

// libjpeg reports errors through error_exit, which must not return: it jumps
// back to the encoder's set-up point with the message.
struct ErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void error_exit(j_common_ptr info) {
  auto* manager = reinterpret_cast<ErrorManager*>(info->err);
  (*info->err->format_message)(info, manager->message);
  std::longjmp(manager->jump, 1);
}

void quiet(j_common_ptr, int) {}

// The libjpeg part, with no C++ object alive across the jump. On success
// `out` and `out_size` hold a malloc'ed file; on failure `message` is set.
bool compress(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height, int quality,
              unsigned char** out, unsigned long* out_size, char* message) {
  jpeg_compress_struct info;
  ErrorManager errors;
  info.err = jpeg_std_error(&errors.pub);
  errors.pub.error_exit = error_exit;
  errors.pub.emit_message = quiet;
  errors.message[0] = '\0';
  if (setjmp(errors.jump)) {
    jpeg_destroy_compress(&info);
    std::snprintf(message, JMSG_LENGTH_MAX, "%s", errors.message);
    return false;
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, out, out_size);
  info.image_width = width;
  info.image_height = height;
  info.input_components = 3;
  info.in_color_space = JCS_YCbCr;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  info.JFIF_minor_version = 2;
  info.density_unit = 0;
  const int factor = quality >= kFullChromaQuality ? 1 : 2;
  info.comp_info[0].h_samp_factor = factor;
  info.comp_info[0].v_samp_factor = factor;
  info.comp_info[1].h_samp_factor = info.comp_info[1].v_samp_factor = 1;
  info.comp_info[2].h_samp_factor = info.comp_info[2].v_samp_factor = 1;
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(pixels + std::size_t{info.next_scanline} * width * 3);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return true;
}

}  // namespace

base::Result<std::vector<std::uint8_t>, std::string> encode_jpeg(std::span<const std::uint8_t> pixels,
                                                                  std::uint32_t width, std::uint32_t height,
                                                                  std::uint8_t quality) {
  if (width == 0 || height == 0 || width > kMaxJpegSide || height > kMaxJpegSide) {
    return base::unexpected(std::string("jpeg: picture size out of range"));
  }
  if (pixels.size() / 3 / width < height) return base::unexpected(std::string("jpeg: picture buffer too short"));
  unsigned char* file = nullptr;
  unsigned long size = 0;
  char message[JMSG_LENGTH_MAX] = {};
  const bool done = compress(pixels.data(), width, height, quality, &file, &size, message);
  std::vector<std::uint8_t> bytes;
  if (done) {
    bytes.reserve(16 * 1024);
    bytes.assign(file, file + size);
  }
  std::free(file);  // jpeg_mem_dest's buffer, also after a failure
  if (!done) return base::unexpected("jpeg: " + std::string(message));
  return bytes;
}

}  // namespace palomerine::thumbs
