// The live sampler: baseline and per-tick counter readings, swap rates, the
// in-memory history, and the actions of the four buttons ("Refresh",
// "Stop", "Show example data", "Run selftest"). Each action works on the
// state record it is given and ends in sampler_present, the one place
// where the sampler's texts and the rebuilt views reach the window.
#pragma once

#include <cstdint>
#include <string>

#include "app/context.h"

void start_live_watch(AppContext& app);  // start-up and "Refresh"
void sample_tick(AppContext& app);       // one live step; only while live
void stop_live_watch(AppContext& app);   // "Stop"
void load_example_data(AppContext& app); // "Show example data"
void run_selftest(AppContext& app);      // "Run selftest"

// Live sampling has a sample due at `now`.
bool sample_due(const SamplerState& s, double now);
// Seconds from `now` until the next sample is due; negative once it is,
// infinite while not live.
double sample_wait(const SamplerState& s, double now);
// One sample into the history, with its console line; the status text
// names it.
void add_sample(SampleHistory& h, SamplerState& s, double in_kbs,
                double out_kbs, double t_s);

// The counters line: the swap size, then the shown counters or "(no data
// yet)".
std::string counters_text(const SamplerState& s);

// Seconds between two due times of live sampling.
constexpr double sample_period = 1.0;
// The due time after a sample taken at `now` for the one due at `due`, on
// the grid of periods from `start`: the next period, or the first one
// after `now` when whole periods went by meanwhile (a stopped or suspended
// process), which are skipped rather than made up in a burst.
double sample_next_due(double start, double due, double now);

// The process scan's next slice: seconds until it is due (infinite when
// none is, or while not live), and the slice, which shows the pressure line
// again when it changed it.
double pressure_scan_wait(const AppContext& app);
void pressure_scan_if_due(AppContext& app);
// The pressure label changed its width (the window's did): the line is
// fitted to it again and the window brought up to date.
void sampler_refit_line(AppContext& app);

// Brings the window up to date after an action: the texts the action set
// go onto their labels, the pressure line is fitted to its label, the
// views are rebuilt from the history when it changed, and the window is
// redrawn.
enum class History { kept, changed };
void sampler_present(AppContext& app, History h);
