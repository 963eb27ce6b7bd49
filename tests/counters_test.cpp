// The swap counter and swap size readers, on fixture files and on the real
// /proc files of this machine.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/counters.h"
#include "shell/files.h"
#include "tests/scoped.h"
#include "tests/support.h"

using namespace testsupport;

namespace {

// Scratch directories under one root removed when the test binary ends.
using scoped::fresh_dir;

std::string fixture(const std::string& name, const std::string& bytes) {
  static const std::string dir = fresh_dir();
  std::string path = dir + "/" + name;
  write_file(path, bytes);
  return path;
}

const std::string kLong255(255, 'x');

struct VmstatCase {
  const char* name;
  std::string content;
  int rc;
  uint64_t in, out;
};

}  // namespace

TEST(counters_test, vmstat_cases) {
  const uint64_t max = UINT64_MAX;
  const VmstatCase cases[] = {
      {"both", "nr_free_pages 9\npswpin 12\npswpout 34\npgfault 5\n", 0, 12, 34},
      {"order_free", "pswpout 34\npswpin 12\n", 0, 12, 34},
      {"in_only", "pswpin 12\n", -1, 12, 0},
      {"out_only", "pswpout 34\n", -1, 0, 34},
      {"empty", "", -1, 0, 0},
      {"in_total", "pswpin_total 5\npswpout 34\n", -1, 0, 34},
      {"inx", "pswpinx 5\npswpout 34\n", -1, 0, 34},
      {"leading_blank", " pswpin 5\npswpout 34\n", -1, 0, 34},
      {"upper_case", "PSWPIN 5\npswpout 34\n", -1, 0, 34},
      {"tab_not_blank", "pswpin\t5\npswpout 34\n", -1, 0, 34},
      {"out_at_eol", "pswpin 12\npswpout\n", -1, 12, 0},
      {"out_at_eof", "pswpin 12\npswpout", -1, 12, 0},
      {"dup_in", "pswpin 1\npswpout 2\npswpin 3\n", -1, 3, 2},
      {"dup_out", "pswpout 2\npswpout 7\n", -1, 0, 7},
      {"dup_both", "pswpin 1\npswpout 2\npswpin 3\npswpout 4\n", -1, 3, 4},
      {"max", "pswpin 18446744073709551615\npswpout 18446744073709551614\n", 0,
       max, max - 1},
      {"blanks_and_tail", "pswpin    42 pages\npswpout 7\r\n", 0, 42, 7},
      // The kernel writes nothing but digits there: anything else makes the
      // reading unknown, and the field is not written, rather than a 0 whose
      // next delta would be the whole counter.
      {"letters", "pswpin abcdefg\npswpout 7\n", -1, 0, 7},
      {"digits_then_letters", "pswpin 123abc\npswpout 7\n", -1, 0, 7},
      {"negative", "pswpin -5\npswpout 7\n", -1, 0, 7},
      {"fraction", "pswpin 1.5\npswpout 7\n", -1, 0, 7},
      {"empty_field", "pswpin \npswpout 7\n", -1, 0, 7},
      {"blank_field", "pswpin   \t\npswpout 7\n", -1, 0, 7},
      {"empty_field_at_eof", "pswpout 7\npswpin ", -1, 0, 7},
      {"out_letters", "pswpin 1\npswpout 7x\n", -1, 1, 0},
      {"no_final_newline", "pswpin 1\npswpout 2", 0, 1, 2},
      // The conservative reading of a value beyond 64 bits: the read fails
      // and the field is not written, rather than wrapping to a small count.
      {"overflow_by_one", "pswpin 18446744073709551616\npswpout 2\n", -1, 0, 2},
      {"overflow_long", "pswpin 1\npswpout 99999999999999999999999\n", -1, 1, 0},
      // 255 bytes fill the buffer; the rest of the line is read as a line of
      // its own and starts with the counter's name.
      {"split_piece_matches", kLong255 + "pswpin 7\npswpout 8\n", 0, 7, 8},
      {"split_one_short", kLong255.substr(1) + "pswpin 7\npswpout 8\n", -1, 0, 8},
  };
  for (const VmstatCase& c : cases) {
    SCOPED_TRACE(c.name);
    SwapCounters out;
    out.pswpin = 111;
    out.pswpout = 222;
    EXPECT_EQ(read_swap_counters_from(fixture(c.name, c.content), out), c.rc);
    EXPECT_EQ(out.pswpin, c.in);
    EXPECT_EQ(out.pswpout, c.out);
  }
}

