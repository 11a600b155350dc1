// download_manager_test.cpp: the manager's commands, reports, scheduling,
// publication and progress ticks, with workers that are only recorded.
#include "core/src/downloads/download_manager.h"

#include <fstream>

#include <gtest/gtest.h>

#include "base/src/log.h"
#include "core/src/bridge/outbound_json.h"
#include "core/src/downloads/download_store.h"
#include "core/src/downloads/download_sync.h"
#include "tests/rig/fixtures.h"
#include "tests/rig/temp_dir.h"

namespace palomerine::core::downloads {
namespace {

using bridge::DownloadJob;
using bridge::DownloadKind;
using namespace std::chrono_literals;

// Drives a real manager by handing it messages on the test's own thread, so no download runs and
// nothing needs waiting for. Commands go in through one helper, while two others play the workers
// by reporting progress and endings; a start callback only records what would have run. The list,
// the running map and the events are then checked directly, and the store file is really written
// in a temporary folder. Events and recorded starts pile up until they are taken, so a test takes
// them once before the step it wants to judge alone.
DownloadJob job_of(std::string id, std::string path = "") {
  // The default target follows the id, "a" giving a/a.mkv, so jobs with different ids do not block
  // each other over a shared file unless a test passes the path itself.
  if (path.empty()) path = id + "/" + id + ".mkv";
  return {id, "Title " + id, {{"https://h/" + id, path, DownloadKind::Video, {}}}, {}};
}

// Wires each callback of the manager to a member here, which lets a test see a command's whole
// effect as soon as the call returns.
class ManagerTest : public ::testing::Test {
 protected:
  ManagerTest() {
    auto [sender, inbox] = base::make_channel<DownloadMessage>();
    inbox_ = std::move(inbox);
    // The init-capture gives the callback a sender of its own, which outlives the constructor's
    // local binding.
    manager_.worker_sender = [sender = sender] { return sender; };
    manager_.folder = dir_.path() / "d";
    manager_.store = std::make_shared<StoreWriter>(store_path_);
    manager_.shared = std::make_shared<DownloadsShared>();
    manager_.events = [this](bridge::Outbound event) { events_.push_back(bridge::outbound_to_json(event)); };
    // A start is recorded even when the answer is false, so the record shows what the manager
    // tried, not what runs.
    manager_.start_worker = [this](WorkerStart start) {
      started_.push_back(std::move(start));
      return starts_work_;
    };
  }

  // Calls the handler directly instead of going through the channel; saving, scheduling and
  // sending have happened when this returns.
  void command(DownloadCommand::Value value) {
    handle_download_message(manager_, DownloadMessage{DownloadMessage::Command{DownloadCommand{std::move(value)}}});
  }
  // Plays a worker's last report. The paths in `written` are those the worker claims to have
  // written itself; without the argument it claims none.
  void finished(std::string id, JobOutcome::Value outcome, std::vector<std::string> written = {}) {
    handle_download_message(manager_, DownloadMessage{DownloadMessage::Finished{std::move(id), {std::move(outcome)},
                                                                                std::move(written)}});
  }
  void progress(std::string id, std::uint64_t bytes, std::optional<std::uint64_t> total) {
    handle_download_message(manager_, DownloadMessage{DownloadMessage::Progress{std::move(id), bytes, total}});
  }
  // "id:state" of every job, in list order.
  std::string states() const {
    // Jobs are separated by one space and an empty list gives "", so one comparison checks order,
    // membership and state together.
    std::string out;
    for (const Job& job : manager_.jobs) {
      out += (out.empty() ? "" : " ") + job.job.id + ":" + std::string(base::enum_name(job.state));
    }
    return out;
  }
  // Leaves the list empty, so the next call returns only what was sent in between.
  std::vector<std::string> take_events() { return std::exchange(events_, {}); }
  // Also forgets the starts it returns. Tests call it without using the result to discard the
  // starts of their setup.
  std::vector<std::string> started_ids() {
    std::vector<std::string> ids;
    for (const WorkerStart& start : started_) ids.push_back(start.job.id);
    started_.clear();
    return ids;
  }

