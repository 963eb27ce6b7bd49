// The CSV event log: header check, row format, shutdown, concurrent writers,
// parent directories and the memory-metric reader. Files on temporary dirs.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <ctime>
#include <iterator>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "shell/event_log.h"
#include "shell/files.h"
#include "tests/scoped.h"
#include "tests/support.h"

using namespace testsupport;

namespace {

// Rows carry their values in this order, and the memory reader returns its three in the same
// order.
const std::vector<std::string> kColumns = {"mem_available_kb", "mem_free_kb",
                                           "swap_free_kb"};
const std::string kHeader =
    "timestamp,app,event,mem_available_kb,mem_free_kb,swap_free_kb";
// A stamp of this form is 20 characters long, which is why the tests cut a row with substr(20) to
// reach the comma after it.
const std::regex kStamp(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)");

// Scratch directories under one root removed when the test binary ends.
using scoped::fresh_dir;

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    // A line feed ends a line rather than starting one, so "a\nb\n" gives two lines and no empty
    // third, while an empty line in the middle is kept.
    size_t nl = text.find('\n', start);
    if (nl == std::string::npos) {
      lines.push_back(text.substr(start));  // unterminated: kept as is
      break;
    }
    lines.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
  return lines;
}

bool is_dir(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The time of a row's timestamp read as UTC, or -1 when it is malformed.
std::time_t stamp_time(const std::string& row) {
  std::string stamp = row.substr(0, row.find(','));
  // The pattern is checked first because strptime alone is more lenient: it takes fewer digits and
  // ignores whatever follows the part it has read.
  if (!std::regex_match(stamp, kStamp)) return -1;
  std::tm tm{};
  if (!strptime(stamp.c_str(), "%Y-%m-%dT%H:%M:%SZ", &tm)) return -1;
  // timegm reads the fields as UTC whatever TZ says; mktime would apply the local zone, which one
  // test below changes on purpose.
  return timegm(&tm);
}

bool open_log(EventLog& log, const std::string& path, std::string& error) {
  return event_log_open(log, path, "pagetrace", kColumns, error);
}

}  // namespace

TEST(event_log_test, expected_header) {
  EXPECT_EQ(event_log_expected_header(kColumns), kHeader);
  // Without metric columns the three fixed ones remain, with no comma after them.
  EXPECT_EQ(event_log_expected_header({}), "timestamp,app,event");
}

TEST(event_log_test, accepted_files_get_one_header_then_rows) {
  const struct {
    const char* name;
    bool exists;
    std::string before, prefix;  // prefix: what the file starts with after
  } cases[] = {
      {"absent", false, "", kHeader + "\n"},
      {"empty", true, "", kHeader + "\n"},
      {"header_lf", true, kHeader + "\n", kHeader + "\n"},
      {"header_crlf", true, kHeader + "\r\n", kHeader + "\r\n"},
      {"header_and_rows", true, kHeader + "\nold,row\n", kHeader + "\nold,row\n"},
      // Rows must not be glued onto a last line saved without its line feed.
      {"header_no_lf", true, kHeader, kHeader + "\n"},
      {"rows_no_lf", true, kHeader + "\nold,row", kHeader + "\nold,row\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new directory for each case, so that "absent" really finds no file and no case sees the
    // rows of another.
    std::string path = fresh_dir() + "/a.csv";
    if (c.exists) write_file(path, c.before);
    EventLog log;
    std::string error;
    ASSERT_TRUE(open_log(log, path, error)) << error;
    EXPECT_EQ(error, "");
    // Nothing is held back in a buffer: the header is in the file already.
    EXPECT_EQ(read_file(path), c.prefix);
    event_log_write_row(log, {"1", "2", "3"}, "sample");
    event_log_shutdown(log);
    EXPECT_EQ(log.fd, -1);
    std::string after = read_file(path);
    ASSERT_EQ(after.compare(0, c.prefix.size(), c.prefix), 0) << after;
    std::vector<std::string> rows = split_lines(after.substr(c.prefix.size()));
    // The sample and the row that the shutdown adds. A second header, or a row glued onto old
    // text, would change the count or the contents.
    ASSERT_EQ(rows.size(), 2u) << after;
    EXPECT_NE(stamp_time(rows[0]), -1) << rows[0];
    // After the CRLF header, rows still end in a bare line feed: split_lines cuts at the line feed
    // alone, so a carriage return would show up here.
    EXPECT_EQ(rows[0].substr(20), ",pagetrace,sample,1,2,3");
    // The shutdown row has no values but keeps one empty field for each column, hence the three
    // commas at its end.
    EXPECT_EQ(rows[1].substr(20), ",pagetrace,shutdown,,,");
    EXPECT_EQ(after.back(), '\n');
  }
}

TEST(event_log_test, new_file_in_new_directories) {
  std::string dir = fresh_dir();
  std::string path = dir + "/logs/run1/a.csv";
  EventLog log;
  std::string error;
  ASSERT_TRUE(open_log(log, path, error)) << error;
  EXPECT_TRUE(is_dir(dir + "/logs/run1"));
  event_log_write_row(log, {"5", "6", "7"}, "sample");
  // Read while the log is still open, so the row must already be in the file. The shutdown comes
  // after this and is not among the two lines.
  std::vector<std::string> lines = split_lines(read_file(path));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], kHeader);
  EXPECT_EQ(lines[1].substr(20), ",pagetrace,sample,5,6,7");
  event_log_shutdown(log);
}

