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
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support.h"

namespace benchx {

// The same private server the tests use.
using Xvfb = testsupport::Xvfb;

// CPU time (schedstat: on the CPU, every thread) of a process in ns; -1
// when it is gone.
inline long long cpu_ns(pid_t pid) {
  std::string dir = "/proc/" + std::to_string(pid) + "/task";
  DIR* tasks = opendir(dir.c_str());
  if (!tasks) return -1;
  long long sum = 0;
  while (dirent* e = readdir(tasks)) {
    if (e->d_name[0] == '.') continue;
    FILE* f = std::fopen((dir + "/" + e->d_name + "/schedstat").c_str(), "r");
    long long ns = 0;
    if (f && std::fscanf(f, "%lld", &ns) == 1) sum += ns;
    if (f) std::fclose(f);
  }
  closedir(tasks);
  return sum;
}

// The private server this process started (its child named Xvfb), or -1.
inline pid_t server_pid() {
  DIR* proc = opendir("/proc");
  pid_t found = -1;
  while (dirent* e = proc ? readdir(proc) : nullptr) {
    pid_t pid = static_cast<pid_t>(std::atol(e->d_name));
    if (pid <= 0) continue;
    std::string path = "/proc/" + std::to_string(pid) + "/stat";
    FILE* f = std::fopen(path.c_str(), "r");
    char comm[64] = "";
    int ppid = 0;
    if (f && std::fscanf(f, "%*d (%63[^)]) %*c %d", comm, &ppid) == 2 &&
        ppid == getpid() && std::string(comm) == "Xvfb")
      found = pid;
    if (f) std::fclose(f);
    if (found > 0) break;
  }
  if (proc) closedir(proc);
  return found;
}

// Client and server CPU over a stretch of benchmark iterations, put into
// the result as microseconds per iteration.
class CpuSplit {
 public:
  CpuSplit() : server_(server_pid()) { restart(); }
  void restart() {
    client0_ = cpu_ns(getpid());
    server0_ = server_ > 0 ? cpu_ns(server_) : 0;
  }
  void report(benchmark::State& state) const {
    double n = static_cast<double>(state.iterations());
    double client = double(cpu_ns(getpid()) - client0_) / 1e3 / n;
    double server =
        server_ > 0 ? double(cpu_ns(server_) - server0_) / 1e3 / n : 0.0;
    state.counters["client_us"] = client;
    state.counters["xserver_us"] = server;
    state.counters["both_us"] = client + server;
  }

 private:
  pid_t server_;
  long long client0_ = 0, server0_ = 0;
};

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
