// The common option parser, in process: the record it fills, the values it
// accepts, what it prints, and the theme and render-mode settings it leaves.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "shell/options.h"
#include "tests/scoped.h"
#include "tests/support.h"

namespace {

// Feeds argument lists to parse_common_options in process and compares the outcome, the filled
// record and both output streams. Each test describes its input as a Call; parse() sets the
// environment, resets the theme state, builds an argv and returns a Parsed. The theme and rounding
// globals keep what the parser gave them until the next parse(), so a test must inspect them
// before parsing again. Expected usage and theme texts come from golden files read once at
// start-up. The remaining tests call build_usage and render_mode_from_env directly.
const std::vector<std::string> pagetrace_metrics = {"mem_available_kb", "mem_free_kb",
                                                    "swap_free_kb"};
// Goes both to the parser and to build_usage, so the usage texts from the two can be compared with
// the same golden file.
const std::string pagetrace_line = "app options: none (GUI app; common options above)";

std::string golden(const char* name) {
  return testsupport::read_file(std::string(PAGETRACE_SOURCE_DIR "/tests/golden/") + name);
}

// Loaded during static initialisation, before any test runs; golden_files_are_present reports an
// empty result.
const std::string usage = golden("help.txt");
const std::string theme_list = golden("themes.txt");

// A usage error prints its message first and then the whole usage text, all on stderr.
std::string usage_error(const std::string& message) {
  return "error: " + message + "\n" + usage;
}

using ScopedEnv = scoped::Env;

// Each member has a default, so a test names just what it changes. Designated initialisers must
// follow the declaration order: args, the environment values, metrics, app_names. An optional
// without a value and an empty string are different inputs.
struct Call {
  std::vector<std::string> args = {};
  std::optional<std::string> theme_env = std::nullopt;    // TESSERA_THEME
  std::optional<std::string> rounded_env = std::nullopt;  // TESSERA_ROUNDED
  std::optional<std::string> render_env = std::nullopt;   // TESSERA_RENDER_MODE
  // An empty list stands for an app that has nothing to log, which changes both the usage text and
  // the handling of --logging and --interval.
  std::vector<std::string> metrics = pagetrace_metrics;
  std::vector<std::string> app_names = {};
};

struct Parsed {
  ParseOutcome outcome = ParseOutcome::Continue;
  CommonOptions opts;
  std::string out, err;
};

// Runs the parser on a fresh record with the process-wide theme state reset,
// as at start-up, and captures both streams.
Parsed parse(const Call& c) {
  // These three objects live until parse() returns, so the parser runs while they are in force.
  ScopedEnv theme("TESSERA_THEME", c.theme_env);
  ScopedEnv rounded("TESSERA_ROUNDED", c.rounded_env);
  ScopedEnv render("TESSERA_RENDER_MODE", c.render_env);
  // Without this reset a theme chosen by an earlier test would show up in the next one, for
  // instance where current_theme is expected to be null.
  current_theme = nullptr;
  rounded_style = RoundedStyle{};
  // The first word is the program name, as in main(), and is not parsed as an option.
  std::vector<std::string> words = {"pagetrace"};
  words.insert(words.end(), c.args.begin(), c.args.end());
  std::vector<char*> argv;
  // argv points into the strings in words, so words must not be changed or resized from here until
  // the parser has returned.
  for (std::string& w : words) argv.push_back(w.data());
  // The closing null is not counted: argc is words.size(), and argv[argc] is null just as main()
  // receives it.
  argv.push_back(nullptr);
  Parsed p;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  p.outcome = parse_common_options(static_cast<int>(words.size()), argv.data(),
                                   "pagetrace", "1.0.0", pagetrace_line, c.app_names,
                                   c.metrics, p.opts);
  // Both captures have to be ended on each run, because GoogleTest allows one capture per stream
  // at a time.
  p.out = testing::internal::GetCapturedStdout();
  p.err = testing::internal::GetCapturedStderr();
  return p;
}

// The brackets make empty and space-carrying arguments visible in a failure message: "--theme" and
// " nord" give "[--theme][ nord]".
std::string joined(const std::vector<std::string>& v) {
  std::string s;
  for (const std::string& w : v) s += "[" + w + "]";
  return s;
}

}  // namespace

