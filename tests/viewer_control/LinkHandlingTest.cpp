// Link events: pages, scrolling and named actions in the control; other
// files, launches and history commands to the parent; only checked http
// and https addresses to the shell.
#include "viewer/control/LinkHandling.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/base/GString.h"
#include "engine/core/base/SafePath.h"
#include "engine/core/document/LinkAction.h"
#include "engine/core/object/PdfObject.h"
#include "engine/core/textmap/EngineSettings.h"
#include "engine/front/PDFFile.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/PdfTextWriter.h"
#include "tests/support/ScratchFile.h"
#include "tests/viewer_control/FakeViewHost.h"
#include "viewer/control/ControlMessages.h"
#include "viewer/control/ControlState.h"
#include "viewer/control/DocRecord.h"
#include "viewer/control/HandleApi.h"
#include "viewer/control/SettingsLoader.h"
#include "viewer/control/ViewScroll.h"

using namespace viewctl;

namespace {

TEST(LinkChecks, WebAddressesForTheShell) {
  struct Case {
    const char* text;
    const char* expected;  // "" refused
  } cases[] = {
      {"http://example.com/a?b=1", "http://example.com/a?b=1"},
      {"HTTPS://Example.com", "HTTPS://Example.com"},
      {"www.example.com", "http://www.example.com"},
      {" www.example.com", ""},
      {"see:www.example.com", ""},
      {"file:///C:/Windows/system32/calc.exe", ""},
      {"javascript:alert(1)", ""},
      {"mailto:a@b.c", ""},
      {"\\\\server\\share\\x.exe", ""},
      {"C:\\Windows\\notepad.exe", ""},
      {"http://", ""},
      {"http://@evil", ""},
      {"http://a b", ""},
      {"http://example.com/\"quoted", ""},
      {"ftp://www.example.com", ""},
      {"", ""},
      // Bytes above 0x7F: never in the host (0xE9 would widen to another
      // character), percent-encoded elsewhere.
      {"http://ex\xE9mple.com/", ""},
      {"http://example.com\xFF/", ""},
      {"https://xn--80ak6aa92e.com\xC2\xA0.evil/", ""},
      {"http://ex%C3%A9mple.com/", ""},
      {"http://example.com/caf\xE9?q=\xFF#\x80", "http://example.com/caf%E9?q=%FF#%80"},
      {"www.example.com/\xC3\xA9", "http://www.example.com/%C3%A9"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.expected, webAddressForShell(c.text)) << c.text;
  // Page text under the pointer: from the marker on, trailing punctuation off.
  struct Text {
    const char* text;
    const char* expected;
  } texts[] = {{"(www.example.com).", "http://www.example.com"},
               {"see:http://a.example/x,", "http://a.example/x"},
               {"ftp://www.example.com", "http://www.example.com"},
               {"www.", ""},
               {"plain", ""}};
  for (const Text& t : texts) EXPECT_EQ(t.expected, webAddressForShell(t.text, true)) << t.text;
  EXPECT_TRUE(looksLikeWebAddress(u"xwww.y"));
  EXPECT_TRUE(looksLikeWebAddress(u"http://z"));
  EXPECT_FALSE(looksLikeWebAddress(u"https://z"));  // only the two markers count as page-text links
  EXPECT_FALSE(looksLikeWebAddress(u"WWW.Z"));
}

// The places a document is opened from, as the engine names them.
#define LOCAL "C:\\docs\\a.pdf"
#define SHARE "\\\\srv\\share\\dir\\a.pdf"
#define WEB "http://host/dir/a.pdf"

// Links to other PDF files by the place of their document: the file
// specification as the document writes it (slashes, the PDF form of drive
// and network paths) -> what the parent is told to open; "" refused. A
// document links only within the place it came from: a local one
// anywhere local, one on a share within that share, one from a web server
// on that server (a rooted name at the server's root, as a web page's link
// would); never from a share or a server to a local file.
struct LinkRule {
  const char* doc;
  const char* target;
  const char* expected;
};
const LinkRule linkRules[] = {
    // Local document: beside it, up its folders, other drives.
    {LOCAL, "b.pdf", "C:\\docs\\b.pdf"},
    {LOCAL, "sub/b.PDF", "C:\\docs\\sub\\b.PDF"},
    {LOCAL, "../other/b.pdf", "C:\\other\\b.pdf"},
    {LOCAL, "..\\..\\..\\b.pdf", "C:\\b.pdf"},
    {LOCAL, "D:\\other\\b.pdf", "D:\\other\\b.pdf"},
    {LOCAL, "/D/other/b.pdf", "D:\\other\\b.pdf"},
    {LOCAL, "C:\\Windows\\x.pdf", "C:\\Windows\\x.pdf"},
    {LOCAL, "/C/Users/Public/x.pdf", "C:\\Users\\Public\\x.pdf"},
    // Rooted: at the root of the document's drive, never of the current
    // drive (which may be a share).
    {LOCAL, "\\x.pdf", "C:\\x.pdf"},
    {LOCAL, "/x.pdf", "C:\\x.pdf"},
    {LOCAL, "//srv/share/b.pdf", "C:\\srv\\share\\b.pdf"},  // read as \srv\share\b.pdf
    // Network, device and NT paths, in every slash form.
    {LOCAL, "\\\\srv\\share\\b.pdf", ""},
    {LOCAL, "/srv/share/b.pdf", ""},  // the PDF form of \\srv\share\b.pdf
    {LOCAL, "\\/\\srv\\share\\b.pdf", ""},
    {LOCAL, "\\\\?\\C:\\x.pdf", ""},
    {LOCAL, "\\\\?\\UNC\\srv\\share\\x.pdf", ""},
    {LOCAL, "\\\\.\\C:\\x.pdf", ""},
    {LOCAL, "\\\\.\\PhysicalDrive0", ""},
    {LOCAL, "\\??\\C:\\x.pdf", ""},
    {LOCAL, "http://host/x.pdf", ""},
    {LOCAL, "file:///C:/x.pdf", ""},
    {LOCAL, "file://srv/share/x.pdf", ""},
    {LOCAL, "C:x.pdf", ""},
    // Devices, names Windows would shorten, streams, other files.
    {LOCAL, "CON.pdf", ""},
    {LOCAL, "sub/com1/x.pdf", ""},
    {LOCAL, "lpt\xB9.pdf", ""},
    {LOCAL, "x.pdf.", ""},
    {LOCAL, "x.pdf ", ""},
    {LOCAL, "x.pdf::$DATA", ""},
    {LOCAL, "calc.exe", ""},
    {LOCAL, "a.pdf/../calc.exe", ""},
    {LOCAL, ".pdf", ""},
    {LOCAL, "*.pdf", ""},
    {LOCAL, "\"b.pdf", ""},
    {LOCAL, "b\t.pdf", ""},
    // A file name has no fragment or query: "#" is a letter of it, "?" a
    // wildcard, "%" a letter.
    {LOCAL, "b.exe#.pdf", "C:\\docs\\b.exe#.pdf"},
    {LOCAL, "b.pdf#page=2", ""},
    {LOCAL, "b.pdf?x=1", ""},
    {LOCAL, "%2e%2e\\x.pdf", "C:\\docs\\%2e%2e\\x.pdf"},

    // Document on a share: that share only.
    {SHARE, "b.pdf", "\\\\srv\\share\\dir\\b.pdf"},
    {SHARE, "sub/b.pdf", "\\\\srv\\share\\dir\\sub\\b.pdf"},
    {SHARE, "../../../other/b.pdf", "\\\\srv\\share\\other\\b.pdf"},  // ".." stops at the share
    {SHARE, "\\x.pdf", "\\\\srv\\share\\x.pdf"},
    {SHARE, "/x.pdf", "\\\\srv\\share\\x.pdf"},
    {SHARE, "\\\\srv\\share\\other\\b.pdf", "\\\\srv\\share\\other\\b.pdf"},
    {SHARE, "\\\\SRV\\SHARE\\b.pdf", "\\\\srv\\share\\b.pdf"},
    {SHARE, "/srv/share/b.pdf", "\\\\srv\\share\\b.pdf"},
    {SHARE, "\\\\srv\\share\\..\\..\\other\\b.pdf", "\\\\srv\\share\\other\\b.pdf"},
    {SHARE, "C:\\Windows\\x.pdf", ""},
    {SHARE, "/C/Users/Public/x.pdf", ""},
    {SHARE, "c:/x.pdf", ""},
    {SHARE, "C:x.pdf", ""},
    {SHARE, "\\\\srv\\other\\b.pdf", ""},
    {SHARE, "\\\\evil\\share\\b.pdf", ""},
    {SHARE, "\\\\srv.\\share\\b.pdf", ""},
    {SHARE, "\\\\srv\\share.\\b.pdf", ""},
    {SHARE, "/evil/share/b.pdf", ""},
    {SHARE, "\\\\?\\UNC\\srv\\share\\b.pdf", ""},
    {SHARE, "\\\\.\\UNC\\srv\\share\\b.pdf", ""},
    {SHARE, "\\\\.\\C:\\x.pdf", ""},
    {SHARE, "file://srv/share/b.pdf", ""},
    {SHARE, "http://srv/share/b.pdf", ""},
    {SHARE, "nul.pdf", ""},
    {SHARE, "b.exe", ""},
    {SHARE, "b.exe#.pdf", "\\\\srv\\share\\dir\\b.exe#.pdf"},

    // Document from a web server: that server only; the path without its
    // fragment and query names the PDF file.
    {WEB, "b.pdf", "http://host/dir/b.pdf"},
    {WEB, "sub/b.pdf", "http://host/dir/sub/b.pdf"},
    {WEB, "sub\\b.pdf", "http://host/dir/sub/b.pdf"},
    {WEB, "../b.pdf", "http://host/b.pdf"},
    {WEB, "../../../b.pdf", "http://host/b.pdf"},
    {WEB, "/x.pdf", "http://host/x.pdf"},
    {WEB, "\\x.pdf", "http://host/x.pdf"},
    {WEB, "/docs/x.pdf", "http://host/docs/x.pdf"},
    {WEB, "//evil/x.pdf", "http://host/evil/x.pdf"},
    {WEB, "\\\\srv\\share\\x.pdf", "http://host/srv/share/x.pdf"},
    {WEB, "http://host/dir/x.pdf", "http://host/dir/x.pdf"},
    {WEB, "HTTP://HOST/x.pdf", "http://host/x.pdf"},
    {WEB, "C:\\Windows\\x.pdf", ""},
    {WEB, "/C/Users/Public/x.pdf", ""},  // the PDF form of a drive path
    {WEB, "C:x.pdf", ""},
    {WEB, "\\\\?\\C:\\x.pdf", ""},
    {WEB, "http://evil/x.pdf", ""},
    {WEB, "http://host.evil/x.pdf", ""},
    {WEB, "http://host@evil/x.pdf", ""},
    {WEB, "http://evil@host/x.pdf", ""},
    {WEB, "http://host:80/x.pdf", ""},
    {WEB, "https://host/x.pdf", ""},
    {WEB, "file:///C:/x.pdf", ""},
    {WEB, "file://host/x.pdf", ""},
    {WEB, "b.exe#.pdf", ""},
    {WEB, "b.exe?.pdf", ""},
    {WEB, "get.php?f=x.pdf", ""},
    {WEB, "b.pdf#page=2", "http://host/dir/b.pdf"},
    {WEB, "b.pdf?v=2", "http://host/dir/b.pdf?v=2"},
    {WEB, "b.pdf?f=ext:x", ""},
    {WEB, "my%20file.pdf", "http://host/dir/my%20file.pdf"},
    {WEB, "%2e%2e/%2e%2e/x.pdf", ""},
    {WEB, "..%2f..%2fx.pdf", ""},
    {WEB, "..%5cx.pdf", ""},
    {WEB, "b.exe%23.pdf", ""},
    // An escaped colon would reach the server as a colon (a stream or a
    // drive-relative name where the server is Windows).
    {WEB, "x%3a.pdf", ""},
    {WEB, "x%3A.pdf", ""},
    {WEB, "b%zz.pdf", ""},
    {WEB, "con.pdf", ""},
    {WEB, "x.pdf.", ""},

    // Documents named otherwise: relative names, device and NT forms.
    {"docs/a.pdf", "b.pdf", "docs/b.pdf"},
    {"a.pdf", "sub\\b.pdf", "sub/b.pdf"},
    {"/home/u/a.pdf", "sub/b.pdf", "/home/u/sub/b.pdf"},
    {"/home/u/a.pdf", "\\x.pdf", "/x.pdf"},
    {"\\\\.\\C:\\a.pdf", "b.pdf", ""},
    {"\\\\?\\UNC\\srv\\share\\a.pdf", "b.pdf", ""},
    {"\\\\srv\\a.pdf", "b.pdf", ""},
    {"C:a.pdf", "b.pdf", ""},
    // A folder that no target may name: links from it open nothing.
    {"C:\\do\x10" "cs\\a.pdf", "b.pdf", ""},
    {"/home/u/a.p\x10\\\\serve\x0b", "r\\share\\b.pdf", ""},
    {"http://host/a:b/a.pdf", "b.pdf", ""},
    {"http://host/a\x7F/a.pdf", "b.pdf", ""},
};

// The engine's reading of a file specification string.
std::string fileSpecName(const char* spec) {
  PdfObject s;
  s.makeString(new GString(spec));
  GString* name = fileSpecToPath(&s);
  s.release();
  std::string out = name ? std::string(name->cString(), (size_t)name->length()) : std::string();
  delete name;
  return out;
}

TEST(LinkRules, OtherPdfFilesOnlyWhereTheDocumentCameFrom) {
  for (const LinkRule& r : linkRules) {
    // Read from the document, resolved by the engine, checked by the
    // control and handed to the parent as it stands.
    const std::string resolved = linkedPdfPath(r.doc, fileSpecName(r.target));
    const std::string handed = resolved.empty() ? std::string() : linkedFileForParent(r.doc, resolved);
    EXPECT_EQ(r.expected, handed) << r.doc << " + " << r.target << " (engine: " << resolved << ")";
    // What the engine gives, the control takes as it stands.
    EXPECT_EQ(resolved, handed) << r.doc << " + " << r.target;
  }
  EXPECT_EQ("", linkedPdfPath(LOCAL, std::string(1100, 'a') + ".pdf"));
  EXPECT_EQ("", linkedPdfPath(WEB, std::string("b.pdf\0.exe", 10)));
}

TEST(LinkChecks, TheControlHandsOnOnlyWhatTheEngineGives) {
  // What the control refuses to hand on: anything the engine would not
  // have resolved for that document.
  struct Refused {
    const char* doc;
    const char* target;
  } refused[] = {
      {"C:\\docs\\a.pdf", "\\\\srv\\s\\b.pdf"},                // no network path from a local document
      {"C:\\docs\\a.pdf", "//srv/s/b.pdf"},
      {"C:\\docs\\a.pdf", "http://example.org/b.pdf"},
      {"C:\\docs\\a.pdf", "b.pdf"},                          // not resolved: would open beside the viewer
      {"C:\\docs\\a.pdf", "C:\\docs\\..\\b.pdf"},               // not in its resolved form
      {"C:\\docs\\a.pdf", "C:\\docs\\calc.exe"},
      {"C:\\docs\\a.pdf", "C:\\docs\\CON.pdf"},
      {"\\\\srv\\s\\d\\a.pdf", "\\\\evil\\s\\b.pdf"},             // another server
      {"\\\\srv\\s\\d\\a.pdf", "\\\\srv\\other\\b.pdf"},          // another share
      {"\\\\srv\\s\\d\\a.pdf", "\\\\srv\\s\\..\\..\\x\\b.pdf"},
      {"\\\\srv\\s\\d\\a.pdf", "\\\\srv\\s\\d\\run.exe"},
      {"\\\\srv\\s\\d\\a.pdf", "\\\\srv\\s\\d\\nul.pdf"},
      {"\\\\srv\\s\\d\\a.pdf", "http://srv/s/b.pdf"},
      {"\\\\.\\C:\\a.pdf", "\\\\.\\C:\\b.pdf"},                   // device forms
      {"\\\\?\\C:\\a.pdf", "\\\\?\\C:\\b.pdf"},
      {"http://example.org/docs/a.pdf", "http://evil.example/docs/b.pdf"},
      {"http://example.org/docs/a.pdf", "https://example.org/docs/b.pdf"},
      {"http://example.org/docs/a.pdf", "http://example.org/docs/b.exe"},
      {"http://example.org/docs/a.pdf", "http://example.org/docs/../b.pdf"},
      {"http://example.org/docs/a.pdf", "\\\\example.org\\docs\\b.pdf"},
      {"http://example.org/docs/a.pdf", "b.pdf"},
      {"C:\\docs\\a.pdf", ""},
      // Local files from a share or a server, and targets not in the form
      // the engine gives (rooted at the current drive, other spellings of
      // the place, a fragment).
      {SHARE, "C:\\Windows\\x.pdf"},
      {SHARE, "\\x.pdf"},
      {SHARE, "\\\\SRV\\SHARE\\b.pdf"},
      {SHARE, "//srv/share/b.pdf"},
      {WEB, "C:\\Windows\\x.pdf"},
      {WEB, "\\x.pdf"},
      {WEB, "/x.pdf"},
      {WEB, "HTTP://HOST/dir/b.pdf"},
      {WEB, "http://host/dir/b.exe#.pdf"},
      {WEB, "http://host/dir/b.pdf#page=2"},
      {WEB, "http://host/dir/b.exe?.pdf"},
      {LOCAL, "\\x.pdf"},
  };
  for (const Refused& r : refused) EXPECT_EQ("", linkedFileForParent(r.doc, r.target)) << r.doc << " + " << r.target;
}

TEST(LinkChecks, LaunchesOnlyOpenLocalDocuments) {
  struct Launch {
    const char* text;
    bool refused;
  } launches[] = {
      // Documents that still open, with plain parameters.
      {"notes.txt", false},
      {"report.pdf", false},
      {"C:\\docs\\sheet.XLSX", false},
      {"..\\docs\\picture.png /p", false},
      {"\"notes.txt\" -v", false},
      {"notes.txt /page=3 -x", false},
      // Programs, with Windows' trailing-dot and blank forms.
      {"calc.exe", true},
      {"calc.exe.", true},
      {"\"calc.exe \"", true},
      {"\"calc.exe.\"", true},
      {"\"C:\\x\\run.BAT\"", true},
      {"cmd /c del", true},
      {"calc", true},
      {"script.js", true},
      {"a.txt.exe", true},
      {"x.msc", true},
      {"x.chm", true},
      {"x.sct", true},
      {"x.settingcontent-ms", true},
      {"x.application", true},
      {"x.html", true},
      {"x.csv", true},
      // Control characters and blanks inside.
      {"calc.exe\tx.y", true},
      {"\t\\\\srv\\share\\x.txt", true},
      {"a.txt\nb.exe", true},
      {"my notes.txt", true},
      {"\"my notes.doc\" /p", true},
      // Network, device and NT paths, schemes.
      {"\\\\server\\share\\a.txt", true},
      {"//server/share/a.txt", true},
      {"\\/server/share/a.txt", true},
      {"\\??\\UNC\\srv\\share\\x.txt", true},
      {"\\\\?\\C:\\x.txt", true},
      {"\\\\.\\C:\\x.txt", true},
      {"C:\\docs\\\\x.txt", true},
      {"file:\\\\srv\\share\\x.txt", true},
      {"search-ms:query=x&crumb=location:\\\\srv\\s", true},
      {"ms-msdt:/id PCWDiagnostic", true},
      {"C:x.txt", true},
      {"x.txt:stream.txt", true},
      {"CON.txt", true},
      {"sub\\nul\\x.txt", true},
      {"%SystemRoot%\\x.txt", true},
      {"x^.txt", true},
      {"caf\xE9.txt", true},
      // Parameters are checked on their own.
      {"\"a.txt\" \\\\srv\\s\\x.exe", true},
      {"a.txt \\\\srv\\s\\x.txt", true},
      {"a.txt /x=\\\\srv\\s", true},
      {"a.txt calc.exe", true},
      {"a.txt http://evil.example/", true},
      {"a.txt \"quoted\"", true},
      {"a.txt & calc", true},
      {"a.txt | calc", true},
      {"\"a.txt", true},
      {"\"a.txt\"x", true},
      {"", true},
      {"   ", true},
  };
  for (const Launch& l : launches) EXPECT_EQ(l.refused, launchRefused(l.text)) << l.text;
}

TEST(LinkChecks, DeviceNames) {
  for (const char* d : {"CON", "con", "Nul.txt", "AUX .t1", "PRN", "COM1", "com9.ttf", "LPT0", "COM\xB9", "LPT\xC2\xB3",
                        "CONIN$", "conout$.x", "CLOCK$", "NUL:stream"})
    EXPECT_TRUE(isDeviceName(d)) << d;
  for (const char* n : {"CONS", "COM", "COM10", "LPT", "ACON", "NULL.txt", "COMA", "", "x.CON", "Helvetica"})
    EXPECT_FALSE(isDeviceName(n)) << n;
}

TEST(LinkChecks, LinkCodes) {
  struct Code {
    int code;
    uint16_t options;
    bool allowed;
  } codes[] = {{1, 1, false}, {1, 2, true}, {2, 1, true}, {2, 2, false}, {3, 1, true},
               {4, 1, false}, {4, 2, true}, {5, 3, true}, {6, 2, false}, {-1, 7, false}};
  for (const Code& c : codes) EXPECT_EQ(c.allowed, linkCodeAllowed(c.code, c.options)) << c.code;
}

int windowL, parentL;
WindowRef L = &windowL;

class LinkEventTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!theEngineSettings) loadEngineSettings(nullptr);
    doc = pdfOpenDocument((std::string(PG_TEST_DATA_DIR) + "/control/layout.pdf").c_str(), nullptr, nullptr);
    ASSERT_NE(nullptr, doc);
    host.parents[L] = &parentL;
    ASSERT_EQ(1, handleControlMessage(host, L, msgAttach, 0, reinterpret_cast<MessageLParam>(doc)));
    r = findDocRecordByWindow(L);
    handleControlMessage(host, L, msgGoToPage, 1, 144);
    host.notices.clear();
  }
  void TearDown() override {
    handleControlMessage(host, L, msgDetach, 0, 0);
    pdfCloseDocument(doc);
  }
  int event(int kind, const char* text) { return handleLinkEvent(host, *r, kind, const_cast<char*>(text)); }
  FakeViewHost host;
  DocHandle doc = nullptr;
  DocRecord* r = nullptr;
};

