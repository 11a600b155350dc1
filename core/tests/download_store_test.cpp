// download_store_test.cpp: reading, writing and loading downloads.json.
#include "core/src/downloads/download_store.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <random>

#include <gtest/gtest.h>

#include "base/src/json_encode.h"
#include "core/src/bridge/outbound_json.h"
#include "core/src/downloads/download_store_rows.h"
#include "core/src/downloads/download_sync.h"
#include "tests/rig/captured_log.h"
#include "tests/rig/fixtures.h"
#include "tests/rig/json_samples.h"
#include "tests/rig/temp_dir.h"

namespace palomerine::core::downloads {
namespace {

// The stream is a temporary, closed at the end of the statement, so the bytes are there for the
// load that follows. Binary mode and the view's own length keep blanks, line ends and invalid
// bytes as the test gave them; an existing file is cut to nothing first.
void write_text(const std::filesystem::path& path, std::string_view text) {
  std::ofstream(path, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
}

// Each field that changes during a download is set here except `written`. The title holds a
// two-byte character and the text a quote, a backslash and a line end, so the writer's escapes are
// used. The state is Failed, which loading leaves alone, so tests can compare a loaded job with
// this one directly.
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

// The bare job shows what becomes of empty fields: `headers` and `written` are left out, `texts`
// stays as `[]`, and an unset `total` or `error` is written as null. The headers are given as
// Referer, Cookie but expected as Cookie, Referer.
TEST(DownloadStore, WritesOneCompactLineInTheFixedKeyOrder) {
  Job bare;
  bare.job = {"b", "B", {{"http://h/b.mp4", "b.mp4", DownloadKind::Image, {}}}, {}};
  bare.folder = "/d";
  const std::vector<Job> jobs = {sample_job(), bare};
  // Raw literals leave escapes undecoded, so the two bytes of the accented letter stand in an
  // ordinary literal between them, while `\n` in the texts row is the backslash and letter the
  // file really holds.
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

// Equality after reading would also hold if a key moved, so the place of `written`, last in its
// job and right after `error`, is checked on the text itself.
TEST(DownloadStore, WhatIsWrittenReadsBackEqual) {
  Job wrote = sample_job();
  wrote.job.id = "e2";
  wrote.written = {"Show/e1.json", "Show/e1.mkv"};
  // A stored list may hold an id twice; each job is written as it is.
  Job again = sample_job();
  // This job shares the id e1 with the first but differs in title and folder, so merging the two
  // by id would lose one and break the comparison.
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

// Whatever becomes of a job (any state, the largest numbers, the longest
// error a failure leaves it, every path written), its text stays within the
// bound it was taken with, and the longest of them meets it.
TEST(DownloadStore, AJobAtItsLongestMeetsItsBound) {
  // The stored text of a job is a fixed part plus a changing part. The bound is worked out from
  // the job as it stands now, before its numbers, error and written paths grow, so it has to allow
  // for all of that in advance.
  Job job = sample_job();
  const std::size_t fixed = job_fixed_text(job).size();
  const std::size_t bound = job_store_bytes(job, fixed);
  job.bytes = UINT64_MAX;
  job.total = UINT64_MAX;
  job.error = stored_error(std::string(4 * kMaxStoredErrorBytes, '\x01'));
  job.written = {"Show/e1.mkv", "Show/e1.srt", "Show/e1.json"};
  std::size_t longest = 0;
  // The states come from the enum's own table, so a state added there is measured too. Their names
  // differ in length ("done" has 4 letters, "downloading" 11), and only the longest can reach the
  // bound.
  for (const auto& state : base::EnumNamesOf<DownloadState>::rows) {
    job.state = state.value;
    longest = std::max(longest, fixed + job_changing_text(job).size() + 1);  // and the comma before the next job
  }
  // Equality, not at most: a bound that is too generous fails here as well as one that is too
  // small.
  EXPECT_EQ(longest, bound);
}

// The byte 0xff never occurs in UTF-8, and 0xc3 opens a two-byte character that is missing its
// second byte. The first case puts the fault in the store's own folder with no jobs, the second in
// a job's folder; either one leaves no text at all.
TEST(DownloadStore, APathThatIsNotUtf8CannotBeWritten) {
  Job job = sample_job();
  EXPECT_FALSE(download_store_text("/d/\xff", 2, {}).has_value());
  job.folder = "/d/\xc3";
  EXPECT_FALSE(download_store_text("/d", 2, std::vector<Job>{job}).has_value());
}

// A list of one job, written and read back as the store does.
std::optional<std::string> store_of(const Job& job) { return download_store_text("/f", 1, std::vector<Job>{job}); }
// A text that reads well but holds no job, or several, becomes an error here, so the index below
// always has its element.
base::Result<Job, std::string> job_in(std::string_view text) {
  auto saved = read_download_store(text);
  if (!saved.has_value()) return base::unexpected(saved.error());
  if (saved.value().jobs.size() != 1) return base::unexpected(std::string("not one job"));
  return saved.value().jobs[0];
}

// The round trip of a record inside a stored job: `part` put into `job`, and
// taken out of the job read back.
template <class Part>
void expect_part_round_trip(const Job& job, Part& (*part_of)(Job&)) {
  // A private copy, changed by the writing lambda: each call replaces only the chosen part and
  // leaves the rest of the job as the sample had it. A record that cannot be stored alone is thus
  // tested through a whole store text.
  Job holder = job;
  rig::expect_rows_round_trip<Part>(
      part_of(holder),
      [&](const Part& part) {
        part_of(holder) = part;
        return store_of(holder);
      },
      [&](std::string_view text) -> base::Result<Part, std::string> {
        // Not const, because `part_of` takes a `Job&`; the same function picks the part both when
        // writing and when reading, so the two sides cannot look at different records.
        auto read = job_in(text);
        if (!read.has_value()) return base::unexpected(read.error());
        return part_of(read.value());
      });
}

// The sample job needs at least one file and one text, since `.at(0)` throws on an empty list.
// Each record gets a block of its own so that the trace names it when a row fails.
TEST(DownloadStore, EveryRowOfTheStoredRecordsIsWrittenAndReadBack) {
  const Job job = rig::json_sample<Job>();
  {
    SCOPED_TRACE("Job");
    rig::expect_rows_round_trip<Job>(job, store_of, job_in);
  }
  {
    SCOPED_TRACE("DownloadJob");
    expect_part_round_trip<DownloadJob>(job, [](Job& j) -> DownloadJob& { return j.job; });
  }
  {
    SCOPED_TRACE("DownloadFile");
    expect_part_round_trip<DownloadFile>(job, [](Job& j) -> DownloadFile& { return j.job.files.at(0); });
  }
  {
    SCOPED_TRACE("DownloadText");
    expect_part_round_trip<DownloadText>(job, [](Job& j) -> DownloadText& { return j.job.texts.at(0); });
  }
  // The store as a whole: the manager writes it in pieces, which must come to
  // what its rows give written whole.
  const Saved saved = rig::json_sample<Saved>();
  // Both optionals are dereferenced, so the sample store must have its folder and concurrency set.
  EXPECT_EQ(download_store_text(*saved.folder, *saved.concurrent, saved.jobs), base::json_text(saved));
  {
    SCOPED_TRACE("Saved");
    rig::expect_rows_round_trip<Saved>(
        saved, [](const Saved& s) { return std::optional(base::json_text(s)); }, read_download_store);
  }
}

// The jobs of core/tests/stored/downloads.json, as release 0.28.0 wrote them
// (the file is that release's output, kept byte for byte).
std::vector<Job> released_jobs() {
  // These values must stay in step with the stored file. Between them the jobs cover paused, done,
  // failed, downloading and the default queued state, along with the awkward content: quotes,
  // control characters, a line separator, four-byte characters, an empty header value and an empty
  // text.
  const std::string folder = "/home/user/Videos/Palomerine";
  std::vector<Job> jobs(5);
  jobs[0].job = {"show-e1",
                 "Show \xc3\xa9pisode 1 \xe2\x80\x94 \"Pilot\"",
                 {{"https://cdn.example/v/e1.mkv?token=abc&x=1", "Show/Season 1/e1.mkv", DownloadKind::Video,
                   {{"Referer", "https://example/watch?v=1"}, {"Cookie", "session=s3cr3t; lang=fr"}, {"referer", "lower"}}},
                  {"https://cdn.example/v/e1.fr.srt", "Show/Season 1/e1.fr.srt", DownloadKind::Subtitle,
                   {{"Authorization", "Bearer t"}}},
                  {"https://cdn.example/i/poster.jpg", "Show/poster.jpg", DownloadKind::Image, {}}},
                 {{"Show/Season 1/e1.json",
                   "{\"title\":\"Pilot\",\n\t\"note\":\"a\\\\b \xe2\x80\xa8 </script>\x01\"}\n"},
                  {"Show/show.json", ""}}};
  jobs[0].folder = folder;
  jobs[0].state = DownloadState::Paused;
  jobs[0].bytes = 123456789;
  jobs[0].total = 987654321012;
  jobs[0].written = {"Show/Season 1/e1.json", "Show/show.json", "Show/Season 1/e1.fr.srt"};
  jobs[1].job = {"film",
                 "Film \xf0\x9f\x8e\xac",
                 {{"http://127.0.0.1:8080/film.mp4", "Films/film.mp4", DownloadKind::Video, {}},
                  {"http://127.0.0.1:8080/film.vtt", "Films/film.vtt", DownloadKind::Subtitle, {}}},
                 {}};
  jobs[1].folder = "/media/disk two/Vid\xc3\xa9os";
  jobs[1].state = DownloadState::Done;
  // The largest 64-bit value, 18446744073709551615, shows that numbers are read as integers: a
  // double would round it to 18446744073709551616, which no longer fits.
  jobs[1].bytes = UINT64_MAX;
  jobs[1].total = UINT64_MAX;
  jobs[1].written = {"Films/film.mp4", "Films/film.vtt"};
  jobs[2].job = {"clip", "Clip", {{"https://h/clip.webm", "clip.webm", DownloadKind::Video, {{"X-Empty", ""}}}},
                 {{"clip.json", "[1,2]"}}};
  jobs[2].folder = folder;
  jobs[2].state = DownloadState::Failed;
  jobs[2].error = "http status: 404 \"Not Found\"\r\n\tat \\path";
  jobs[3].job = {"e2",
                 "Show \xc3\xa9pisode 2",
                 {{"https://cdn.example/v/e2.mkv", "Show/Season 1/e2.mkv", DownloadKind::Video, {{"Cookie", "session=s3cr3t"}}}},
                 {}};
  jobs[3].folder = folder;
  // Reading the store keeps this state as written; only `load_download_store` turns it into
  // queued. The test below relies on that difference.
  jobs[3].state = DownloadState::Downloading;
  jobs[3].bytes = 1000;
  jobs[3].total = 50000;
  jobs[3].written = {"Show/Season 1/e2.mkv"};
  // The smallest job: an empty title and no files or texts, with state, bytes, total and error
  // left at their defaults.
  jobs[4].job = {"e3", "", {}, {}};
  jobs[4].folder = folder;
  return jobs;
}

// The path starts from the source directory set at build time, so the test does not depend on
// where it is run.
std::string stored_file(std::string_view name) {
  return rig::read_file(std::string(PALOMERINE_SOURCE_DIR) + "/core/tests/stored/" + std::string(name));
}

TEST(DownloadStore, TheLastReleasesStoreReadsTheSameAndIsWrittenBackUnchanged) {
  const std::string text = stored_file("downloads.json");
  ASSERT_FALSE(text.empty());
  const auto saved = read_download_store(text);
  ASSERT_TRUE(saved.has_value()) << saved.error();
  const Saved expected{"/home/user/Videos/Palomerine", 3, released_jobs()};
  EXPECT_EQ(saved.value(), expected);
  // Comparing bytes is stricter than comparing values: it also fixes the key order, the escapes
  // and which empty fields are left out.
  EXPECT_EQ(download_store_text(*saved.value().folder, *saved.value().concurrent, saved.value().jobs), text);

  rig::TempDir dir;
  const auto store = dir.path() / "downloads.json";
  // Loading works on a copy in the temporary directory, because it may rename a store it cannot
  // read, and the file in the source tree must stay put.
  write_text(store, text);
  const StoreContents loaded = load_download_store(store, "/default");
  // What the page gets: the running job is queued again, the done one lists its files.
  EXPECT_EQ(bridge::outbound_to_json(download_state_event(loaded.folder, loaded.jobs)),
            stored_file("download-state.json"));
  // What is saved is `saved`, not `loaded`: loading has already queued the running job, so its
  // text would differ from the original.
  ASSERT_EQ(save_download_store(store, *saved.value().folder, 3, saved.value().jobs), std::nullopt);
  EXPECT_EQ(rig::read_file(store.string()), text);
}

// A job in the stored form, with `extra` members spliced in after "bytes".
std::string stored_job(std::string_view state = "paused", std::string_view extra = "") {
  // `extra` has to bring its own leading comma: `,"total":-1` gives `"bytes":1000,"total":-1}`.
  // The keys `texts`, `total` and `error` are absent, so each good row also shows that a job may
  // lack them.
  return R"({"id":"a","title":"A","files":[{"url":"https://h/v","path":"A/v.mkv","kind":"video"}],)"
         R"("folder":"/s","state":")" +
         std::string(state) + R"(","bytes":1000)" + std::string(extra) + "}";
}

// Two outcomes must be told apart. A whole number outside 1 to 4 is clamped and the rest is kept:
// 0 gives 1 and 9 gives 4. A value of the wrong kind, such as -1, 2^32 or 2.0, is a fault, and
// then everything falls back to the default folder, 2 and no jobs.
TEST(DownloadStore, LoadingAppliesDefaultsClampsAndRefusesTheWholeFileAtAnyFault) {
  rig::TempDir dir;
  const auto store = dir.path() / "downloads.json";
  const std::filesystem::path def = "/default";
  const std::string job = stored_job();
  // The brackets balance, so the nesting depth is the only thing wrong with this value.
  const std::string deep = std::string(129, '[') + std::string(129, ']');
  // Most faulty rows name the folder "/x" yet expect "/default": good members read before the
  // fault are dropped with the rest. The array form gives folder, concurrency and jobs by position
  // and is accepted for the store but not for a job.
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
    // Clears what the row before left behind; removing a file that is not there is no error.
    std::filesystem::remove(store);
    // "-" leaves the path empty, while an empty string creates a file of no bytes. Both rows end
    // in the defaults, but by different ways: nothing to read, and a text that is not JSON.
    if (c.text != "-") write_text(store, c.text);
    const StoreContents loaded = load_download_store(store, def);
    EXPECT_EQ(loaded.folder, std::filesystem::path(c.folder));
    EXPECT_EQ(loaded.concurrent, c.concurrent);
    EXPECT_EQ(loaded.jobs.size(), c.jobs);
  }
}

// Only the state of the running job changes. Its 1000 bytes and its own folder "/s" are kept, not
// the default "/d", and the failed job keeps both state and error.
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
  // The second save meets an existing file, so this covers replacing as well as creating.
  ASSERT_EQ(save_download_store(store, "/f", 2, jobs), std::nullopt);
  EXPECT_EQ(rig::read_file(store.string()), first);
  EXPECT_EQ(first, download_store_text("/f", 2, jobs).value());
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "downloads.json.tmp"));
  struct stat info {};
  ASSERT_EQ(::stat(store.c_str(), &info), 0);
  // The mask drops the file type but keeps the set-id and sticky bits along with the permissions,
  // so the mode must be exactly read and write for the owner.
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  EXPECT_EQ(load_download_store(store, "/d"), (StoreContents{"/f", 2, jobs}));

  // No file: the first save writes the defaults.
  const auto fresh = dir.path() / "fresh.json";
  const StoreContents defaults = load_download_store(fresh, "/v/Palomerine");
  ASSERT_EQ(save_download_store(fresh, defaults.folder, defaults.concurrent, defaults.jobs), std::nullopt);
  EXPECT_EQ(rig::read_file(fresh.string()), R"({"folder":"/v/Palomerine","concurrent":2,"jobs":[]})");
}