// The other tests build their expected output from these texts, so a missing file should show here
// under a clear name.
TEST(options_test, golden_files_are_present) {
  ASSERT_FALSE(usage.empty());
  ASSERT_FALSE(theme_list.empty());
}

TEST(options_test, no_arguments_continue_with_defaults) {
  Parsed p = parse({});
  EXPECT_EQ(p.outcome, ParseOutcome::Continue);
  EXPECT_EQ(p.out, "");
  EXPECT_EQ(p.err, "");
  const CommonOptions& o = p.opts;
  EXPECT_EQ(o.theme, nullptr);
  EXPECT_EQ(current_theme, nullptr);
  EXPECT_EQ(o.width, 0);
  EXPECT_EQ(o.height, 0);
  EXPECT_FALSE(o.fullscreen);
  EXPECT_EQ(o.screenshot_path, "");
  EXPECT_EQ(o.verbosity, 0);
  EXPECT_EQ(o.log_path, "");
  EXPECT_EQ(o.interval, 5.0);
  EXPECT_EQ(o.render_mode_word, "");
  // The word stays empty while the mode is already resolved: with neither option nor environment
  // it falls back to retained.
  EXPECT_EQ(o.render_mode, RenderMode::retained);
  EXPECT_FALSE(o.prerender);
  EXPECT_TRUE(o.app_args.empty());
  EXPECT_FALSE(rounded_style.enabled);
}

TEST(options_test, first_exit_argument_prints_to_stdout_and_succeeds) {
  struct Case { std::vector<std::string> args; std::string out; };
  // Arguments are taken left to right and the first exit option ends the scan, so the bad geometry
  // after --help is not reported. A --theme followed by a word starting with "--" has no name and
  // prints the list, even when that word is "--" itself.
  const Case cases[] = {
      {{"--help"}, usage},
      {{"-h"}, usage},
      {{"--help", "--bogus"}, usage},
      {{"--help", "--geometry", "1x1"}, usage},
      {{"--version"}, "pagetrace 1.0.0\n"},
      {{"--version", "--help"}, "pagetrace 1.0.0\n"},
      {{"--fullscreen", "--version"}, "pagetrace 1.0.0\n"},
      {{"--theme"}, theme_list},
      {{"--theme", "--fullscreen"}, theme_list},
      {{"--theme", "--"}, theme_list},
      {{"--verbose", "--theme", "--theme", "nord"}, theme_list},
  };
  for (const Case& c : cases) {
    Parsed p = parse({.args = c.args});
    SCOPED_TRACE(joined(c.args));
    EXPECT_EQ(p.outcome, ParseOutcome::ExitSuccess);
    EXPECT_EQ(p.out, c.out);
    EXPECT_EQ(p.err, "");
  }
}

TEST(options_test, options_fill_the_record) {
  // Mixes the two spellings, value in the next argument and value after "=". The second call swaps
  // them for most options and takes the upper geometry limit instead of the lower.
  Parsed p = parse({.args = {"--geometry", "200x150", "--fullscreen", "--screenshot",
                             "shot.png", "--logging=a=b.csv", "--interval", "0.25",
                             "--render-mode", "dirty", "--prerender", "--verbose"}});
  ASSERT_EQ(p.outcome, ParseOutcome::Continue) << p.err;
  EXPECT_EQ(p.opts.width, 200);
  EXPECT_EQ(p.opts.height, 150);
  EXPECT_TRUE(p.opts.fullscreen);
  EXPECT_EQ(p.opts.screenshot_path, "shot.png");
  EXPECT_EQ(p.opts.log_path, "a=b.csv");  // only the first "=" separates
  EXPECT_EQ(p.opts.interval, 0.25);
  EXPECT_EQ(p.opts.render_mode_word, "dirty");
  EXPECT_TRUE(p.opts.prerender);
  EXPECT_EQ(p.opts.verbosity, 1);
  EXPECT_TRUE(p.opts.app_args.empty());

  p = parse({.args = {"--geometry=7680x4320", "--screenshot=s.png", "--logging", "l.csv",
                      "--interval=3600", "--render-mode=prerender"}});
  ASSERT_EQ(p.outcome, ParseOutcome::Continue) << p.err;
  EXPECT_EQ(p.opts.width, 7680);
  EXPECT_EQ(p.opts.height, 4320);
  EXPECT_EQ(p.opts.screenshot_path, "s.png");
  EXPECT_EQ(p.opts.log_path, "l.csv");
  EXPECT_EQ(p.opts.interval, 3600.0);
  // The word is kept as typed, although prerender resolves to the retained mode.
  EXPECT_EQ(p.opts.render_mode_word, "prerender");
}

