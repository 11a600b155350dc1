// download_worker.cpp: one job's texts and files, attempt by attempt.
#include "core/src/downloads/download_worker.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

#include "base/src/char_class.h"
#include "base/src/http_headers.h"
#include "base/src/http_redirect.h"
#include "base/src/json_errors.h"
#include "base/src/log.h"
#include "base/src/number_text.h"
#include "base/src/os_error.h"
#include "base/src/program_version.h"
#include "core/src/downloads/download_files.h"
#include "core/src/downloads/download_paths.h"
#include "core/src/downloads/downloads_log.h"

namespace palomerine::core::downloads {
namespace {

constexpr int kMaxRedirects = 10;
// One piece of a body: what one read hands over and one write puts down.
constexpr std::size_t kBodyPieceBytes = 262'144;
// What the sink answers when it ends an answer itself; never shown.
constexpr std::string_view kEnough = "answer ended by the download";

using bridge::DownloadFile;
using bridge::DownloadKind;

class SystemRetryClock final : public RetryClock {
 public:
  std::chrono::steady_clock::time_point now() override { return std::chrono::steady_clock::now(); }
  void sleep(std::chrono::steady_clock::duration duration) override { std::this_thread::sleep_for(duration); }
};

bool stop_set(const StopFlag& stop) { return stop && stop->load(); }

bool visible_ascii_or_tab(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c == '\t' || base::is_printable_ascii(c); });
}

// What one file's attempt came to.
struct AttemptResult {
  enum class Kind { Done, Stopped, FileError, Again, Retry };
  Kind kind;
  std::string text;  // FileError, Retry: the error; Again: whether bytes arrived ("bytes") or not
};

AttemptResult done() { return {AttemptResult::Kind::Done, {}}; }
AttemptResult stopped() { return {AttemptResult::Kind::Stopped, {}}; }
AttemptResult file_error(std::string text) { return {AttemptResult::Kind::FileError, std::move(text)}; }
AttemptResult retry(std::string text) { return {AttemptResult::Kind::Retry, std::move(text)}; }
AttemptResult again(bool bytes_arrived) { return {AttemptResult::Kind::Again, bytes_arrived ? "bytes" : ""}; }

// Receives one answer into the part file, deciding on the head first so that
// no byte of a redirect or an error page ever reaches the file.
class PartFileReceiver final : public base::HttpSink {
 public:
  PartFileReceiver(const FileSpot& spot, const WorkerStart& start, bool is_video, std::uint64_t offset,
                   std::optional<std::uint64_t>& total)
      : spot_(spot), start_(start), is_video_(is_video), offset_(offset), total_(total) {}

  base::Failure on_head(const base::HttpHead& head) override {
    head_ = head;
    if (redirect_target() || head.status >= 400) return std::string(kEnough);
    if (head.status == 206) {
      const auto range = head.header("content-range");
      const auto first = range ? base::content_range_start(*range) : std::nullopt;
      if (first != offset_) {
        // Bytes from elsewhere in the file would be spliced in at the wrong place.
        wrong_range_ = true;
        return std::string(kEnough);
      }
    }
    if (head.status == 200) offset_ = 0;  // the server ignored the range: start over
    learn_total(head);
    auto fd = spot_.open_part(offset_ > 0);
    if (!fd.has_value()) {
      file_error_ = std::move(fd).error();
      return std::string(kEnough);
    }
    part_ = std::move(fd).value();
    normal_ = true;
    return go_on();
  }

  base::Failure on_body(std::string_view piece) override {
    if (stopped_now()) return std::string(kEnough);
    std::size_t done = 0;
    while (done < piece.size()) {
      const ssize_t n = ::write(part_.get(), piece.data() + done, piece.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        file_error_ = base::os_error_text(n < 0 ? errno : EIO);
        return std::string(kEnough);
      }
      done += static_cast<std::size_t>(n);
    }
    written_ += piece.size();
    if (is_video_) {
      (void)start_.sender.send(
          DownloadMessage{DownloadMessage::Progress{start_.job.id, offset_ + written_, total_}});
    }
    return go_on();
  }