TEST_F(LinkEventTest, OutsideThingsAreCheckedFirst) {
  EXPECT_EQ(1, event(linkEventWebAddress, "www.example.com"));
  EXPECT_EQ(1, event(linkEventWebAddress, "file:///etc/passwd"));
  EXPECT_EQ(1, event(linkEventWebAddress, "\\\\host\\share"));
  ASSERT_EQ(1u, host.opened.size());
  EXPECT_EQ("http://www.example.com", host.opened[0]);

  EXPECT_EQ(1, event(linkEventLaunch, "calc.exe"));
  EXPECT_TRUE(host.notices.empty());
  EXPECT_EQ(1, event(linkEventLaunch, "readme.txt"));
  ASSERT_EQ(1u, host.notices.size());
  EXPECT_EQ(notifyLaunch, host.notices[0].code);
  EXPECT_STREQ("readme.txt", reinterpret_cast<const char*>(host.notices[0].value));

  // Another file comes resolved by the engine, as it stands; a name it
  // did not resolve is not handed on.
  std::string captured;
  struct Catch : FakeViewHost {
    std::string* out;
    intptr_t notifyParent(WindowRef w, uint32_t code, intptr_t value) override {
      if (code == notifyOpenFile) *out = reinterpret_cast<const char*>(value);
      return FakeViewHost::notifyParent(w, code, value);
    }
  } catcher;
  catcher.out = &captured;
  // (A drive path comes with Windows' separators.)
  std::string expected = std::string(PG_TEST_DATA_DIR) + "/control/other.pdf";
  if (expected.size() > 2 && expected[1] == ':') std::replace(expected.begin(), expected.end(), '/', '\\');
  EXPECT_EQ(1, handleLinkEvent(catcher, *r, linkEventOpenFile, const_cast<char*>(expected.c_str())));
  EXPECT_EQ(expected, captured);
  captured.clear();
  // Refused, the action ends there: the engine does not go on to its
  // destination in this document.
  EXPECT_EQ(0, handleLinkEvent(catcher, *r, linkEventOpenFile, const_cast<char*>("other.pdf")));
  EXPECT_TRUE(captured.empty());
  EXPECT_EQ(0, handleLinkEvent(catcher, *r, linkEventOpenFile, const_cast<char*>("\\\\evil\\share\\x.pdf")));
  EXPECT_TRUE(captured.empty());
  EXPECT_EQ(0, handleLinkEvent(host, *r, 9, const_cast<char*>("x")));
}