TEST(options_test, last_verbosity_option_wins) {
  // The options assign rather than add: --verbose then --quiet gives -1, not 0.
  EXPECT_EQ(parse({.args = {"--verbose", "--quiet"}}).opts.verbosity, -1);
  EXPECT_EQ(parse({.args = {"--quiet", "--verbose"}}).opts.verbosity, 1);
  EXPECT_EQ(parse({.args = {"--quiet"}}).opts.verbosity, -1);
}

TEST(options_test, value_is_the_next_argument_whatever_it_looks_like) {
  // --quiet is consumed as the file name, so it no longer acts as an option and verbosity stays 0.
  Parsed p = parse({.args = {"--screenshot", "--quiet"}});
  EXPECT_EQ(p.outcome, ParseOutcome::Continue);
  EXPECT_EQ(p.opts.screenshot_path, "--quiet");
  EXPECT_EQ(p.opts.verbosity, 0);

  // Here even --help is just a log file name, so parsing continues and no usage is printed.
  p = parse({.args = {"--logging", "--help"}});
  EXPECT_EQ(p.outcome, ParseOutcome::Continue);
  EXPECT_EQ(p.opts.log_path, "--help");
  EXPECT_EQ(p.out, "");

  struct Case { std::vector<std::string> args; std::string message; };
  // These options also swallow the following word but then check it, so the message quotes the
  // swallowed option as a bad value.
  const Case refused[] = {
      {{"--geometry", "--fullscreen"},
       "invalid --geometry '--fullscreen' (want WxH, 200x150..7680x4320)"},
      {{"--interval", "--quiet"}, "invalid --interval '--quiet' (must be a number > 0)"},
      {{"--render-mode", "--prerender"},
       "invalid --render-mode '--prerender' (want immediate|dirty|retained)"},
  };
  for (const Case& c : refused) {
    p = parse({.args = c.args});
    SCOPED_TRACE(joined(c.args));
    EXPECT_EQ(p.outcome, ParseOutcome::ExitUsageError);
    EXPECT_EQ(p.err, usage_error(c.message));
    EXPECT_EQ(p.out, "");
    // The swallowed word must not take effect as a flag on top of being refused.
    EXPECT_FALSE(p.opts.fullscreen);
    EXPECT_FALSE(p.opts.prerender);
  }
}

