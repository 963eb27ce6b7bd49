// A private X server for one benchmark binary, and the quiet stdout the
// program's console lines need so they do not mix with the result table.
#pragma once

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ext/stdio_filebuf.h>
#include <iostream>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support.h"

namespace benchx {

// The same private server the tests use.
using Xvfb = testsupport::Xvfb;

// The program prints a line per sample on stdout; the benchmark table goes
// to the original stdout and everything the code under test prints to
// /dev/null.
inline int run_quietly(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  std::fflush(stdout);
  int saved = dup(1);
  int devnull = open("/dev/null", O_WRONLY);
  dup2(devnull, 1);
  close(devnull);
  __gnu_cxx::stdio_filebuf<char> buf(saved, std::ios::out);
  std::ostream out(&buf);
  benchmark::ConsoleReporter console(
      isatty(saved) ? benchmark::ConsoleReporter::OO_Defaults
                    : benchmark::ConsoleReporter::OO_Tabular);
  console.SetOutputStream(&out);
  console.SetErrorStream(&std::cerr);
  benchmark::RunSpecifiedBenchmarks(&console);
  benchmark::Shutdown();
  out.flush();
  return 0;
}

}  // namespace benchx

#define PAGETRACE_BENCH_MAIN() \
  int main(int argc, char** argv) { return benchx::run_quietly(argc, argv); }
