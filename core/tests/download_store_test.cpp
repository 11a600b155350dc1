// download_store_test.cpp: reading, writing and loading downloads.json.
#include "core/src/downloads/download_store.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <random>

#include <gtest/gtest.h>

#include "tests/rig/captured_log.h"
#include "tests/rig/fixtures.h"
#include "tests/rig/temp_dir.h"

namespace palomerine::core::downloads {
namespace {

void write_text(const std::filesystem::path& path, std::string_view text) {
  std::ofstream(path, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
}

Job sample_job() {
  Job job;
  job.job = {"e1",
             "Show \xc3\xa9pisode 1",
             {{"https://h/v.mkv", "Show/e1.mkv", DownloadKind::Video, {{"Referer", "https://h/"}, {"Cookie", "s=1"}}},
              {"https://h/e1.srt", "Show/e1.srt", DownloadKind::Subtitle, {}}},
             {{"Show/e1.json", "{\"a\":\"\\n\"}\n"}}};
  job.folder = "/v/Palomerine";
  job.state = DownloadState::Failed;
  job.bytes = 1000;
  job.total = 5000;
  job.error = "http status: 503";
  return job;
}

TEST(DownloadStore, WritesOneCompactLineInTheFixedKeyOrder) {
  Job bare;
  bare.job = {"b", "B", {{"http://h/b.mp4", "b.mp4", DownloadKind::Image, {}}}, {}};
  bare.folder = "/d";
  const std::vector<Job> jobs = {sample_job(), bare};
  EXPECT_EQ(download_store_text("/v/Palomerine", 3, jobs).value(),
            R"({"folder":"/v/Palomerine","concurrent":3,"jobs":[)"
            R"({"id":"e1","title":"Show )" "\xc3\xa9" R"(pisode 1","files":[)"
            R"({"url":"https://h/v.mkv","path":"Show/e1.mkv","kind":"video","headers":{"Cookie":"s=1","Referer":"https://h/"}},)"
            R"({"url":"https://h/e1.srt","path":"Show/e1.srt","kind":"subtitle"}],)"
            R"("texts":[{"path":"Show/e1.json","text":"{\"a\":\"\\n\"}\n"}],)"
            R"("folder":"/v/Palomerine","state":"failed","bytes":1000,"total":5000,"error":"http status: 503"},)"
            R"({"id":"b","title":"B","files":[{"url":"http://h/b.mp4","path":"b.mp4","kind":"image"}],"texts":[],)"
            R"("folder":"/d","state":"queued","bytes":0,"total":null,"error":null}]})");
}

TEST(DownloadStore, WhatIsWrittenReadsBackEqual) {
  Job wrote = sample_job();
  wrote.job.id = "e2";
  wrote.written = {"Show/e1.json", "Show/e1.mkv"};
  // A stored list may hold an id twice; each job is written as it is.
  Job again = sample_job();
  again.job.title = "Again";
  again.folder = "/w";
  const std::vector<Job> jobs = {sample_job(), wrote, again};
  const std::string text = download_store_text("/f", 4, jobs).value();
  EXPECT_NE(text.find(R"("error":"http status: 503","written":["Show/e1.json","Show/e1.mkv"]})"), std::string::npos);
  const auto saved = read_download_store(text);
  ASSERT_TRUE(saved.has_value()) << saved.error();
  EXPECT_EQ(saved.value().folder, std::filesystem::path("/f"));
  EXPECT_EQ(saved.value().concurrent, 4u);
  EXPECT_EQ(saved.value().jobs, jobs);
}

TEST(DownloadStore, APathThatIsNotUtf8CannotBeWritten) {
  Job job = sample_job();
  EXPECT_FALSE(download_store_text("/d/\xff", 2, {}).has_value());
  job.folder = "/d/\xc3";
  EXPECT_FALSE(download_store_text("/d", 2, std::vector<Job>{job}).has_value());
}

// A job in the stored form, with `extra` members spliced in after "bytes".
std::string stored_job(std::string_view state = "paused", std::string_view extra = "") {
  return R"({"id":"a","title":"A","files":[{"url":"https://h/v","path":"A/v.mkv","kind":"video"}],)"
         R"("folder":"/s","state":")" +
         std::string(state) + R"(","bytes":1000)" + std::string(extra) + "}";
}

