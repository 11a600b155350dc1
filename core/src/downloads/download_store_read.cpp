// download_store_read.cpp: the strict reader of `downloads.json`, through the
// store's rows (download_store_rows.h) and the JSON record reader the page's
// requests use.
#include "base/src/json_decode.h"
#include "base/src/json_reader.h"
#include "core/src/downloads/download_store.h"
#include "core/src/downloads/download_store_rows.h"

namespace palomerine::core::downloads {

base::Result<Saved, std::string> read_download_store(std::string_view text) {
  auto value = base::read_json(text);
  if (!value.has_value()) return base::unexpected(base::json_error_text(value.error()));
  Saved saved;
  if (base::Failure failure = base::decode_json(value.value(), saved)) return base::unexpected(std::move(*failure));
  return saved;
}

}  // namespace palomerine::core::downloads