  // Declared first because store_path_ is computed from it, and so that the folder outlives the
  // manager, which is destroyed before it.
  rig::TempDir dir_;
  const std::filesystem::path store_path_ = dir_.path() / "downloads.json";
  base::Receiver<DownloadMessage> inbox_;
  DownloadManager manager_;
  std::vector<std::string> events_;
  std::vector<WorkerStart> started_;
  // Set to false, it makes each start fail as if no thread could be had.
  bool starts_work_ = true;
};

// A refusal concerns one job, not the command: eleven of the fourteen table rows are refused, and
// the three good ones between them are still taken.
TEST_F(ManagerTest, AddRefusesBadJobsOneByOneWithTheirReasons) {
  // Sixty-four characters is the longest id accepted; the table holds the same letter 65 times as
  // the first length refused.
  const std::string id64(64, 'a');
  const struct {
    DownloadJob job;
    const char* reason;  // "" when accepted
  } kCases[] = {
      {job_of(id64), ""},
      {job_of("A-z_09"), ""},
      {job_of(std::string(65, 'a')), "bad id"},
      {job_of(""), "bad id"},
      {job_of("a.b", "x.mkv"), "bad id"},
      {job_of("\xc3\xa9", "x.mkv"), "bad id"},
      {{"u1", "T", {{"HTTP://h/v", "v.mkv", DownloadKind::Video, {}}}, {}}, "only http(s) addresses"},
      {{"u2", "T", {{"ftp://h/v", "v.mkv", DownloadKind::Video, {}}}, {}}, "only http(s) addresses"},
      {{"u3", "T", {{"https://", "v.mkv", DownloadKind::Video, {}}}, {}}, ""},
      {{"h1", "T", {{"https://h", "v.mkv", DownloadKind::Video, {{"X Y", "v"}}}}, {}}, "header X Y is not allowed"},
      {{"h2", "T", {{"https://h", "v.mkv", DownloadKind::Video, {{"Referer", "a\tb"}}}}, {}},
       "header Referer is not allowed"},
      {{"p1", "T", {{"https://h", "../v.mkv", DownloadKind::Video, {}}}, {}}, "../v.mkv is not a relative path"},
      {{"p2", "T", {{"https://h", "v.mkv", DownloadKind::Video, {}}}, {{"a/con.json", "{}"}}},
       "con.json is not a usable name"},
      {{"p3", "T", {{"https://h", "v.exe", DownloadKind::Video, {}}}, {}}, "v.exe is not a media file"},
  };
  std::vector<DownloadJob> jobs;
  for (const auto& c : kCases) jobs.push_back(c.job);
  jobs.push_back(job_of(id64, "again.mkv"));  // a second job with a known id: dropped without a word
  command(DownloadCommand::Add{jobs});
  std::vector<std::string> expected;
  // Errors come in the order of the jobs. An accepted row has an empty reason, whose first
  // character is the terminator, and adds nothing here.
  for (const auto& c : kCases) {
    if (*c.reason) expected.push_back(R"({"type":"error","message":"Can't download )" + c.job.title + ": " + c.reason + "\"}");
  }
  std::vector<std::string> events = take_events();
  // Has to be an ASSERT: with no events at all, the `end() - 1` below would step before the start
  // of the vector.
  ASSERT_EQ(events.size(), expected.size() + 1);  // one state event, after the whole command
  EXPECT_EQ(std::vector<std::string>(events.begin(), events.end() - 1), expected);
  EXPECT_TRUE(events.back().starts_with(R"({"type":"download-state")"));
  // Two may run: the first two accepted jobs start.
  EXPECT_EQ(states(), id64 + ":downloading A-z_09:downloading u3:queued");
  EXPECT_EQ(started_ids(), (std::vector<std::string>{id64, "A-z_09"}));
  // The download folder is copied onto the job when it is added, which is why a later change of
  // folder leaves older jobs where they are.
  EXPECT_EQ(manager_.jobs[0].folder, dir_.path() / "d");
}

// The page chooses the title and the error quotes it, so the message has to be cut before it is
// sent on.
TEST_F(ManagerTest, ARefusedJobWithAHugeTitleGetsABoundedError) {
  DownloadJob job = job_of("huge");
  job.title = std::string(10'485'760, 't');
  command(DownloadCommand::Add{{std::move(job)}});
  const auto events = take_events();
  ASSERT_EQ(events.size(), 2u);
  // The cut text is exactly kMaxMessageBytes long: 15 bytes of "Can't download ", 3 for the
  // ellipsis and 17 for " (10485806 bytes)" make the 35 taken off. The number is the uncut length:
  // 15 + 10485760 for the title + 2 for ": " + 29 for the reason.
  const std::string text = "Can't download " + std::string(base::kMaxMessageBytes - 35, 't') +
                           "\u2026 (10485806 bytes)";  // the reason, "the job holds more than 1 MiB", is past the cut
  // Compared inside EXPECT_TRUE so that a failure prints the size and not both long texts.
  EXPECT_TRUE(events[0] == R"({"type":"error","message":")" + text + "\"}") << events[0].size() << " bytes";
  EXPECT_TRUE(manager_.jobs.empty());
}

TEST_F(ManagerTest, JobsAreTakenOnlyWhileTheStoreCanBeReadBack) {
  // Control characters are written as six bytes each: the stored form is
  // what counts, not the text the page sent.
  const auto job_with_text = [](std::string id, std::size_t size, char fill) {
    DownloadJob job = job_of(id);
    job.texts.push_back({id + "/" + id + ".json", std::string(size, fill)});
    return job;
  };
  // The first text fills 1 MiB alone, before the rest of its job is counted. The second is only
  // 180,000 bytes as sent, but 180,000 * 6 = 1,080,000 as stored, which is over 1,048,576.
  command(DownloadCommand::Add{{job_with_text("big", 1u << 20, 'x'), job_with_text("wide", 180'000, '\x01')}});
  auto events = take_events();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0], R"({"type":"error","message":"Can't download Title big: the job holds more than 1 MiB"})");
  EXPECT_EQ(events[1], R"({"type":"error","message":"Can't download Title wide: the job holds more than 1 MiB"})");
  EXPECT_TRUE(manager_.jobs.empty());

  std::vector<DownloadJob> many;
  // Each of these is 160,000 * 6 = 960,000 bytes when stored, small enough for one job, but eighty
  // of them come to 76.8 million and do not all fit in the list.
  for (int i = 0; i < 80; ++i) many.push_back(job_with_text("j" + std::to_string(i), 160'000, '\x01'));
  command(DownloadCommand::Add{std::move(many)});
  events = take_events();
  const std::size_t taken = manager_.jobs.size();
  ASSERT_GT(taken, 60u);
  ASSERT_LT(taken, 80u);
  // One error for each job left out, and one state event for the whole command.
  ASSERT_EQ(events.size(), 80 - taken + 1);
  // Ids count up from j0 and the jobs are taken in order, so the first one refused carries the
  // number of those taken: with 69 taken, j0 to j68 are held and the error names j69.
  EXPECT_EQ(events[0], R"({"type":"error","message":"Can't download Title j)" + std::to_string(taken) +
                           R"(: the download list is full"})");
  // The jobs it holds fail with the longest error a worker may give.
  finished("j0", JobOutcome::Failed{std::string(100'000, '\x01')});
  // An error is stored with its job, so a list filled to the limit by its jobs alone would outgrow
  // the file's bound as soon as one failed.
  EXPECT_LE(std::filesystem::file_size(store_path_), kMaxStoreBytes);
  const StoreContents stored = load_download_store(store_path_, "/none");
  EXPECT_EQ(stored.jobs.size(), taken);
}

TEST_F(ManagerTest, StateEventStoreAndSnapshotFollowEveryChange) {
  command(DownloadCommand::Add{{job_of("a"), job_of("b"), job_of("c")}});
  EXPECT_EQ(started_ids(), (std::vector<std::string>{"a", "b"}));
  // The first report has no total and the second brings one; the later values replace the earlier
  // ones.
  progress("a", 1000, std::nullopt);
  progress("a", 4000, 9000);
  EXPECT_TRUE(take_events().size() == 1);  // progress alone sends nothing
  // Frees one of the two slots, and c is started within the same call, so the single event that
  // follows already shows c downloading.
  finished("a", JobOutcome::Done{});
  EXPECT_EQ(states(), "a:done b:downloading c:downloading");
  EXPECT_EQ(started_ids(), (std::vector<std::string>{"c"}));
  const std::string folder = (dir_.path() / "d").string();
  const auto events = take_events();
  ASSERT_EQ(events.size(), 1u);
  // Job a's last report said 4000 of 9000, yet it is listed with 9000: being done raises the bytes
  // to the known total. Its video path appears only now, while b and c still have null.
  EXPECT_EQ(events[0], R"({"type":"download-state","folder":")" + folder + R"(","jobs":[)"
                       R"({"id":"a","state":"done","bytes":9000,"total":9000,"error":null,"video":")" + folder +
                           R"(/a/a.mkv","subtitles":[]},)"
                           R"({"id":"b","state":"downloading","bytes":0,"total":null,"error":null,"video":null,"subtitles":[]},)"
                           R"({"id":"c","state":"downloading","bytes":0,"total":null,"error":null,"video":null,"subtitles":[]}]})");
  // The doubled slash must not matter: the question is about the file, not the spelling of its
  // path.
  EXPECT_TRUE(is_downloaded_file(*manager_.shared, folder + "/a//a.mkv"));
  // Job b is still downloading, so its target does not count as a downloaded file yet.
  EXPECT_FALSE(is_downloaded_file(*manager_.shared, folder + "/b/b.mkv"));
  EXPECT_EQ(downloads_folder(*manager_.shared), dir_.path() / "d");
  // The folder of a job is where its video goes, here d/b for b/b.mkv, and not the download folder
  // itself.
  EXPECT_EQ(download_job_folder(*manager_.shared, "b"), dir_.path() / "d" / "b");
  EXPECT_EQ(download_job_folder(*manager_.shared, "x"), std::nullopt);
  const StoreContents stored = load_download_store(store_path_, "/none");
  ASSERT_EQ(stored.jobs.size(), 3u);
  EXPECT_EQ(stored.jobs[0], manager_.jobs[0]);
  EXPECT_EQ(stored.jobs[1].state, DownloadState::Queued);  // stored as downloading, loaded as queued

  // A job done without a known total stores its bytes; without a video both are 0.
  finished("b", JobOutcome::Failed{"http status: 503"});
  EXPECT_EQ(manager_.jobs[1].error, "http status: 503");
  progress("c", 777, std::nullopt);
  finished("c", JobOutcome::Done{});
  EXPECT_EQ(manager_.jobs[2].total, 777u);
  EXPECT_EQ(manager_.jobs[2].bytes, 777u);

  // "download-list" with no change still saves and answers.
  std::filesystem::remove(store_path_);
  // Drops the events of the reports on b and c, so that the one counted below is the answer to the
  // list command.
  take_events();
  command(DownloadCommand::List{});
  EXPECT_EQ(take_events().size(), 1u);
  EXPECT_TRUE(std::filesystem::exists(store_path_));
}

TEST_F(ManagerTest, TheStoreHoldsTheListAsItIsThroughEveryChangeOfAJob) {
  // Each job's unchanging text is written once and kept: what is stored
  // must still be the list as it is, also for an id that was refused,
  // removed and added again with other contents.
  const auto stored_is_the_list = [this] {
    // Compares the file byte for byte with a text built afresh from the live list, so a piece kept
    // too long for any job shows up as a difference.
    return rig::read_file(store_path_.string()) ==
           download_store_text(manager_.folder, manager_.concurrent, manager_.jobs).value();
  };
  DownloadJob big = job_of("a");
  // Makes the job too large to be taken. Its id is then used again without this text, which must
  // not turn up in the store.
  big.texts.push_back({"a/a.json", std::string(1u << 20, 'x')});
  command(DownloadCommand::Add{{big, job_of("b")}});
  EXPECT_EQ(states(), "b:downloading");
  command(DownloadCommand::Add{{job_of("a")}});
  EXPECT_EQ(states(), "b:downloading a:downloading");
  EXPECT_TRUE(stored_is_the_list());
  progress("a", 300, 900);
  finished("a", JobOutcome::Failed{"http status: 503"}, {"a/a.mkv"});
  EXPECT_TRUE(stored_is_the_list());
  // Job b is removed while its worker still runs and comes back two commands later with another
  // path and another folder, so nothing kept for the old b may be used for the new one.
  command(DownloadCommand::Remove{"b", false});
  command(DownloadCommand::SetFolder{dir_.path() / "e"});
  command(DownloadCommand::Add{{job_of("b", "other/b.mkv")}});
  // Raises the limit to four so that a lack of slots cannot be what keeps b queued.
  command(DownloadCommand::Config{4});
  EXPECT_EQ(states(), "a:failed b:queued");  // behind the old worker of "b"
  EXPECT_TRUE(stored_is_the_list());
  EXPECT_EQ(load_download_store(store_path_, "/none").jobs[1].folder, dir_.path() / "e");
}

TEST_F(ManagerTest, PauseResumeRetryMoveOnlyTheStatesTheyApplyTo) {
  command(DownloadCommand::Add{{job_of("a"), job_of("b"), job_of("c")}});
  finished("a", JobOutcome::Done{});
  finished("b", JobOutcome::Failed{"x"});
  EXPECT_EQ(states(), "a:done b:failed c:downloading");
  take_events();
  // Steps build on each other, and a command that does not fit the state leaves it alone: done a
  // cannot be paused, failed b cannot be resumed but can be paused, and paused b does not react to
  // retry. Resumed at last, b finds a free slot and goes straight to downloading.
  const struct {
    DownloadCommand::Value command;
    const char* states;
  } kSteps[] = {
      {DownloadCommand::Pause{"a"}, "a:done b:failed c:downloading"},
      {DownloadCommand::Resume{"b"}, "a:done b:failed c:downloading"},
      {DownloadCommand::Pause{"b"}, "a:done b:paused c:downloading"},
      {DownloadCommand::Retry{"b"}, "a:done b:paused c:downloading"},
      {DownloadCommand::Resume{"b"}, "a:done b:downloading c:downloading"},
      {DownloadCommand::Pause{"nobody"}, "a:done b:downloading c:downloading"},
  };
  for (const auto& step : kSteps) {
    command(step.command);
    EXPECT_EQ(states(), step.states);
    // Even a command that changed nothing is answered with one state event, so the page can
    // correct what it shows.
    EXPECT_EQ(take_events().size(), 1u);
  }
  // The "x" b failed with must not stay on a job that is running again.
  EXPECT_FALSE(manager_.jobs[1].error.has_value());

  // Pause and resume before the worker stopped: queued at once, started only
  // after the old worker's report.
  started_ids();
  const StopFlag flag = manager_.running.at("c").stop;
  command(DownloadCommand::Pause{"c"});
  // Pausing only asks: the worker watches this flag and keeps its slot until it reports.
  EXPECT_TRUE(flag->load());
  command(DownloadCommand::Resume{"c"});
  EXPECT_EQ(states(), "a:done b:downloading c:queued");
  EXPECT_TRUE(started_ids().empty());
  // The stopped report belongs to the run before the resume, so it must not turn the job back to
  // paused; it only clears the way for a new worker.
  finished("c", JobOutcome::Stopped{});
  EXPECT_EQ(states(), "a:done b:downloading c:downloading");
  EXPECT_EQ(started_ids(), (std::vector<std::string>{"c"}));
}

TEST_F(ManagerTest, ConcurrencyIsClampedAndOnlyNewStartsFollowIt) {
  command(DownloadCommand::Add{{job_of("a"), job_of("b"), job_of("c"), job_of("d"), job_of("e")}});
  EXPECT_EQ(started_ids().size(), 2u);
  command(DownloadCommand::Config{3});
  EXPECT_EQ(started_ids(), (std::vector<std::string>{"c"}));
  // Out of range is clamped, not refused: 7 becomes 4 here, and 0 becomes 1 below.
  command(DownloadCommand::Config{7});
  EXPECT_EQ(manager_.concurrent, 4u);
  EXPECT_EQ(started_ids(), (std::vector<std::string>{"d"}));
  // Lowering the limit stops nobody. Four jobs still run against a limit of one, so the next three
  // endings start nothing, and e has to wait until d, the last of them, is done.
  command(DownloadCommand::Config{0});
  EXPECT_EQ(manager_.concurrent, 1u);
  finished("a", JobOutcome::Done{});
  finished("b", JobOutcome::Done{});
  finished("c", JobOutcome::Done{});
  EXPECT_TRUE(started_ids().empty());
  finished("d", JobOutcome::Done{});
  EXPECT_EQ(started_ids(), (std::vector<std::string>{"e"}));
}

TEST_F(ManagerTest, JobsWritingTheSameFileNeverRunTogether) {
  // Both spellings lead to d/Show/e1.mkv. Job b is passed over and not waited for, so c behind it
  // takes the second slot.
  command(DownloadCommand::Add{{job_of("a", "Show/e1.mkv"), job_of("b", "Show//e1.mkv"), job_of("c")}});
  EXPECT_EQ(started_ids(), (std::vector<std::string>{"a", "c"}));
  finished("a", JobOutcome::Done{});
  EXPECT_EQ(started_ids(), (std::vector<std::string>{"b"}));
}

TEST_F(ManagerTest, RemovingAJobKeepsItsSlotUntilItsWorkerReports) {
  command(DownloadCommand::Add{{job_of("a"), job_of("b"), job_of("c")}});
  started_ids();
  take_events();
  // Removing an unknown id sends no event at all, unlike pausing one.
  command(DownloadCommand::Remove{"nobody", true});
  EXPECT_TRUE(take_events().empty());

  const auto folder = dir_.path() / "d";
  std::filesystem::create_directories(folder / "a");
  std::ofstream(folder / "a" / "a.mkv.part") << "half";
  const StopFlag flag = manager_.running.at("a").stop;
  command(DownloadCommand::Remove{"a", true});
  EXPECT_TRUE(flag->load());
  // Only two may run and the removed job's worker still counts as one of them, so c stays queued.
  EXPECT_EQ(states(), "b:downloading c:queued");
  EXPECT_TRUE(std::filesystem::exists(folder / "a" / "a.mkv.part"));  // its worker may still write
  EXPECT_TRUE(started_ids().empty());

  // The id comes back before the old worker has reported: the old reports
  // concern the removed job, not the new one.
  command(DownloadCommand::Add{{job_of("a", "again/a.mkv")}});
  progress("a", 999, 1000);
  // This late report does three things: it carries out the deletion put off above, frees the slot
  // for c, and leaves the new a untouched. That one stays queued because b and c now fill both
  // slots.
  finished("a", JobOutcome::Done{}, {"a/a.mkv"});
  EXPECT_FALSE(std::filesystem::exists(folder / "a"));
  EXPECT_TRUE(std::filesystem::exists(folder));
  EXPECT_EQ(states(), "b:downloading c:downloading a:queued");
  // The 999 bytes reported above were the removed job's.
  EXPECT_EQ(manager_.jobs[2].bytes, 0u);
  EXPECT_EQ(started_ids(), (std::vector<std::string>{"c"}));
}

TEST_F(ManagerTest, DeletingFilesKeepsWhatOtherJobsUseAndTheJobFolder) {
  const auto folder = dir_.path() / "d";
  Job gone;
  gone.job = {"g",
              "G",
              {{"https://h/v", "Show/Season 1/e1.mkv", DownloadKind::Video, {}},
               {"https://h/s", "Show/Season 1/e1.srt", DownloadKind::Subtitle, {}}},
              {{"Show/Season 1/e1.json", "{}"}}};
  gone.folder = folder;
  // What a job reported as written is what may be deleted under its final name. The part file is
  // not listed here and is still expected to go.
  gone.written = {"Show/Season 1/e1.json", "Show/Season 1/e1.srt", "Show/Season 1/e1.mkv"};
  Job other;
  other.job = {"o", "O", {{"https://h/s", "Show/Season 1/e1.srt", DownloadKind::Subtitle, {}}}, {}};
  other.folder = folder;
  for (const char* name : {"e1.mkv", "e1.mkv.part", "e1.srt", "e1.json"}) {
    std::filesystem::create_directories(folder / "Show/Season 1");
    std::ofstream(folder / "Show/Season 1" / name) << name;
  }
  // Job o also lists e1.srt, so that file stays although g wrote it, and with it the folders that
  // hold it.
  delete_job_files(std::vector<Job>{other}, gone);
  EXPECT_FALSE(std::filesystem::exists(folder / "Show/Season 1/e1.mkv"));
  EXPECT_FALSE(std::filesystem::exists(folder / "Show/Season 1/e1.mkv.part"));
  EXPECT_FALSE(std::filesystem::exists(folder / "Show/Season 1/e1.json"));
  EXPECT_TRUE(std::filesystem::exists(folder / "Show/Season 1/e1.srt"));

  // With no other job left, the subtitle goes too. That empties Season 1 and then Show, which are
  // removed in turn; the climb stops at the download folder.
  delete_job_files({}, gone);
  EXPECT_FALSE(std::filesystem::exists(folder / "Show"));
  EXPECT_TRUE(std::filesystem::exists(folder));

  // A link planted in the folder is not followed.
  rig::TempDir outside;
  std::ofstream(outside.path() / "e1.mkv") << "mine";
  std::filesystem::create_directory_symlink(outside.path(), folder / "Show");
  delete_job_files({}, gone);
  EXPECT_TRUE(std::filesystem::exists(outside.path() / "e1.mkv"));
}

TEST_F(ManagerTest, AFolderWhoseNameIsNotUtf8IsRefusedAndTheCurrentOneKept) {
  const auto kept = dir_.path() / "d";
  command(DownloadCommand::Add{{job_of("a")}});
  finished("a", JobOutcome::Done{});
  take_events();
  // The lone byte E9 is followed by a plain letter, so it is no UTF-8 sequence. The error shows
  // U+FFFD in its place, which keeps the event itself valid text.
  command(DownloadCommand::SetFolder{dir_.path() / "Vid\xe9os"});  // Latin-1
  const auto events = take_events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0], R"({"type":"error","message":"Can't download into )" + dir_.path().string() +
                           "/Vid\xef\xbf\xbdos: the folder's name is not UTF-8\"}");
  EXPECT_TRUE(events[1].starts_with(R"({"type":"download-state","folder":")" + kept.string() + "\""));
  // A job added after the refusal must still get the old folder, in memory and in the store.
  command(DownloadCommand::Add{{job_of("b")}});
  EXPECT_EQ(manager_.jobs[1].folder, kept);
  const StoreContents stored = load_download_store(store_path_, "/none");
  EXPECT_EQ(stored.folder, kept);
  EXPECT_EQ(stored.jobs.size(), 2u);

  command(DownloadCommand::SetFolder{dir_.path() / "Vid\xc3\xa9os"});  // the same name in UTF-8
  EXPECT_EQ(manager_.folder, dir_.path() / "Vid\xc3\xa9os");
}

TEST_F(ManagerTest, AWorkerThatCannotStartFailsItsJobAndFreesTheSlot) {
  starts_work_ = false;
  command(DownloadCommand::Add{{job_of("a")}});
  EXPECT_EQ(states(), "a:failed");
  // An entry left here would hold its slot for good, since no worker exists to report and clear
  // it.
  EXPECT_TRUE(manager_.running.empty());
  EXPECT_EQ(manager_.jobs[0].error, "could not start a download thread");
}

TEST_F(ManagerTest, ProgressTicksMeasureSpeedOverWindowsOfTwoSeconds) {
  command(DownloadCommand::Add{{job_of("a")}});
  take_events();
  // Time is passed in, so six seconds of ticks take no real time.
  const SteadyTime t0{};
  const struct {
    std::chrono::milliseconds at;
    std::uint64_t bytes;
    std::uint64_t speed;
  } kTicks[] = {
      {0ms, 0, 0},       {500ms, 500'000, 0},       {1500ms, 1'500'000, 0}, {2000ms, 2'000'000, 1'000'000},
      {2500ms, 2'500'000, 1'000'000}, {4000ms, 4'000'000, 1'000'000}, {4500ms, 1000, 1'000'000}, {6000ms, 5000, 0},
  };
  for (const auto& tick : kTicks) {
    SCOPED_TRACE(tick.at.count());
    progress("a", tick.bytes, std::nullopt);
    // The report before it only stores the numbers; the tick is what sends them, once for the one
    // running job.
    progress_tick(manager_, t0 + tick.at);
    const auto events = take_events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0], R"({"type":"download-progress","id":"a","bytes":)" + std::to_string(tick.bytes) +
                             R"(,"total":null,"speed":)" + std::to_string(tick.speed) + "}");
  }
}

}  // namespace
}  // namespace palomerine::core::downloads
