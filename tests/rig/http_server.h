// http_server.h: a loopback HTTP(S) server for tests, on 127.0.0.1 (or another
// loopback address) and a free port. It serves in-memory bodies and files by
// path, answers single byte ranges itself, can misbehave per path on request,
// and logs every request.
//
// The constructor starts the server thread; the destructor stops it and joins
// it, waking stalled requests first. Every method may be called from any
// thread while the server runs. Declare the server before its clients: an
// idle keep-alive connection still open at its end delays it by up to 1 s.
//
//   TestHttpServer server;
//   server.serve_body("/v.mkv", bytes);
//   server.behave("/v.mkv", {.fail_next = 2, .fail_status = 503});
//   ... fetch server.url("/v.mkv") ...
//   EXPECT_EQ(server.requests().size(), 3u);
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace palomerine::rig {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// One request as the server saw it.
struct RequestRecord {
  std::string method;
  std::string path;    // without the query
  std::string target;  // as on the request line, query included
  std::string range;   // the Range header, "" without one
  HeaderList headers;  // request headers as received; look them up with header()
  std::string body;    // the request body (bounded by kMaxRequestBody)
  int status = 0;      // the answer's status; 0 while it is still being made (a stall)
  uint64_t bytes_sent = 0;  // body bytes written to the connection

  // The first value of a request header, matched without regard to case; "" when absent.
  std::string header(std::string_view name) const;
};

struct Redirect {
  int status = 302;
  std::string location;  // sent as is: a path, or another server's url()
};

// What the server does for one path, applied in this order: proxy
// authorization, stall, fail,
// redirect, next bodies, then the content. Set with behave(); a path without one just
// serves its content. Every field has an initializer, so designated
// initializers may name any subset.
struct PathBehaviour {
  std::chrono::milliseconds stall{0};  // wait before answering, at most kMaxStall
  int fail_next = 0;                   // answer the next N requests with fail_status, empty body
  int fail_status = 503;
  std::optional<Redirect> redirect{};  // answer with this instead of the content
  // Answer the next requests, one each, with these bodies (200, JSON) before
  // the content: a stand-in service whose answers change.
  std::vector<std::string> next_bodies{};
  bool ignore_range = false;           // answer 200 and the whole body to a range request
  std::optional<uint64_t> cut_after{}; // close the connection after this many body bytes
  std::optional<uint64_t> bytes_per_second{};  // send the body no faster than this
  // Send this many body bytes of each answer, then hold the rest until
  // release_holds(): a client is caught mid-body at a point the test chose.
  std::optional<uint64_t> hold_after{};
  // Response headers to add, replacing ones of the same name, and to leave
  // out (e.g. "Content-Range"). Content-Length is the library's own.
  HeaderList headers{};
  std::vector<std::string> drop_headers{};
  // A proxy that asks for a user name and password: a request without this
  // Proxy-Authorization value ("Basic " and base64) gets 407 and a
  // Basic challenge, before any of the above.
  std::optional<std::string> proxy_authorization{};
};

// The server refuses bigger request bodies (413), so the log holds them whole.
constexpr size_t kMaxRequestBody = 1 << 20;
// A stall never lasts longer, so a forgotten one cannot hang a test.
constexpr std::chrono::milliseconds kMaxStall{30'000};

class TestHttpServer {
 public:
  struct Options {
    bool https = false;  // TLS with tls_certificate(); check https_available() first
    // The loopback address to listen on: any of 127.0.0.0/8 (a second host
    // for the same client), or "::1".
    std::string address = "127.0.0.1";
  };

  TestHttpServer();
  explicit TestHttpServer(Options options);
  ~TestHttpServer();
  TestHttpServer(const TestHttpServer&) = delete;
  TestHttpServer& operator=(const TestHttpServer&) = delete;

  // Whether the cpp-httplib in use was built with TLS.
  static bool https_available();

  // 0 when the server could not start (a test failure has been added).
  uint16_t port() const { return port_; }
  // "http://127.0.0.1:PORT" (https with TLS; the address listened on, an
  // IPv6 one in brackets), no trailing slash.
  std::string origin() const;
  // origin() + path; a path without a leading '/' gets one.
  std::string url(std::string_view path) const;
  // The certificate a client must trust for https, PEM; "" without TLS.
  std::string certificate_pem() const;
  std::string certificate_path() const { return cert_path_; }

  // Content. A body registered for a path wins over the folder.
  void serve_body(std::string path, std::string body,
                  std::string content_type = "application/octet-stream");
  void serve_file(std::string path, std::string file);
  // "/a/b.mkv" is served from folder + "/a/b.mkv"; paths with ".." are not.
  void serve_folder(std::string folder);

  // Replaces the behaviour of a path (fail_next starts counting anew).
  void behave(std::string path, PathBehaviour behaviour);
  void clear_behaviours();

  // A copy of the log, in the order the requests arrived. Requests that the
  // library answers by itself (a Range it cannot parse, a body over
  // kMaxRequestBody) are logged only after the answer went out: wait for them.
  std::vector<RequestRecord> requests() const;
  std::vector<RequestRecord> requests_for(std::string_view path) const;
  void clear_requests();
  // Waits until at least `count` requests are logged; false at the time-out.
  bool wait_for_requests(size_t count, std::chrono::milliseconds timeout) const;
  // Waits until at least `count` answers have come to their hold_after point
  // since the last release_holds(); false at the time-out.
  bool wait_for_holds(size_t count, std::chrono::milliseconds timeout) const;
  // Lets every held answer go on; later answers hold again.
  void release_holds();

 private:
  struct Content;
  struct Plan;
  struct Body;
  void handle(const httplib::Request& req, httplib::Response& res);
  void log_unhandled(const httplib::Request& req, const httplib::Response& res);
  Plan take_plan(const std::string& path);
  bool stall(std::chrono::milliseconds duration);
  bool hold();
  bool open_body(const Plan& plan, const std::string& path, Body& body, std::string& type) const;
  void answer_content(const httplib::Request& req, httplib::Response& res, const Plan& plan,
                      const std::shared_ptr<RequestRecord>& record);
  void add_sent(const std::shared_ptr<RequestRecord>& record, int64_t bytes);

  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  std::atomic<bool> thread_done_{false};  // the accept loop has returned
  uint16_t port_ = 0;
  bool https_ = false;
  std::string host_;  // the address listened on, as an address writes it
  std::string cert_path_;

  // Guarded by mutex_; stop_ wakes stalls and log_changed_ wakes waiters.
  mutable std::mutex mutex_;
  mutable std::condition_variable stop_;
  mutable std::condition_variable log_changed_;
  bool stopping_ = false;
  std::map<std::string, std::shared_ptr<const Content>, std::less<>> contents_;
  std::string folder_;
  std::map<std::string, PathBehaviour, std::less<>> behaviours_;
  std::vector<std::shared_ptr<RequestRecord>> log_;
  uint64_t hold_round_ = 0;  // counts release_holds()
  size_t held_ = 0;          // answers that came to their hold in this round
};

}  // namespace palomerine::rig