TEST(event_log_test, other_header_is_refused_and_file_untouched) {
  const std::string long_line(5000, 'h');
  const struct {
    const char* name;
    std::string content, quoted;  // quoted: the first line in the message
  } cases[] = {
      {"fewer_columns", "timestamp,app,event\nx,y,z\n", "timestamp,app,event"},
      {"empty_first_line", "\n" + kHeader + "\n", ""},
      {"crlf_other", "timestamp,app,event,a\r\n", "timestamp,app,event,a"},
      {"extra_column", kHeader + ",x\n", kHeader + ",x"},
      {"prefix_only", kHeader.substr(0, 20), kHeader.substr(0, 20)},
      {"not_csv", "\x89PNG\r\n\x1a\n", "\x89PNG"},
      // Only the first 4095 bytes of an over-long first line are read.
      {"long_line", long_line + "\n", long_line.substr(0, 4095)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = fresh_dir() + "/a.csv";
    write_file(path, c.content);
    EventLog log;
    std::string error;
    EXPECT_FALSE(open_log(log, path, error));
    EXPECT_EQ(error, "logging file " + path + " exists with different header '" +
                         c.quoted + "', expected '" + kHeader +
                         "'; refusing to append/truncate");
    EXPECT_EQ(log.fd, -1);
    // A refused file keeps its bytes exactly, which rules out truncating it or adding a missing
    // line feed before the header has been checked.
    EXPECT_EQ(read_file(path), c.content);
  }
}

TEST(event_log_test, unopenable_paths_fail_with_system_error) {
  std::string dir = fresh_dir();
  write_file(dir + "/plain", "keep me\n");
  // A directory cannot be opened for writing, and a path cannot pass through the plain file. In
  // the last case the parent directory cannot be made either, but the message has the same form.
  const struct {
    std::string path, reason;
  } cases[] = {
      {dir, "Is a directory"},
      {dir + "/plain/a.csv", "Not a directory"},
      {dir + "/plain/sub/a.csv", "Not a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EventLog log;
    std::string error;
    EXPECT_FALSE(open_log(log, c.path, error));
    EXPECT_EQ(error, "cannot open logging file " + c.path + ": " + c.reason);
    EXPECT_EQ(log.fd, -1);
  }
  EXPECT_EQ(read_file(dir + "/plain"), "keep me\n");
}

TEST(event_log_test, row_fields_follow_the_columns) {
  const struct {
    // Missing values become empty fields and surplus ones are dropped, so each row has as many
    // fields as the header: {"1"} ends in "1,,".
    std::vector<std::string> values;
    const char* event;
    std::string tail;
  } cases[] = {
      {{"1", "2", "3"}, "sample", ",pagetrace,sample,1,2,3"},
      {{"1"}, "sample", ",pagetrace,sample,1,,"},
      {{}, "sample", ",pagetrace,sample,,,"},
      {{"1", "2", "3", "4", "5"}, "sample", ",pagetrace,sample,1,2,3"},
      {{"-5", "0", "123456789"}, "sample", ",pagetrace,sample,-5,0,123456789"},
      {{}, "shutdown", ",pagetrace,shutdown,,,"},
  };
  std::string path = fresh_dir() + "/a.csv";
  EventLog log;
  std::string error;
  ASSERT_TRUE(open_log(log, path, error)) << error;
  // A zone far from UTC: a local-time stamp would be five hours off.
  setenv("TZ", "XYZ-5", 1);
  // Makes the C library take up the changed TZ for the time calls that follow.
  tzset();
  // The rows are stamped between two readings of the clock. Stamps and readings are both whole
  // seconds, so the bounds can be tested without any slack.
  std::time_t before = std::time(nullptr);
  for (const auto& c : cases) event_log_write_row(log, c.values, c.event);
  std::time_t after = std::time(nullptr);
  ::close(log.fd);
  // The descriptor was closed by hand. Marking the log closed keeps its destructor from adding a
  // shutdown row and from closing the same number again.
  log.fd = -1;
  // The zone belongs to the whole process, so it is cleared before the first assertion that could
  // leave the test early.
  unsetenv("TZ");
  tzset();
  std::vector<std::string> lines = split_lines(read_file(path));
  ASSERT_EQ(lines.size(), 1 + std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const std::string& row = lines[i + 1];
    std::time_t t = stamp_time(row);
    EXPECT_GE(t, before) << row;
    EXPECT_LE(t, after) << row;
    EXPECT_EQ(row.substr(20), cases[i].tail);
  }
}

TEST(event_log_test, shutdown_row_written_exactly_once) {
  std::string path = fresh_dir() + "/a.csv";
  std::string error;
  ASSERT_TRUE(open_log(process_log.log, path, error)) << error;
  shared_log_write_row(process_log, {"1", "2", "3"}, "sample");
  write_shutdown();
  // The first call left the descriptor at -1, so this one must find nothing to write; otherwise
  // the file would have four lines.
  write_shutdown();
  EXPECT_EQ(process_log.log.fd, -1);
  // A sample after the shutdown writes nothing.
  shared_log_write_row(process_log, {"4", "5", "6"}, "sample");
  std::vector<std::string> lines = split_lines(read_file(path));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1].substr(20), ",pagetrace,sample,1,2,3");
  EXPECT_EQ(lines[2].substr(20), ",pagetrace,shutdown,,,");
  // The lock is free again.
  EXPECT_TRUE(process_log.mutex.try_lock());
  // Returns the lock that try_lock has just taken. The log is shared by the whole process, and a
  // later test that writes to it would block.
  process_log.mutex.unlock();
}

