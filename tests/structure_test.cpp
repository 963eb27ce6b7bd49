// The code's shape, read from the checkout: the production modules include
// one another in no cycle, and the program keeps its state in records that
// are passed, with only a few variables of static storage, each saying why
// it must be one.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support.h"

namespace fs = std::filesystem;

namespace {

const char* const production_dirs[] = {"app", "draw", "widgets", "shell"};

// A module is X.h with its X.cpp and X_*.cpp; any other header is a module
// of its own. Names are "dir/X".
std::string module_of(const fs::path& file) {
  std::string dir = file.parent_path().filename().string();
  std::string stem = file.stem().string();
  if (file.extension() == ".cpp")
    for (std::string s = stem; !s.empty(); s = s.substr(0, s.rfind('_'))) {
      if (fs::exists(file.parent_path() / (s + ".h"))) return dir + "/" + s;
      if (s.find('_') == std::string::npos) break;
    }
  return dir + "/" + stem;
}

using Graph = std::map<std::string, std::set<std::string>>;

// Every `#include "dir/file.h"` of a production file that names another
// production module.
Graph include_graph(const fs::path& root) {
  static const std::regex include_line(R"(^\s*#\s*include\s+"([^"]+)\")");
  Graph g;
  for (const char* dir : production_dirs)
    for (const auto& entry : fs::directory_iterator(root / dir)) {
      const fs::path& file = entry.path();
      if (file.extension() != ".h" && file.extension() != ".cpp") continue;
      std::string from = module_of(file);
      g[from];
      std::ifstream in(file);
      std::smatch m;
      for (std::string line; std::getline(in, line);)
        if (std::regex_search(line, m, include_line) && fs::exists(root / m[1].str())) {
          std::string to = module_of(root / m[1].str());
          if (to != from) g[from].insert(to);
        }
    }
  return g;
}

// Tarjan's strongly connected components; only those of two or more.
struct Components {
  const Graph& g;
  std::map<std::string, int> index, low;
  std::vector<std::string> stack;
  std::set<std::string> on_stack;
  std::vector<std::vector<std::string>> cycles;
  int next = 0;

  void visit(const std::string& v) {
    index[v] = low[v] = next++;
    stack.push_back(v);
    on_stack.insert(v);
    for (const std::string& w : g.at(v)) {
      if (!index.count(w)) {
        visit(w);
        low[v] = std::min(low[v], low[w]);
      } else if (on_stack.count(w)) {
        low[v] = std::min(low[v], index[w]);
      }
    }
    if (low[v] != index[v]) return;
    std::vector<std::string> component;
    std::string w;
    do {
      w = stack.back();
      stack.pop_back();
      on_stack.erase(w);
      component.push_back(w);
    } while (w != v);
    if (component.size() > 1) cycles.push_back(component);
  }
};

std::vector<std::vector<std::string>> include_cycles(const Graph& g) {
  Components c{g, {}, {}, {}, {}, {}, 0};
  for (const auto& [v, edges] : g)
    if (!c.index.count(v)) c.visit(v);
  return c.cycles;
}

std::string joined(const std::vector<std::string>& names) {
  std::string s;
  for (const std::string& n : names) s += (s.empty() ? "" : " ") + n;
  return s;
}

}  // namespace

TEST(structure_test, the_cycle_finder_finds_a_cycle_and_only_one) {
  Graph g{{"a/x", {"a/y"}}, {"a/y", {"a/z"}}, {"a/z", {"a/x"}}, {"a/w", {"a/x"}}};
  auto cycles = include_cycles(g);
  ASSERT_EQ(cycles.size(), 1u);
  std::sort(cycles[0].begin(), cycles[0].end());
  EXPECT_EQ(joined(cycles[0]), "a/x a/y a/z");
  g["a/z"].clear();
  EXPECT_TRUE(include_cycles(g).empty());
}

TEST(structure_test, production_modules_include_one_another_in_no_cycle) {
  Graph g = include_graph(PAGETRACE_SOURCE_DIR);
  ASSERT_GT(g.size(), 40u);  // the tree was found
  for (const auto& cycle : include_cycles(g)) ADD_FAILURE() << "cycle: " << joined(cycle);
}

namespace {

// "file:line:col: ..." of each definition clang-query matched.
struct StaticVariable {
  std::string file;
  int line = 0;
  std::string text;
};

std::vector<StaticVariable> mutable_statics(const std::string& output) {
  static const std::regex location(R"(^(/[^:]+):(\d+):\d+: note: "root" binds here)");
  std::vector<StaticVariable> found;
  std::istringstream in(output);
  std::smatch m;
  for (std::string line; std::getline(in, line);)
    if (std::regex_search(line, m, location)) {
      StaticVariable v{m[1].str(), std::stoi(m[2].str()), ""};
      std::getline(in, v.text);
      found.push_back(v);
    }
  return found;
}

// A comment on the definition's line or on the one above it.
bool says_why(const StaticVariable& v) {
  std::ifstream in(v.file);
  std::string line, above;
  for (int n = 1; std::getline(in, line); ++n) {
    if (n == v.line) return line.find("//") != std::string::npos ||
                            above.find("//") != std::string::npos;
    above = line;
  }
  return false;
}

}  // namespace

// Thread-locals, mutexes and atomics count; const and constexpr ones do
// not. The compile commands are the build's own.
TEST(structure_test, few_mutable_variables_of_static_storage_each_saying_why) {
  std::string tool = testsupport::tool_path("clang-query");
  if (!fs::exists(tool)) GTEST_SKIP() << "no clang-query here (Debian: clang-tools-14)";
  if (!fs::exists(fs::path(PAGETRACE_BUILD_DIR) / "compile_commands.json"))
    GTEST_SKIP() << "the build wrote no compile_commands.json";
  testsupport::RunOptions o;
  o.program = tool;
  o.args = {"-p", PAGETRACE_BUILD_DIR, "-c", "set output diag", "-c",
            "m varDecl(hasGlobalStorage(), isDefinition(), "
            "unless(hasType(isConstQualified())), unless(isConstexpr()), "
            "unless(isExpansionInSystemHeader()))"};
  for (const char* dir : production_dirs)
    for (const auto& entry : fs::directory_iterator(fs::path(PAGETRACE_SOURCE_DIR) / dir))
      if (entry.path().extension() == ".cpp") o.args.push_back(entry.path().string());
  o.timeout_s = 300;
  testsupport::RunResult r = testsupport::run(o);
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<StaticVariable> found = mutable_statics(r.out + r.err);
  std::string list;
  for (const StaticVariable& v : found) list += v.file + ":" + std::to_string(v.line) + "\n";
  EXPECT_LE(found.size(), 12u) << list;
  for (const StaticVariable& v : found)
    EXPECT_TRUE(says_why(v)) << v.file << ":" << v.line << " has no comment: " << v.text;
}