TEST_F(LinkEventTest, PagesScrollingAndNamedActions) {
  // The engine passes the page number itself as the event's data.
  auto goTo = [&](intptr_t page) { return handleLinkEvent(host, *r, linkEventGoToPage, reinterpret_cast<void*>(page)); };
  EXPECT_EQ(1, goTo(3));
  EXPECT_EQ(3, r->currentPage);
  setControlLastError(0);
  EXPECT_EQ(1, goTo(9));
  EXPECT_EQ(errBadPage, getControlLastError());
  EXPECT_EQ(3, r->currentPage);
  // A parent that answers the page notice keeps the view where it is.
  host.reply = 1;
  EXPECT_EQ(1, goTo(2));
  EXPECT_EQ(3, r->currentPage);
  host.reply = 0;
  // Continuous layout: the bar goes to the page's slot.
  host.height = 300;
  handleControlMessage(host, L, msgLayoutFlags, 0x35, 0);
  EXPECT_EQ(1, goTo(4));
  EXPECT_EQ(758, host.bars[scrollVertical].pos);
  // Scroll to a point: without a horizontal bar its coordinate is zeroed.
  int32_t point[2] = {30, 40};
  EXPECT_EQ(1, handleLinkEvent(host, *r, linkEventScrollTo, point));
  EXPECT_EQ(0, point[0]);
  EXPECT_EQ(758 + 40, host.bars[scrollVertical].pos);

  handleControlMessage(host, L, msgLayoutFlags, 0x31, 0);
  struct Named {
    const char* name;
    int result;
    int32_t page;       // current page after
    uint32_t notice;    // 0 none
  } names[] = {{"FirstPage", 1, 1, notifyPage}, {"PrevPage", 1, 1, 0},       {"NextPage", 1, 2, notifyPage},
               {"LastPage", 1, 5, notifyPage},  {"NextPage", 1, 5, 0},       {"nextpage", 0, 5, 0},
               {"GoBack", 1, 5, notifyGoBack},  {"GoForward", 1, 5, notifyGoForward}, {"Quit", 1, 5, notifyQuit}};
  for (const Named& n : names) {
    SCOPED_TRACE(n.name);
    host.notices.clear();
    EXPECT_EQ(n.result, event(linkEventNamed, n.name));
    EXPECT_EQ(n.page, r->currentPage);
    bool heard = false;
    for (auto& x : host.notices) heard |= x.code == n.notice;
    EXPECT_EQ(n.notice != 0, heard);
  }
}

}  // namespace

