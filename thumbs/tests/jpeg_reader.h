// jpeg_reader.h: reads a JPEG file back for the thumbnail tests, with libjpeg:
// its size, the luma sampling factors and the Y, Cb, Cr samples.
#pragma once

#include <cstdint>
#include <vector>

extern "C" {
#include <jpeglib.h>
}

namespace palomerine::thumbs::testing {

struct DecodedJpeg {
  std::uint32_t width = 0, height = 0;
  int luma_h = 0, luma_v = 0;  // the luma component's sampling factors
  std::vector<std::uint8_t> ycbcr;  // interleaved, row by row

  std::vector<std::uint8_t> luma() const {
    std::vector<std::uint8_t> y(ycbcr.size() / 3);
    for (std::size_t i = 0; i < y.size(); ++i) y[i] = ycbcr[i * 3];
    return y;
  }
};

inline DecodedJpeg read_jpeg(const std::vector<std::uint8_t>& file) {
  jpeg_decompress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, file.data(), file.size());
  jpeg_read_header(&info, TRUE);
  info.out_color_space = JCS_YCbCr;
  jpeg_start_decompress(&info);
  DecodedJpeg out{info.output_width, info.output_height, info.comp_info[0].h_samp_factor,
                  info.comp_info[0].v_samp_factor, {}};
  out.ycbcr.resize(std::size_t{out.width} * out.height * 3);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = out.ycbcr.data() + std::size_t{info.output_scanline} * out.width * 3;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return out;
}

}  // namespace palomerine::thumbs::testing
