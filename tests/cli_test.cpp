// The command line as a user meets it: the real binary, without an X server,
// its exact output bytes and exit statuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "tests/support.h"

using testsupport::RunResult;

namespace {

using Env = std::vector<std::pair<std::string, std::string>>;

// Runs the program as a child process and compares its status, stdout and stderr with golden files
// and literal messages. The golden texts are loaded once, before the tests start, and are shared
// by them. The cases fall into three outcomes: status 0 for information printed on stdout, 2 for a
// rejected command line with its explanation on stderr, and 1 for an accepted one that then finds
// no display.
std::string golden(const char* name) {
  return testsupport::read_file(std::string(PAGETRACE_SOURCE_DIR "/tests/golden/") + name);
}

const std::string usage = golden("help.txt");
const std::string theme_list = golden("themes.txt");

RunResult run(const std::vector<std::string>& args, const Env& env = {}) {
  testsupport::RunOptions o;
  o.args = args;
  o.env = env;
  return testsupport::run(o);
}

// Brackets keep empty and adjacent arguments apart in failure traces: {"--screenshot", ""} becomes
// [--screenshot][].
std::string joined(const std::vector<std::string>& v) {
  std::string s;
  for (const std::string& w : v) s += "[" + w + "]";
  return s;
}

// The fenced block under a README heading.
std::string readme_block(const std::string& heading) {
  std::string readme = testsupport::read_file(PAGETRACE_SOURCE_DIR "/README.md");
  std::string::size_type at = readme.find("## " + heading + "\n");
  if (at == std::string::npos) return "";
  at = readme.find("```\n", at);
  if (at == std::string::npos) return "";
  // Skips the three backticks and the newline, so the block starts at its first text line. It ends
  // right before the closing fence and keeps its last newline, as an exact comparison with the
  // help text needs. A missing heading or opening fence yields an empty string.
  at += 4;
  return readme.substr(at, readme.find("```", at) - at);
}

}  // namespace

TEST(cli_test, help_prints_the_usage_on_stdout) {
  // An empty golden text would match a program that prints nothing, so that is ruled out first.
  ASSERT_FALSE(usage.empty());
  for (const char* word : {"--help", "-h"}) {
    RunResult r = run({word});
    EXPECT_EQ(r.status, 0) << word;
    EXPECT_EQ(r.out, usage) << word;
    EXPECT_EQ(r.err, "") << word;
  }
  // Arguments are handled in order: --help wins here before --bogus is looked at, while the
  // reverse order, among the usage errors below, fails with status 2.
  RunResult r = run({"--help", "--bogus"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, usage);
}

TEST(cli_test, readme_shows_the_real_usage) {
  EXPECT_EQ(readme_block("Usage"), usage);
}

TEST(cli_test, version_line) {
  RunResult r = run({"--version"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "pagetrace 1.0.0\n");
  EXPECT_EQ(r.err, "");
}

TEST(cli_test, bare_theme_lists_the_catalogue_on_stdout) {
  ASSERT_FALSE(theme_list.empty());
  // A following --fullscreen is not taken as the theme's name, so --theme still counts as bare.
  // This differs from --geometry, which takes the same word as its value and rejects it.
  for (const auto& args : {std::vector<std::string>{"--theme"},
                           std::vector<std::string>{"--theme", "--fullscreen"}}) {
    RunResult r = run(args);
    SCOPED_TRACE(joined(args));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, theme_list);
    // Fixes the number of lines separately, since the comparison above would still pass if the
    // golden file and the program lost the same entry.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 13);
    EXPECT_EQ(r.err, "");
  }
}

// Every rejected command line must give one specific message followed by the full usage text, and
// nothing on stdout. The table separates a missing value ("needs ...") from a bad one ("invalid
// ..."), and an empty value falls on different sides: --logging= counts as missing, --interval= as
// invalid. Switches such as --verbose take no value, so --verbose=1 is reported as an unknown
// option, with the whole word quoted.
TEST(cli_test, usage_errors_print_message_and_usage_on_stderr) {
  struct Case { std::vector<std::string> args; const char* first_line; };
  const Case cases[] = {
      {{"--bogus"}, "error: unknown option --bogus"},
      {{"--bogus", "--help"}, "error: unknown option --bogus"},
      {{"--geometry", "800x600", "--bogus"}, "error: unknown option --bogus"},
      {{"--fullscreen=1"}, "error: unknown option --fullscreen=1"},
      {{"--verbose=1"}, "error: unknown option --verbose=1"},
      {{"--prerender=yes"}, "error: unknown option --prerender=yes"},
      {{"--help=1"}, "error: unknown option --help=1"},
      {{"--logic=1"}, "error: unknown option --logic=1"},
      {{"--themes"}, "error: unknown option --themes"},
      {{"--"}, "error: unknown option --"},
      {{"--geometry"}, "error: --geometry needs WxH"},
      {{"--geometry=800"}, "error: invalid --geometry '800' (want WxH, 200x150..7680x4320)"},
      {{"--geometry", "199x150"},
       "error: invalid --geometry '199x150' (want WxH, 200x150..7680x4320)"},
      {{"--geometry", "800x600x"},
       "error: invalid --geometry '800x600x' (want WxH, 200x150..7680x4320)"},
      {{"--geometry", "--fullscreen"},
       "error: invalid --geometry '--fullscreen' (want WxH, 200x150..7680x4320)"},
      {{"--screenshot"}, "error: --screenshot needs a file"},
      {{"--screenshot="}, "error: --screenshot needs a file"},
      {{"--screenshot", ""}, "error: --screenshot needs a file"},
      {{"--logging"}, "error: --logging needs a file"},
      {{"--logging="}, "error: --logging needs a file"},
      {{"--interval"}, "error: --interval needs seconds"},
      {{"--interval="}, "error: invalid --interval '' (must be a number > 0)"},
      {{"--interval", "0"}, "error: invalid --interval '0' (must be a number > 0)"},
      {{"--interval", "-1"}, "error: invalid --interval '-1' (must be a number > 0)"},
      {{"--interval", "5s"}, "error: invalid --interval '5s' (must be a number > 0)"},
      {{"--interval", "nan"}, "error: invalid --interval 'nan' (must be a number > 0)"},
      {{"--interval", "inf"}, "error: invalid --interval 'inf' (must be a number > 0)"},
      {{"--render-mode"}, "error: --render-mode needs immediate|dirty|retained"},
      {{"--render-mode="}, "error: --render-mode needs immediate|dirty|retained"},
      {{"--render-mode", "fast"},
       "error: invalid --render-mode 'fast' (want immediate|dirty|retained)"},
      {{"--render-mode=Dirty"},
       "error: invalid --render-mode 'Dirty' (want immediate|dirty|retained)"},
  };
  for (const Case& c : cases) {
    RunResult r = run(c.args);
    SCOPED_TRACE(joined(c.args));
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, std::string(c.first_line) + "\n" + usage);
  }
}

