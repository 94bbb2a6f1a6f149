// The notes page says that the README names every library the program
// uses: the libraries the built binary needs are read off the binary itself.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "shell/pages.h"

namespace {

std::vector<std::string> neededLibraries(const std::string& binary) {
  std::vector<std::string> libs;
  FILE* p = ::popen(("objdump -p '" + binary + "'").c_str(), "r");
  if (p == nullptr) return libs;
  char line[512];
  while (std::fgets(line, sizeof line, p) != nullptr) {
    std::istringstream in(line);
    std::string tag, name;
    if (in >> tag >> name && tag == "NEEDED") libs.push_back(name.substr(0, name.find(".so")));
  }
  ::pclose(p);
  return libs;
}

// libansilove is loaded only when a PNG is made: the program starts
// without it and without what it brings (libgd and its codecs, X11).
TEST(Libraries, TheProgramStartsWithoutThePngLibrary) {
  std::string loaded;
  FILE* p = ::popen(("ldd '" + std::string(VORNAPP_BINARY) + "'").c_str(), "r");
  ASSERT_NE(p, nullptr);
  char line[512];
  while (std::fgets(line, sizeof line, p) != nullptr) loaded += line;
  ::pclose(p);
  ASSERT_NE(loaded.find("libc.so"), std::string::npos) << "ldd reads the binary:\n" << loaded;
  for (const char* lib : {"libansilove", "libgd", "libX11", "libpng"})
    EXPECT_EQ(loaded.find(lib), std::string::npos) << lib << " is loaded at start:\n" << loaded;
}

TEST(Libraries, TheReadmeNamesEveryLibraryTheProgramNeeds) {
  const std::vector<std::string> libs = neededLibraries(VORNAPP_BINARY);
  ASSERT_FALSE(libs.empty()) << "objdump (binutils) reads the binary's needs";
  std::ifstream f(std::string(VORNAPP_SOURCE_DIR) + "/README.md");
  std::stringstream file;
  file << f.rdbuf();
  // Words as the text reads, whatever the line breaks.
  std::stringstream readme;
  for (std::string word; file >> word;) readme << word << ' ';
  for (const std::string& lib : libs) {
    // The C and C++ runtimes come with the compiler; the README names them as
    // "the C++ standard library".
    if (lib == "libc" || lib == "libm" || lib == "libstdc++" || lib == "libgcc_s" || lib.rfind("ld-linux", 0) == 0)
      continue;
    EXPECT_NE(readme.str().find(lib), std::string::npos) << lib << " is not named in the README";
  }
  EXPECT_NE(readme.str().find("C++ standard library"), std::string::npos);
  bool pageSaysSo = false;
  for (const vorn::TextLine& l : vorn::notesPageLines())
    if (l.text.find("README names each library") != std::string::npos) pageSaysSo = true;
  EXPECT_TRUE(pageSaysSo);
}

}  // namespace

namespace {

// Every picture the README shows is in the source tree (a file pattern in
// .gitignore once kept one out).
TEST(Readme, EveryPictureItShowsIsInTheTree) {
  std::ifstream f(std::string(VORNAPP_SOURCE_DIR) + "/README.md");
  std::stringstream text;
  text << f.rdbuf();
  const std::string s = text.str();
  int pictures = 0;
  for (std::size_t at = s.find("]("); at != std::string::npos; at = s.find("](", at + 2)) {
    const std::size_t end = s.find(')', at);
    const std::string target = s.substr(at + 2, end - at - 2);
    if (target.size() < 4 || target.compare(target.size() - 4, 4, ".png") != 0) continue;
    ++pictures;
    std::ifstream pic(std::string(VORNAPP_SOURCE_DIR) + "/" + target);
    EXPECT_TRUE(pic.good()) << target;
  }
  EXPECT_GT(pictures, 0) << "the README shows an exported application";
}

}  // namespace
