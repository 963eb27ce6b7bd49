// The swap history: every sample of the watch, in order, with the running
// aggregates the views and the reports take instead of walking it.
#pragma once

#include <cstdint>

#include "app/chunked_list.h"

struct Sample {
  int32_t index = 0;  // 1 for the first sample after a reset
  double t_s = 0;     // seconds since the watch started (example: 1..10)
  double in_kbs = 0;
  double out_kbs = 0;
};

// The three lists always have sample_count elements; position i of each
// belongs to the same sample. The history is unbounded, so the per-sample
// bars and the summary's means come from running aggregates instead of a
// walk over every sample at each tick. Only history_append and a fresh
// SampleHistory change a history, which keeps the aggregates in step with
// the lists; the sums are taken in insertion order and so equal a fresh sum
// of the lists. The lists grow in fixed blocks, so a tick never copies the
// history.
using RateList = ChunkedList<double>;

struct SampleHistory {
  ChunkedList<Sample> records;
  RateList in_rates;
  RateList out_rates;
  int32_t sample_count = 0;
  double max_rate = 0;  // largest of 0 and every rate in both lists
  double in_sum = 0;    // sum of in_rates
  double out_sum = 0;   // sum of out_rates
  bool live = false;    // the live watch's samples, not the example's
};

// Appends one sample and keeps the aggregates in step.
void history_append(SampleHistory& h, double in_kbs, double out_kbs,
                    double t_s);