TEST(options_test, geometry_bounds_and_form) {
  struct Case { const char* value; int w, h; };  // w == 0: refused
  // A leading space or plus sign is accepted before a number, but nothing may follow the second
  // one. 4294967496 is 2^32 + 200 and 4294967446 is 2^32 + 150, so a 32-bit wrap would turn them
  // into the smallest allowed width and height. The twenty-digit value does not fit in 64 bits
  // either.
  const Case cases[] = {
      {"200x150", 200, 150},   {"7680x4320", 7680, 4320}, {"800x600", 800, 600},
      {"+800x600", 800, 600},  {" 800x 600", 800, 600},   {"199x150", 0, 0},
      {"200x149", 0, 0},       {"7681x4320", 0, 0},       {"7680x4321", 0, 0},
      {"800x600x", 0, 0},      {"800x600 ", 0, 0},        {"800", 0, 0},
      {"800x", 0, 0},          {"x600", 0, 0},            {"800X600", 0, 0},
      {"800*600", 0, 0},       {"", 0, 0},                {"-800x600", 0, 0},
      // Too big for an int: must not wrap round into the accepted range.
      {"4294967496x600", 0, 0}, {"800x4294967446", 0, 0},
      {"99999999999999999999x600", 0, 0},
  };
  for (const Case& c : cases) {
    Parsed p = parse({.args = {"--geometry", c.value}});
    SCOPED_TRACE(c.value);
    if (c.w) {
      EXPECT_EQ(p.outcome, ParseOutcome::Continue) << p.err;
      EXPECT_EQ(p.opts.width, c.w);
      EXPECT_EQ(p.opts.height, c.h);
    } else {
      EXPECT_EQ(p.outcome, ParseOutcome::ExitUsageError);
      EXPECT_EQ(p.err, usage_error(std::string("invalid --geometry '") + c.value +
                                   "' (want WxH, 200x150..7680x4320)"));
      // A refusal stores nothing, even when the width alone was good, as in "200x149".
      EXPECT_EQ(p.opts.width, 0);
    }
  }
}

TEST(options_test, interval_must_be_a_finite_number_above_zero) {
  struct Case { const char* value; double seconds; };  // 0: refused
  // The whole value must be a number, so "5s" and "5 " fail. "-0" is not above zero, and "1e400"
  // is too large for a double and counts as infinite. NaN needs care in a range check, since every
  // ordered comparison with it is false.
  const Case cases[] = {
      {"0.25", 0.25}, {"1", 1.0},     {"1e3", 1000.0}, {"86400", 86400.0},
      {"0.001", 0.001}, {"0", 0},     {"-1", 0},       {"5s", 0},
      {"", 0},        {"5 ", 0},      {"abc", 0},      {"-0", 0},
      {"nan", 0},     {"NaN", 0},     {"inf", 0},      {"INF", 0},
      {"infinity", 0}, {"Infinity", 0}, {"-inf", 0},   {"1e400", 0},
  };
  for (const Case& c : cases) {
    // The "=" spelling lets the empty value be given as part of the same argument.
    Parsed p = parse({.args = {std::string("--interval=") + c.value}});
    SCOPED_TRACE(c.value);
    if (c.seconds > 0) {
      EXPECT_EQ(p.outcome, ParseOutcome::Continue) << p.err;
      EXPECT_EQ(p.opts.interval, c.seconds);
    } else {
      EXPECT_EQ(p.outcome, ParseOutcome::ExitUsageError);
      EXPECT_EQ(p.err, usage_error(std::string("invalid --interval '") + c.value +
                                   "' (must be a number > 0)"));
      // After a refusal the default of five seconds is still in place.
      EXPECT_EQ(p.opts.interval, 5.0);
    }
  }
}

TEST(options_test, other_words_go_to_the_app_in_order) {
  // Words with a single dash pass through: "-hx" is not read as "-h". --fullscreen is recognised
  // between them and taken out, and the rest keep their order.
  Parsed p = parse({.args = {"foo", "-", "-x", "--fullscreen", "bar", "-hx"}});
  EXPECT_EQ(p.outcome, ParseOutcome::Continue);
  EXPECT_EQ(p.opts.app_args, (std::vector<std::string>{"foo", "-", "-x", "bar", "-hx"}));
  EXPECT_TRUE(p.opts.fullscreen);
}

