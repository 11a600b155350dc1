#include "tests/rig/fixtures.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "base/src/owned.h"
#include "tests/rig/process.h"

namespace palomerine::rig {
namespace {

using base::UniqueFd;
namespace fs = std::filesystem;

// A recipe is the tool and its arguments; the output path is appended. Each
// piece is split at spaces, and an argument "{name}" stands for the path of
// the fixture `name`, made first.
struct Recipe {
  std::string_view name;
  std::string_view tool;
  std::array<std::string_view, 5> pieces;
};

constexpr std::string_view kFfmpeg = "-nostdin -hide_banner -loglevel error -y";
constexpr std::string_view kVideo5s = "-f lavfi -i testsrc2=size=640x360:rate=25:duration=5";
constexpr std::string_view kVideo2s = "-f lavfi -i testsrc2=size=640x360:rate=25:duration=2";
constexpr std::string_view kAudio5s = "-f lavfi -i sine=frequency=440:sample_rate=48000:duration=5";
constexpr std::string_view kAudio2s = "-f lavfi -i sine=frequency=440:sample_rate=48000:duration=2";
// testsrc2 is RGB: without yuv420p, x264 would make High 4:4:4, which real
// files hardly ever are. A fixed GOP without scene cuts puts a keyframe on
// every whole second. B-frames (off in ultrafast) make decode order differ
// from presentation order, as in most real files.
constexpr std::string_view kH264 =
    "-c:v libx264 -preset ultrafast -bf 2 -pix_fmt yuv420p -g 25 -keyint_min 25 -sc_threshold 0 -c:a aac -b:a 96k -ac 2";
constexpr std::string_view kHevc =
    "-c:v libx265 -preset ultrafast -pix_fmt yuv420p "
    "-x265-params keyint=25:min-keyint=25:scenecut=0:log-level=error -c:a aac -b:a 96k -ac 2";
constexpr std::string_view kHevcHdr10 =
    // The frames carry the tags too: newer ffmpeg takes a stream's colour
    // from its frames and would otherwise write them as unspecified.
    "-vf setparams=color_primaries=bt2020:color_trc=smpte2084:colorspace=bt2020nc "
    "-c:v libx265 -preset ultrafast -pix_fmt yuv420p10le -color_primaries bt2020 -color_trc smpte2084 "
    "-colorspace bt2020nc -x265-params keyint=25:min-keyint=25:scenecut=0:log-level=error:hdr10=1:"
    "colorprim=bt2020:transfer=smpte2084:colormatrix=bt2020nc:"
    "master-display=G(13250,34500)B(7500,3000)R(34000,16000)WP(15635,16450)L(10000000,1):max-cll=1000,400";

// The MP4 reader's codec and layout variants: 2 s clips without audio, a
// keyframe every 10 frames so that each index holds several entries.
constexpr std::string_view kSmall2s = "-f lavfi -i testsrc2=size=320x240:rate=25:duration=2";
constexpr std::string_view kH264Gop10 =
    "-c:v libx264 -preset ultrafast -bf 2 -pix_fmt yuv420p -g 10 -keyint_min 10 -sc_threshold 0";

// The Matroska reader's variants. The SubRip text (three lines between 0.5 s
// and 4.5 s) rides in a data: URI, so the table needs no file of its own.
constexpr std::string_view kSubtitlesSrt =
    "-f srt -i data:text/plain;base64,MQowMDowMDowMCw1MDAgLS0+IDAwOjAwOjAxLDUwMApGaXJzdCBsaW5lCgoyCjAwOjAwOjAyLDAwMCAtLT4gMDA6MDA6MDMsMjUwClNlY29uZCBsaW5lCgozCjAwOjAwOjAzLDUwMCAtLT4gMDA6MDA6MDQsNTAwClRoaXJkIGxpbmUK";
constexpr std::string_view kLanguages =
    "-f lavfi -i sine=frequency=660:sample_rate=48000:duration=5 -i {subtitles.srt} -map 0 -map 1 -map 2 -map 3 "
    "-c:s srt -metadata:s:a:0 language=eng -metadata:s:a:1 language=fre -metadata:s:a:1 title=Commentary "
    "-metadata:s:s:0 language=ger";

// The player's events: a SubRip track beside a picture-based (PGS) one, and
// two chapters, "Opening" at 0 s and "Second part" at 2 s. ffmpeg cannot draw
// text into pictures, so the PGS stream is spelt out: one display set at 1 s
// showing a 40x8 bar, one at 3 s clearing it.
constexpr std::string_view kPgsAndChapters =
    "-i {subtitles.srt} "
    "-f sup -i data:application/octet-stream;base64,UEcAAV+QAAAAABYAEwFAAPAQAACAAAABAAAAAACMAMhQRwABX5AAAAAAFwAKAQAAjADIACgACFBHAAFfkAAAAAAUAAcAAAHrgID/UEcAAV+QAAAAABUAMwAAAMAAACwAKAAIAKgBAAAAqAEAAACoAQAAAKgBAAAAqAEAAACoAQAAAKgBAAAAqAEAAFBHAAFfkAAAAACAAABQRwAEHrAAAAAAFgALAUAA8BAAAQAAAABQRwAEHrAAAAAAFwAKAQAAjADIACgACFBHAAQesAAAAACAAAA= "
    "-f ffmetadata -i data:text/plain;base64,O0ZGTUVUQURBVEExCltDSEFQVEVSXQpUSU1FQkFTRT0xLzEwMDAKU1RBUlQ9MApFTkQ9MjAwMAp0aXRsZT1PcGVuaW5nCltDSEFQVEVSXQpUSU1FQkFTRT0xLzEwMDAKU1RBUlQ9MjAwMApFTkQ9NTAwMAp0aXRsZT1TZWNvbmQgcGFydAo= "
    "-map 0 -map 1 -map 2 -map 3 -map_chapters 4 -c:s:0 srt -c:s:1 copy "
    "-metadata:s:s:0 language=eng -metadata:s:s:1 language=ger";
constexpr std::string_view kSmall5s = "-f lavfi -i testsrc2=size=320x240:rate=25:duration=5";
// Two subtitle tracks as well, so that choosing by language shows: the first
// (German) is the one a player takes by default.
constexpr std::string_view kTwoSubtitles =
    "-f lavfi -i sine=frequency=660:sample_rate=48000:duration=5 -i {subtitles.srt} -i {subtitles.srt} "
    "-map 0 -map 1 -map 2 -map 3 -map 4 -c:s srt -metadata:s:a:0 language=eng -metadata:s:a:1 language=fre "
    "-metadata:s:s:0 language=ger -metadata:s:s:1 language=fre -metadata:s:s:1 title=Francais";

// One picture for the keyframe decoders; x265 quiet and intra.
constexpr std::string_view kKeySource = "-f lavfi -i testsrc2=size=640x360:rate=25 -frames:v 1";
// The gradient's colours and end points are spelt out: left to the filter they
// are drawn at random on every run (the seed does not cover them), and each
// make would compare a different picture.
constexpr std::string_view kSmoothSource =
    "-f lavfi -i gradients=size=1920x1080:rate=25:nb_colors=3:c0=0x204080:c1=0xe0a040:c2=0x40c060:"
    "x0=100:y0=50:x1=1800:y1=1000:seed=1 -frames:v 1";
constexpr std::string_view kKeyHevc = "-c:v libx265 -preset ultrafast -x265-params log-level=error";
// Constant quantiser, so that every strip's encode gets the same PPS.
constexpr std::string_view kSlicedHevc =
    "-c:v libx265 -preset ultrafast -pix_fmt yuv420p -x265-params log-level=error:ctu=64:wpp=0:qp=28";
constexpr std::string_view kSlicedHevc10 =
    "-c:v libx265 -preset ultrafast -pix_fmt yuv420p10le -x265-params log-level=error:ctu=64:wpp=0:qp=28:sao=1";
// Four flat 240x64 patches: grey, red, white, dark blue.
constexpr std::string_view kPatches =
    "-f lavfi -i color=c=gray:size=960x64:rate=25,drawbox=x=240:y=0:w=240:h=64:color=red:t=fill,"
    "drawbox=x=480:y=0:w=240:h=64:color=white:t=fill,drawbox=x=720:y=0:w=240:h=64:color=0x102060:t=fill -frames:v 1";
constexpr Recipe kRecipes[] = {
    {"h264_aac.mkv", "ffmpeg", {kFfmpeg, kVideo5s, kAudio5s, kH264}},
    // MP4 puts moov at the end unless asked to move it to the front.
    {"h264_aac_faststart.mp4", "ffmpeg", {kFfmpeg, kVideo5s, kAudio5s, kH264, "-movflags +faststart"}},
    {"h264_aac.mp4", "ffmpeg", {kFfmpeg, kVideo5s, kAudio5s, kH264}},
    {"hevc.mkv", "ffmpeg", {kFfmpeg, kVideo5s, kAudio5s, kHevc}},
    {"hevc_main10_hdr10.mkv", "ffmpeg", {kFfmpeg, kVideo2s, kHevcHdr10}},
    {"aac.m4a", "ffmpeg", {kFfmpeg, kAudio2s, "-c:a aac -b:a 96k -ac 2"}},
    // Six channels (5.1) for the sound profiles, with a small picture; 2 s.
    {"h264_aac51.mkv", "ffmpeg", {kFfmpeg, kSmall2s, kAudio2s, "-c:v libx264 -preset ultrafast -pix_fmt yuv420p "
                                  "-c:a aac -b:a 192k -ac 6 -channel_layout 5.1"}},
    // Four channels whose layout has no name, only a channel list (a WAV
    // channel mask FL+FR+FC+TC); 2 s, no picture.
    {"pcm_fl_fr_fc_tc.wav", "ffmpeg",
     {kFfmpeg, kAudio2s, "-af pan=FL+FR+FC+TC|c0=c0|c1=c0|c2=c0|c3=c0 -c:a pcm_s16le"}},
    // MP4 variants (2 s, 320x240, no audio). hvc1 keeps the parameter sets in
    // the sample description only; the colour tags and a 4:3 pixel aspect go
    // into colr (full range) and pasp.
    {"hevc_hvc1_pq.mp4", "ffmpeg",
     {kFfmpeg, kSmall2s,
      "-c:v libx265 -preset ultrafast -tag:v hvc1 -pix_fmt yuv420p "
      "-x265-params keyint=10:min-keyint=10:scenecut=0:log-level=error",
      "-color_primaries bt2020 -color_trc smpte2084 -colorspace bt2020nc -color_range pc", "-vf setsar=4/3,setparams=range=pc:color_primaries=bt2020:color_trc=smpte2084:colorspace=bt2020nc"}},
    {"vp9.mp4", "ffmpeg", {kFfmpeg, kSmall2s, "-c:v libvpx-vp9 -deadline realtime -cpu-used 8 -pix_fmt yuv420p -g 10"}},
    {"av1.mp4", "ffmpeg", {kFfmpeg, kSmall2s, "-c:v libaom-av1 -usage realtime -cpu-used 8 -pix_fmt yuv420p -g 10"}},
    {"mpeg4_part2.mp4", "ffmpeg", {kFfmpeg, kSmall2s, "-c:v mpeg4 -g 10"}},
    {"h264_fragmented.mp4", "ffmpeg", {kFfmpeg, kSmall2s, kH264Gop10, "-movflags +frag_keyframe+empty_moov"}},
    // Matroska variants: VP9 + Opus and AV1 (2 s), two audio languages and
    // SubRip subtitles (5 s), the same remuxed by mkvmerge with BCP 47
    // languages, and a 1 s 64x64 clip small enough to cut at every byte.
    {"subtitles.srt", "ffmpeg", {kFfmpeg, kSubtitlesSrt, "-c:s srt"}},
    {"vp9_opus.mkv", "ffmpeg",
     {kFfmpeg, kVideo2s, kAudio2s,
      "-c:v libvpx-vp9 -deadline realtime -cpu-used 8 -pix_fmt yuv420p -g 25 -b:v 300k -c:a libopus -b:a 64k"}},
    {"mpeg2.mkv", "ffmpeg", {kFfmpeg, kSmall2s, "-c:v mpeg2video -g 10 -b:v 600k"}},
    {"av1.mkv", "ffmpeg", {kFfmpeg, kVideo2s, "-c:v libaom-av1 -usage realtime -cpu-used 8 -pix_fmt yuv420p -g 25 -b:v 300k"}},
    {"h264_languages.mkv", "ffmpeg", {kFfmpeg, kVideo5s, kAudio5s, kLanguages, kH264}},
    {"h264_two_subtitles.mkv", "ffmpeg", {kFfmpeg, kVideo5s, kAudio5s, kTwoSubtitles, kH264}},
    // Timestamps from 5 s on, as in a cut from a broadcast: players count
    // from the first one.
    {"h264_subtitles_at_5s.mkv", "ffmpeg",
     {kFfmpeg, kSmall5s, kAudio5s, "-i {subtitles.srt} -map 0 -map 1 -map 2 -c:s srt -output_ts_offset 5", kH264}},
    {"mkvmerge.mkv", "mkvmerge",
     {"-q --language 1:ja --track-name 1:Main --default-track-flag 3:yes {h264_languages.mkv}",
      "--language 0:es-MX --forced-display-flag 0:yes {subtitles.srt} -o"}},
    // The video surface's tests: one colour, so a pixel anywhere in the
    // picture tells whether it shows; 25 frames a second for 300 s, as long
    // as scripts/test lets any test run, so that a window test watching it
    // (its picture, its frames, its events) never sees it end, however
    // loaded the machine. Solid red keeps it near 200 KB.
    {"red_25fps.mkv", "ffmpeg",
     {kFfmpeg, "-f lavfi -i color=c=red:size=320x240:rate=25:duration=300",
      "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -g 25"}},
    {"tiny.mkv", "ffmpeg",
     {kFfmpeg, "-f lavfi -i testsrc2=size=64x64:rate=10:duration=1 -i {subtitles.srt}",
      "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -g 5 -c:s srt"}},
    {"chapters_subtitles.mkv", "ffmpeg",
     {kFfmpeg, kSmall5s, kAudio5s, kPgsAndChapters,
      "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -g 25 -c:a aac -b:a 96k -ac 2"}},
    // Single keyframes as decoders take them (Annex B for H.264 and HEVC, OBUs
    // for AV1, raw frames for VP9 and MPEG-2), 640x360 unless said.
    {"key_h264.h264", "ffmpeg", {kFfmpeg, kKeySource, "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -f h264"}},
    {"key_bars_h264.h264", "ffmpeg",
     {kFfmpeg, "-f lavfi -i smptehdbars=size=640x360:rate=25", "-frames:v 1 -c:v libx264 -preset ultrafast -pix_fmt yuv420p -f h264"}},
    {"key_hevc.h265", "ffmpeg", {kFfmpeg, kKeySource, kKeyHevc, "-pix_fmt yuv420p -f hevc"}},
    {"key_hevc10.h265", "ffmpeg", {kFfmpeg, kKeySource, kKeyHevc, "-pix_fmt yuv420p10le -f hevc"}},
    {"key_av1.obu", "ffmpeg", {kFfmpeg, kKeySource, "-c:v libaom-av1 -usage realtime -cpu-used 8 -pix_fmt yuv420p -f obu"}},
    {"key_vp9.bin", "ffmpeg", {kFfmpeg, kKeySource, "-c:v libvpx-vp9 -deadline realtime -cpu-used 8 -pix_fmt yuv420p -f rawvideo"}},
    {"key_mpeg2.m2v", "ffmpeg", {kFfmpeg, kKeySource, "-c:v mpeg2video -q:v 2 -f mpeg2video"}},
    {"key_gray.h265", "ffmpeg", {kFfmpeg, kKeySource, kKeyHevc, "-pix_fmt gray -f hevc"}},
    {"key_full_range.h264", "ffmpeg",
     {kFfmpeg, kKeySource, "-c:v libx264 -preset ultrafast -pix_fmt yuvj420p -color_range pc -f h264"}},
    // 1920x1080 colour gradients, one keyframe per codec, for comparing
    // thumbnails with ffmpeg's own scaled decode.
    {"smooth_h264.h264", "ffmpeg", {kFfmpeg, kSmoothSource, "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -f h264"}},
    {"smooth_hevc.h265", "ffmpeg", {kFfmpeg, kSmoothSource, kKeyHevc, "-pix_fmt yuv420p -f hevc"}},
    {"smooth_hevc10.h265", "ffmpeg", {kFfmpeg, kSmoothSource, kKeyHevc, "-pix_fmt yuv420p10le -f hevc"}},
    {"smooth_av1.obu", "ffmpeg", {kFfmpeg, kSmoothSource, "-c:v libaom-av1 -usage realtime -cpu-used 8 -pix_fmt yuv420p -f obu"}},
    {"smooth_vp9.ivf", "ffmpeg", {kFfmpeg, kSmoothSource, "-c:v libvpx-vp9 -deadline realtime -cpu-used 8 -pix_fmt yuv420p -f ivf"}},
    {"smooth_mpeg2.m2v", "ffmpeg", {kFfmpeg, kSmoothSource, "-c:v mpeg2video -q:v 2 -f mpeg2video"}},
    // HEVC keyframes to be joined into pictures of several slices (see
    // thumbs/tests/sliced_hevc.h): the whole picture's encode, which gives
    // the parameter sets, and its strips encoded one by one with the same
    // settings, 64-row blocks and no wavefront. 1080p in four strips at block
    // rows 0, 5, 9 and 13 (coded 1088 rows high); 640x360 10-bit with SAO in
    // three strips at rows 0, 2 and 4. Also the same 1080p picture as x265
    // cuts it into slices itself, only with wavefront parallel processing.
    {"sliced_whole.h265", "ffmpeg", {kFfmpeg, kSmoothSource, kSlicedHevc, "-f hevc"}},
    {"sliced_strip0.h265", "ffmpeg", {kFfmpeg, kSmoothSource, kSlicedHevc, "-vf crop=1920:320:0:0 -f hevc"}},
    {"sliced_strip1.h265", "ffmpeg", {kFfmpeg, kSmoothSource, kSlicedHevc, "-vf crop=1920:256:0:320 -f hevc"}},
    {"sliced_strip2.h265", "ffmpeg", {kFfmpeg, kSmoothSource, kSlicedHevc, "-vf crop=1920:256:0:576 -f hevc"}},
    {"sliced_strip3.h265", "ffmpeg", {kFfmpeg, kSmoothSource, kSlicedHevc, "-vf crop=1920:248:0:832 -f hevc"}},
    {"sliced10_whole.h265", "ffmpeg", {kFfmpeg, kKeySource, kSlicedHevc10, "-f hevc"}},
    {"sliced10_strip0.h265", "ffmpeg", {kFfmpeg, kKeySource, kSlicedHevc10, "-vf crop=640:128:0:0 -f hevc"}},
    {"sliced10_strip1.h265", "ffmpeg", {kFfmpeg, kKeySource, kSlicedHevc10, "-vf crop=640:128:0:128 -f hevc"}},
    {"sliced10_strip2.h265", "ffmpeg", {kFfmpeg, kKeySource, kSlicedHevc10, "-vf crop=640:104:0:256 -f hevc"}},
    {"sliced_wpp.h265", "ffmpeg",
     {kFfmpeg, kSmoothSource, "-c:v libx265 -preset ultrafast -pix_fmt yuv420p -x265-params log-level=error:ctu=64:slices=4",
      "-f hevc"}},
    // Flat patches side by side for the HDR conversion: 10-bit HEVC tagged
    // BT.2020 with PQ or HLG, limited range.
    {"patches_pq.h265", "ffmpeg", {kFfmpeg, kPatches, kKeyHevc, "-pix_fmt yuv420p10le -x265-params colorprim=bt2020:transfer=smpte2084:colormatrix=bt2020nc:log-level=error -f hevc"}},
    {"patches_hlg.h265", "ffmpeg", {kFfmpeg, kPatches, kKeyHevc, "-pix_fmt yuv420p10le -x265-params colorprim=bt2020:transfer=arib-std-b67:colormatrix=bt2020nc:log-level=error -f hevc"}},
    {"tls_key.pem", "openssl", {"genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out"}},
    {"tls_cert.pem", "openssl",
     {"req -x509 -key {tls_key.pem} -days 3650 -subj /CN=127.0.0.1",
      "-addext subjectAltName=IP:127.0.0.1,DNS:localhost -out"}},
};
// A 5 s fixture takes well under a second; these limits only stop a stuck tool
// or a crashed peer from hanging the tests.
constexpr auto kToolTimeout = std::chrono::seconds(120);
constexpr auto kLockTimeout = std::chrono::seconds(180);

const Recipe* find_recipe(std::string_view name) {
  for (const auto& r : kRecipes) {
    if (r.name == name) return &r;
  }
  return nullptr;
}

void split_into(std::string_view piece, std::vector<std::string>& out) {
  while (!piece.empty()) {
    size_t space = piece.find(' ');
    std::string_view word = piece.substr(0, space);
    if (!word.empty()) out.emplace_back(word);
    if (space == std::string_view::npos) break;
    piece.remove_prefix(space + 1);
  }
}

// The argument list without the output path, placeholders made and replaced.
// `inputs` identifies the files they stand for, so that a fixture made from
// an older one of them counts as stale.
std::string expand(const std::string& dir, const Recipe& recipe, std::vector<std::string>& argv,
                   std::string& inputs) {
  argv.emplace_back(recipe.tool);
  for (auto piece : recipe.pieces) split_into(piece, argv);
  for (auto& arg : argv) {
    if (arg.size() < 3 || arg.front() != '{' || arg.back() != '}') continue;
    FixtureResult dep = make_fixture_in(dir, std::string_view(arg).substr(1, arg.size() - 2));
    if (!dep.error.empty()) return dep.error;
    struct stat st {};
    if (::stat(dep.path.c_str(), &st) != 0) return "stat " + dep.path + ": " + std::strerror(errno);
    inputs += "\n" + dep.path + " " + std::to_string(st.st_ino) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
              std::to_string(st.st_mtim.tv_nsec);
    arg = dep.path;
  }
  return {};
}

std::string join(const std::vector<std::string>& argv) {
  std::string text;
  for (const auto& a : argv) text += (text.empty() ? "" : " ") + a;
  return text;
}

bool up_to_date(const fs::path& path, const fs::path& stamp_path, const std::string& stamp) {
  std::error_code ec;
  auto size = fs::file_size(path, ec);
  return !ec && size > 0 && read_file(stamp_path.string()) == stamp;
}

// Takes an exclusive flock on `path`, held while `lock` stays open. Polls
// instead of blocking so that a stuck peer shows as an error, not a hang.
std::string lock_file(const fs::path& path, UniqueFd& lock) {
  lock.reset(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
  if (!lock.valid()) return "open " + path.string() + ": " + std::strerror(errno);
  auto deadline = std::chrono::steady_clock::now() + kLockTimeout;
  while (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK && errno != EINTR) return "flock " + path.string() + ": " + std::strerror(errno);
    if (std::chrono::steady_clock::now() >= deadline) return "timed out waiting for " + path.string();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return {};
}

std::string write_file(const fs::path& path, const std::string& text) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return "write " + path.string() + ": " + std::strerror(errno);
  bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  ok = std::fclose(f) == 0 && ok;
  return ok ? std::string() : "write " + path.string() + " failed";
}

// Runs the tool into a private temporary name and renames the result into
// place, so no reader ever sees half a file; the stamp follows the file.
std::string generate(const fs::path& dir, std::string_view name, std::vector<std::string> argv,
                     const std::string& stamp) {
  std::string tmp_prefix = ".tmp-" + std::to_string(::getpid()) + "-";
  fs::path tmp = dir / (tmp_prefix + std::string(name));
  fs::path stamp_tmp = dir / (tmp_prefix + std::string(name) + ".recipe");
  argv.push_back(tmp.string());
  CommandResult run = run_command(argv, kToolTimeout);
  std::error_code ec;
  if (!run.ok() || fs::file_size(tmp, ec) == 0 || ec) {
    fs::remove(tmp, ec);
    return "fixture " + std::string(name) + ": " + describe_command(argv, run);
  }
  if (auto failure = write_file(stamp_tmp, stamp); !failure.empty()) return failure;
  fs::rename(tmp, dir / name, ec);
  if (!ec) fs::rename(stamp_tmp, dir / ("." + std::string(name) + ".recipe"), ec);
  if (ec) return "fixture " + std::string(name) + ": rename: " + ec.message();
  return {};
}

}  // namespace

FixtureResult make_fixture(std::string_view name) { return make_fixture_in(PALOMERINE_FIXTURE_DIR, name); }

FixtureResult make_fixture_in(const std::string& folder, std::string_view name) {
  const Recipe* recipe = find_recipe(name);
  if (!recipe) return {{}, "unknown fixture: " + std::string(name)};
  std::vector<std::string> argv;
  std::string inputs;
  if (auto failure = expand(folder, *recipe, argv, inputs); !failure.empty()) return {{}, failure};
  const std::string stamp = join(argv) + inputs;

  const fs::path dir = folder;
  const fs::path path = dir / name;
  const fs::path stamp_path = dir / ("." + std::string(name) + ".recipe");
  if (up_to_date(path, stamp_path, stamp)) return {path.string(), {}};

  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return {{}, "create " + dir.string() + ": " + ec.message()};
  UniqueFd lock;
  if (auto failure = lock_file(dir / ("." + std::string(name) + ".lock"), lock); !failure.empty()) {
    return {{}, failure};
  }
  // Another process may have made it while this one waited for the lock.
  if (up_to_date(path, stamp_path, stamp)) return {path.string(), {}};
  if (auto failure = generate(dir, name, std::move(argv), stamp); !failure.empty()) return {{}, failure};
  return {path.string(), {}};
}

std::string fixture_path(std::string_view name) {
  FixtureResult made = make_fixture(name);
  if (!made.error.empty()) ADD_FAILURE() << made.error;
  return made.path;
}

std::vector<std::string_view> fixture_names() {
  std::vector<std::string_view> names;
  for (const auto& r : kRecipes) names.push_back(r.name);
  return names;
}

TlsCertificate tls_certificate() {
  TlsCertificate tls;
  tls.cert_path = fixture_path("tls_cert.pem");
  tls.key_path = fixture_path("tls_key.pem");
  if (tls.cert_path.empty() || tls.key_path.empty()) return {};
  return tls;
}

std::string read_file(const std::string& path, size_t max_bytes) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return {};
  std::string data;
  char buffer[65536];
  while (data.size() < max_bytes) {
    ssize_t n = ::read(fd.get(), buffer, std::min(sizeof buffer, max_bytes - data.size()));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    data.append(buffer, static_cast<size_t>(n));
  }
  return data;
}

}  // namespace palomerine::rig
