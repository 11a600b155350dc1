// download_messages.h: what travels on the download manager's channel. The
// dispatcher, the folder dialog and the shell send commands; workers send
// progress and their one finished report; the close path sends Close. Any thread may send; the thread
// "downloads" is the only receiver.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/src/channel.h"
#include "core/src/bridge/records_downloads.h"

namespace palomerine::core::downloads {

// Set by the manager to ask one worker to stop; the worker only reads it.
// Each start of a worker gets a new flag.
using StopFlag = std::shared_ptr<std::atomic<bool>>;

// How a worker ended.
struct JobOutcome {
  struct Done {};     // every file is present
  struct Stopped {};  // the worker saw its StopFlag
  struct Failed {
    std::string error;
  };
  using Value = std::variant<Done, Stopped, Failed>;
  Value value;
};

struct DownloadCommand {
  struct Add {
    std::vector<bridge::DownloadJob> jobs;
  };
  struct Pause {
    std::string id;
  };
  struct Resume {
    std::string id;
  };
  struct Retry {
    std::string id;
  };
  struct Remove {
    std::string id;
    bool files = false;  // delete the job's files too
  };
  struct List {};
  struct SetFolder {
    std::filesystem::path folder;
  };
  struct Config {
    std::uint32_t concurrent = 0;  // clamped to 1..4 by the manager
  };
  using Value = std::variant<Add, Pause, Resume, Retry, Remove, List, SetFolder, Config>;
  Value value;
};

struct DownloadMessage {
  struct Command {
    DownloadCommand command;
  };
  struct Progress {
    std::string id;
    std::uint64_t bytes = 0;  // of the video file, counted from its start
    std::optional<std::uint64_t> total;
  };
  struct Finished {
    std::string id;
    JobOutcome outcome;
    std::vector<std::string> written;  // the paths of the files and texts whose part files this run opened itself
  };
  // The program closes: the workers stop, their part files stay for the
  // next start, the list is saved and the thread ends. A worker that has not
  // reported by `until` is not waited for; its job is saved as downloading,
  // which the next start queues again.
  struct Close {
    std::chrono::steady_clock::time_point until;
  };
  using Value = std::variant<Command, Progress, Finished, Close>;
  Value value;
};

using DownloadSender = base::Sender<DownloadMessage>;

// Sends `command` without waiting; dropped silently when the manager is gone.
inline void send_download_command(const DownloadSender& sender, DownloadCommand command) {
  (void)sender.send(DownloadMessage{DownloadMessage::Command{std::move(command)}});
}

}  // namespace palomerine::core::downloads