namespace {

// The outline actions of actions.pdf by title.
struct OutlineActions {
  std::vector<std::pair<std::string, AnnotLinkAction*>> items;
  AnnotLinkAction* operator[](const char* title) const {
    for (auto& i : items)
      if (i.first == title) return i.second;
    return nullptr;
  }
};

int collectAction(const uint16_t* title, int, AnnotLinkAction* action, int, void* data) {
  std::string t;
  for (; *title; ++title) t += (char)*title;
  static_cast<OutlineActions*>(data)->items.push_back({t, action});
  return 1;
}

// The application's answer to "open another file": detach, open the
// other file, close the old handle, attach the new one.
struct Replacer : FakeViewHost {
  DocHandle* doc = nullptr;
  std::string path;
  bool reopen = false;
  int pagesAfterClose = 0;
  intptr_t notifyParent(WindowRef w, uint32_t code, intptr_t value) override {
    if (code == notifyOpenFile && *doc) {
      handleControlMessage(*this, w, msgDetach, 0, 0);
      DocHandle next = reopen ? pdfOpenDocument(path.c_str(), nullptr, nullptr) : nullptr;
      DocHandle old = *doc;
      pdfCloseDocument(old);
      // The engine is still inside the old document: it must outlive the call.
      pagesAfterClose = old->pageCount();
      *doc = next;
      if (next) handleControlMessage(*this, w, msgAttach, 0, reinterpret_cast<MessageLParam>(next));
    }
    return FakeViewHost::notifyParent(w, code, value);
  }
};

int linkWindow, linkParent;
WindowRef linkWin = &linkWindow;

// A parent that keeps the files it is told to open.
struct OpenFileCatcher : FakeViewHost {
  std::vector<std::string> opened;
  intptr_t notifyParent(WindowRef w, uint32_t code, intptr_t value) override {
    if (code == notifyOpenFile) opened.push_back(reinterpret_cast<const char*>(value));
    return FakeViewHost::notifyParent(w, code, value);
  }
};

class ActionMessageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!theEngineSettings) loadEngineSettings(nullptr);
    path = std::string(PG_TEST_DATA_DIR) + "/control/actions.pdf";
    doc = pdfOpenDocument(path.c_str(), nullptr, nullptr);
    ASSERT_NE(nullptr, doc);
    host.parents[linkWin] = &linkParent;
    ASSERT_EQ(1, handleControlMessage(host, linkWin, msgAttach, 0, reinterpret_cast<MessageLParam>(doc)));
    handleControlMessage(host, linkWin, msgGoToPage, 1, 72);
    ASSERT_EQ(6, pdfEnumOutline(doc, collectAction, &actions));
    host.notices.clear();
  }
  void TearDown() override {
    if (doc) {
      handleControlMessage(host, linkWin, msgDetach, 0, 0);
      pdfCloseDocument(doc);
    }
  }
  // The document opened again by another name (a web address, a name
  // relative to the current folder), its outline's actions read anew.
  void reopenAs(const std::string& name) {
    handleControlMessage(host, linkWin, msgDetach, 0, 0);
    pdfCloseDocument(doc);
    doc = pdfOpenDocument(name.c_str(), nullptr, nullptr);
    ASSERT_NE(nullptr, doc) << name;
    ASSERT_EQ(1, handleControlMessage(host, linkWin, msgAttach, 0, reinterpret_cast<MessageLParam>(doc)));
    actions.items.clear();
    ASSERT_EQ(6, pdfEnumOutline(doc, collectAction, &actions));
  }
  MessageResult send(uint32_t msg, const char* title) {
    return handleControlMessage(host, linkWin, msg, 0, reinterpret_cast<MessageLParam>(actions[title]));
  }
  std::vector<FakeViewHost::Notice> noticesOf(uint32_t code) {
    std::vector<FakeViewHost::Notice> out;
    for (auto& n : host.notices)
      if (n.code == code) out.push_back(n);
    return out;
  }
  FakeViewHost host;
  std::string path;
  DocHandle doc = nullptr;
  OutlineActions actions;
};

