// open_session.cpp: the "thumbnails-open" thread of a LazyThumbs: opening the
// video, then starting its fetch workers and its render thread.
#include <optional>
#include <utility>
#include <vector>

#include "base/src/thread.h"
#include "thumbs/src/fetch_worker.h"
#include "thumbs/src/lazy.h"
#include "thumbs/src/open_video.h"

namespace palomerine::thumbs {

void LazyThumbs::open_session(std::shared_ptr<LazyThumbs> self, ThumbsConfig config) {
  auto opening = open_video(self->url_, config);
  if (!opening.has_value()) {
    self->finish_opening(base::unexpected(OpenFailure::of(opening.error())), std::move(config));
    return;
  }
  auto result = self->start_session(std::move(opening).value(), config);
  self->finish_opening(std::move(result), std::move(config));
}

// A transport failure is worth another try later; a request never sent
// because the proxy it would take is not used would fail the same way every
// time; any other failure ends the handle.
LazyThumbs::OpenFailure LazyThumbs::OpenFailure::of(const ThumbsError& error) {
  using Kind = container::ContainerError::Kind;
  const std::optional<Kind> kind = container_error_kind(error);
  Then then = Then::End;
  if (kind) {
    switch (*kind) {
      case Kind::Http:
        then = Then::Retry;
        break;
      case Kind::Proxy:
        then = Then::Refuse;
        break;
      case Kind::BudgetSpent:
      case Kind::NoIndex:
      case Kind::Unsupported:
      case Kind::Malformed:
        break;
    }
  }
  return OpenFailure{then, thumbs_error_fmt(error)};
}

LazyThumbs::OpenResult LazyThumbs::start_session(VideoOpening opening, const ThumbsConfig& config) {
  auto session = std::make_shared<Session>();
  auto video = std::make_shared<const OpenedVideo>(std::move(opening.video));
  const std::uint64_t workers = std::max<std::uint64_t>(config.fetch_threads, 1);

  // Every worker reads through its own Source; all but the last are copies
  // of the opened one sharing its connections.
  std::vector<container::Source> sources;
  for (std::uint64_t i = 1; i < workers; ++i) {
    auto copy = container::source_clone(opening.source);
    if (!copy.has_value()) {
      return base::unexpected(OpenFailure::of(ThumbsError::container(std::move(copy).error())));
    }
    sources.push_back(std::move(copy).value());
  }
  sources.push_back(std::move(opening.source));

  // A thread that cannot start ends the handle: the threads already running
  // leave through the stopped session.
  auto give_up = [&](std::string text) {
    session->stop();
    return base::unexpected(OpenFailure{OpenFailure::Then::End, std::move(text)});
  };
  for (auto& source : sources) {
    FetchWorker worker{std::move(source), opening.codec, video, session, opening.size_estimate, {}};
    auto started = base::spawn_thread("thumbs-fetch", [worker = std::move(worker)]() mutable {
      run_fetch_thread(std::move(worker));
    });
    if (!started.has_value()) return give_up("spawning a thread: " + std::move(started).error());
    started.value().detach();
  }

  std::weak_ptr<LazyThumbs> handle = weak_from_this();
  RenderLaunch launch{
      .config = config,
      .codec = opening.codec.kind,
      .out_width = opening.out_width,
      .out_height = opening.out_height,
      .session = session,
      .video = video,
      .deliver =
          [handle](std::shared_ptr<const Thumb> thumb) {
            if (auto owner = handle.lock()) owner->notify(ThumbEvent{ThumbEvent::Thumb{std::move(thumb)}});
          },
  };
  if (auto failure = hooks_.start_render(std::move(launch))) return give_up(std::move(*failure));
  return Opened{std::move(session), std::move(video)};
}

}  // namespace palomerine::thumbs
