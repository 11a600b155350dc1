// lazy.h: `LazyThumbs`, the thumbnail handle of one video. The player keeps
// one for the video whose previews the page wants, hands it every preview
// request on the main thread (under the player's own lock) and closes it when
// the video changes or playback stops.
//
// The handle costs nothing until its first request. That starts one
// "thumbnails-open" thread, which opens the file, indexes its keyframes and
// starts the session's threads; requests arriving meanwhile are not queued,
// only the latest position is asked for once the session exists. While
// kMaxOpenings other handles are opening, the handle waits in line for a
// slot (opening_slots.h) and starts its thread when one frees. A failure
// to open caused by the network is retried on a request at least 10 s later;
// a proxy that is not used refuses the video for good, with one
// ThumbEvent::Failed and then that failure again, repeated, for each later
// request, so that the page hears of every one; any other failure ends the
// handle with one ThumbEvent::Failed. Pictures and
// that failure reach the ThumbListener, possibly before request returns (a
// cached picture), and never after close. Close also cancels the transfers
// of the opening and of the fetch workers, so their threads and connections
// end within about a second; the opening threads are kept by the slots,
// where the close path waits for them.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

#include "base/src/result.h"
#include "thumbs/src/opened_video.h"
#include "thumbs/src/opening_slots.h"
#include "thumbs/src/render_launch.h"
#include "thumbs/src/session.h"
#include "thumbs/src/thumb_types.h"

namespace palomerine::thumbs {

// How long a handle whose opening failed on the network waits before a
// request may try again.
inline constexpr std::chrono::seconds kOpenRetryDelay{10};

struct VideoOpening;

// What a handle uses of the world, replaceable by tests.
struct LazyHooks {
  std::function<std::chrono::steady_clock::time_point()> now = [] { return std::chrono::steady_clock::now(); };
  std::function<base::Failure(RenderLaunch)> start_render = start_render_thread;
  std::shared_ptr<OpeningSlots> slots = opening_slots();
};

class LazyThumbs : public std::enable_shared_from_this<LazyThumbs>, private SlotWaiter {
 public:
  // The configuration's source options get the handle's own cancel flag.
  static std::shared_ptr<LazyThumbs> create(std::string url, ThumbsConfig config,
                                            std::unique_ptr<ThumbListener> listener, LazyHooks hooks = {});
  // Dropping the last reference stops an opened session.
  ~LazyThumbs();
  LazyThumbs(const LazyThumbs&) = delete;
  LazyThumbs& operator=(const LazyThumbs&) = delete;

  // Asks for the picture at a position, or with no request only opens the
  // video. Does no I/O. Any thread.
  void request(std::optional<ThumbRequest> request);
  // Stops all work, cancels the transfers in flight and silences the
  // listener for good. Any thread.
  void close();

  const std::string& url() const { return url_; }

 private:
  struct Idle {
    ThumbsConfig config;
  };
  struct Failed {
    ThumbsConfig config;
    std::chrono::steady_clock::time_point retry_at;
  };
  // Waiting in line for an opening slot; no thread runs yet.
  struct Queued {
    ThumbsConfig config;
    std::optional<std::uint64_t> pending_ms;
  };
  struct Opening {
    std::optional<std::uint64_t> pending_ms;
  };
  struct Opened {
    std::shared_ptr<Session> session;
    std::shared_ptr<const OpenedVideo> video;
  };
  // The proxy the video would be asked through is not used; its text
  // answers each request.
  struct Refused {
    std::string text;
  };
  struct Done {};
  using LazyState = std::variant<Idle, Failed, Queued, Opening, Opened, Refused, Done>;

  // What "thumbnails-open" hands back.
  struct OpenFailure {
    enum class Then { Retry, Refuse, End };
    Then then;
    std::string text;
    static OpenFailure of(const ThumbsError& error);
  };
  using OpenResult = base::Result<Opened, OpenFailure>;

  LazyThumbs(std::string url, ThumbsConfig config, std::unique_ptr<ThumbListener> listener, LazyHooks hooks);

  // Takes a slot and starts opening, or waits in line for one (Queued).
  // True when a slot was taken but the thread could not start: the caller
  // gives it back once state_mutex_ is released. state_mutex_ held.
  bool start_opening(ThumbsConfig config, std::optional<std::uint64_t> pending_ms);
  // Moves to Opening and starts "thumbnails-open" with the slot held;
  // false when the thread could not start. state_mutex_ held.
  bool spawn_opening(ThumbsConfig config, std::optional<std::uint64_t> pending_ms);
  bool take_offered_slot() override;
  // The body of "thumbnails-open".
  static void open_session(std::shared_ptr<LazyThumbs> self, ThumbsConfig config);
  OpenResult start_session(VideoOpening opening, const ThumbsConfig& config);
  void finish_opening(OpenResult result, ThumbsConfig config);
  // Replaces the state; the old one's session is stopped. state_mutex_ held.
  void put_state(LazyState next);
  void notify(ThumbEvent event);

  const std::string url_;
  const std::unique_ptr<ThumbListener> listener_;
  const LazyHooks hooks_;
  // Every source of the handle reads with it; set by close and on drop.
  const std::shared_ptr<std::atomic<bool>> cancel_ = std::make_shared<std::atomic<bool>>(false);
  std::mutex state_mutex_;  // taken before any session's mutex
  LazyState state_;         // guarded by state_mutex_
  // Set by close before it takes the lock; read by every thread about to
  // call the listener.
  std::atomic<bool> closed_{false};
};

}  // namespace palomerine::thumbs
