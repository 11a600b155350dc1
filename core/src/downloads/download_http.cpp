// download_http.cpp: the downloads' requests over libcurl.
#include "core/src/downloads/download_http.h"

#include <curl/curl.h>

#include <array>
#include <mutex>

#include "base/src/owned.h"

namespace palomerine::core::downloads {
namespace {

using CurlEasy = base::Owned<CURL, curl_easy_cleanup>;
using CurlShare = base::Owned<CURLSH, curl_share_cleanup>;
using CurlList = base::Owned<curl_slist, curl_slist_free_all>;
using CurlUrl = base::Owned<CURLU, curl_url_cleanup>;
using CurlText = base::Owned<char, curl_free>;

// One block of the body: what one read hands over.
constexpr long kBlockBytes = 262'144;

// The static local makes the global set-up run once, even when several threads arrive together;
// the others wait for it to end.
void init_curl_once() {
  static const CURLcode status = curl_global_init(CURL_GLOBAL_DEFAULT);
  (void)status;  // a failure shows as curl_easy_init returning nothing
}

// Only A to Z change, whatever the locale; other bytes stay as they are.
std::string lower_ascii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// A space passes as well, being 0x20; other control bytes, DEL and anything beyond ASCII fail.
bool visible_ascii_or_tab(std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte != '\t' && (byte < 0x20 || byte > 0x7e)) return false;
  }
  return true;
}

// Header lines arrive with their line ending, so " 42\r\n" becomes "42" and the blank line that
// ends the headers becomes empty.
std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n')) {
    text.remove_suffix(1);
  }
  return text;
}

}  // namespace

// Holds what the sessions share: the settings, and a libcurl share handle that lets them reuse
// each other's DNS results and TLS sessions. Each session keeps a shared_ptr to it, so the handle
// outlives the transfers that use it.
class DownloadHttp {
 public:
  explicit DownloadHttp(DownloadHttpConfig config) : config_(std::move(config)) {}

  // The lock callbacks and their user data go in before any data is shared. libcurl keeps the raw
  // `this`, so the object must stay at one address; its mutexes already rule out a copy or a move.
  bool set_up() {
    CURLSH* share = share_.get();
    return share && curl_share_setopt(share, CURLSHOPT_LOCKFUNC, &DownloadHttp::lock) == CURLSHE_OK &&
           curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, &DownloadHttp::unlock) == CURLSHE_OK &&
           curl_share_setopt(share, CURLSHOPT_USERDATA, this) == CURLSHE_OK &&
           curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS) == CURLSHE_OK &&
           curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION) == CURLSHE_OK;
  }

  const DownloadHttpConfig& config() const { return config_; }
  CURLSH* share() const { return share_.get(); }

 private:
  static std::mutex& mutex_for(void* self, curl_lock_data data) {
    auto& locks = static_cast<DownloadHttp*>(self)->locks_;
    const auto index = static_cast<std::size_t>(data);
    // A kind of data beyond the array falls back to the first lock. Lock and unlock both choose
    // through here, so they agree on the mutex.
    return locks[index < locks.size() ? index : 0];
  }
  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self) { mutex_for(self, data).lock(); }
  static void unlock(CURL*, curl_lock_data data, void* self) { mutex_for(self, data).unlock(); }

  DownloadHttpConfig config_;
  // One lock per kind of shared data; declared before the share handle,
  // whose clean-up still takes them.
  std::array<std::mutex, CURL_LOCK_DATA_LAST> locks_;
  CurlShare share_{curl_share_init()};
};

std::shared_ptr<DownloadHttp> make_download_http(DownloadHttpConfig config) {
  // Must come first: constructing the client already calls curl_share_init.
  init_curl_once();
  auto client = std::make_shared<DownloadHttp>(std::move(config));
  if (!client->set_up()) return nullptr;
  return client;
}

// libcurl holds raw pointers to this state as callback data, so it lives on the heap, where moving
// the session's pointer does not move it. `client` is declared before `easy`, so the easy handle
// is cleaned up while the share it uses still exists.
struct HttpSession::State {
  std::shared_ptr<DownloadHttp> client;
  CurlEasy easy{curl_easy_init()};
  std::array<char, CURL_ERROR_SIZE> error_text{};