TEST_F(ActionMessageTest, OutlineActionsRunThroughTheControl) {
  DocRecord* r = findDocRecordByWindow(linkWin);
  ASSERT_NE(nullptr, r);
  // Where each action leads (1047) and what carrying it out (1042) does.
  EXPECT_EQ(3, send(msgLinkTargetPage, "ToPage3"));
  EXPECT_EQ(0, send(msgLinkTargetPage, "Next"));
  EXPECT_EQ(0, send(msgLinkTargetPage, "Web"));
  EXPECT_EQ(1, send(msgLinkTargetPage, "Other"));
  EXPECT_EQ(0, send(msgLinkTargetPage, "Outside"));

  EXPECT_EQ(0, send(msgLinkAction, "ToPage3"));
  EXPECT_EQ(3, r->currentPage);
  auto pages = noticesOf(notifyPage);
  ASSERT_FALSE(pages.empty());
  EXPECT_EQ(3, pages[0].value);

  EXPECT_EQ(0, send(msgLinkAction, "Next"));
  EXPECT_EQ(4, r->currentPage);

  host.notices.clear();
  EXPECT_EQ(0, send(msgLinkAction, "Outside"));
  EXPECT_EQ(4, r->currentPage);
  EXPECT_TRUE(host.notices.empty());

  EXPECT_EQ(0, send(msgLinkAction, "Web"));
  ASSERT_EQ(1u, host.opened.size());
  EXPECT_EQ("http://example.com/a", host.opened[0]);

  // The texts of notifications 1 and 4 live only while the parent hears them.
  struct Catch : FakeViewHost {
    std::string opened, launched;
    intptr_t notifyParent(WindowRef w, uint32_t code, intptr_t value) override {
      if (code == notifyOpenFile) opened = reinterpret_cast<const char*>(value);
      if (code == notifyLaunch) launched = reinterpret_cast<const char*>(value);
      return FakeViewHost::notifyParent(w, code, value);
    }
  } catcher;
  catcher.parents[linkWin] = &linkParent;
  EXPECT_EQ(0, handleControlMessage(catcher, linkWin, msgLinkAction, 0,
                                    reinterpret_cast<MessageLParam>(actions["Launch"])));
  EXPECT_EQ("notes.txt", catcher.launched);

  // Another file: the parent hears its path, next to this document.
  EXPECT_EQ(0, handleControlMessage(catcher, linkWin, msgLinkAction, 0,
                                    reinterpret_cast<MessageLParam>(actions["Other"])));
  // (Windows joins with a backslash.)
  std::string opened = catcher.opened;
  std::replace(opened.begin(), opened.end(), '\\', '/');
  EXPECT_EQ(std::string(PG_TEST_DATA_DIR) + "/control/other.pdf", opened);

  // Errors: no action, no record.
  setControlLastError(0);
  EXPECT_EQ(-1, handleControlMessage(host, linkWin, msgLinkAction, 0, 0));
  EXPECT_EQ(errInvalidParameter, getControlLastError());
  int lone;
  setControlLastError(0);
  EXPECT_EQ(-1, handleControlMessage(host, &lone, msgLinkAction, 0,
                                     reinterpret_cast<MessageLParam>(actions["ToPage3"])));
  EXPECT_EQ(errNoDocument, getControlLastError());
}

