// mpris_fuzz.cpp: libFuzzer target for the media controls' reading of what
// the desktop bus hands them: method-call arguments of any type, made from
// the input's bytes as an untrusted serialized value, and texts the page
// puts on the bus. Any input must give a media key or nothing and a clean
// bus text: never a crash, a hang or a sanitizer report. Built and run by
// scripts/fuzz.
#include <glib.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/src/media/linux/mpris_values.h"
#include "base/src/utf8.h"

namespace media = palomerine::app::media;

namespace {

// The arguments' types: those the two methods with arguments take, and ones
// a peer might send instead.
constexpr const char* kTypes[] = {"(x)", "(ox)", "(sx)", "(xx)", "(o)", "()", "x", "(ix)", "(v)", "(ax)", "(oxx)"};
constexpr const char* kMethods[] = {"Seek", "SetPosition", "Play", "Pause", "PlayPause", "Stop", "Next", "Previous",
                                    "OpenUri", ""};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text = media::bus_text(std::string_view(reinterpret_cast<const char*>(data), size));
  if (text.size() > media::kMaxBusTextBytes || !palomerine::base::is_valid_utf8(text) ||
      text.find('\0') != std::string::npos) {
    __builtin_trap();
  }
  if (size == 0) return 0;
  const char* type = kTypes[data[0] % std::size(kTypes)];
  gpointer copy = g_memdup2(data + 1, size - 1);
  GVariant* arguments =
      g_variant_ref_sink(g_variant_new_from_data(G_VARIANT_TYPE(type), copy, size - 1, FALSE, g_free, copy));
  for (const char* method : kMethods) (void)media::media_key_for_call(method, arguments);
  g_variant_unref(arguments);
  return 0;
}