  // Per request.
  HttpReceiver* receiver = nullptr;
  HttpHead head;
  bool head_sent = false;
  bool stopped = false;

  // libcurl calls this once per complete header line. Fields are gathered in `head` until the
  // blank line, which hands them to the receiver before any body block.
  static std::size_t on_header(char* data, std::size_t size, std::size_t count, void* self) {
    auto& state = *static_cast<State*>(self);
    const std::size_t length = size * count;
    const std::string_view line(data, length);
    if (line.starts_with("HTTP/")) {
      // A new answer (after an informational one): its headers only.
      state.head = HttpHead{};
      return length;
    }
    if (trim(line).empty()) {
      long status = 0;
      curl_easy_getinfo(state.easy.get(), CURLINFO_RESPONSE_CODE, &status);
      // The end of an informational answer is passed over: a 103 followed by a 200 reaches the
      // receiver only as the 200.
      if (status >= 100 && status < 200) return length;
      state.head.status = status;
      state.head_sent = true;
      if (!state.receiver->on_head(state.head)) {
        state.stopped = true;
        // Taking fewer bytes than were offered makes libcurl end the transfer with an error;
        // `stopped` lets get() tell this from a real failure.
        return 0;
      }
      return length;
    }
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return length;
    // Header names are case-insensitive, so they are compared in lower case. When a field is
    // repeated, the last value stays.
    const std::string name = lower_ascii(std::string(line.substr(0, colon)));
    std::string value(trim(line.substr(colon + 1)));
    if (name == "location") {
      state.head.location = std::move(value);
    } else if (name == "content-range") {
      state.head.content_range = std::move(value);
    } else if (name == "content-length") {
      state.head.content_length = std::move(value);
    }
    return length;
  }

  static std::size_t on_body(char* data, std::size_t size, std::size_t count, void* self) {
    auto& state = *static_cast<State*>(self);
    const std::size_t length = size * count;
    // A block that comes before a finished head is never given to the receiver; it stops the
    // transfer as a refusal by the receiver would.
    if (!state.head_sent || !state.receiver->on_block({data, length})) {
      state.stopped = true;
      return 0;
    }
    return length;
  }

  // libcurl calls this regularly even while no data arrives, so a stalled transfer can still be
  // stopped. A nonzero return aborts it.
  static int on_progress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto& state = *static_cast<State*>(self);
    if (state.receiver->keep_going()) return 0;
    state.stopped = true;
    return 1;
  }
};

HttpSession::HttpSession(std::shared_ptr<DownloadHttp> client) : state_(std::make_unique<State>()) {
  state_->client = std::move(client);
}

HttpSession::~HttpSession() = default;

// Blocks until the transfer ends, with the receiver called on this thread. One session can run
// only one request at a time, as the handle and the per-request fields are reused.
HttpOutcome HttpSession::get(const std::string& url, const std::vector<std::string>& header_lines,
                             HttpReceiver& receiver) {
  State& state = *state_;
  CURL* easy = state.easy.get();
  if (!easy || !state.client) return {std::string("the HTTP client could not be set up"), false};
  // Drops the options of the previous request but keeps the handle's open connections, so a
  // further request to the same host can reuse one.
  curl_easy_reset(easy);
  CurlList headers;
  for (const std::string& line : header_lines) {
    // A failed append returns null and leaves the old list intact, still owned by `headers`. A
    // successful one returns the head of the same list, so ownership is released before the reset;
    // otherwise the list just extended would be freed.
    curl_slist* grown = curl_slist_append(headers.get(), line.c_str());
    if (!grown) return {std::string("out of memory"), false};
    (void)headers.release();
    headers.reset(grown);
  }
  const DownloadHttpConfig& config = state.client->config();
  CURLcode code = CURLE_OK;
  // The first failure sticks and the remaining options are skipped, so one test after the last is
  // enough. The value goes through a C variadic call that does no conversion, so numbers must be
  // passed as long.
  const auto set = [&](CURLoption option, auto value) {
    if (code == CURLE_OK) code = curl_easy_setopt(easy, option, value);
  };
  set(CURLOPT_URL, url.c_str());
  set(CURLOPT_NOSIGNAL, 1L);  // several workers run at once
  set(CURLOPT_ERRORBUFFER, state.error_text.data());
  set(CURLOPT_USERAGENT, config.user_agent.c_str());
  set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(config.connect_timeout.count()));
  set(CURLOPT_TIMEOUT_MS, static_cast<long>(config.timeout.count()));
  set(CURLOPT_FOLLOWLOCATION, 0L);
