// fixtures.h: test videos and certificates made at test time by the ffmpeg and
// openssl command lines, each once per build folder, under
// PALOMERINE_FIXTURE_DIR. Test processes run in parallel: the first one to
// need a fixture makes it under a file lock and renames it into place, the
// others wait for it and then reuse it. A fixture is made again when its
// recipe changed. Any thread may call these.
//
// Fixtures (5 s ones: 640x360, 25 fps, a keyframe every 25 frames, 48 kHz
// stereo AAC where there is audio):
//   "h264_aac.mkv"            H.264 Main (yuv420p, B-frames) + AAC in Matroska, 5 s
//   "h264_aac_faststart.mp4"  the same in MP4, moov before mdat
//   "h264_aac.mp4"            the same in MP4, moov at the end
//   "hevc.mkv"                HEVC Main (yuv420p) + AAC in Matroska, 5 s
//   "hevc_main10_hdr10.mkv"   HEVC Main 10 (yuv420p10le), BT.2020/PQ with HDR10 metadata, 2 s, no audio
//   "aac.m4a"                 AAC only in MP4, 2 s
//   "h264_aac51.mkv"          320x240 H.264 + six-channel (5.1) AAC in Matroska, 2 s
//   "pcm_fl_fr_fc_tc.wav"     four-channel PCM whose layout is a channel list (FL+FR+FC+TC), 2 s
//   MP4 variants, 2 s, 320x240, no audio, a keyframe every 10 frames:
//   "hevc_hvc1_pq.mp4"        HEVC tagged hvc1, BT.2020/PQ full range, pixel aspect 4:3
//   "vp9.mp4", "av1.mp4"      VP9 (libvpx), AV1 (libaom)
//   "mpeg4_part2.mp4"         MPEG-4 part 2 (sample entry mp4v)
//   "h264_fragmented.mp4"     H.264 with B-frames, fragmented (empty moov, moof per keyframe)
//   Matroska variants (640x360 unless said):
//   "subtitles.srt"           three SubRip lines between 0.5 s and 4.5 s
//   "vp9_opus.mkv", "av1.mkv" VP9 + Opus, AV1 (libaom) alone; 2 s
//   "mpeg2.mkv"               320x240 MPEG-2 video alone, a keyframe every 10 frames; 2 s
//   "h264_languages.mkv"      H.264 + AAC "eng" + AAC "fre" named "Commentary" + SubRip "ger"; 5 s
//   "h264_two_subtitles.mkv"  H.264 + AAC "eng" + AAC "fre" + SubRip "ger" + SubRip "fre" named "Francais"; 5 s
//   "h264_subtitles_at_5s.mkv" 320x240 H.264 + AAC + the SubRip lines, 5 s, every timestamp 5 s late
//   "mkvmerge.mkv"            the same remuxed by mkvmerge (BCP 47 "ja" for the first audio) + SubRip "es-MX", forced
//   "red_25fps.mkv"           320x240 H.264, solid red, 25 fps, no audio; 300 s, as long as scripts/test
//                             lets a test run, so a test watching it never sees it end
//   "tiny.mkv"                64x64 H.264, 1 s, keyframe every 5 frames, + the SubRip lines; about 13 KB
//   "chapters_subtitles.mkv"  320x240 H.264 + AAC, 5 s, SubRip "eng" + PGS "ger" (one bar from 1 s to 3 s),
//                             chapters "Opening" (0 s) and "Second part" (2 s)
//   Single keyframes, one picture each (640x360 testsrc2 unless said):
//   "key_h264.h264", "key_bars_h264.h264" (SMPTE bars), "key_hevc.h265", "key_hevc10.h265"
//                             Annex B with the parameter sets in front
//   "key_av1.obu", "key_vp9.bin", "key_mpeg2.m2v"   AV1 OBUs, a raw VP9 frame, MPEG-2 with its sequence header
//   "key_gray.h265", "key_full_range.h264"          HEVC gray (4:0:0), H.264 yuvj420p tagged full range
//   "smooth_h264.h264", "smooth_hevc.h265", "smooth_hevc10.h265", "smooth_av1.obu", "smooth_vp9.ivf",
//   "smooth_mpeg2.m2v"        the same kinds of keyframe of a 1920x1080 colour gradient (VP9 in IVF:
//                             its one frame starts at byte 44)
//   "patches_pq.h265", "patches_hlg.h265"  960x64 HEVC Main 10, BT.2020 PQ or HLG: four flat 240-wide
//                             patches (grey, red, white, dark blue)
//   "tls_key.pem", "tls_cert.pem"  see tls_certificate()
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace palomerine::rig {

struct FixtureResult {
  std::string path;   // set on success
  std::string error;  // set on failure: what failed, with the tool's stderr tail
};

// The path of the named fixture, made on first use. An unknown name or a
// failed tool run adds a GoogleTest failure and returns "".
std::string fixture_path(std::string_view name);

// The same without GoogleTest.
FixtureResult make_fixture(std::string_view name);
// The same in another folder (a test of the mechanism itself).
FixtureResult make_fixture_in(const std::string& folder, std::string_view name);

// Every fixture name, in table order.
std::vector<std::string_view> fixture_names();

// A self-signed certificate for 127.0.0.1 and localhost with its private key,
// both PEM files; it is its own certificate authority. Adds a GoogleTest
// failure and returns empty paths when openssl fails.
struct TlsCertificate {
  std::string cert_path;
  std::string key_path;
};
TlsCertificate tls_certificate();

// The whole of a small file, or "" when it cannot be read; at most `max_bytes`.
std::string read_file(const std::string& path, size_t max_bytes = 64 << 20);

}  // namespace palomerine::rig
