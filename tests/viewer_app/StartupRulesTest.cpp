// The start-up decisions as tables: default-viewer step, the "-d" argument
// and the one file it may delete, the template's type identifier, and the
// profile values start-up reads and writes.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "viewer/app/StartupRules.h"

using namespace pgapp;

namespace {

// The decision goes in a fixed order. An exact match of the current association with our own
// identifier gives nothing. Failing that, showMessage gives a prompt, then setAsDefault gives a
// silent association. Otherwise nothing happens. For example, "Other.Document" with both flags set
// gives prompt.
TEST(StartupRulesTest, DefaultViewerDecisions) {
  const std::string own = "PagoraPDF.Document";
  struct Case {
    const char* current;
    bool showMessage, setAsDefault;
    DefaultViewerStep step;
  } cases[] = {
      {"PagoraPDF.Document", true, true, DefaultViewerStep::nothing},    // ours already: no prompt
      {"PagoraPDF.Document", true, false, DefaultViewerStep::nothing},
      {"PagoraPDF.Document", false, true, DefaultViewerStep::nothing},
      {"pagorapdf.document", false, true, DefaultViewerStep::associate}, // compared case-sensitively
      {"Other.Document", true, false, DefaultViewerStep::prompt},
      {"Other.Document", true, true, DefaultViewerStep::prompt},         // the prompt wins over the silent set
      {"Other.Document", false, true, DefaultViewerStep::associate},
      {"Other.Document", false, false, DefaultViewerStep::nothing},
      {"", true, false, DefaultViewerStep::prompt},                      // no association yet
      {"", false, true, DefaultViewerStep::associate},
  };
  // The failure message prints the current identifier and both flags, so a failing row can be
  // found in the table.
  for (const Case& c : cases)
    EXPECT_EQ(c.step, decideDefaultViewer(c.current, own, c.showMessage, c.setAsDefault))
        << c.current << " " << c.showMessage << c.setAsDefault;
}

// The template string is split at newlines and empty fields are skipped. In the first example the
// non-empty fields are Pagora, the filter text, .pdf and then PagoraPDF.Document. With fewer than
// four non-empty fields the result is empty.
TEST(StartupRulesTest, TemplateTypeIdentifierIsTheFourthNonEmptyField) {
  EXPECT_EQ("PagoraPDF.Document",
            documentTypeId("\n\nPagora\nPDF Files (*.pdf)\n.pdf\nPagoraPDF.Document\nZPdf.Document"));
  EXPECT_EQ("d", documentTypeId("a\nb\n\n\nc\nd"));
  EXPECT_EQ("", documentTypeId("a\nb\nc"));
  EXPECT_EQ("", documentTypeId(""));
}

// "-d" counts only outside quotes and at the start of an argument. Everything after it is taken as
// the path, with quotes removed and trailing blanks dropped, so blanks inside the path survive.
TEST(StartupRulesTest, DeleteArgument) {
  struct Case {
    const char* line;
    const char* path;
  } cases[] = {
      {"Pagora.exe -dC:\\Temp\\PagoraUpdate-ab12\\PagoraUpdate.exe", "C:\\Temp\\PagoraUpdate-ab12\\PagoraUpdate.exe"},
      {"Pagora.exe -d C:\\My Temp\\x y.exe ", "C:\\My Temp\\x y.exe"},               // blanks in the path
      {"\"C:\\Program Files\\Pagora.exe\" -d\"C:\\a b\\u.exe\"", "C:\\a b\\u.exe"},    // quoted path
      {"-dC:\\u.exe", "C:\\u.exe"},                                                  // at the very start
      {"Pagora.exe C:\\my-docs\\file.pdf", ""},                                      // inside an argument
      {"\"C:\\x -dir\\Pagora.exe\" file.pdf", ""},                                   // inside a quoted argument
      {"Pagora.exe file.pdf", ""},
      {"Pagora.exe -d", ""},
      {"Pagora.exe -D C:\\u.exe", ""},                                               // the letter is lower case
  };
  for (const Case& c : cases) EXPECT_EQ(c.path, deleteArgumentPath(c.line)) << c.line;
  // What the framework parses: the command line before the "-d" argument.
  EXPECT_EQ("a.pdf ", commandLineWithoutDelete("a.pdf -d C:\\x y\\u.exe"));
  // The text before "-d" is kept as it is, trailing blank included. A line that starts with "-d"
  // therefore leaves nothing, and a line without the argument comes back unchanged.
  EXPECT_EQ("", commandLineWithoutDelete("-dC:\\u.exe"));
  EXPECT_EQ("C:\\my-docs\\f.pdf", commandLineWithoutDelete("C:\\my-docs\\f.pdf"));
}

// Paths are compared without regard to case, and forward slashes stand for backslashes. A path is
// accepted only when it lies directly in the temporary folder, in a folder named PagoraUpdate-
// with a non-empty suffix that has no dot, and the file itself is PagoraUpdate.exe.
TEST(StartupRulesTest, OnlyTheUpdaterCopyMayBeDeleted) {
  const std::string temp = "C:\\Users\\me\\AppData\\Local\\Temp\\";
  struct Case {
    const char* path;
    bool allowed;
  } cases[] = {
      {"C:\\Users\\me\\AppData\\Local\\Temp\\PagoraUpdate-7Fq2x\\PagoraUpdate.exe", true},
      {"c:/users/ME/appdata/local/temp/pagoraupdate-7fq2x/PAGORAUPDATE.EXE", true},
      {"C:\\Users\\me\\AppData\\Local\\Temp\\PagoraUpdate.exe", false},                  // not in its folder
      {"C:\\Users\\me\\AppData\\Local\\Temp\\PagoraUpdate-\\PagoraUpdate.exe", false},   // folder without suffix
      {"C:\\Users\\me\\AppData\\Local\\Temp\\PagoraUpdate-a.b\\PagoraUpdate.exe", false},
      {"C:\\Users\\me\\AppData\\Local\\Temp\\PagoraUpdate-ab\\sub\\PagoraUpdate.exe", false},
      {"C:\\Users\\me\\AppData\\Local\\Temp\\PagoraUpdate-ab\\report.pdf", false},       // another file
      {"C:\\Users\\me\\AppData\\Local\\Temp\\Other\\PagoraUpdate.exe", false},
      {"C:\\Users\\me\\AppData\\Local\\TempX\\PagoraUpdate-ab\\PagoraUpdate.exe", false}, // a sibling folder
      {"C:\\Windows\\System32\\kernel32.dll", false},
      {"D:\\report.pdf", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.allowed, isUpdaterCopy(c.path, temp)) << c.path;
  // An empty temporary folder refuses every path, even one that otherwise fits the pattern.
  EXPECT_FALSE(isUpdaterCopy("C:\\PagoraUpdate-ab\\PagoraUpdate.exe", ""));  // no temporary folder known
}

// The kind is read from the extension of the last path component, matched exactly: txt gives 1,
// bmp gives 2 and xml gives 3. Every other extension gives 0.
TEST(StartupRulesTest, ExportKindByExtension) {
  struct Case {
    const char* path;
    int kind;
  } cases[] = {
      {"C:\\out\\doc.txt", 1}, {"doc.bmp", 2}, {"doc.xml", 3},
      {"doc.TXT", 0},                  // compared exactly: capitals write nothing
      {"doc.pdf", 0}, {"doc", 0}, {"C:\\dir.txt\\doc", 0}, {"doc.txt.gz", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(c.kind, exportKindForPath(c.path)) << c.path;
  // The page number is inserted as "_N" before the extension of the file name. When the file name
  // has no extension, "_N.bmp" is appended instead.
  EXPECT_EQ("C:\\out\\doc_3.bmp", bmpPageFile("C:\\out\\doc.bmp", 3));
  EXPECT_EQ("C:\\a.b\\doc_12.bmp", bmpPageFile("C:\\a.b\\doc.bmp", 12));
  EXPECT_EQ("C:\\a.b\\doc_1.bmp", bmpPageFile("C:\\a.b\\doc", 1));  // a dot of a folder stays
  // Each '|' becomes a NUL character. The expected value needs the explicit length 35, because a
  // string built from the literal alone would stop at the first NUL.
  EXPECT_EQ(std::string("Text file (*.txt)\0*.txt\0XML\0*.xml\0\0", 35),
            dialogFilter("Text file (*.txt)|*.txt|XML|*.xml||"));
}

// Keys are built as section + "/" + name, so writes and later reads meet at the same entry. A
// missing key gives the caller's fallback.
class MapProfile : public ProfileStore {
 public:
  std::map<std::string, int> values;
  int getInt(const char* section, const char* name, int fallback) override {
    auto it = values.find(std::string(section) + "/" + name);
    return it == values.end() ? fallback : it->second;
  }
  void setInt(const char* section, const char* name, int value) override {
    values[std::string(section) + "/" + name] = value;
  }
};

// An empty profile gives layout 53, zoom mode 4 and zoom factor 72.
TEST(StartupRulesTest, LastViewStateAndPreferences) {
  MapProfile fresh;
  LastViewState last = readLastViewState(fresh);
  EXPECT_EQ(53, last.layout);
  EXPECT_EQ(4, last.zoomMode);
  EXPECT_EQ(72, last.zoomFactor);
  writeLastViewState(fresh, last);  // a start that opened nothing writes back what it read
  // Writing back stores exactly these three keys and nothing else.
  EXPECT_EQ((std::map<std::string, int>{{"Settings/384", 53}, {"Settings/385", 4}, {"Settings/386", 72}}),
            fresh.values);

  Preferences p = readPreferenceValues(fresh, last);
  EXPECT_EQ(1, p.showNotDefault);
  EXPECT_EQ(0, p.setAsDefault);
  EXPECT_EQ(0, p.showSplash);
  EXPECT_EQ(1, p.smoothText);
  EXPECT_EQ(1, p.tabbedDocuments);

  MapProfile set;
  // The keys 384 and 385 feed the last view state. The key 3f9 is absent, so automatic layout
  // takes its default of on. The keys 3f1, 3f0 and 3f2 turn the not-default message off and the
  // set-as-default and splash values on.
  set.values = {{"Settings/384", 6}, {"Settings/385", -2}, {"Settings/3ea", 1}, {"Settings/3ec", 7},
                {"Settings/3f1", 0}, {"Settings/3f0", 1}, {"Settings/3f2", 1}};
  last = readLastViewState(set);
  p = readPreferenceValues(set, last);
  EXPECT_EQ(6, p.defaultLayout);  // automatic layout: the last document's
  EXPECT_EQ(-2, p.defaultZoom);
  EXPECT_EQ(0, p.showNotDefault);
  EXPECT_EQ(1, p.setAsDefault);
  EXPECT_EQ(1, p.showSplash);
  // With automatic layout turned off, the stored 3ea and 3ec values (1 and 7) replace the last
  // document's layout and zoom.
  set.values["Settings/3f9"] = 0;
  p = readPreferenceValues(set, last);
  EXPECT_EQ(1, p.defaultLayout);  // else the preferences' own
  EXPECT_EQ(7, p.defaultZoom);
}

}  // namespace