// Three saves fail at three different stages: while the text is made, when the directory is
// missing, and at the final rename. Each must return its reason and leave the disk as it was.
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
  // A save does not create missing parent directories.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "missing"));
  // The rename fails: the old store stays, and so does nothing else.
  const auto taken = dir.path() / "taken.json";
  // A file cannot be renamed over a directory, so this makes the last step fail after the new text
  // has been written.
  std::filesystem::create_directories(taken / "inside");
  EXPECT_EQ(save_download_store(taken, "/g", 3, {}), "Is a directory (os error 21)");
  EXPECT_TRUE(std::filesystem::is_directory(taken / "inside"));
  // The two entries are downloads.json and taken.json; a temporary file left by the failed rename
  // would make three. The `{}` is a default directory iterator, which marks the end.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
}

TEST(DownloadStore, AnUnreadableStoreIsKeptAsideAndLoggedWithoutItsValues) {
  // This may be null, in which case the test still checks the files and skips only the log.
  rig::CapturedLog* log = rig::CapturedLog::install();
  rig::TempDir dir;
  const auto store = dir.path() / "downloads.json";
  // Two values have the wrong type, a header and the error, and both sit near text that must not
  // reach the log. The warning below is compared whole, so it can give only the kind of fault and
  // the paths.
  const std::string bad = R"({"jobs":[{"id":"a","title":"A","files":[{"url":"u","path":"p","kind":"video","headers":{"Cookie":1}}],"folder":"/s","state":"done","bytes":0,"error":{"secret-cookie":2}}]})";
  write_text(store, bad);
  // Drops earlier messages, so that the count of two below covers just the two loads of this test.
  if (log) log->take();
  EXPECT_EQ(load_download_store(store, "/d"), (StoreContents{"/d", 2, {}}));
  // The bad store is moved, not copied, which leaves its path free for the next save.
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
  // The two stores differ in both folder and concurrency, so a mix such as "/b" with 1 equals
  // neither. A file cut short would load as "/none", 2 and no jobs, which equals neither as well.
  const StoreContents a{"/a", 1, big};
  const StoreContents b{"/b", 4, big};
  ASSERT_EQ(save_download_store(store, a.folder, a.concurrent, a.jobs), std::nullopt);
  // The fixed seed repeats the same delays, though where in a save each kill lands still depends
  // on the machine.
  std::mt19937 random(12345);
  for (int round = 0; round < 50; ++round) {
    SCOPED_TRACE(round);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The child has no way out of this loop but the kill, so it never returns into the test
      // framework or runs the destructor that would remove the shared directory.
      for (int i = 0;; ++i) {
        const StoreContents& next = i % 2 ? a : b;
        (void)save_download_store(store, next.folder, next.concurrent, next.jobs);
      }
    }
    ::usleep(std::uniform_int_distribution<useconds_t>(500, 20000)(random));
    ::kill(child, SIGKILL);
    // The child must be gone before the store is loaded, or the parent could read while a save is
    // still going on.
    int status = 0;
    ::waitpid(child, &status, 0);
    // The directory outlives the round, so whatever a killed save left in it is still there when
    // the next child starts saving.
    const StoreContents loaded = load_download_store(store, "/none");
    ASSERT_TRUE(loaded == a || loaded == b) << "folder " << loaded.folder << ", " << loaded.jobs.size() << " jobs";
  }
}

}  // namespace
}  // namespace palomerine::core::downloads
