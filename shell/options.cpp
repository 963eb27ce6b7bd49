// The suite's common command-line shell: one scan over the arguments, one
// usage text, one message format and one exit rule for every utility.
#include "shell/options.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "shell/event_log.h"

// Static: the drawing reads it (render_mode(), the screenshot path) without a handle.
CommonOptions common_options;

RenderMode render_mode_from_env(const char* value) {
  if (value && std::strcmp(value, "immediate") == 0) return RenderMode::immediate;
  if (value && std::strcmp(value, "dirty") == 0) return RenderMode::dirty;
  return RenderMode::retained;
}

RenderMode& render_mode() { return common_options.render_mode; }

namespace {

const char* const common_block =
    "common options:\n"
    "  --help                 show this help and exit 0 (no GUI)\n"
    "  --version              print app name + version and exit 0\n"
    "  --theme <name>         color theme (bare --theme lists themes, exit 0)\n"
    "  --theme=<name>         same; TESSERA_THEME env fallback, CLI wins\n"
    "  --geometry WxH         window size, 200x150..7680x4320\n"
    "  --fullscreen           fullscreen window\n"
    "  --screenshot FILE.png  capture own window after settle, then exit\n"
    "  --verbose / --quiet    log verbosity\n"
    "  --render-mode MODE     immediate|dirty|retained (default retained;\n"
    "                         TESSERA_RENDER_MODE env fallback)\n"
    "  --prerender            retained + warm caches on first frame\n";

// What one examined argument means for the scan as a whole.
enum class Step { next, stop, exit_success, exit_usage };

struct Scan {
  int argc;
  char** argv;
  int i;  // index of the argument being examined
  const std::string& app_name;
  const std::string& version;
  const std::string& app_options_line;
  const std::vector<std::string>& app_option_names;
  const std::vector<std::string>& metric_columns;
  CommonOptions& out;
};

bool starts_with(const std::string& s, const std::string& prefix) {
  return s.compare(0, prefix.size(), prefix) == 0;
}

// The option word itself, or the word followed by "=" and anything.
bool matches(const std::string& arg, const std::string& word) {
  return arg == word || starts_with(arg, word + "=");
}

// An "=" in the argument carries the value; otherwise the next argument is
// the value whatever it looks like, so "--screenshot --quiet" names a file.
bool take_value(Scan& s, const std::string& arg, std::string& value) {
  std::string::size_type eq = arg.find('=');
  if (eq != std::string::npos) {
    value = arg.substr(eq + 1);
    return true;
  }
  if (s.i + 1 >= s.argc) return false;
  value = s.argv[++s.i];
  return true;
}

Step usage_error(const Scan& s, const std::string& message) {
  std::string usage = build_usage(s.app_name, s.app_options_line, s.metric_columns);
  std::fprintf(stderr, "error: %s\n%s", message.c_str(), usage.c_str());
  std::fflush(stderr);
  return Step::exit_usage;
}

Step unknown_theme(const std::string& name) {
  std::fprintf(stderr, "error: unknown theme '%s'\n", name.c_str());
  list_themes(stderr);
  std::fflush(stderr);
  return Step::exit_usage;
}

Step choose_theme(Scan& s, const std::string& name) {
  const Theme* theme = find_theme(name);
  if (!theme) return unknown_theme(name);
  s.out.theme = theme;
  current_theme = theme;
  return Step::next;
}

Step scan_theme(Scan& s, const std::string& arg) {
  if (arg != "--theme") return choose_theme(s, arg.substr(8));
  bool has_name = s.i + 1 < s.argc && !starts_with(s.argv[s.i + 1], "--");
  if (has_name) return choose_theme(s, s.argv[++s.i]);
  list_themes(stdout);
  std::fflush(stdout);
  return Step::exit_success;
}

// One "%d" as sscanf reads it (leading blanks, optional sign, digits), but a
// number too big for an int is refused instead of wrapping: sscanf would
// read 4294967496 as 200 and accept it.
bool read_int(const char*& p, int& value) {
  char* end = nullptr;
  errno = 0;
  long v = std::strtol(p, &end, 10);
  if (end == p || errno == ERANGE || v < -2147483647L - 1 || v > 2147483647L)
    return false;
  value = static_cast<int>(v);
  p = end;
  return true;
}

// "%dx%d" with nothing after the height.
bool parse_geometry(const std::string& value, int& width, int& height) {
  const char* p = value.c_str();
  if (!read_int(p, width) || *p++ != 'x') return false;
  if (!read_int(p, height) || *p != '\0') return false;
  return width >= 200 && width <= 7680 && height >= 150 && height <= 4320;
}

Step scan_geometry(Scan& s, const std::string& arg) {
  std::string value;
  if (!take_value(s, arg, value)) return usage_error(s, "--geometry needs WxH");
  int width = 0, height = 0;
  if (!parse_geometry(value, width, height))
    return usage_error(s, "invalid --geometry '" + value +
                              "' (want WxH, 200x150..7680x4320)");
  s.out.width = width;
  s.out.height = height;
  return Step::next;
}

Step scan_file_value(Scan& s, const std::string& arg, std::string& field,
                     const char* message) {
  std::string value;
  if (!take_value(s, arg, value) || value.empty()) return usage_error(s, message);
  field = value;
  return Step::next;
}

Step scan_logging(Scan& s, const std::string& arg) {
  if (s.metric_columns.empty())
    return usage_error(s, "--logging not supported by this app");
  return scan_file_value(s, arg, s.out.log_path, "--logging needs a file");
}

// Infinite and NaN spellings that strtod accepts are refused too: the worker
// computes deadlines from the interval and needs a finite number.
bool parse_interval(const std::string& value, double& seconds) {
  const char* text = value.c_str();
  char* end = nullptr;
  double v = std::strtod(text, &end);
  if (end == text || *end != '\0' || !std::isfinite(v) || !(v > 0)) return false;
  seconds = v;
  return true;
}

Step scan_interval(Scan& s, const std::string& arg) {
  if (s.metric_columns.empty())
    return usage_error(
        s, "--interval not supported by this app (logging is N/A, see README)");
  std::string value;
  if (!take_value(s, arg, value)) return usage_error(s, "--interval needs seconds");
  if (!parse_interval(value, s.out.interval))
    return usage_error(s, "invalid --interval '" + value + "' (must be a number > 0)");
  return Step::next;
}

Step scan_render_mode(Scan& s, const std::string& arg) {
  std::string value;
  if (!take_value(s, arg, value) || value.empty())
    return usage_error(s, "--render-mode needs immediate|dirty|retained");
  if (value != "immediate" && value != "dirty" && value != "retained" &&
      value != "prerender")
    return usage_error(s, "invalid --render-mode '" + value +
                              "' (want immediate|dirty|retained)");
  s.out.render_mode_word = value;
  return Step::next;
}

bool is_app_option(const Scan& s, const std::string& arg) {
  for (const std::string& name : s.app_option_names) {
    if (arg == name) return true;
    if (!name.empty() && name.back() == '=' && starts_with(arg, name)) return true;
  }
  return false;
}

Step scan_other(Scan& s, const std::string& arg) {
  if (starts_with(arg, "--") && !is_app_option(s, arg))
    return usage_error(s, "unknown option " + arg);
  s.out.app_args.push_back(arg);
  return Step::next;
}

Step scan_logic(Scan& s) {
  for (; s.i < s.argc; ++s.i) s.out.app_args.push_back(s.argv[s.i]);
  return Step::stop;
}

Step print_help(const Scan& s) {
  std::string usage = build_usage(s.app_name, s.app_options_line, s.metric_columns);
  std::fputs(usage.c_str(), stdout);
  std::fflush(stdout);
  return Step::exit_success;
}

Step print_version(const Scan& s) {
  std::printf("%s %s\n", s.app_name.c_str(), s.version.c_str());
  std::fflush(stdout);
  return Step::exit_success;
}

// The first test that matches handles the argument, so the order matters.
Step scan_argument(Scan& s) {
  const std::string arg = s.argv[s.i];
  if (arg == "--logic") return scan_logic(s);
  if (arg == "--help" || arg == "-h") return print_help(s);
  if (arg == "--version") return print_version(s);
  if (matches(arg, "--theme")) return scan_theme(s, arg);
  if (matches(arg, "--geometry")) return scan_geometry(s, arg);
  if (arg == "--fullscreen") { s.out.fullscreen = true; return Step::next; }
  if (matches(arg, "--screenshot"))
    return scan_file_value(s, arg, s.out.screenshot_path, "--screenshot needs a file");
  if (arg == "--verbose") { s.out.verbosity = 1; return Step::next; }
  if (arg == "--quiet") { s.out.verbosity = -1; return Step::next; }
  if (matches(arg, "--logging")) return scan_logging(s, arg);
  if (matches(arg, "--interval")) return scan_interval(s, arg);
  if (arg == "--prerender") { s.out.prerender = true; return Step::next; }
  if (matches(arg, "--render-mode")) return scan_render_mode(s, arg);
  return scan_other(s, arg);
}

// The command line wins over TESSERA_RENDER_MODE, and --prerender over any
// --render-mode word.
void settle_render_mode(CommonOptions& out) {
  RenderMode& mode = out.render_mode;
  mode = render_mode_from_env(std::getenv("TESSERA_RENDER_MODE"));
  const std::string& word = out.render_mode_word;
  if (out.prerender || word == "prerender") mode = RenderMode::retained;
  else if (word == "immediate") mode = RenderMode::immediate;
  else if (word == "dirty") mode = RenderMode::dirty;
  else if (word == "retained") mode = RenderMode::retained;
}

ParseOutcome finish(CommonOptions& out) {
  const char* env_theme = std::getenv("TESSERA_THEME");
  if (!out.theme && env_theme && *env_theme) {
    out.theme = find_theme(env_theme);
    if (!out.theme) {
      unknown_theme(env_theme);
      return ParseOutcome::ExitUsageError;
    }
    current_theme = out.theme;
  }
  settle_render_mode(out);
  apply_theme_style(out.theme);
  return ParseOutcome::Continue;
}

}  // namespace

