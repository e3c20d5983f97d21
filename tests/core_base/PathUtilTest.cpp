/*
 * Tests the path helpers: the folder part of a path, whether a path is absolute or starts with a
 * drive, the home folder, and joining a relative path onto a folder.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "engine/core/base/GString.h"
#include "engine/core/base/PathUtil.h"

namespace {

std::string pathStr(const GString* s) { return std::string(s->cString(), static_cast<size_t>(s->length())); }

TEST(PathUtil, FolderOfPath) {
  // The last '/' splits the path whenever there is one, so "a/b\\c.pdf" gives "a". Only without a
  // '/' does the last '\\' count, and after that a drive's colon. A file at the root gives an
  // empty folder.
  const struct {
    const char* path;
    const char* folder;
  } cases[] = {
      {"C:\\docs\\a.pdf", "C:\\docs"}, {"C:a.pdf", "C:"},       {"a.pdf", ""},
      {"/usr/share/x.pdf", "/usr/share"}, {"/x.pdf", ""},       {"a/b\\c.pdf", "a"},
      {"C:\\docs/sub\\x", "C:\\docs"}, {"", ""},
  };
  for (const auto& c : cases) {
    std::unique_ptr<GString> f(getFolderOfPath(c.path));
    EXPECT_EQ(pathStr(f.get()), c.folder) << c.path;
  }
}

TEST(PathUtil, DrivePath) {
  const struct {
    const char* path;
    bool absolute;
  } cases[] = {{"/a", true}, {"\\a", true}, {"C:x", true}, {"c:\\x", true}, {"a/b", false},
               {"x", false}, {"", false},   {"ab:c", false}};
  for (const auto& c : cases) EXPECT_EQ(isDrivePath(c.path), c.absolute) << c.path;
}

void setHome(const char* value) {
#ifdef _WIN32
  std::string s = std::string("HOME=") + (value ? value : "");
  // _putenv with "HOME=" and no value removes the variable.
  _putenv(s.c_str());
#else
  if (value)
    setenv("HOME", value, 1);
  else
    unsetenv("HOME");
#endif
}

TEST(PathUtil, HomeFolder) {
  const char* old = std::getenv("HOME");
  // Copied because the pointer getenv returned may not survive the setenv that follows.
  std::string saved = old ? old : "";
  setHome("/some/home");
  std::unique_ptr<GString> h(homeFolder());
  EXPECT_EQ(pathStr(h.get()), "/some/home");
  setHome(nullptr);
  std::unique_ptr<GString> exeDir(homeFolder());
  std::string d = pathStr(exeDir.get());
  ASSERT_FALSE(d.empty());
  char last = d.back();
  EXPECT_TRUE(last == '/' || last == '\\') << d;
  EXPECT_TRUE(isDrivePath(d.c_str())) << d;
  if (old) setHome(saved.c_str());
}

TEST(PathUtil, JoinPathNormalises) {
#ifdef _WIN32
  GString folder("C:\\docs\\sub");
  EXPECT_EQ(joinPath(&folder, "..\\x.pdf"), &folder);
  EXPECT_EQ(pathStr(&folder), "C:\\docs\\x.pdf");
  GString f2("C:\\docs");
  joinPath(&f2, "a/./b.pdf");
  EXPECT_EQ(pathStr(&f2), "C:\\docs\\a\\b.pdf");
#else
  GString folder("/tmp/docs/sub");
  EXPECT_EQ(joinPath(&folder, "../x.pdf"), &folder);
  EXPECT_EQ(pathStr(&folder), "/tmp/docs/x.pdf");
  GString f2("/no/such//dir");
  // "//" collapses, "." drops out and each ".." removes one folder: /no/such/dir, then a, back to
  // dir, then /no/such, then b.pdf. The folders need not exist, and ".." at the root stays at the
  // root.
  joinPath(&f2, "./a/../../b.pdf");
  EXPECT_EQ(pathStr(&f2), "/no/such/b.pdf");
  GString f3("/");
  joinPath(&f3, "../../x");
  EXPECT_EQ(pathStr(&f3), "/x");
#endif
}

}  // namespace