// The zswap lines come with the same read; they never decide the swap
// counters' result, and count only when both are there once with numbers.
TEST(counters_test, vmstat_zswap_cases) {
  const std::string swap = "pswpin 12\npswpout 34\n";
  const struct {
    const char* name;
    std::string content;
    int rc;
    bool present;
    uint64_t zin, zout;
  } cases[] = {
      {"both", swap + "zswpin 5\nzswpout 6\nzswpwb 7\n", 0, true, 5, 6},
      {"before_swap", "zswpout 6\nzswpin 5\n" + swap, 0, true, 5, 6},
      {"none", swap, 0, false, 0, 0},
      {"in_only", swap + "zswpin 5\n", 0, false, 5, 0},
      {"dup_out", swap + "zswpin 5\nzswpout 6\nzswpout 8\n", 0, false, 5, 8},
      {"letters", swap + "zswpin abc\nzswpout 6\n", 0, false, 0, 6},
      {"negative", swap + "zswpin 5\nzswpout -6\n", 0, false, 5, 0},
      {"zswpinx", swap + "zswpinx 5\nzswpout 6\n", 0, false, 0, 6},
      {"swap_lost", "pswpin 12\nzswpin 5\nzswpout 6\n", -1, true, 5, 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SwapCounters out;
    ZswapCounters z;
    z.zswpin = z.zswpout = 99;
    z.present = !c.present;
    EXPECT_EQ(read_vmstat_counters_from(fixture(std::string("zswap_") + c.name, c.content), out, z),
              c.rc);
    EXPECT_EQ(z.present, c.present);
    EXPECT_EQ(z.zswpin, c.zin);
    EXPECT_EQ(z.zswpout, c.zout);
  }
  ZswapCounters z;
  z.zswpin = 99;
  z.present = true;
  SwapCounters out;
  EXPECT_EQ(read_vmstat_counters_from(fresh_dir() + "/absent", out, z), -1);
  EXPECT_TRUE(z.present);  // an unopenable file leaves it as it was
  EXPECT_EQ(z.zswpin, 99u);
}

TEST(counters_test, unopenable_vmstat_leaves_out_untouched) {
  SwapCounters out;
  out.pswpin = 111;
  out.pswpout = 222;
  EXPECT_EQ(read_swap_counters_from(fresh_dir() + "/absent", out), -1);
  EXPECT_EQ(out.pswpin, 111u);
  EXPECT_EQ(out.pswpout, 222u);
}

TEST(counters_test, swap_total_cases) {
  struct Case {
    const char* name;
    std::string content;
    int32_t kb;
  } const cases[] = {
      {"zero", "MemTotal: 100 kB\nSwapTotal:        0 kB\nSwapFree: 0 kB\n", 0},
      {"positive", "SwapTotal:  2097148 kB\n", 2097148},
      {"no_blank", "SwapTotal:2048 kB\n", 2048},
      {"first_wins", "SwapTotal: 10 kB\nSwapTotal: 20 kB\n", 10},
      {"absent", "MemTotal: 100 kB\nSwapFree: 0 kB\n", -1},
      {"leading_blank", " SwapTotal: 10 kB\n", -1},
      {"lower_case", "swaptotal: 10 kB\n", -1},
      {"empty", "", -1},
      {"split_piece_matches", kLong255 + "SwapTotal: 77 kB\n", 77},
      // Sizes past 32 bits are clamped, never wrapped into 0 or negative.
      {"beyond_32_bits", "SwapTotal: 4294967296 kB\n", INT32_MAX},
      {"beyond_64_bits", "SwapTotal: 99999999999999999999999 kB\n", INT32_MAX},
      // A size that is no decimal number is not known: it must not read as
      // 0, "no swap configured".
      {"letters", "SwapTotal: abc kB\n", -1},
      {"digits_then_letters", "SwapTotal: 12abc kB\n", -1},
      {"negative", "SwapTotal: -5 kB\n", -1},
      {"empty_field", "SwapTotal:\n", -1},
      {"blank_field", "SwapTotal:    kB\n", -1},
      {"no_unit", "SwapTotal: 64\n", 64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(read_swap_total_kb_from(fixture(c.name, c.content)), c.kb);
  }
  EXPECT_EQ(read_swap_total_kb_from(fresh_dir() + "/absent"), -1);
}

// `lines`, then a line of 'x' that makes the text `size` bytes long.
std::string padded(const std::string& lines, size_t size) {
  return lines + std::string(size - lines.size() - 1, 'x') + "\n";
}

// The files are read whole up to a bound far above any real one's size;
// one that goes on past it is unreadable, as an endless device in its
// place is, and an opened one still restarts the counters from 0.
TEST(counters_test, files_past_the_bound_are_unreadable) {
  const std::string vmstat = "pswpin 12\npswpout 34\n", meminfo = "SwapTotal: 77 kB\n";
  const struct {
    const char* name;
    size_t size;
    bool readable;
  } cases[] = {{"more_than_one_read", 16385, true},
               {"at_the_bound", kernel_text_bound, true},
               {"past_the_bound", kernel_text_bound + 1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SwapCounters out{111, 222};
    std::string name = std::string("bound_") + c.name;
    EXPECT_EQ(read_swap_counters_from(fixture(name + "_vmstat", padded(vmstat, c.size)), out),
              c.readable ? 0 : -1);
    EXPECT_EQ(out.pswpin, c.readable ? 12u : 0u);
    EXPECT_EQ(out.pswpout, c.readable ? 34u : 0u);
    EXPECT_EQ(read_swap_total_kb_from(fixture(name + "_meminfo", padded(meminfo, c.size))),
              c.readable ? 77 : -1);
  }
  SwapCounters out{111, 222};
  EXPECT_EQ(read_swap_counters_from("/dev/zero", out), -1);
  EXPECT_EQ(out.pswpin, 0u);
  EXPECT_EQ(read_swap_total_kb_from("/dev/zero"), -1);
}

// A FIFO in a file's place, with no writer or with one that has written
// nothing yet, gives nothing at once instead of holding the reader.
TEST(counters_test, fifo_that_gives_nothing_reads_as_unreadable) {
  std::string fifo = fresh_dir() + "/fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  for (bool writer : {false, true}) {
    SCOPED_TRACE(writer ? "a writer that writes nothing" : "no writer");
    int w = writer ? ::open(fifo.c_str(), O_RDWR | O_NONBLOCK) : -1;
    SwapCounters out;
    EXPECT_EQ(read_swap_counters_from(fifo, out), -1);
    EXPECT_EQ(read_swap_total_kb_from(fifo), -1);
    if (w >= 0) ::close(w);
  }
}

TEST(counters_test, page_kb_factor_from_page_size) {
  EXPECT_EQ(CounterSources{}.page_kb_factor, 4);  // before start-up sets it
  const struct {
    long page;
    int32_t factor;
  } cases[] = {{4096, 4},   {65536, 64}, {16384, 16}, {1024, 1}, {2048, 2},
               {1023, 4},   {512, 4},    {1, 4},      {0, 4},    {-1, 4}};
  for (const auto& c : cases)
    EXPECT_EQ(page_kb_factor_for(c.page), c.factor) << "page size " << c.page;
}

namespace {

// An independent reading of one /proc/vmstat counter.
bool vmstat_value(const std::string& name, uint64_t& value) {
  std::ifstream in("/proc/vmstat");
  std::string key;
  uint64_t v = 0;
  while (in >> key >> v)
    if (key == name) {
      value = v;
      return true;
    }
  return false;
}

}  // namespace

TEST(counters_test, real_proc_files) {
  uint64_t in0 = 0, out0 = 0;
  if (!vmstat_value("pswpin", in0) || !vmstat_value("pswpout", out0))
    GTEST_SKIP() << "this kernel has no swap counters";
  SwapCounters c;
  ASSERT_EQ(read_swap_counters(c), 0);
  uint64_t in1 = 0, out1 = 0;
  ASSERT_TRUE(vmstat_value("pswpin", in1) && vmstat_value("pswpout", out1));
  // The counters only grow, so ours lie between two independent readings.
  EXPECT_GE(c.pswpin, in0);
  EXPECT_LE(c.pswpin, in1);
  EXPECT_GE(c.pswpout, out0);
  EXPECT_LE(c.pswpout, out1);
  EXPECT_GE(read_swap_total_kb(), 0);
  EXPECT_EQ(page_kb_factor_for(sysconf(_SC_PAGESIZE)),
            sysconf(_SC_PAGESIZE) / 1024);
}