TEST(event_log_test, destroying_an_open_log_writes_the_shutdown_row) {
  std::string path = fresh_dir() + "/a.csv";
  {
    // The inner block ends the log's life before the file is read: its destructor is what writes
    // the second line.
    EventLog log;
    std::string error;
    ASSERT_TRUE(open_log(log, path, error)) << error;
  }
  {
    EventLog closed;  // never opened: nothing to write
  }
  std::vector<std::string> lines = split_lines(read_file(path));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1].substr(20), ",pagetrace,shutdown,,,");
  EXPECT_NE(stamp_time(lines[1]), -1);
}

TEST(event_log_test, concurrent_rows_never_interleave) {
  std::string path = fresh_dir() + "/a.csv";
  std::string error;
  ASSERT_TRUE(open_log(process_log.log, path, error)) << error;
  const int threads = 8, rows = 200;
  std::vector<std::thread> writers;
  for (int t = 0; t < threads; ++t)
    writers.emplace_back([t] {
      // Long values make a row span several pipe-sized chunks.
      std::string pad(3000, static_cast<char>('a' + t));
      for (int i = 0; i < rows; ++i)
        shared_log_write_row(process_log, {std::to_string(t), pad, std::to_string(i)},
                             "sample");
    });
  // All writers must be done before the shutdown, because rows that come after it are dropped and
  // the count would fall short.
  for (std::thread& w : writers) w.join();
  write_shutdown();
  std::string text = read_file(path);
  ASSERT_EQ(text.back(), '\n');
  std::vector<std::string> lines = split_lines(text);
  // Header, 8 * 200 rows and the shutdown row: 1602 lines.
  ASSERT_EQ(lines.size(), 1u + threads * rows + 1u);
  EXPECT_EQ(lines.front(), kHeader);
  EXPECT_EQ(lines.back().substr(20), ",pagetrace,shutdown,,,");
  std::vector<int> next(threads, 0);  // each thread's rows in its own order
  // The back-reference asks for 2999 more of the letter just matched, 3000 in all, so a single
  // foreign byte in the pad fails the match. One digit and the letters a to h suit eight threads;
  // a higher count needs a wider pattern.
  const std::regex row(R"(\S{20},pagetrace,sample,(\d),([a-h])\2{2999},(\d+))");
  for (size_t i = 1; i + 1 < lines.size(); ++i) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[i], m, row)) << "line " << i;
    int t = std::stoi(m[1]);
    ASSERT_EQ(m[2].str()[0], 'a' + t);
    // The order between threads is open, but each thread's own numbers must run 0, 1, 2 and so on
    // without a gap or a repeat.
    EXPECT_EQ(std::stoi(m[3]), next[t]++);
  }
}