  bool cancelled() override { return stopped_now(); }

  const base::HttpHead& head() const { return head_; }
  // The location of a redirect answer; none for any other answer.
  std::optional<std::string> redirect_target() const {
    if (head_.status < 300 || head_.status >= 400) return std::nullopt;
    return head_.header("location");
  }
  bool normal() const { return normal_; }
  bool wrong_range() const { return wrong_range_; }
  bool stopped() const { return stopped_; }
  const std::optional<std::string>& write_failure() const { return file_error_; }
  std::uint64_t offset() const { return offset_; }
  std::uint64_t written() const { return written_; }

 private:
  bool stopped_now() {
    if (stop_set(start_.stop)) stopped_ = true;
    return stopped_;
  }
  base::Failure go_on() { return stopped_now() ? base::Failure(std::string(kEnough)) : std::nullopt; }

  void learn_total(const base::HttpHead& head) {
    if (const auto range = head.header("content-range"); range && visible_ascii_or_tab(*range)) {
      if (auto total = base::content_range_total(*range)) total_ = total;
      return;
    }
    const auto length_text = head.header("content-length");
    if (!length_text) return;
    if (auto length = base::header_decimal(*length_text); length && *length <= UINT64_MAX - offset_) {
      total_ = *length + offset_;
    }
  }

  const FileSpot& spot_;
  const WorkerStart& start_;
  const bool is_video_;
  std::uint64_t offset_;
  std::optional<std::uint64_t>& total_;
  base::HttpHead head_;
  base::UniqueFd part_;
  std::uint64_t written_ = 0;
  bool normal_ = false;
  bool wrong_range_ = false;
  bool stopped_ = false;
  std::optional<std::string> file_error_;
};

class FileFetch {
 public:
  FileFetch(const WorkerStart& start, base::HttpClient& http, const DownloadFile& file, const FileSpot& spot)
      : start_(start), http_(http), file_(file), spot_(spot), current_(file.url) {}

  // Whether the job opened or created the part file itself, or moved it to
  // the file's name: only then are the file and its part file the job's to
  // delete, not whatever else stood under their names.
  bool wrote() const { return wrote_; }

  // The file's result: Done, Stopped or FileError.
  AttemptResult run() {
    // Checked once here, so that a header the server may never see is a
    // file error rather than a failure retried five times.
    const base::HttpHeaders headers(file_.headers.begin(), file_.headers.end());
    if (auto lines = base::request_header_lines(headers); !lines.has_value()) {
      return file_error(std::move(lines).error());
    }
    RetryClock& clock = *start_.clock;
    int attempts = 0;
    for (;;) {
      if (stop_set(start_.stop)) return stopped();
      AttemptResult result = attempt(headers);
      if (result.kind == AttemptResult::Kind::Again) {
        if (!result.text.empty()) attempts = 0;
        continue;
      }
      if (result.kind != AttemptResult::Kind::Retry) return result;
      if (attempts >= static_cast<int>(kRetryWaitSeconds.size())) return file_error(std::move(result.text));
      const int wait = kRetryWaitSeconds[static_cast<std::size_t>(attempts)];
      LOG_INFO(kDownloadsLogTarget, "download retry in " + base::integer_text(wait) + "s: " + result.text);
      ++attempts;
      const auto until = clock.now() + std::chrono::seconds(wait);
      for (auto now = clock.now(); now < until; now = clock.now()) {
        if (stop_set(start_.stop)) return stopped();
        clock.sleep(std::min<std::chrono::steady_clock::duration>(kWaitSlice, until - now));
      }
    }
  }

 private:
  // The range, then the file's headers. Credentials go only to the origin
  // of the file's own address, whichever address the request is sent to.
  base::HttpRequest request_to(const std::string& url, const base::HttpHeaders& headers,
                               std::uint64_t offset) const {
    base::HttpRequest request;
    request.url = url;
    if (offset > 0) request.headers.emplace_back("Range", "bytes=" + base::integer_text(offset) + "-");
    request.headers.insert(request.headers.end(), headers.begin(), headers.end());
    request.credential_origin = file_.url;
    request.follow_redirects = false;  // followed below, so that the current address can be kept
    return request;
  }