// A bad name gets the theme catalogue in place of the usage text, whether it came from the option
// or from TESSERA_THEME. Names are case-sensitive, so Nord and NORD fail although nord is accepted
// below. An empty --theme= is an unknown theme, whereas an empty TESSERA_THEME counts as unset and
// is accepted.
TEST(cli_test, unknown_theme_lists_the_catalogue_on_stderr) {
  struct Case { std::vector<std::string> args; Env env; const char* name; };
  const Case cases[] = {
      {{"--theme", "nope"}, {}, "nope"},
      {{"--theme="}, {}, ""},
      {{"--theme", "-x"}, {}, "-x"},
      {{"--theme", "Nord"}, {}, "Nord"},
      {{}, {{"TESSERA_THEME", "nope"}}, "nope"},
      {{"--fullscreen"}, {{"TESSERA_THEME", "NORD"}}, "NORD"},
  };
  for (const Case& c : cases) {
    RunResult r = run(c.args, c.env);
    SCOPED_TRACE(joined(c.args) + " " + c.name);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, std::string("error: unknown theme '") + c.name + "'\n" + theme_list);
  }
}

// An accepted command line goes on to open the display, which fails here.
TEST(cli_test, accepted_command_lines_go_on_to_the_display) {
  struct Case { std::vector<std::string> args; Env env; };
  // The rows also fix precedence and tolerance: --theme=nord hides a bogus TESSERA_THEME, a bogus
  // TESSERA_RENDER_MODE is no error, and a --help after foo --logic prints no help. Both ends of
  // the geometry range, 200x150 and 7680x4320, are allowed.
  const Case cases[] = {
      {{}, {}},
      {{"--theme", "nord"}, {{"TESSERA_THEME", "dracula"}}},
      {{"--theme=nord"}, {{"TESSERA_THEME", "bogus"}}},
      {{}, {{"TESSERA_THEME", ""}}},
      {{}, {{"TESSERA_THEME", "solarized-light"}, {"TESSERA_ROUNDED", "off"}}},
      {{}, {{"TESSERA_RENDER_MODE", "bogus"}}},
      {{"foo", "--logic", "--help", "x"}, {}},
      {{"--geometry", "200x150", "--fullscreen", "--verbose", "--quiet"}, {}},
      {{"--geometry=7680x4320", "--render-mode", "prerender", "--prerender"}, {}},
      {{"--render-mode", "dirty", "--interval", "0.25", "-", "word"}, {}},
  };
  for (const Case& c : cases) {
    RunResult r = run(c.args, c.env);
    SCOPED_TRACE(joined(c.args));
    // Status 1 rather than 2 shows that parsing succeeded and the failure came later, at the
    // display.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "pagetrace: cannot open display\n");
  }
}