// A parent that closes the document when told of another file, as the
// application does to open that file in the same window (detach, open,
// close the old handle, attach the new one): the engine stops there and
// nothing of the closed document is used afterwards (the sanitizer build
// checks; the new document may take the old one's addresses).
TEST_F(ActionMessageTest, ParentReplacingTheDocumentOnOpenFileIsSafe) {
  for (bool reopen : {true, false}) {
    SCOPED_TRACE(reopen);
    Replacer replacer;
    replacer.doc = &doc;
    replacer.path = path;
    replacer.reopen = reopen;
    replacer.parents[linkWin] = &linkParent;
    DocHandle old = doc;
    EXPECT_EQ(0, handleControlMessage(replacer, linkWin, msgLinkAction, 0, reinterpret_cast<MessageLParam>(actions["Other"])));
    EXPECT_NE(old, doc);
    EXPECT_EQ(4, replacer.pagesAfterClose);
    EXPECT_EQ(reopen ? 1 : 0, controlState().docs.count());
    EXPECT_TRUE(controlState().closingDocuments.empty());
    if (reopen) {
      ASSERT_NE(nullptr, findDocRecordByWindow(linkWin));
      EXPECT_EQ(doc, findDocRecordByWindow(linkWin)->document);
      // The open action of the new document runs in the same window.
      EXPECT_EQ(0, handleControlMessage(replacer, linkWin, msgOpenAction, 0, 0));
      EXPECT_EQ(2, findDocRecordByWindow(linkWin)->currentPage);
      actions.items.clear();
      ASSERT_EQ(6, pdfEnumOutline(doc, collectAction, &actions));
    }
  }
}

// A document read from a web server: its link to other.pdf opens
// other.pdf on that server (the control once resolved the engine's
// absolute address a second time and refused it).
TEST_F(ActionMessageTest, LinkFromADocumentOnAWebServerOpensBesideItThere) {
  std::string bytes;
  {
    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(nullptr, f);
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
    std::fclose(f);
  }
  pgtest::LoopbackServer server({{"/docs/actions.pdf", {"200 OK", "", bytes}}});
  ASSERT_NO_FATAL_FAILURE(reopenAs(server.url("/docs/actions.pdf")));
  OpenFileCatcher catcher;
  catcher.parents[linkWin] = &linkParent;
  EXPECT_EQ(0, handleControlMessage(catcher, linkWin, msgLinkAction, 0,
                                    reinterpret_cast<MessageLParam>(actions["Other"])));
  ASSERT_EQ(1u, catcher.opened.size());
  EXPECT_EQ(server.url("/docs/other.pdf"), catcher.opened[0]);
}

// A document opened by a name relative to the current folder: its links
// are resolved from the folder's full name (which may be on a share, where
// they must stay), not handed on relative.
TEST_F(ActionMessageTest, LinkFromADocumentNamedRelativelyIsResolvedInFull) {
  namespace fs = std::filesystem;
  struct Folder {
    fs::path before = fs::current_path();
    ~Folder() { fs::current_path(before); }
  } restore;
  fs::current_path(fs::path(path).parent_path());
  ASSERT_NO_FATAL_FAILURE(reopenAs("actions.pdf"));
  OpenFileCatcher catcher;
  catcher.parents[linkWin] = &linkParent;
  handleControlMessage(catcher, linkWin, msgLinkAction, 0, reinterpret_cast<MessageLParam>(actions["Other"]));
  ASSERT_EQ(1u, catcher.opened.size());
  EXPECT_TRUE(fs::path(catcher.opened[0]).is_absolute()) << catcher.opened[0];
  const fs::path heard(catcher.opened[0]);
  EXPECT_EQ("other.pdf", heard.filename().string());
  EXPECT_TRUE(fs::equivalent(heard.parent_path(), fs::path(path).parent_path())) << catcher.opened[0];
}

// The same answer to an open action into another file, which the engine
// carries out holding the document's lock.
TEST_F(ActionMessageTest, OpenActionIntoAnotherFileReplacingTheDocumentIsSafe) {
  handleControlMessage(host, linkWin, msgDetach, 0, 0);
  pdfCloseDocument(doc);
  doc = pdfOpenDocument((std::string(PG_TEST_DATA_DIR) + "/control/open-other.pdf").c_str(), nullptr, nullptr);
  ASSERT_NE(nullptr, doc);
  ASSERT_EQ(1, handleControlMessage(host, linkWin, msgAttach, 0, reinterpret_cast<MessageLParam>(doc)));
  Replacer replacer;
  replacer.doc = &doc;
  replacer.path = path;
  replacer.reopen = true;
  replacer.parents[linkWin] = &linkParent;
  DocHandle old = doc;
  EXPECT_EQ(0, handleControlMessage(replacer, linkWin, msgOpenAction, 0, 0));
  EXPECT_NE(old, doc);
  EXPECT_EQ(4, replacer.pagesAfterClose);
  EXPECT_TRUE(controlState().closingDocuments.empty());
  ASSERT_NE(nullptr, findDocRecordByWindow(linkWin));
  EXPECT_EQ(doc, findDocRecordByWindow(linkWin)->document);
}

