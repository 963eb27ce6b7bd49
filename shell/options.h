// The suite's common command-line options, usage text and render mode.
#pragma once

#include <string>
#include <vector>

#include "shell/themes.h"

enum class RenderMode { immediate = 0, dirty = 1, retained = 2 };

// The TESSERA_RENDER_MODE rule on its own (value may be null: unset).
RenderMode render_mode_from_env(const char* value);

struct CommonOptions {
  const Theme* theme = nullptr;
  int width = 0;   // 0: not given
  int height = 0;  // 0: not given
  bool fullscreen = false;
  std::string screenshot_path;
  int verbosity = 0;  // 1 --verbose, -1 --quiet
  std::string log_path;
  double interval = 5.0;  // seconds, finite and > 0
  std::string render_mode_word;
  bool prerender = false;
  // What the drawing does: TESSERA_RENDER_MODE, overruled by the two above.
  RenderMode render_mode = RenderMode::retained;
  std::vector<std::string> app_args;
};

// The one instance the program fills in main and the worker reads.
extern CommonOptions common_options;
// common_options' render mode, which the drawing reads.
RenderMode& render_mode();

enum class ParseOutcome { Continue, ExitSuccess, ExitUsageError };

ParseOutcome parse_common_options(int argc, char** argv,
                                  const std::string& app_name,
                                  const std::string& version,
                                  const std::string& app_options_line,
                                  const std::vector<std::string>& app_option_names,
                                  const std::vector<std::string>& metric_columns,
                                  CommonOptions& out);

std::string build_usage(const std::string& app_name,
                        const std::string& app_options_line,
                        const std::vector<std::string>& metric_columns);