  AttemptResult attempt(const base::HttpHeaders& headers) {
    std::uint64_t offset = spot_.part_length();
    if (total_ && offset >= *total_) {
      // A part file longer than the file is not this file: start over.
      if (offset > *total_) return restart_part("the part file is longer than the file");
      return finish();
    }
    std::string url = current_;
    for (int redirects = 0;; ++redirects) {
      PartFileReceiver receiver(spot_, start_, file_.kind == DownloadKind::Video, offset, total_);
      const auto answer = base::http_exchange(http_, request_to(url, headers, offset), receiver);
      wrote_ = wrote_ || receiver.normal();
      if (receiver.stopped()) return stopped();
      if (receiver.write_failure()) return file_error(*receiver.write_failure());
      std::optional<std::string> failure;
      if (!answer.has_value()) {
        // Waiting cannot mend how a proxy variable is written: no retry.
        if (answer.error().kind == base::HttpError::Kind::Proxy) return file_error(answer.error().text);
        if (answer.error().kind != base::HttpError::Kind::Refused) failure = answer.error().text;
      }
      if (const auto location = receiver.redirect_target()) {
        std::optional<std::string> target;
        if (visible_ascii_or_tab(*location)) {
          if (auto resolved = base::redirect_target(url, *location); resolved.has_value()) {
            target = std::move(resolved).value();
          }
        }
        if (!target) return retry("bad uri: " + base::quoted_text(*location));
        if (redirects == kMaxRedirects) return retry("too many redirects");
        url = std::move(*target);
        continue;
      }
      if (receiver.head().status >= 400) return status_error(receiver.head(), offset);
      if (receiver.wrong_range()) return restart_part("the server sent another range than the one asked for");
      if (!receiver.normal()) return retry(failure.value_or("the answer ended early"));
      current_ = url;
      const std::uint64_t end = receiver.offset() + receiver.written();
      const bool complete = total_ ? end >= *total_ : !failure;
      if (complete) return finish();
      if (receiver.written() > 0) return again(true);
      return retry(failure.value_or("the answer ended early"));
    }
  }

  AttemptResult status_error(const base::HttpHead& head, std::uint64_t offset) {
    const long status = head.status;
    if ((status == 401 || status == 403 || status == 404 || status == 410) && current_ != file_.url) {
      LOG_INFO(kDownloadsLogTarget, "download address expired (" + base::integer_text(status) + "), asking again");
      current_ = file_.url;
      return again(false);
    }
    if (status == 416 && offset > 0) {
      // Nothing beyond what the part file holds, unless it holds more than the file.
      const auto range = head.header("content-range");
      const auto total = range ? base::content_range_total(*range) : std::nullopt;
      if (total && offset > *total) return restart_part("the part file is longer than the file");
      return finish();
    }
    if (status == 429 || status >= 500) return retry("http status: " + base::integer_text(status));
    return file_error("The server answered " + base::integer_text(status));
  }

  AttemptResult finish() {
    if (base::Failure failure = spot_.finish_part()) return file_error(std::move(*failure));
    wrote_ = true;
    return done();
  }

  // Empties the part file so that the next attempt starts from the beginning.
  AttemptResult restart_part(std::string why) {
    total_.reset();
    auto fd = spot_.open_part(false);
    if (!fd.has_value()) return file_error(std::move(fd).error());
    wrote_ = true;
    return retry(std::move(why));
  }

  const WorkerStart& start_;
  base::HttpClient& http_;
  const DownloadFile& file_;
  const FileSpot& spot_;
  std::string current_;  // where the next attempt starts
  std::optional<std::uint64_t> total_;
  bool wrote_ = false;
};