TEST(options_test, logic_hands_every_later_argument_to_the_app) {
  // --logic itself is handed over too, and the --help after it is plain data, so nothing is
  // printed.
  Parsed p = parse({.args = {"foo", "--logic", "--help", "x"}});
  EXPECT_EQ(p.outcome, ParseOutcome::Continue);
  EXPECT_EQ(p.out, "");
  EXPECT_EQ(p.opts.app_args, (std::vector<std::string>{"foo", "--logic", "--help", "x"}));

  // Neither the unknown option nor the unknown theme is checked once --logic has been seen; all
  // four words, --logic included, reach the app.
  p = parse({.args = {"--logic", "--bogus", "--theme=nope", "--fullscreen"}});
  EXPECT_EQ(p.outcome, ParseOutcome::Continue);
  EXPECT_EQ(p.err, "");
  EXPECT_FALSE(p.opts.fullscreen);
  EXPECT_EQ(p.opts.theme, nullptr);
  EXPECT_EQ(p.opts.app_args.size(), 4u);

  // The final steps still run after the hand-over.
  p = parse({.args = {"--logic"}, .theme_env = "nord"});
  EXPECT_EQ(p.outcome, ParseOutcome::Continue);
  EXPECT_EQ(p.opts.theme, find_theme("nord"));
  EXPECT_EQ(p.opts.app_args, (std::vector<std::string>{"--logic"}));
}

TEST(options_test, app_option_names_accept_exact_words_and_prefixes) {
  // A name ending in "=" matches as a prefix, the others as whole words. So "--level=" accepts
  // "--level=3" but not "--level", and "--mode" refuses "--mode=1". The empty name must not match
  // everything, although every string starts with it.
  std::vector<std::string> names = {"--mode", "--level=", ""};
  Parsed p = parse({.args = {"--mode", "pos", "--level=3", "--level="}, .app_names = names});
  EXPECT_EQ(p.outcome, ParseOutcome::Continue) << p.err;
  EXPECT_EQ(p.opts.app_args,
            (std::vector<std::string>{"--mode", "pos", "--level=3", "--level="}));
  // "--" is no end-of-options marker here; it is refused like any other unknown option.
  for (const char* arg : {"--mode=1", "--level", "--levelx", "--modes", "--"}) {
    p = parse({.args = {arg}, .app_names = names});
    EXPECT_EQ(p.outcome, ParseOutcome::ExitUsageError) << arg;
    EXPECT_EQ(p.err, usage_error(std::string("unknown option ") + arg));
  }
}

TEST(options_test, app_without_metric_columns_refuses_logging) {
  // Derived from the golden text by cutting at the --logging line and adding the replacement,
  // which relies on the logging lines being the last part of the help.
  const std::string no_logging_usage =
      usage.substr(0, usage.find("  --logging FILE.csv")) +
      "  --logging/--interval   not supported by this app: one-shot file/content\n"
      "operation, no sampled state (see README)\n";
  EXPECT_EQ(build_usage("pagetrace", pagetrace_line, {}), no_logging_usage);
  struct Case { std::vector<std::string> args; std::string message; };
  // The bare forms show that the refusal comes before the search for a value; otherwise they would
  // complain about a missing one.
  const Case cases[] = {
      {{"--logging", "x.csv"}, "--logging not supported by this app"},
      {{"--logging=x.csv"}, "--logging not supported by this app"},
      {{"--logging"}, "--logging not supported by this app"},
      {{"--interval", "2"}, "--interval not supported by this app (logging is N/A, see README)"},
      {{"--interval"}, "--interval not supported by this app (logging is N/A, see README)"},
  };
  for (const Case& c : cases) {
    // The explicit empty list replaces the default metrics of Call.
    Parsed p = parse({.args = c.args, .metrics = {}});
    SCOPED_TRACE(joined(c.args));
    EXPECT_EQ(p.outcome, ParseOutcome::ExitUsageError);
    EXPECT_EQ(p.err, "error: " + c.message + "\n" + no_logging_usage);
  }
}

TEST(options_test, usage_text_follows_its_inputs) {
  EXPECT_EQ(build_usage("pagetrace", pagetrace_line, pagetrace_metrics), usage);
  // The one metric "a" becomes the last column of the CSV header in the help. With an empty app
  // line the text ends right after the --interval line.
  std::string bare = build_usage("tool", "", {"a"});
  EXPECT_TRUE(bare.starts_with("usage: tool [common options] [app options]\ncommon options:\n"));
  EXPECT_TRUE(bare.ends_with(
      "  --logging FILE.csv     CSV log (append; header timestamp,app,event,a)\n"
      "  --interval SECONDS     logging sample interval (default 5, must be > 0)\n"));
}