std::string build_usage(const std::string& app_name,
                        const std::string& app_options_line,
                        const std::vector<std::string>& metric_columns) {
  std::string text = "usage: " + app_name + " [common options] [app options]\n";
  if (!app_options_line.empty()) text += app_options_line + "\n";
  text += common_block;
  if (metric_columns.empty()) {
    text += "  --logging/--interval   not supported by this app: one-shot file/content\n"
            "operation, no sampled state (see README)\n";
    return text;
  }
  text += "  --logging FILE.csv     CSV log (append; header " +
          event_log_expected_header(metric_columns) +
          ")\n  --interval SECONDS     logging sample interval (default 5, must be > 0)\n";
  return text;
}

ParseOutcome parse_common_options(int argc, char** argv,
                                  const std::string& app_name,
                                  const std::string& version,
                                  const std::string& app_options_line,
                                  const std::vector<std::string>& app_option_names,
                                  const std::vector<std::string>& metric_columns,
                                  CommonOptions& out) {
  Scan s{argc, argv, 1, app_name, version, app_options_line,
         app_option_names, metric_columns, out};
  for (; s.i < argc; ++s.i) {
    Step step = scan_argument(s);
    if (step == Step::exit_success) return ParseOutcome::ExitSuccess;
    if (step == Step::exit_usage) return ParseOutcome::ExitUsageError;
    if (step == Step::stop) break;
  }
  return finish(out);
}
