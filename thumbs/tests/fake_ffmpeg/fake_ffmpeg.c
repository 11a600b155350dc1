/* fake_ffmpeg.c: a stand-in for libavcodec and libavutil at once, for the
 * loader's tests. It exports every name the loader looks up (none of them is
 * ever called) and a marker that tells it apart from the real libraries.
 * Built without a soname, so that loading it never satisfies a later lookup
 * of the real library's name. OMIT_av_opt_get_int leaves that one out. */
#define STUB(name) \
  void name(void) {}

int fake_ffmpeg_marker = 1;

STUB(avcodec_version)
STUB(avcodec_find_decoder_by_name)
STUB(avcodec_alloc_context3)
STUB(avcodec_open2)
STUB(avcodec_free_context)
STUB(avcodec_send_packet)
STUB(avcodec_receive_frame)
STUB(avcodec_flush_buffers)
STUB(av_packet_alloc)
STUB(av_packet_free)
STUB(av_packet_from_data)
STUB(av_packet_unref)
STUB(av_malloc)
STUB(av_free)
STUB(av_frame_alloc)
STUB(av_frame_free)
STUB(av_frame_unref)
STUB(av_dict_set)
STUB(av_dict_free)
STUB(av_strerror)
STUB(av_get_pix_fmt_name)
#ifndef OMIT_av_opt_get_int
STUB(av_opt_get_int)
#endif