TEST(options_test, theme_from_command_line) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--theme", "nord"}, std::vector<std::string>{"--theme=nord"}}) {
    Parsed p = parse({.args = args});
    SCOPED_TRACE(joined(args));
    EXPECT_EQ(p.outcome, ParseOutcome::Continue);
    // Ties the name to its place in the catalogue, so reordering the themes means updating this
    // index and the one in the veto test.
    EXPECT_EQ(p.opts.theme, &theme_catalogue[6]);
    EXPECT_EQ(current_theme, &theme_catalogue[6]);
    EXPECT_TRUE(rounded_style.enabled);
    // Choosing a theme also fills the rounded style: enabled, with the theme's own background.
    EXPECT_EQ(rounded_style.background, (Rgb{0x2e, 0x34, 0x40}));
  }
  Parsed p = parse({.args = {"--theme", "github-light", "--fullscreen"}});
  EXPECT_EQ(p.opts.theme, find_theme("github-light"));
  EXPECT_TRUE(p.opts.fullscreen);
  EXPECT_EQ(rounded_style.shadow_opacity, 0.18);
}

TEST(options_test, unknown_theme_lists_on_stderr_without_usage) {
  struct Case { std::vector<std::string> args; std::string name; };
  // "--theme=" is an empty name and thus an error, while a bare --theme prints the list. A
  // single-dash word such as "-x" is taken as a name, unlike one starting with "--". Names match
  // exactly in case and spacing, and just the first "=" separates.
  const Case cases[] = {
      {{"--theme="}, ""},       {{"--theme", "-x"}, "-x"}, {{"--theme", "Nord"}, "Nord"},
      {{"--theme= nord"}, " nord"}, {{"--theme=nord=x"}, "nord=x"},
  };
  for (const Case& c : cases) {
    Parsed p = parse({.args = c.args});
    SCOPED_TRACE(joined(c.args));
    EXPECT_EQ(p.outcome, ParseOutcome::ExitUsageError);
    EXPECT_EQ(p.err, "error: unknown theme '" + c.name + "'\n" + theme_list);
    EXPECT_EQ(p.out, "");
    // A failed lookup leaves the null set by parse() untouched.
    EXPECT_EQ(current_theme, nullptr);
  }
}

TEST(options_test, theme_environment_is_a_fallback) {
  Parsed p = parse({.args = {"--theme", "nord"}, .theme_env = "dracula"});
  EXPECT_EQ(p.opts.theme, find_theme("nord"));
  EXPECT_EQ(current_theme, find_theme("nord"));

  // With a theme on the command line the variable is not validated, so a bad value in it does no
  // harm.
  p = parse({.args = {"--theme", "nord"}, .theme_env = "bogus"});
  EXPECT_EQ(p.outcome, ParseOutcome::Continue);
  EXPECT_EQ(p.opts.theme, find_theme("nord"));

  p = parse({.theme_env = "dracula"});
  EXPECT_EQ(p.outcome, ParseOutcome::Continue);
  EXPECT_EQ(p.opts.theme, find_theme("dracula"));
  EXPECT_EQ(current_theme, find_theme("dracula"));
  EXPECT_TRUE(rounded_style.enabled);

  // An empty variable behaves like an unset one, whereas an empty name after "--theme=" is an
  // error.
  p = parse({.theme_env = ""});
  EXPECT_EQ(p.outcome, ParseOutcome::Continue);
  EXPECT_EQ(p.opts.theme, nullptr);
  EXPECT_EQ(p.err, "");

  p = parse({.theme_env = "Dracula"});
  EXPECT_EQ(p.outcome, ParseOutcome::ExitUsageError);
  EXPECT_EQ(p.err, "error: unknown theme 'Dracula'\n" + theme_list);
  EXPECT_EQ(p.out, "");

  // A scan error ends parsing before the fallback is consulted.
  p = parse({.args = {"--bogus"}, .theme_env = "Dracula"});
  EXPECT_EQ(p.err, usage_error("unknown option --bogus"));
}

