// The monotonic clock in seconds, which every wait and rate of the program
// is measured on.
#pragma once

#include <ctime>

inline double monotonic_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}