std::optional<JobOutcome> write_texts(const WorkerStart& start, std::vector<std::string>& written) {
  for (const bridge::DownloadText& text : start.job.texts) {
    auto names = download_path_names(text.path);
    if (!names.has_value()) return JobOutcome{JobOutcome::Failed{std::move(names).error()}};
    auto spot = FileSpot::open(start.folder, names.value(), true);
    if (!spot.has_value()) return JobOutcome{JobOutcome::Failed{std::move(spot).error()}};
    if (spot.value().target_exists()) continue;  // never overwritten
    auto part = spot.value().open_part(false);
    if (!part.has_value()) return JobOutcome{JobOutcome::Failed{std::move(part).error()}};
    written.push_back(text.path);
    if (base::Failure failure = spot.value().write_whole(std::move(part).value(), text.text)) {
      return JobOutcome{JobOutcome::Failed{std::move(*failure)}};
    }
  }
  return std::nullopt;
}

// One file: Done, Stopped or FileError.
AttemptResult fetch_file(const WorkerStart& start, base::HttpClient& http, const DownloadFile& file,
                         const std::vector<std::string>& names, std::vector<std::string>& written) {
  auto spot = FileSpot::open(start.folder, names, false);
  if (spot.has_value() && spot.value().target_exists()) {
    if (file.kind == DownloadKind::Video) {
      const std::uint64_t size = spot.value().target_size().value_or(0);
      (void)start.sender.send(DownloadMessage{DownloadMessage::Progress{start.job.id, size, size}});
    }
    return done();
  }
  spot = FileSpot::open(start.folder, names, true);
  if (!spot.has_value()) return file_error(std::move(spot).error());
  if (stop_set(start.stop)) return stopped();
  FileFetch fetch(start, http, file, spot.value());
  AttemptResult result = fetch.run();
  if (fetch.wrote()) written.push_back(file.path);
  return result;
}

// The real clock.
std::shared_ptr<RetryClock> system_retry_clock() {
  static const auto clock = std::make_shared<SystemRetryClock>();
  return clock;
}

}  // namespace

base::HttpClientOptions download_http_options() {
  base::HttpClientOptions options;
  options.user_agent = "Palomerine Desktop/" + std::string(base::program_version());
  options.connect_timeout = std::chrono::seconds(20);
  options.timeout = std::chrono::seconds(90);
  options.body_piece_bytes = kBodyPieceBytes;
  return options;
}

JobOutcome run_download_job(const WorkerStart& given, std::vector<std::string>& written) {
  WorkerStart start = given;
  if (!start.clock) start.clock = system_retry_clock();
  if (auto failed = write_texts(start, written)) return std::move(*failed);

  // The video last: the other files are small and quick.
  std::vector<const DownloadFile*> order;
  for (const DownloadFile& file : start.job.files) order.push_back(&file);
  std::stable_partition(order.begin(), order.end(),
                        [](const DownloadFile* file) { return file->kind != DownloadKind::Video; });

  if (!start.http) return JobOutcome{JobOutcome::Failed{"the HTTP client could not be set up"}};
  auto http = base::share_http_client(*start.http);
  if (!http.has_value()) return JobOutcome{JobOutcome::Failed{std::move(http).error()}};
  for (const DownloadFile* file : order) {
    auto names = download_path_names(file->path);
    if (!names.has_value()) return JobOutcome{JobOutcome::Failed{std::move(names).error()}};
    AttemptResult result = fetch_file(start, *http.value(), *file, names.value(), written);
    if (result.kind == AttemptResult::Kind::Stopped) return JobOutcome{JobOutcome::Stopped{}};
    if (result.kind != AttemptResult::Kind::FileError) continue;
    if (file->kind == DownloadKind::Video) return JobOutcome{JobOutcome::Failed{std::move(result.text)}};
    LOG_WARN(kDownloadsLogTarget, "download " + start.job.id + ": skipped " + file->path + ": " + result.text);
  }
  return JobOutcome{JobOutcome::Done{}};
}

void download_thread_entry(WorkerStart start) {
  std::vector<std::string> written;
  JobOutcome outcome = run_download_job(start, written);
  (void)start.sender.send(
      DownloadMessage{DownloadMessage::Finished{start.job.id, std::move(outcome), std::move(written)}});
}

}  // namespace palomerine::core::downloads