TEST(options_test, rounded_veto_keeps_the_theme_colours) {
  // Just the exact words "0" and "off" turn rounding off; the theme itself is still applied.
  for (const char* veto : {"0", "off"}) {
    Parsed p = parse({.args = {"--theme=github-dark"}, .rounded_env = veto});
    EXPECT_EQ(p.opts.theme, &theme_catalogue[0]);
    EXPECT_FALSE(rounded_style.enabled) << veto;
  }
  // Anything else leaves rounding on, including the empty string and "OFF" in capitals.
  for (const char* other : {"no", "1", "OFF", ""}) {
    parse({.args = {"--theme=github-dark"}, .rounded_env = other});
    EXPECT_TRUE(rounded_style.enabled) << "'" << other << "'";
  }
  // The variable can veto rounding but not ask for it: without a theme it stays off.
  parse({.rounded_env = "1"});
  EXPECT_FALSE(rounded_style.enabled);
}

TEST(options_test, render_mode_environment_rule) {
  struct Case { const char* value; RenderMode mode; };
  // Values are compared exactly, so a capital or a trailing space falls back to retained. So does
  // "prerender", which is a valid word on the command line.
  const Case cases[] = {
      {nullptr, RenderMode::retained},    {"immediate", RenderMode::immediate},
      {"dirty", RenderMode::dirty},       {"retained", RenderMode::retained},
      {"prerender", RenderMode::retained}, {"", RenderMode::retained},
      {"Dirty", RenderMode::retained},    {"immediate ", RenderMode::retained},
      {"dirtyx", RenderMode::retained},   {"bogus", RenderMode::retained},
  };
  for (const Case& c : cases)
    EXPECT_EQ(render_mode_from_env(c.value), c.mode) << (c.value ? c.value : "(unset)");
  // The drawing reads the program's one record.
  EXPECT_EQ(&render_mode(), &common_options.render_mode);
}

TEST(options_test, command_line_render_mode_wins_and_prerender_forces_retained) {
  using M = RenderMode;
  struct Case { std::vector<std::string> args; std::optional<M> mode; };  // none: the environment's
  // The last --render-mode wins among its own kind, but --prerender forces retained whether it
  // comes before or after.
  const Case cases[] = {
      {{}, std::nullopt},
      {{"--fullscreen"}, std::nullopt},
      {{"--render-mode", "immediate"}, M::immediate},
      {{"--render-mode=dirty"}, M::dirty},
      {{"--render-mode", "retained"}, M::retained},
      {{"--render-mode", "prerender"}, M::retained},
      {{"--prerender"}, M::retained},
      {{"--render-mode", "dirty", "--prerender"}, M::retained},
      {{"--prerender", "--render-mode", "immediate"}, M::retained},
      {{"--render-mode", "immediate", "--render-mode", "dirty"}, M::dirty},
  };
  // parse() fills a record of its own, so the program's mode must be the same after all these
  // runs.
  const M drawn_before = render_mode();
  // Running each case over three environments tells a mode set by the options from one that merely
  // equals the environment's.
  for (const char* env : {"immediate", "dirty", "retained"}) {
    const M from_env = render_mode_from_env(env);
    for (const Case& c : cases) {
      Parsed p = parse({.args = c.args, .render_env = env});
      ASSERT_EQ(p.outcome, ParseOutcome::Continue) << p.err;
      // A case without a mode expects the environment's: over "dirty", the --fullscreen case must
      // give dirty.
      EXPECT_EQ(p.opts.render_mode, c.mode.value_or(from_env))
          << joined(c.args) << " over TESSERA_RENDER_MODE=" << env;
    }
  }
  // The mode goes into the record parsed, and nowhere else.
  EXPECT_EQ(render_mode(), drawn_before);
}
