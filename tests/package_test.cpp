// The release as a user gets it: the files `cmake --install` puts in place,
// the Debian package cpack builds from a fresh tree, and the program run
// from that package. The tree is configured and built once more, without
// the tests, in a directory of its own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "tests/support.h"

using namespace testsupport;

namespace {

const std::string source_dir = PAGETRACE_SOURCE_DIR;

std::string on_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':'))
    if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0)
      return dir + "/" + name;
  return "";
}

RunResult tool(const std::string& name, std::vector<std::string> args,
               std::vector<std::pair<std::string, std::string>> env = {}) {
  RunOptions o;
  o.program = on_path(name);
  o.args = std::move(args);
  o.env = std::move(env);
  o.timeout_s = 600;
  if (o.program.empty()) {
    RunResult missing;
    missing.err = name + " not found on PATH";
    return missing;
  }
  return run(o);
}

bool is_executable_file(const std::string& path) {
  struct stat st{};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
         (st.st_mode & S_IXUSR) && (st.st_mode & S_IXOTH);
}

// "pagetrace 1.0.0\n" -> "1.0.0"
std::string version_of(const std::string& binary) {
  RunOptions o;
  o.program = binary;
  o.args = {"--version"};
  RunResult r = run(o);
  const std::string prefix = "pagetrace ";
  if (r.status != 0 || r.out.rfind(prefix, 0) != 0 || r.out.back() != '\n')
    return "";
  return r.out.substr(prefix.size(), r.out.size() - prefix.size() - 1);
}

std::string trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

// One fresh build of the tree, shared by the tests below.
struct ReleaseBuild {
  std::string dir = make_temp_dir();
  std::string build = dir + "/build";
  bool ok = false;
  std::string log;
  ReleaseBuild() {
    RunResult c = tool("cmake", {"-S", source_dir, "-B", build, "-G", "Ninja",
                                 "-DPAGETRACE_TESTS=OFF",
                                 "-DCMAKE_BUILD_TYPE=Release"});
    RunResult b = c.status == 0 ? tool("cmake", {"--build", build}) : RunResult{};
    ok = c.status == 0 && b.status == 0;
    log = c.out + c.err + b.out + b.err;
  }
};

ReleaseBuild& release_build() {
  static ReleaseBuild b;
  return b;
}

}  // namespace

TEST(package_test, install_puts_binary_man_page_and_desktop_entry_in_place) {
  ReleaseBuild& b = release_build();
  ASSERT_TRUE(b.ok) << b.log;
  std::string root = b.dir + "/root";
  RunResult r = tool("cmake", {"--install", b.build, "--prefix", "/usr"},
                     {{"DESTDIR", root}});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_TRUE(is_executable_file(root + "/usr/bin/pagetrace"));
  EXPECT_EQ(read_file(root + "/usr/share/man/man1/pagetrace.1"),
            read_file(source_dir + "/dist/pagetrace.1"));
  EXPECT_EQ(read_file(root + "/usr/share/applications/pagetrace.desktop"),
            read_file(source_dir + "/dist/pagetrace.desktop"));
  EXPECT_EQ(version_of(root + "/usr/bin/pagetrace"), version_of(PAGETRACE_BIN));
}

TEST(package_test, debian_package_carries_the_program_and_its_version) {
  ReleaseBuild& b = release_build();
  ASSERT_TRUE(b.ok) << b.log;
  std::string out = b.dir + "/packages";
  RunResult r = tool("cpack", {"-G", "DEB", "--config", b.build + "/CPackConfig.cmake",
                               "-B", out});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  std::string deb;
  for (const std::string& name : dir_entries(out))
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".deb") == 0) deb = out + "/" + name;
  ASSERT_FALSE(deb.empty());

  const std::string version = version_of(PAGETRACE_BIN);
  ASSERT_FALSE(version.empty());
  EXPECT_EQ(trimmed(tool("dpkg-deb", {"-f", deb, "Package"}).out), "pagetrace");
  EXPECT_EQ(trimmed(tool("dpkg-deb", {"-f", deb, "Version"}).out), version);
  std::string depends = tool("dpkg-deb", {"-f", deb, "Depends"}).out;
  EXPECT_NE(depends.find("libx11"), std::string::npos) << depends;

  std::set<std::string> files;
  std::istringstream listing(tool("dpkg-deb", {"-c", deb}).out);
  std::string line;
  while (std::getline(listing, line)) files.insert(line.substr(line.rfind(' ') + 1));
  for (const char* path : {"./usr/bin/pagetrace", "./usr/share/man/man1/pagetrace.1",
                           "./usr/share/applications/pagetrace.desktop"})
    EXPECT_EQ(files.count(path), 1u) << path;

  std::string unpacked = b.dir + "/unpacked";
  ASSERT_EQ(tool("dpkg-deb", {"-x", deb, unpacked}).status, 0);
  RunOptions o;
  o.program = unpacked + "/usr/bin/pagetrace";
  o.args = {"--version"};
  RunResult v = run(o);
  EXPECT_EQ(v.status, 0);
  EXPECT_EQ(v.out, "pagetrace " + version + "\n");
  EXPECT_EQ(v.err, "");
}

// Every option the usage text names has its entry in the man page, and the
// page formats without warnings.
TEST(package_test, man_page_documents_every_option_and_formats_cleanly) {
  const std::string page = read_file(source_dir + "/dist/pagetrace.1");
  RunOptions o;
  o.args = {"--help"};
  RunResult help = run(o);
  ASSERT_EQ(help.status, 0);
  std::regex option_re("--[a-z][a-z-]*");
  std::set<std::string> options;
  for (auto it = std::sregex_iterator(help.out.begin(), help.out.end(), option_re);
       it != std::sregex_iterator(); ++it)
    options.insert(it->str());
  EXPECT_GE(options.size(), 11u);
  for (const std::string& option : options) {
    // roff spells a minus sign \- and the page writes options that way.
    std::string roff = std::regex_replace(option, std::regex("-"), "\\-");
    EXPECT_NE(page.find(roff), std::string::npos) << option;
  }
  for (const char* section : {".SH OPTIONS", ".SH ENVIRONMENT", ".SH FILES",
                              ".SH EXIT STATUS", ".SH EXAMPLES"})
    EXPECT_NE(page.find(section), std::string::npos) << section;
  for (const char* name : {"TESSERA_THEME", "TESSERA_RENDER_MODE", "TESSERA_ROUNDED",
                           "TESSERA_NO_CACHE", "DISPLAY"})
    EXPECT_NE(page.find(".B " + std::string(name)), std::string::npos) << name;
  if (on_path("groff").empty()) GTEST_SKIP() << "groff is not installed";
  RunResult g = tool("groff", {"-man", "-ww", "-z", source_dir + "/dist/pagetrace.1"});
  EXPECT_EQ(g.status, 0);
  EXPECT_EQ(g.err, "");
}
