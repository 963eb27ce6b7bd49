// The release as a user gets it: the files `cmake --install` puts in place,
// the hardening of the release binary, the Debian package that
// scripts/package.sh builds with dpkg-buildpackage from a copy of the tree,
// what Debian's own checkers say about it, and the program run from it. The
// tree is configured and built once more, without the tests, in a directory
// of its own.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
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

// The hicolor PNG icons under root: each must decode (libpng) to the size its
// directory names. Returns the sizes found.
std::vector<int> check_png_icons(const std::string& root, const std::string& icon) {
  std::vector<int> sizes;
  const std::string hicolor = root + "/usr/share/icons/hicolor";
  for (const std::string& dir : dir_entries(hicolor)) {
    int size = 0;
    if (std::sscanf(dir.c_str(), "%dx", &size) != 1) continue;
    const std::string png = hicolor + "/" + dir + "/apps/" + icon + ".png";
    int w = 0, h = 0;
    std::vector<unsigned char> rgb;
    EXPECT_TRUE(decode_png(png, w, h, rgb)) << png;
    EXPECT_EQ(dir, std::to_string(w) + "x" + std::to_string(h)) << png;
    sizes.push_back(size);
  }
  return sizes;
}

// The value of "Key=" in the [Desktop Entry] group.
std::string desktop_key(const std::string& entry, const std::string& key) {
  for (const std::string& line : lines_of(entry))
    if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
  return "";
}

// Every file the desktop needs, wherever root is: the entry, the icon it
// names (scalable and in several pixel sizes) and the metainfo whose
// launchable is that entry.
void check_desktop_files(const std::string& root) {
  const std::string apps = root + "/usr/share/applications";
  std::vector<std::string> entries = dir_entries(apps);
  ASSERT_EQ(entries.size(), 1u);
  const std::string entry = read_file(apps + "/" + entries[0]);
  EXPECT_EQ(entry, read_file(source_dir + "/dist/" + entries[0]));
  const std::string icon = desktop_key(entry, "Icon");
  ASSERT_FALSE(icon.empty()) << entries[0] << " names no icon";
  EXPECT_TRUE(file_exists(root + "/usr/share/icons/hicolor/scalable/apps/" + icon + ".svg"));
  EXPECT_GE(check_png_icons(root, icon).size(), 3u);

  const std::string id = entries[0].substr(0, entries[0].size() - std::string(".desktop").size());
  const std::string metainfo =
      read_file(root + "/usr/share/metainfo/" + id + ".metainfo.xml");
  EXPECT_NE(metainfo.find("<id>" + id + "</id>"), std::string::npos);
  EXPECT_NE(metainfo.find(">" + entries[0] + "</launchable>"), std::string::npos);
}

// readelf's view of a binary, checked for the hardening Debian builds with.
struct HardeningCase {
  const char* feature;
  std::function<bool(const std::string&)> present;
};

void check_hardening(const std::string& binary) {
  const std::string elf = tool("readelf", {"-W", "-h", "-l", "-d", "--dyn-syms", binary}).out;
  ASSERT_FALSE(elf.empty()) << binary;
  auto has = [](const char* re) {
    return [re](const std::string& text) { return std::regex_search(text, std::regex(re)); };
  };
  const HardeningCase cases[] = {
      {"PIE", [&has](const std::string& t) {
         return has(R"(Type:\s+DYN)")(t) && has(R"(\(FLAGS_1\)[^\n]*\bPIE\b)")(t);
       }},
      {"RELRO", has(R"(\bGNU_RELRO\b)")},
      {"BIND_NOW", has(R"(\(FLAGS\)[^\n]*\bBIND_NOW\b|\(FLAGS_1\)[^\n]*\bNOW\b)")},
      {"stack protector", has(R"(\b__stack_chk_fail\b)")},
      {"fortified functions", has(R"(\b__(?!stack_chk)\w+_chk\b)")},
  };
  for (const HardeningCase& c : cases) EXPECT_TRUE(c.present(elf)) << binary << ": " << c.feature;
}

// One package built by scripts/package.sh, shared by the tests below.
struct DebianPackage {
  std::string dir = make_temp_dir();
  std::string deb, unpacked = dir + "/unpacked";
  std::string log;
  DebianPackage() {
    RunOptions o;
    o.program = "/bin/bash";
    o.args = {source_dir + "/scripts/package.sh", dir + "/out"};
    o.timeout_s = 900;
    RunResult r = run(o);
    log = r.out + r.err;
    if (r.status != 0) return;
    deb = trimmed(r.out);
    if (tool("dpkg-deb", {"-x", deb, unpacked}).status != 0) deb.clear();
  }
};

DebianPackage& debian_package() {
  static DebianPackage p;
  return p;
}

bool can_build_package() {
  return !on_path("dpkg-buildpackage").empty() && !on_path("dh").empty();
}

}  // namespace