TEST(event_log_test, killed_process_keeps_every_row_it_wrote) {
  std::string path = fresh_dir() + "/a.csv";
  const int rows = 50;
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    EventLog log;
    std::string error;
    // _exit skips the exit handlers copied from the parent, so the child does not end as a second
    // copy of the test program.
    if (!open_log(log, path, error)) _exit(1);
    for (int i = 0; i < rows; ++i)
      event_log_write_row(log, {std::to_string(i), "2", "3"}, "sample");
    // The child must not return from the test body, or it would carry on with the remaining tests.
    // Staying here also keeps the log's destructor from running.
    for (;;) pause();  // killed here, between rows, with the log still open
  }
  // Only what reached the kernel can be seen: a row held in a user-space
  // buffer would never show up, and SIGKILL would lose it.
  std::string text;
  bool all = eventually(
      [&] {
        text = read_file(path);
        return split_lines(text).size() == 1u + rows;
      },
      20);
  // The child is killed and reaped before any assertion can return, so that a failed wait leaves
  // no process behind.
  kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(all) << text;
  text = read_file(path);
  std::vector<std::string> lines = split_lines(text);
  // Header and 50 rows, with no shutdown row, since SIGKILL gives the child no chance to run a
  // destructor.
  ASSERT_EQ(lines.size(), 1u + rows);
  // split_lines also counts an unterminated last line, so this is what shows that the last row was
  // written to its end.
  EXPECT_EQ(text.back(), '\n');
  EXPECT_EQ(lines[0], kHeader);
  for (int i = 0; i < rows; ++i)
    EXPECT_EQ(lines[i + 1].substr(20),
              ",pagetrace,sample," + std::to_string(i) + ",2,3");
}