TEST_F(ActionMessageTest, OpenActionShowsItsPageFromTheTop) {
  DocRecord* r = findDocRecordByWindow(linkWin);
  ASSERT_NE(nullptr, r);
  host.height = 300;  // pages of 300 points at 144 dpi need the vertical bar
  handleControlMessage(host, linkWin, msgGoToPage, 1, 144);
  host.notices.clear();
  EXPECT_EQ(0, handleControlMessage(host, linkWin, msgOpenAction, 0, 0));
  EXPECT_EQ(2, r->currentPage);
  auto pages = noticesOf(notifyPage);
  ASSERT_FALSE(pages.empty());
  EXPECT_EQ(2, pages[0].value);
  EXPECT_EQ(0, host.bars[scrollVertical].pos);
  // Continuous layout: the view stays on the action's page.
  handleControlMessage(host, linkWin, msgLayoutFlags, 0x35, 0);
  handleControlMessage(host, linkWin, msgGoToPage, 1, 144);
  EXPECT_EQ(0, handleControlMessage(host, linkWin, msgOpenAction, 0, 0));
  EXPECT_EQ((int32_t)r->pageSlots[1].y, host.bars[scrollVertical].pos);
  EXPECT_GT(host.bars[scrollVertical].pos, 0);

  // A document without an open action: nothing moves.
  DocHandle plain = pdfOpenDocument((std::string(PG_TEST_DATA_DIR) + "/control/layout.pdf").c_str(), nullptr, nullptr);
  ASSERT_NE(nullptr, plain);
  int windowP;
  ASSERT_EQ(1, handleControlMessage(host, &windowP, msgAttach, 0, reinterpret_cast<MessageLParam>(plain)));
  handleControlMessage(host, &windowP, msgGoToPage, 3, 72);
  host.notices.clear();
  EXPECT_EQ(0, handleControlMessage(host, &windowP, msgOpenAction, 0, 0));
  EXPECT_EQ(3, findDocRecordByWindow(&windowP)->currentPage);
  EXPECT_TRUE(noticesOf(notifyPage).empty());
  handleControlMessage(host, &windowP, msgDetach, 0, 0);
  pdfCloseDocument(plain);
}

// A cover larger than the body pages (cover.pdf: 600 x 800 points, the body
// 420 x 560) in Fit Page, each move the control makes on its own: the fit
// is computed for the page reached, and the parent, reading the zoom back
// at the page notice as the application does, reads the zoom drawn there
// (its zoom box shows it, and Zoom In steps from it).
TEST(FitPageMoves, TheParentReadsTheZoomOfThePageReached) {
  if (!theEngineSettings) loadEngineSettings(nullptr);
  DocHandle doc = pdfOpenDocument((std::string(PG_TEST_DATA_DIR) + "/control/cover.pdf").c_str(), nullptr, nullptr);
  ASSERT_NE(nullptr, doc);
  int window, parent;
  ZoomReadingHost host;
  host.parents[&window] = &parent;
  auto send = [&](uint32_t msg, MessageWParam wp, MessageLParam lp) {
    return handleControlMessage(host, &window, msg, wp, lp);
  };
  ASSERT_EQ(1, send(msgAttach, 0, reinterpret_cast<MessageLParam>(doc)));
  DocRecord* r = findDocRecordByWindow(&window);
  ASSERT_NE(nullptr, r);
  OutlineActions actions;
  ASSERT_EQ(2, pdfEnumOutline(doc, collectAction, &actions));
  send(msgLayoutFlags, 0x35, 0);
  send(msgGoToPage, 1, 288);  // 400 %
  send(msgGoToPage, 1, -3);   // Fit Page
  ASSERT_EQ(-3, r->zoomMode);
  EXPECT_EQ((int32_t)r->zoom, host.zoomRead);

  auto outline = [&](const char* title) {
    return [&, title] { send(msgLinkAction, 0, reinterpret_cast<MessageLParam>(actions[title])); };
  };
  auto named = [&](const char* name) {
    return [&, name] { handleLinkEvent(host, *r, linkEventNamed, const_cast<char*>(name)); };
  };
  struct Move {
    const char* what;
    uint16_t layout;
    std::function<void()> run;
    int32_t page;
  } moves[] = {
      {"outline entry to page 17", 0x35, outline("Page 17"), 17},
      {"outline entry back to the cover", 0x35, outline("Cover"), 1},
      {"outline entry to page 17, single page", 0x31, outline("Page 17"), 17},
      {"named FirstPage", 0x31, named("FirstPage"), 1},
      {"named NextPage", 0x31, named("NextPage"), 2},
      {"named PrevPage", 0x31, named("PrevPage"), 1},
      {"the wheel turning the page", 0x31, [&] { handleWheelScroll(host, *r, -120, false); }, 2},
  };
  for (const Move& m : moves) {
    SCOPED_TRACE(m.what);
    send(msgLayoutFlags, m.layout, 0);
    m.run();
    ASSERT_EQ(m.page, r->currentPage);
    ASSERT_EQ(-3, r->zoomMode);
    EXPECT_EQ((int32_t)r->zoom, host.zoomRead) << "the parent read another zoom than the one drawn";
    // The fit of the page reached: computed anew for it, the zoom stays.
    const float drawn = r->zoom;
    send(msgGoToPage, (MessageWParam)m.page, -3);
    EXPECT_EQ(drawn, r->zoom);
  }
  // Per page: the body pages, smaller, fit at a larger zoom than the cover.
  send(msgLayoutFlags, 0x35, 0);
  outline("Cover")();
  const float cover = r->zoom;
  outline("Page 17")();
  EXPECT_GT(r->zoom, cover * 1.3f);
  send(msgDetach, 0, 0);
  pdfCloseDocument(doc);
}

TEST(LinkCallbackTable, LinkEntryRunsTheHandlerOthersDoNothing) {
  EXPECT_EQ(&linkEventCallback, linkCallbackTable.linkEvent);
  EXPECT_EQ(&ignoreMessage, linkCallbackTable.textNote);
  EXPECT_EQ(&ignoreMessage, linkCallbackTable.fileAttachment);
  EXPECT_EQ(&ignoreMessage, linkCallbackTable.widget);
  EXPECT_EQ(0, linkEventCallback(linkEventGoToPage, reinterpret_cast<void*>((intptr_t)1), nullptr));
}

// The rules again along the whole road of a click, for documents really
// opened from a web server and (where a leading "//" names the root) from
// a share: the document's outline holds a link to each target of its
// place, run through the control as the outline pane runs it.