TEST(package_test, install_puts_binary_man_page_icon_and_metainfo_in_place) {
  ReleaseBuild& b = release_build();
  ASSERT_TRUE(b.ok) << b.log;
  std::string root = b.dir + "/root";
  RunResult r = tool("cmake", {"--install", b.build, "--prefix", "/usr"},
                     {{"DESTDIR", root}});
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_TRUE(is_executable_file(root + "/usr/bin/pagetrace"));
  EXPECT_EQ(read_file(root + "/usr/share/man/man1/pagetrace.1"),
            read_file(source_dir + "/dist/pagetrace.1"));
  check_desktop_files(root);
  EXPECT_EQ(version_of(root + "/usr/bin/pagetrace"), version_of(PAGETRACE_BIN));
}

TEST(package_test, release_binary_is_hardened) {
  ReleaseBuild& b = release_build();
  ASSERT_TRUE(b.ok) << b.log;
  check_hardening(b.build + "/pagetrace");
}

TEST(package_test, debian_package_carries_the_program_its_docs_and_its_version) {
  if (!can_build_package()) GTEST_SKIP() << "dpkg-buildpackage or debhelper not installed";
  DebianPackage& p = debian_package();
  ASSERT_FALSE(p.deb.empty()) << p.log;
  const std::string version = version_of(PAGETRACE_BIN);
  ASSERT_FALSE(version.empty());
  EXPECT_EQ(trimmed(tool("dpkg-deb", {"-f", p.deb, "Package"}).out), "pagetrace");
  EXPECT_EQ(trimmed(tool("dpkg-deb", {"-f", p.deb, "Version"}).out), version);
  std::string depends = tool("dpkg-deb", {"-f", p.deb, "Depends"}).out;
  EXPECT_NE(depends.find("libx11"), std::string::npos) << depends;

  const std::string root = p.unpacked;
  const std::string doc = root + "/usr/share/doc/pagetrace";
  EXPECT_TRUE(file_exists(doc + "/copyright"));
  // The changelog and the man page are compressed, and decompress to a
  // changelog of this version and to the page in the tree.
  const std::string changelog = p.dir + "/changelog";
  write_file(changelog, tool("gzip", {"-dc", doc + "/changelog.gz"}).out);
  EXPECT_EQ(trimmed(tool("dpkg-parsechangelog", {"-l", changelog, "-S", "Version"}).out),
            version);
  EXPECT_EQ(tool("gzip", {"-dc", root + "/usr/share/man/man1/pagetrace.1.gz"}).out,
            read_file(source_dir + "/dist/pagetrace.1"));
  EXPECT_FALSE(file_exists(root + "/usr/share/man/man1/pagetrace.1"));
  check_desktop_files(root);
  check_hardening(root + "/usr/bin/pagetrace");

  RunOptions o;
  o.program = root + "/usr/bin/pagetrace";
  o.args = {"--version"};
  RunResult v = run(o);
  EXPECT_EQ(v.status, 0);
  EXPECT_EQ(v.out, "pagetrace " + version + "\n");
  EXPECT_EQ(v.err, "");
}

// Debian's own checkers, each where it is installed (CI installs them all).
TEST(package_test, debian_package_passes_lintian_and_the_desktop_validators) {
  if (!can_build_package()) GTEST_SKIP() << "dpkg-buildpackage or debhelper not installed";
  DebianPackage& p = debian_package();
  ASSERT_FALSE(p.deb.empty()) << p.log;
  const std::string root = p.unpacked;
  const std::string entry = root + "/usr/share/applications/io.github.pagetrace.desktop";
  const std::string metainfo = root + "/usr/share/metainfo/io.github.pagetrace.metainfo.xml";
  struct Check {
    const char* tool;
    std::vector<std::string> args;
  };
  // lintian with every tag shown: nothing at all may be reported, so a new
  // informational tag is either fixed or named in the README and suppressed.
  const Check checks[] = {
      {"lintian", {"-I", "--pedantic", "--fail-on", "error,warning,info,pedantic", p.deb}},
      {"hardening-check", {"--nocfprotection", root + "/usr/bin/pagetrace"}},
      {"desktop-file-validate", {entry}},
      {"appstreamcli", {"validate", "--no-net", "--pedantic", "--no-color", metainfo}},
  };
  int ran = 0;
  for (const Check& c : checks) {
    if (on_path(c.tool).empty()) continue;
    ++ran;
    RunResult r = tool(c.tool, c.args);
    EXPECT_EQ(r.status, 0) << c.tool << "\n" << r.out << r.err;
    if (std::string(c.tool) == "lintian") {
      EXPECT_EQ(r.out, "");
    }
  }
  if (ran == 0) GTEST_SKIP() << "none of lintian, hardening-check, desktop-file-validate, appstreamcli";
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
  // man formats for the terminal it runs in: a narrow one as well as the
  // usual 80 columns (man sets the line length 2 below the width).
  for (const char* length : {"-rLL=48n", "-rLL=58n", "-rLL=78n", "-rLL=118n"}) {
    RunResult g = tool("groff", {"-man", "-Tutf8", "-ww", "-z", length,
                                 source_dir + "/dist/pagetrace.1"});
    EXPECT_EQ(g.status, 0) << length;
    EXPECT_EQ(g.err, "") << length;
  }
}