TEST(DownloadStore, LoadingAppliesDefaultsClampsAndRefusesTheWholeFileAtAnyFault) {
  rig::TempDir dir;
  const auto store = dir.path() / "downloads.json";
  const std::filesystem::path def = "/default";
  const std::string job = stored_job();
  const std::string deep = std::string(129, '[') + std::string(129, ']');
  const struct {
    const char* name;
    std::string text;  // "-" for no file
    std::string folder;
    std::uint32_t concurrent;
    std::size_t jobs;
  } kCases[] = {
      {"no file", "-", "/default", 2, 0},
      {"folder and concurrency", R"({"folder":"/x","concurrent":3,"jobs":[]})", "/x", 3, 0},
      {"concurrent 0", R"({"folder":"/x","concurrent":0,"jobs":[]})", "/x", 1, 0},
      {"concurrent 9", R"({"folder":"/x","concurrent":9,"jobs":[]})", "/x", 4, 0},
      {"concurrent null", R"({"folder":"/x","concurrent":null,"jobs":[]})", "/x", 2, 0},
      {"no concurrent, null folder", R"({"folder":null,"jobs":[]})", "/default", 2, 0},
      {"only jobs, blanks around", " \t\r\n{\"jobs\":[" + job + "]}\n\t ", "/default", 2, 1},
      {"array form", R"(["/x",3,[)" + job + "]]", "/x", 3, 1},
      {"unknown keys skipped", R"({"x":{"y":[1,{"z":null}]},"jobs":[)" + stored_job("done", R"(,"more":[true])") + "]}",
       "/default", 2, 1},
      {"concurrent -1", R"({"folder":"/x","concurrent":-1,"jobs":[]})", "/default", 2, 0},
      {"concurrent 2^32", R"({"folder":"/x","concurrent":4294967296,"jobs":[]})", "/default", 2, 0},
      {"concurrent 2.0", R"({"folder":"/x","concurrent":2.0,"jobs":[]})", "/default", 2, 0},
      {"empty object", "{}", "/default", 2, 0},
      {"no jobs", R"({"folder":"/x","concurrent":3})", "/default", 2, 0},
      {"array form too short", R"(["/x",3])", "/default", 2, 0},
      {"state outside the list", R"({"folder":"/x","jobs":[)" + job + "," + stored_job("stopped") + "]}", "/default", 2,
       0},
      {"kind outside the list", R"({"folder":"/x","jobs":[{"id":"a","title":"A","files":[{"url":"u","path":"p","kind":"audio"}],"folder":"/s","state":"done","bytes":0}]})",
       "/default", 2, 0},
      {"job without bytes", R"({"folder":"/x","jobs":[{"id":"a","title":"A","files":[],"folder":"/s","state":"done"}]})",
       "/default", 2, 0},
      {"job as an array", R"({"folder":"/x","jobs":[["a","A",[]]]})", "/default", 2, 0},
      {"written null", R"({"jobs":[)" + stored_job("done", R"(,"written":null)") + "]}", "/default", 2, 0},
      {"bytes negative", R"({"jobs":[)" + stored_job("done", R"(,"total":-1)") + "]}", "/default", 2, 0},
      {"total beyond u64", R"({"jobs":[)" + stored_job("done", R"(,"total":18446744073709551616)") + "]}", "/default", 2, 0},
      {"jobs twice", R"({"folder":"/x","jobs":[],"jobs":[]})", "/default", 2, 0},
      {"id twice", R"({"jobs":[)" + stored_job("done", R"(,"id":"b")") + "]}", "/default", 2, 0},
      {"byte-order mark", "\xef\xbb\xbf{\"jobs\":[]}", "/default", 2, 0},
      {"a second value", R"({"folder":"/x","jobs":[]} {})", "/default", 2, 0},
      {"bad JSON in a skipped key", R"({"folder":"/x","x":[1,],"jobs":[]})", "/default", 2, 0},
      {"too deep in a skipped key", R"({"folder":"/x","x":)" + deep + R"(,"jobs":[]})", "/default", 2, 0},
      {"not UTF-8", "{\"folder\":\"/x\xff\",\"jobs\":[]}", "/default", 2, 0},
      {"empty file", "", "/default", 2, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(store);
    if (c.text != "-") write_text(store, c.text);
    const StoreContents loaded = load_download_store(store, def);
    EXPECT_EQ(loaded.folder, std::filesystem::path(c.folder));
    EXPECT_EQ(loaded.concurrent, c.concurrent);
    EXPECT_EQ(loaded.jobs.size(), c.jobs);
  }
}

TEST(DownloadStore, LoadingQueuesInterruptedJobsAndKeepsEverythingElse) {
  rig::TempDir dir;
  const auto store = dir.path() / "downloads.json";
  write_text(store, R"({"jobs":[)" + stored_job("downloading") + "," + stored_job("failed", R"(,"total":null,"error":"x")") +
                        "]}");
  const StoreContents loaded = load_download_store(store, "/d");
  ASSERT_EQ(loaded.jobs.size(), 2u);
  EXPECT_EQ(loaded.jobs[0].state, DownloadState::Queued);
  EXPECT_EQ(loaded.jobs[0].bytes, 1000u);
  EXPECT_EQ(loaded.jobs[0].folder, std::filesystem::path("/s"));
  EXPECT_TRUE(loaded.jobs[0].job.texts.empty());
  EXPECT_EQ(loaded.jobs[0].total, std::nullopt);
  EXPECT_EQ(loaded.jobs[1].state, DownloadState::Failed);
  EXPECT_EQ(loaded.jobs[1].error, "x");
}

TEST(DownloadStore, SavesAreOwnerOnlyByteIdenticalAndReplaceTheFileWhole) {
  rig::TempDir dir;
  const auto store = dir.path() / "downloads.json";
  const std::vector<Job> jobs = {sample_job()};
  ASSERT_EQ(save_download_store(store, "/f", 2, jobs), std::nullopt);
  const std::string first = rig::read_file(store.string());
  ASSERT_EQ(save_download_store(store, "/f", 2, jobs), std::nullopt);
  EXPECT_EQ(rig::read_file(store.string()), first);
  EXPECT_EQ(first, download_store_text("/f", 2, jobs).value());
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "downloads.json.tmp"));
  struct stat info {};
  ASSERT_EQ(::stat(store.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  EXPECT_EQ(load_download_store(store, "/d"), (StoreContents{"/f", 2, jobs}));

  // No file: the first save writes the defaults.
  const auto fresh = dir.path() / "fresh.json";
  const StoreContents defaults = load_download_store(fresh, "/v/Palomerine");
  ASSERT_EQ(save_download_store(fresh, defaults.folder, defaults.concurrent, defaults.jobs), std::nullopt);
  EXPECT_EQ(rig::read_file(fresh.string()), R"({"folder":"/v/Palomerine","concurrent":2,"jobs":[]})");
}

TEST(DownloadStore, AFailedSaveKeepsTheOldFileAndGivesTheReason) {
  rig::TempDir dir;
  const auto store = dir.path() / "downloads.json";
  ASSERT_EQ(save_download_store(store, "/f", 2, {}), std::nullopt);
  const std::string before = rig::read_file(store.string());
  // Not UTF-8: abandoned before the disk.
  EXPECT_EQ(save_download_store(store, "/f/\xff", 3, {}), "a folder's name is not UTF-8");
  EXPECT_EQ(rig::read_file(store.string()), before);
  EXPECT_EQ(save_download_store(dir.path() / "missing" / "downloads.json", "/g", 3, {}),
            "No such file or directory (os error 2)");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "missing"));
  // The rename fails: the old store stays, and so does nothing else.
  const auto taken = dir.path() / "taken.json";
  std::filesystem::create_directories(taken / "inside");
  EXPECT_EQ(save_download_store(taken, "/g", 3, {}), "Is a directory (os error 21)");
  EXPECT_TRUE(std::filesystem::is_directory(taken / "inside"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
}

TEST(DownloadStore, AnUnreadableStoreIsKeptAsideAndLoggedWithoutItsValues) {
  rig::CapturedLog* log = rig::CapturedLog::install();
  rig::TempDir dir;
  const auto store = dir.path() / "downloads.json";
  const std::string bad = R"({"jobs":[{"id":"a","title":"A","files":[{"url":"u","path":"p","kind":"video","headers":{"Cookie":1}}],"folder":"/s","state":"done","bytes":0,"error":{"secret-cookie":2}}]})";
  write_text(store, bad);
  if (log) log->take();
  EXPECT_EQ(load_download_store(store, "/d"), (StoreContents{"/d", 2, {}}));
  EXPECT_FALSE(std::filesystem::exists(store));
  EXPECT_EQ(rig::read_file((dir.path() / "downloads.json.unreadable").string()), bad);
  // The first save does not touch the copy, and a second bad store gets a copy of its own.
  ASSERT_EQ(save_download_store(store, "/d", 2, {}), std::nullopt);
  write_text(store, "{");
  load_download_store(store, "/d");
  EXPECT_EQ(rig::read_file((dir.path() / "downloads.json.unreadable").string()), bad);
  EXPECT_EQ(rig::read_file((dir.path() / "downloads.json.unreadable-2").string()), "{");
  if (!log) return;
  const auto warnings = log->take(base::LogLevel::Warn, "palomerine_desktop_core::downloads");
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_EQ(warnings[0], "download list " + store.string() + " could not be read (invalid type); kept as " +
                             store.string() + ".unreadable");
  EXPECT_EQ(warnings[1].find("secret"), std::string::npos);
  EXPECT_NE(warnings[1].find("EOF while parsing an object"), std::string::npos) << warnings[1];
}

// A process killed at any moment of a save leaves the old or the new store.
TEST(DownloadStore, AKilledSaveLeavesTheOldOrTheNewFile) {
  rig::TempDir dir;
  const auto store = dir.path() / "downloads.json";
  std::vector<Job> big(200, sample_job());  // a text of about 100 KB: the kill lands inside writes too
  const StoreContents a{"/a", 1, big};
  const StoreContents b{"/b", 4, big};
  ASSERT_EQ(save_download_store(store, a.folder, a.concurrent, a.jobs), std::nullopt);
  std::mt19937 random(12345);
  for (int round = 0; round < 50; ++round) {
    SCOPED_TRACE(round);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (int i = 0;; ++i) {
        const StoreContents& next = i % 2 ? a : b;
        (void)save_download_store(store, next.folder, next.concurrent, next.jobs);
      }
    }
    ::usleep(std::uniform_int_distribution<useconds_t>(500, 20000)(random));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    const StoreContents loaded = load_download_store(store, "/none");
    ASSERT_TRUE(loaded == a || loaded == b) << "folder " << loaded.folder << ", " << loaded.jobs.size() << " jobs";
  }
}

}  // namespace
}  // namespace palomerine::core::downloads
