#include "tests/rig/http_server.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include <gtest/gtest.h>
#include <httplib.h>

#include "base/src/number_text.h"
#include "base/src/owned.h"
#include "tests/rig/fixtures.h"

namespace palomerine::rig {
namespace {

using base::UniqueFd;

// Bodies go out in pieces of this size, so a big file never sits in memory.
constexpr size_t kChunkBytes = 64 << 10;
// Short keep-alive: the server's shutdown waits for idle connections this long
// at most.
constexpr time_t kKeepAliveSeconds = 1;
constexpr time_t kSocketTimeoutSeconds = 5;
// Each answer keeps a thread of the server until it is done, and a stalled or
// held one keeps it for up to kMaxStall even after its client has gone: the
// library does not tell a handler that the connection closed. The library's
// own pool (one thread a core, at least 8) would then leave a test's later
// requests unheard, e.g. a page that sweeps past many previews of a silent
// server, each opening cancelled as the next starts.
constexpr size_t kServerThreads = 64;

// Set by the handler, read and cleared by the logger that the library calls
// after each answer on the same thread: requests the library answered by
// itself (a Range it cannot parse, an oversized body) reach only the logger.
thread_local bool t_handled = false;

bool same_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// The library reports the peer through pseudo-headers; they are not the client's.
bool is_pseudo_header(std::string_view name) {
  for (std::string_view pseudo : {"REMOTE_ADDR", "REMOTE_PORT", "LOCAL_ADDR", "LOCAL_PORT"}) {
    if (name == pseudo) return true;
  }
  return false;
}

RequestRecord make_record(const httplib::Request& req) {
  RequestRecord record;
  record.method = req.method;
  record.path = req.path;
  record.target = req.target;
  record.range = req.get_header_value("Range");
  for (const auto& [name, value] : req.headers) {
    if (!is_pseudo_header(name)) record.headers.emplace_back(name, value);
  }
  record.body = req.body.substr(0, kMaxRequestBody);
  return record;
}

std::string content_type_for(std::string_view path) {
  static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
      {".mkv", "video/x-matroska"}, {".mp4", "video/mp4"},   {".m4a", "audio/mp4"},
      {".webm", "video/webm"},      {".json", "application/json"}, {".vtt", "text/vtt"},
      {".srt", "application/x-subrip"}, {".jpg", "image/jpeg"}, {".png", "image/png"},
      {".txt", "text/plain"},       {".html", "text/html"},
  };
  for (const auto& [ext, type] : kTypes) {
    if (path.size() >= ext.size() && path.substr(path.size() - ext.size()) == ext) return std::string(type);
  }
  return "application/octet-stream";
}

// A regular file opened for reading, with its size; null when there is none.
std::shared_ptr<UniqueFd> open_regular_file(const std::string& file, uint64_t& size) {
  auto fd = std::make_shared<UniqueFd>(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat st {};
  if (!fd->valid() || ::fstat(fd->get(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
  size = static_cast<uint64_t>(st.st_size);
  return fd;
}

bool has_dot_dot_segment(std::string_view path) {
  size_t pos = 0;
  while (pos <= path.size()) {
    size_t slash = path.find('/', pos);
    if (slash == std::string_view::npos) slash = path.size();
    if (path.substr(pos, slash - pos) == "..") return true;
    pos = slash + 1;
  }
  return false;
}

// Decimal digits only, no sign; false when empty or too big for 64 bits.
bool parse_u64(std::string_view text, uint64_t& value) {
  const std::optional<uint64_t> read = base::read_decimal<uint64_t>(text);
  value = read.value_or(0);
  return read.has_value();
}

struct ByteRange {
  enum class Kind { None, Satisfiable, Unsatisfiable };
  Kind kind = Kind::None;
  uint64_t first = 0;
  uint64_t last = 0;
};

// One range of "bytes=a-b", "bytes=a-" or "bytes=-n" against `total` bytes.
// Anything else (other units, several ranges, nonsense) is ignored, as a
// server may, and the whole body goes out.
ByteRange parse_range(std::string_view header, uint64_t total) {
  using Kind = ByteRange::Kind;
  constexpr std::string_view kUnit = "bytes=";
  if (header.substr(0, kUnit.size()) != kUnit) return {};
  std::string_view spec = header.substr(kUnit.size());
  size_t dash = spec.find('-');
  if (dash == std::string_view::npos || spec.find(',') != std::string_view::npos) return {};
  std::string_view from = spec.substr(0, dash);
  std::string_view to = spec.substr(dash + 1);
  uint64_t a = 0, b = 0;
  if (from.empty()) {
    if (!parse_u64(to, b)) return {};
    if (b == 0 || total == 0) return {Kind::Unsatisfiable};
    return {Kind::Satisfiable, total - std::min(b, total), total - 1};
  }
  if (!parse_u64(from, a) || (!to.empty() && (!parse_u64(to, b) || b < a))) return {};
  if (a >= total) return {Kind::Unsatisfiable};
  uint64_t last = to.empty() ? total - 1 : std::min(b, total - 1);
  return {Kind::Satisfiable, a, last};
}

void edit_headers(httplib::Response& res, const PathBehaviour& behaviour) {
  for (const auto& name : behaviour.drop_headers) res.headers.erase(name);
  for (const auto& [name, value] : behaviour.headers) {
    res.headers.erase(name);
    res.headers.emplace(name, value);
  }
}

}  // namespace

std::string RequestRecord::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (same_name(key, name)) return value;
  }
  return {};
}

struct TestHttpServer::Content {
  std::shared_ptr<const std::string> memory;  // a body given by the test, or
  std::string file;                           // a file given by the test
  std::string content_type;
};

// The bytes of one answer: a shared in-memory body or an open file.
struct TestHttpServer::Body {
  std::shared_ptr<const std::string> memory;
  std::shared_ptr<UniqueFd> file;
  uint64_t size = 0;

  bool read(uint64_t offset, char* out, size_t n) const {
    if (memory) {
      if (offset > memory->size() || n > memory->size() - offset) return false;
      std::copy_n(memory->data() + offset, n, out);
      return true;
    }
    while (n > 0) {
      ssize_t got = ::pread(file->get(), out, n, static_cast<off_t>(offset));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      out += got;
      offset += static_cast<uint64_t>(got);
      n -= static_cast<size_t>(got);
    }
    return true;
  }
};

struct TestHttpServer::Plan {
  PathBehaviour behaviour;
  bool fail = false;
  std::optional<std::string> next_body;
  std::shared_ptr<const Content> content;  // none: look in folder
  std::string folder;
};

TestHttpServer::TestHttpServer() : TestHttpServer(Options{}) {}

TestHttpServer::TestHttpServer(Options options)
    : https_(options.https),
      host_(options.address.find(':') == std::string::npos ? options.address : "[" + options.address + "]") {
  if (https_) {
#ifdef CPPHTTPLIB_OPENSSL_SUPPORT
    TlsCertificate tls = tls_certificate();
    if (tls.cert_path.empty()) return;
    cert_path_ = tls.cert_path;
    server_ = std::make_unique<httplib::SSLServer>(tls.cert_path.c_str(), tls.key_path.c_str());
#else
    ADD_FAILURE() << "TestHttpServer: cpp-httplib has no TLS here";
    return;
#endif
  } else {
    server_ = std::make_unique<httplib::Server>();
  }
  if (!server_->is_valid()) {
    ADD_FAILURE() << "TestHttpServer: the server could not be set up";
    server_.reset();
    return;
  }
  server_->new_task_queue = [] { return new httplib::ThreadPool(kServerThreads); };
  server_->set_keep_alive_timeout(kKeepAliveSeconds);
  server_->set_read_timeout(kSocketTimeoutSeconds, 0);
  server_->set_write_timeout(kSocketTimeoutSeconds, 0);
  server_->set_payload_max_length(kMaxRequestBody);
  httplib::Server::Handler handler = [this](const httplib::Request& req, httplib::Response& res) {
    handle(req, res);
  };
  server_->Get(".*", handler);
  server_->Post(".*", handler);
  server_->Put(".*", handler);
  server_->Patch(".*", handler);
  server_->Delete(".*", handler);
  server_->Options(".*", handler);
  server_->set_logger([this](const httplib::Request& req, const httplib::Response& res) {
    if (!std::exchange(t_handled, false)) log_unhandled(req, res);
  });
  int port = server_->bind_to_any_port(options.address);
  if (port <= 0 || port > 65535) {
    ADD_FAILURE() << "TestHttpServer: no free port on " << options.address;
    server_.reset();
    return;
  }
  port_ = static_cast<uint16_t>(port);
  // The socket listens already; connections wait in its backlog until the loop runs.
  thread_ = std::thread([this] {
    server_->listen_after_bind();
    thread_done_ = true;
  });
}

TestHttpServer::~TestHttpServer() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  stop_.notify_all();
  if (!thread_.joinable()) return;
  // stop() before the accept loop started would be lost and the join would
  // never return; the loop starts at once, so this wait is short.
  while (!server_->is_running() && !thread_done_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  server_->stop();
  thread_.join();
}

bool TestHttpServer::https_available() {
#ifdef CPPHTTPLIB_OPENSSL_SUPPORT
  return true;
#else
  return false;
#endif
}

std::string TestHttpServer::origin() const {
  return std::string(https_ ? "https" : "http") + "://" + host_ + ":" + std::to_string(port_);
}

std::string TestHttpServer::url(std::string_view path) const {
  return origin() + (path.substr(0, 1) == "/" ? "" : "/") + std::string(path);
}

std::string TestHttpServer::certificate_pem() const {
  return cert_path_.empty() ? std::string() : read_file(cert_path_);
}

void TestHttpServer::serve_body(std::string path, std::string body, std::string content_type) {
  auto content = std::make_shared<Content>();
  content->memory = std::make_shared<const std::string>(std::move(body));
  content->content_type = std::move(content_type);
  std::lock_guard lock(mutex_);
  contents_[std::move(path)] = std::move(content);
}

void TestHttpServer::serve_file(std::string path, std::string file) {
  auto content = std::make_shared<Content>();
  content->content_type = content_type_for(file);
  content->file = std::move(file);
  std::lock_guard lock(mutex_);
  contents_[std::move(path)] = std::move(content);
}

void TestHttpServer::serve_folder(std::string folder) {
  std::lock_guard lock(mutex_);
  folder_ = std::move(folder);
}

void TestHttpServer::behave(std::string path, PathBehaviour behaviour) {
  std::lock_guard lock(mutex_);
  behaviours_[std::move(path)] = std::move(behaviour);
}

void TestHttpServer::clear_behaviours() {
  std::lock_guard lock(mutex_);
  behaviours_.clear();
}

std::vector<RequestRecord> TestHttpServer::requests() const {
  std::lock_guard lock(mutex_);
  std::vector<RequestRecord> copy;
  for (const auto& record : log_) copy.push_back(*record);
  return copy;
}

std::vector<RequestRecord> TestHttpServer::requests_for(std::string_view path) const {
  std::lock_guard lock(mutex_);
  std::vector<RequestRecord> copy;
  for (const auto& record : log_) {
    if (record->path == path) copy.push_back(*record);
  }
  return copy;
}

void TestHttpServer::clear_requests() {
  std::lock_guard lock(mutex_);
  log_.clear();
}

bool TestHttpServer::wait_for_requests(size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return log_changed_.wait_for(lock, timeout, [&] { return log_.size() >= count; });
}

bool TestHttpServer::wait_for_holds(size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mutex_);
  return log_changed_.wait_for(lock, timeout, [&] { return held_ >= count; });
}

void TestHttpServer::release_holds() {
  {
    std::lock_guard lock(mutex_);
    ++hold_round_;
    held_ = 0;
  }
  stop_.notify_all();
}

void TestHttpServer::log_unhandled(const httplib::Request& req, const httplib::Response& res) {
  auto record = std::make_shared<RequestRecord>(make_record(req));
  record->status = res.status;
  {
    std::lock_guard lock(mutex_);
    log_.push_back(std::move(record));
  }
  log_changed_.notify_all();
}

TestHttpServer::Plan TestHttpServer::take_plan(const std::string& path) {
  Plan plan;
  std::lock_guard lock(mutex_);
  if (auto it = behaviours_.find(path); it != behaviours_.end()) {
    plan.behaviour = it->second;
    if (it->second.fail_next > 0) {
      --it->second.fail_next;
      plan.fail = true;
    } else if (!it->second.redirect && !it->second.next_bodies.empty()) {
      plan.next_body = std::move(it->second.next_bodies.front());
      it->second.next_bodies.erase(it->second.next_bodies.begin());
    }
  }
  if (auto it = contents_.find(path); it != contents_.end()) {
    plan.content = it->second;
  } else {
    plan.folder = folder_;
  }
  return plan;
}

bool TestHttpServer::stall(std::chrono::milliseconds duration) {
  std::unique_lock lock(mutex_);
  return !stop_.wait_for(lock, std::min(duration, kMaxStall), [&] { return stopping_; });
}

// Waits until release_holds() or, like a stall, the server's end or kMaxStall;
// false when the server is stopping.
bool TestHttpServer::hold() {
  std::unique_lock lock(mutex_);
  const uint64_t round = hold_round_;
  ++held_;
  log_changed_.notify_all();
  stop_.wait_for(lock, kMaxStall, [&] { return stopping_ || hold_round_ != round; });
  return !stopping_;
}

void TestHttpServer::add_sent(const std::shared_ptr<RequestRecord>& record, int64_t bytes) {
  std::lock_guard lock(mutex_);
  record->bytes_sent += static_cast<uint64_t>(bytes);
}

void TestHttpServer::handle(const httplib::Request& req, httplib::Response& res) {
  t_handled = true;
  auto record = std::make_shared<RequestRecord>(make_record(req));
  {
    std::lock_guard lock(mutex_);
    log_.push_back(record);
  }
  log_changed_.notify_all();

  Plan plan = take_plan(req.path);
  const PathBehaviour& behaviour = plan.behaviour;
  if (behaviour.proxy_authorization && req.get_header_value("Proxy-Authorization") != *behaviour.proxy_authorization) {
    res.status = 407;
    res.set_header("Proxy-Authenticate", "Basic realm=\"test proxy\"");
  } else if (behaviour.stall.count() > 0 && !stall(behaviour.stall)) {
    res.status = 503;  // the server is shutting down
  } else if (plan.fail) {
    res.status = behaviour.fail_status;
  } else if (behaviour.redirect) {
    res.status = behaviour.redirect->status;
    res.set_header("Location", behaviour.redirect->location);
  } else if (plan.next_body) {
    res.status = 200;
    res.set_content(*plan.next_body, "application/json");
  } else {
    answer_content(req, res, plan, record);
  }
  edit_headers(res, behaviour);
  std::lock_guard lock(mutex_);
  record->status = res.status;
}

bool TestHttpServer::open_body(const Plan& plan, const std::string& path, Body& body, std::string& type) const {
  if (plan.content && plan.content->memory) {
    body.memory = plan.content->memory;
    body.size = body.memory->size();
    type = plan.content->content_type;
    return true;
  }
  if (plan.content) {
    type = plan.content->content_type;
    body.file = open_regular_file(plan.content->file, body.size);
    return body.file != nullptr;
  }
  if (plan.folder.empty() || path.empty() || path[0] != '/' || has_dot_dot_segment(path)) return false;
  type = content_type_for(path);
  body.file = open_regular_file(plan.folder + path, body.size);
  return body.file != nullptr;
}

void TestHttpServer::answer_content(const httplib::Request& req, httplib::Response& res, const Plan& plan,
                                    const std::shared_ptr<RequestRecord>& record) {
  Body body;
  std::string type;
  if (!open_body(plan, req.path, body, type)) {
    res.status = 404;
    return;
  }

  const bool ranged = !plan.behaviour.ignore_range;
  ByteRange range = ranged ? parse_range(req.get_header_value("Range"), body.size) : ByteRange{};
  // The library would cut the parsed ranges out of the answer a second time;
  // this handler cuts them itself, the same way in every library version.
  // `req` is a const view of the library's own, non-const request.
  const_cast<httplib::Request&>(req).ranges.clear();
  if (ranged) res.set_header("Accept-Ranges", "bytes");
  const std::string total = std::to_string(body.size);
  uint64_t first = 0, length = body.size;
  switch (range.kind) {
    case ByteRange::Kind::Unsatisfiable:
      res.status = 416;
      res.set_header("Content-Range", "bytes */" + total);
      return;
    case ByteRange::Kind::Satisfiable:
      res.status = 206;
      res.set_header("Content-Range",
                     "bytes " + std::to_string(range.first) + "-" + std::to_string(range.last) + "/" + total);
      first = range.first;
      length = range.last - range.first + 1;
      break;
    case ByteRange::Kind::None:
      res.status = 200;
      break;
  }
  if (length == 0) return res.set_content("", type);

  auto cut = plan.behaviour.cut_after;
  auto rate = plan.behaviour.bytes_per_second;
  auto hold_at = plan.behaviour.hold_after;
  auto buffer = std::make_shared<std::vector<char>>(std::min<uint64_t>(length, kChunkBytes));
  res.set_content_provider(
      length, type,
      [this, body, first, cut, rate, hold_at, record, buffer](size_t offset, size_t want,
                                                              httplib::DataSink& sink) mutable {
        // Returning false makes the library drop the connection mid-body.
        if (cut && offset >= *cut) return false;
        if (hold_at && offset >= *hold_at) {
          if (!hold()) return false;
          hold_at.reset();
        }
        size_t n = std::min(want, buffer->size());
        if (hold_at) n = static_cast<size_t>(std::min<uint64_t>(n, *hold_at - offset));
        if (rate && *rate > 0) {
          // Paced per chunk; a stopping server ends the wait and the body.
          n = static_cast<size_t>(std::min<uint64_t>(n, std::max<uint64_t>(*rate / 20, 1)));
          if (!stall(std::chrono::milliseconds(n * 1000 / *rate))) return false;
        }
        if (cut) n = static_cast<size_t>(std::min<uint64_t>(n, *cut - offset));
        if (!body.read(first + offset, buffer->data(), n)) return false;
        // Counted before the write: once the client has the bytes, it may
        // read the log at once.
        add_sent(record, static_cast<int64_t>(n));
        if (sink.write(buffer->data(), n)) return true;
        add_sent(record, -static_cast<int64_t>(n));
        return false;
      });
}

}  // namespace palomerine::rig