TEST(event_log_test, make_parent_dirs_examples) {
  std::string dir = fresh_dir();
  // With a null buffer getcwd allocates the result itself, which is why it is freed at the end.
  // The working directory is shared by the whole process and has to be put back.
  char* old = getcwd(nullptr, 0);
  ASSERT_EQ(chdir(dir.c_str()), 0);
  make_parent_dirs("logs/run1/a.csv");
  make_parent_dirs("./out/a.csv");
  make_parent_dirs("plain.csv");     // no directory part
  make_parent_dirs("/rootfile.csv"); // slash first: nothing to create
  make_parent_dirs("deep/er/");      // the last part is empty: deep/er only
  EXPECT_TRUE(is_dir("logs/run1"));
  // Only directories are made; the last part of the path names the file and is left to whoever
  // opens it.
  EXPECT_FALSE(file_exists("logs/run1/a.csv"));
  EXPECT_TRUE(is_dir("out"));
  EXPECT_FALSE(file_exists("out/a.csv"));
  EXPECT_FALSE(file_exists("plain.csv"));
  EXPECT_TRUE(is_dir("deep/er"));
  make_parent_dirs(dir + "/abs/x/a.csv");  // absolute: from "/" down
  EXPECT_TRUE(is_dir(dir + "/abs/x"));
  ASSERT_EQ(chdir(old), 0);
  free(old);
}

// `lines`, then a line of 'x' that makes the text `size` bytes long.
std::string padded(const std::string& lines, size_t size) {
  // The size must be at least one more than the length of the lines. Below that the unsigned
  // subtraction wraps round and asks for an enormous string.
  return lines + std::string(size - lines.size() - 1, 'x') + "\n";
}

TEST(event_log_test, memory_metrics_cases) {
  // The three values differ and stand in another order than the result, which is available, free,
  // swap: "2", "1", "3". A mix-up of keys would show.
  const std::string three = "MemFree: 1 kB\nMemAvailable: 2 kB\nSwapFree: 3 kB\n";
  const struct {
    const char* name;
    std::string content;
    std::vector<std::string> values;
  } cases[] = {
      {"typical",
       "MemTotal:       16000000 kB\nMemFree:         1234 kB\n"
       "MemAvailable:    5678 kB\nSwapTotal: 10 kB\nSwapFree:  9 kB\n",
       {"5678", "1234", "9"}},
      {"last_wins", "MemFree: 1 kB\nMemFree: 2 kB\n", {"0", "2", "0"}},
      {"exact_keys", "MemAvailableX: 5\n MemFree: 6\nswapfree: 7\n",
       {"0", "0", "0"}},
      {"negative", "SwapFree: -5 kB\n", {"0", "0", "-5"}},
      {"no_number", "MemFree:\nMemFree: abc\nMemAvailable: 3\n", {"3", "0", "0"}},
      {"no_blank", "MemFree:42\n", {"0", "42", "0"}},
      {"split_piece", std::string(255, 'x') + "MemFree: 9 kB\n", {"0", "9", "0"}},
      {"empty", "", {"0", "0", "0"}},
      // Far above any real meminfo's size: a text that goes on past it is
      // not one, and gives no values.
      {"at_the_bound", padded(three, kernel_text_bound), {"2", "1", "3"}},
      {"past_the_bound", padded(three, kernel_text_bound + 1), {"0", "0", "0"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = fresh_dir() + "/meminfo";
    write_file(path, c.content);
    EXPECT_EQ(read_memory_metrics_from(path), c.values);
  }
  // Two inputs that give no text to parse: a file that does not exist, and a device that never
  // ends, on which the reader must stop by itself. Both yield three zeros and not an empty list.
  for (const std::string& path : {fresh_dir() + "/absent", std::string("/dev/zero")})
    EXPECT_EQ(read_memory_metrics_from(path), (std::vector<std::string>{"0", "0", "0"}))
        << path;
}

TEST(event_log_test, real_meminfo_gives_three_numbers) {
  std::vector<std::string> values = read_memory_metrics();
  ASSERT_EQ(values.size(), 3u);
  for (const std::string& v : values)
    EXPECT_TRUE(std::regex_match(v, std::regex(R"(-?\d+)"))) << v;
  EXPECT_NE(values[1], "0");  // MemFree is never 0 on a running system
}
