// The archive reader's Windows file layer under Wine: the short-name fix.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ArchiveTestSupport.h"
#include "archive/ArchiveApi.h"
#include "tools/arcpack/ArchiveWriter.h"

using namespace arctest;
namespace fs = std::filesystem;

TEST(ArchiveFiles, ShortNameOfAnotherFileIsNotOverwritten) {
  fs::path dir = scratch("shortname");
  auto shortNameOf = [](const fs::path& p) {
    wchar_t buf[MAX_PATH];
    DWORD n = GetShortPathNameW(p.wstring().c_str(), buf, MAX_PATH);
    return n > 0 && n < MAX_PATH ? fs::path(buf).filename().string() : std::string();
  };
  writeFile(dir / "LongFileName.txt", "keep");
  writeFile(dir / "AnotherLongName.txt", "keep too");
  std::string fileShort = shortNameOf(dir / "LongFileName.txt");
  std::string folderShort = shortNameOf(dir / "AnotherLongName.txt");
  if (fileShort.empty() || fileShort == "LongFileName.txt") GTEST_SKIP() << "no short names here";
  arcpack::ArchiveWriter w;
  w.addFile(fileShort, {'n', 'e', 'w'}, arcpack::ArchiveWriter::Method::Stored);
  w.addDirectory(folderShort);
  std::string path = (dir / "s.zpa").string();
  ASSERT_TRUE(w.writeTo(path));
  ArchiveHandle* h = open(path, 1);
  ASSERT_NE(h, nullptr);
  std::string folder = dir.string();
  ArchiveEntryHeader e;
  ASSERT_EQ(readNextArchiveEntry(h, &e), 0);
  EXPECT_EQ(extractArchiveEntry(h, 2, folder.c_str(), nullptr), 0);
  ASSERT_EQ(readNextArchiveEntry(h, &e), 0);
  int32_t folderResult = extractArchiveEntry(h, 2, folder.c_str(), nullptr);
  closeArchive(h);
  // The long-named files keep their content; the entry is extracted under
  // the name it asked for.
  EXPECT_EQ(readFile(dir / "LongFileName.txt"), "keep");
  EXPECT_EQ(readFile(dir / fileShort), "new");
  EXPECT_EQ(readFile(dir / "AnotherLongName.txt"), "keep too");
  // The folder is made where the other file can take a new short name
  // (Windows), and refused where its short name stays: Wine derives short
  // names from long ones, so there the name still reaches the other file.
  const bool wine = GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
  if (wine) {
    EXPECT_EQ(folderResult, 16);
    EXPECT_FALSE(fs::is_directory(dir / folderShort));
    EXPECT_EQ(readFile(dir / folderShort), "keep too");
  } else {
    EXPECT_EQ(folderResult, 0);
    EXPECT_TRUE(fs::is_directory(dir / folderShort));
  }
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  for (const std::string& n : names) EXPECT_NE(n.rfind("rtmp", 0), 0u) << n;  // nothing left aside
}