#if LIBCURL_VERSION_NUM >= 0x075500
  set(CURLOPT_PROTOCOLS_STR, "http,https");
#else
  set(CURLOPT_PROTOCOLS, static_cast<long>(CURLPROTO_HTTP | CURLPROTO_HTTPS));
#endif
  set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);  // a proxy tunnel's own answer is not the answer
  set(CURLOPT_SHARE, state.client->share());
  set(CURLOPT_BUFFERSIZE, kBlockBytes);
  set(CURLOPT_HTTPHEADER, headers.get());
  set(CURLOPT_HEADERFUNCTION, &State::on_header);
  set(CURLOPT_HEADERDATA, &state);
  set(CURLOPT_WRITEFUNCTION, &State::on_body);
  set(CURLOPT_WRITEDATA, &state);
  set(CURLOPT_NOPROGRESS, 0L);
  set(CURLOPT_XFERINFOFUNCTION, &State::on_progress);
  set(CURLOPT_XFERINFODATA, &state);
  if (code != CURLE_OK) return {std::string("HTTP client set-up: ") + curl_easy_strerror(code), false};

  state.receiver = &receiver;
  state.head = HttpHead{};
  state.head_sent = false;
  state.stopped = false;
  // Cleared so that a failure without its own message cannot show the text of an earlier request.
  state.error_text[0] = '\0';
  code = curl_easy_perform(easy);
  state.receiver = nullptr;
  // Tested before the code, because a stop by the receiver also makes libcurl return an error,
  // which is not to be shown as one.
  if (state.stopped) return {std::nullopt, true};
  if (code == CURLE_OK) return {std::nullopt, false};
  // The buffer has the more specific text when libcurl filled it; otherwise the code's general
  // text is used.
  std::string text = state.error_text[0] ? state.error_text.data() : curl_easy_strerror(code);
  return {std::move(text), false};
}

std::optional<std::string> resolve_location(const std::string& base, const std::string& location) {
  if (!visible_ascii_or_tab(location)) return std::nullopt;
  CurlUrl parsed(curl_url());
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, base.c_str(), 0) != CURLUE_OK) return std::nullopt;
  if (curl_url_set(parsed.get(), CURLUPART_URL, location.c_str(), 0) != CURLUE_OK) return std::nullopt;
  char* scheme = nullptr;
  if (curl_url_get(parsed.get(), CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK) return std::nullopt;
  // The temporary owner frees libcurl's string at the end of this statement, after the copy is
  // made.
  const std::string lowered = lower_ascii(CurlText(scheme).get());
  // libcurl's parser takes other schemes too, such as ftp, so a redirect to one is turned down
  // here.
  if (lowered != "http" && lowered != "https") return std::nullopt;
  char* text = nullptr;
  if (curl_url_get(parsed.get(), CURLUPART_URL, &text, 0) != CURLUE_OK) return std::nullopt;
  return std::string(CurlText(text).get());
}

std::optional<std::string> address_origin(const std::string& url) {
  CurlUrl parsed(curl_url());
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return std::nullopt;
  std::string origin;
  for (const CURLUPart part : {CURLUPART_SCHEME, CURLUPART_HOST, CURLUPART_PORT}) {
    char* text = nullptr;
    // Without the default-port flag, an address that names no port would fail here instead of
    // giving 80 or 443.
    if (curl_url_get(parsed.get(), part, &text, CURLU_DEFAULT_PORT) != CURLUE_OK) return std::nullopt;
    origin += lower_ascii(CurlText(text).get());
    origin += part == CURLUPART_SCHEME ? "://" : part == CURLUPART_HOST ? ":" : "";
  }
  return origin;
}

}  // namespace palomerine::core::downloads