// A one-page document whose outline entries, titled by their index, are
// links to the targets (GoToR, each name a hex string).
std::string documentLinkingTo(const std::vector<std::string>& targets) {
  PdfTextWriter w;
  const int n = (int)targets.size();
  w.add("<< /Type /Catalog /Pages 2 0 R /Outlines 3 0 R >>");
  w.add("<< /Type /Pages /Kids [4 0 R] /Count 1 >>");
  w.add("<< /Type /Outlines /First 5 0 R /Last " + std::to_string(4 + n) + " 0 R /Count " + std::to_string(n) + " >>");
  w.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>");
  for (int i = 0; i < n; ++i) {
    std::string hex;
    for (unsigned char c : targets[(size_t)i]) {
      static const char digits[] = "0123456789abcdef";
      hex += digits[c >> 4];
      hex += digits[c & 15];
    }
    w.add("<< /Title (" + std::to_string(i) + ") /Parent 3 0 R" +
          (i > 0 ? " /Prev " + std::to_string(4 + i) + " 0 R" : std::string()) +
          (i + 1 < n ? " /Next " + std::to_string(6 + i) + " 0 R" : std::string()) + " /A << /S /GoToR /F <" + hex +
          "> /D [0 /Fit] >> >>");
  }
  return w.finish();
}

std::string upper(std::string s) {
  for (char& c : s) c = (char)std::toupper((unsigned char)c);
  return s;
}

// s with each path component that is one of the table's names (in any
// case) replaced by the name of a place the test can open; a name in
// capitals gets the new one in capitals.
std::string renamed(const std::string& s, const std::vector<std::pair<std::string, std::string>>& names) {
  std::string out, part;
  auto flush = [&] {
    for (const auto& n : names)
      if (upper(part) == upper(n.first)) {
        part = part == upper(n.first) ? upper(n.second) : n.second;
        break;
      }
    out += part;
    part.clear();
  };
  for (char c : s) {
    if (c == '\\' || c == '/') {
      flush();
      out += c;
    } else {
      part += c;
    }
  }
  flush();
  return out;
}

int replayWindow, replayParent;

// The rows of the table's document place, renamed, run as clicks on the
// document that docPath opens (after serve writes or serves its bytes).
void replayRules(const char* place, const std::vector<std::pair<std::string, std::string>>& names,
                 const std::string& docPath, const std::function<void(const std::string&)>& serve) {
  std::vector<std::string> targets, expected;
  for (const LinkRule& r : linkRules)
    if (!std::strcmp(r.doc, place)) {
      targets.push_back(renamed(r.target, names));
      expected.push_back(renamed(r.expected, names));
    }
  serve(documentLinkingTo(targets));
  DocHandle doc = pdfOpenDocument(docPath.c_str(), nullptr, nullptr);
  ASSERT_NE(nullptr, doc) << docPath;
  OpenFileCatcher host;
  host.parents[&replayWindow] = &replayParent;
  ASSERT_EQ(1, handleControlMessage(host, &replayWindow, msgAttach, 0, reinterpret_cast<MessageLParam>(doc)));
  handleControlMessage(host, &replayWindow, msgGoToPage, 1, 72);
  OutlineActions actions;
  EXPECT_EQ((int)targets.size(), pdfEnumOutline(doc, collectAction, &actions));
  for (size_t i = 0; i < targets.size(); ++i) {
    host.opened.clear();
    host.notices.clear();
    handleControlMessage(host, &replayWindow, msgLinkAction, 0,
                         reinterpret_cast<MessageLParam>(actions[std::to_string(i).c_str()]));
    const std::string heard = host.opened.empty() ? std::string() : host.opened[0];
    EXPECT_EQ(expected[i], heard) << docPath << " + " << targets[i];
    // A refused link moves nothing either.
    if (expected[i].empty()) {
      EXPECT_TRUE(host.notices.empty()) << docPath << " + " << targets[i];
    }
  }
  handleControlMessage(host, &replayWindow, msgDetach, 0, 0);
  pdfCloseDocument(doc);
}

TEST(LinkRules, ClicksOnDocumentsFromAWebServer) {
  if (!theEngineSettings) loadEngineSettings(nullptr);
  pgtest::LoopbackServer server({});
  const std::string authority = "localhost:" + std::to_string(server.port());
  replayRules(WEB, {{"host", authority}}, "http://" + authority + "/dir/a.pdf",
              [&](const std::string& bytes) { server.setAnswer("/dir/a.pdf", {"200 OK", "", bytes}); });
}

#ifndef _WIN32
// A folder of this test's own two names deep ("/tmp/pagora-share-N/"): the
// scratch folder when it is so deep, else one made in the first of the
// usual top-level folders that takes it (removed at the end); empty when
// none does.
struct ShareFolder {
  std::string path;
  std::filesystem::path made;
  ShareFolder() {
    namespace fs = std::filesystem;
    auto depth = [](const std::string& p) {
      int n = 0;
      for (size_t i = 0, j; i < p.size(); i = j + 1) {
        j = p.find('/', i);
        if (j == std::string::npos) j = p.size();
        if (j > i) ++n;
      }
      return n;
    };
    const std::string scratch = scratchDir();
    if (scratch[0] == '/' && depth(scratch) == 2) {
      path = scratch;
      return;
    }
    std::random_device seed;
    for (const char* top : {"/tmp", "/var/tmp", "/dev/shm"}) {
      std::error_code ec;
      const fs::path p = fs::path(top) / ("pagora-share-" + std::to_string(seed()));
      if (fs::create_directory(p, ec)) {
        made = p;
        path = p.string() + "/";
        return;
      }
    }
  }
  ~ShareFolder() {
    std::error_code ec;
    if (!made.empty()) std::filesystem::remove_all(made, ec);
  }
};
#endif

// "//tmp/x/dir/a.pdf" opens /tmp/x/dir/a.pdf here, and names the share x
// of the server tmp to the engine. Windows would take the name for a real
// share, which no test can serve.
TEST(LinkRules, ClicksOnDocumentsFromAShare) {
#ifdef _WIN32
  GTEST_SKIP() << "a share's name reaches the network on Windows";
#else
  if (!theEngineSettings) loadEngineSettings(nullptr);
  const ShareFolder share;
  if (share.path.empty()) GTEST_SKIP() << "no folder two names deep could be made";
  const std::string& folder = share.path;
  const size_t cut = folder.find('/', 1);
  const std::string server = folder.substr(1, cut - 1), name = folder.substr(cut + 1, folder.size() - cut - 2);
  std::filesystem::create_directories(folder + "dir");
  replayRules(SHARE, {{"srv", server}, {"share", name}}, "/" + folder + "dir/a.pdf", [&](const std::string& bytes) {
    FILE* f = std::fopen((folder + "dir/a.pdf").c_str(), "wb");
    ASSERT_NE(nullptr, f);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  });
#endif
}

}  // namespace
