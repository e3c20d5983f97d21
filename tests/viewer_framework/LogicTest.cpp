// The framework's portable logic: routing order and update states, the
// recent-file list, command-line parsing, the profile over its store, the
// document template string.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "viewer/framework/CommandLineInfo.h"
#include "viewer/framework/CommandRouting.h"
#include "viewer/framework/DocString.h"
#include "viewer/framework/Profile.h"
#include "viewer/framework/RecentFileList.h"

using namespace fw;

namespace {

// A command target that records which level took a command: each handler it registers appends
// "name:id" to the shared log, so the log shows which of several levels handling the same id
// actually ran.
struct Level : CommandTarget {
  std::string name;
  std::vector<std::string>* log;
  Level(std::string n, std::vector<std::string>* l) : name(std::move(n)), log(l) {}
  // The handler captures this, so the Level must outlive any routing that reaches it.
  void handles(uint32_t id) {
    onCommand(id, [this](uint32_t c) { log->push_back(name + ":" + std::to_string(c)); });
  }
};

TEST(RoutingTest, FirstLevelWithAHandlerTakesTheCommand) {
  std::vector<std::string> log;
  Level view("view", &log), doc("doc", &log), child("child", &log), main("main", &log), app("app", &log);
  view.handles(1);
  doc.handles(1);
  doc.handles(2);
  child.handles(3);
  main.handles(4);
  main.handles(2);
  app.handles(5);
  // Route order is view, document, child frame, main frame, application; id 1 is handled by view
  // and doc, id 2 by doc and main, and the log expects only the first of each, such as "view:1"
  // and "doc:2".
  std::vector<CommandTarget*> route{&view, &doc, &child, &main, &app};
  for (uint32_t id : {1u, 2u, 3u, 4u, 5u}) EXPECT_TRUE(routeCommand(route, id));
  // No level registers 6, so routing returns false and logs nothing.
  EXPECT_FALSE(routeCommand(route, 6));
  EXPECT_EQ((std::vector<std::string>{"view:1", "doc:2", "child:3", "main:4", "app:5"}), log);
  // Without an active view and document (no document open) the frame
  // levels still answer; empty slots are skipped.
  log.clear();
  // Null entries stand in the view and document slots; command 1 was handled only by those levels,
  // so it goes unanswered here.
  std::vector<CommandTarget*> noDoc{nullptr, nullptr, &main, &app};
  EXPECT_TRUE(routeCommand(noDoc, 2));
  EXPECT_FALSE(routeCommand(noDoc, 1));
  EXPECT_EQ((std::vector<std::string>{"main:2"}), log);
}

TEST(RoutingTest, RangesAndLaterEntriesReplaceEarlierOnes) {
  std::vector<uint32_t> got;
  CommandTarget t;
  t.onCommandRange(100, 109, [&](uint32_t id) { got.push_back(id); });
  // Registered after the range, this single-id entry wins for 105: its handler adds 1000, so the
  // log holds 1105 where the range would have given 105.
  t.onCommand(105, [&](uint32_t id) { got.push_back(id + 1000); });
  EXPECT_TRUE(t.handleCommand(100));
  EXPECT_TRUE(t.handleCommand(105));
  EXPECT_TRUE(t.handleCommand(109));
  EXPECT_FALSE(t.handleCommand(110));
  EXPECT_EQ((std::vector<uint32_t>{100, 1105, 109}), got);
}

TEST(RoutingTest, UpdateStatesComeFromTheFirstLevelThatKnowsTheCommand) {
  CommandTarget doc, frame;
  int page = 1;
  doc.onCommand(10, [](uint32_t) {});
  doc.onCommandUpdate(10, [&](CommandState& s) { s.enable(page > 1); });
  doc.onCommandUpdate(11, [&](CommandState& s) { s.setRadio(page == 2); });
  doc.onCommandUpdate(12, [&](CommandState& s) {
    s.setCheck(1);
    s.setText("Page " + std::to_string(page));
  });
  frame.onCommand(13, [](uint32_t) {});  // handler without update: enabled
  frame.onCommandUpdate(10, [](CommandState& s) { s.enable(true); });  // never reached
  std::vector<CommandTarget*> route{&doc, &frame};
  // One record is reused; reset(id) is called for each case so that check, radio and text from one
  // command do not carry into the next.
  CommandStateRecord r;
  struct Case {
    uint32_t id;
    int page;
    bool answered, enabled;
    int check;
    bool radio;
    std::string text;
  } cases[] = {
      {10, 1, true, false, 0, false, ""},  {10, 2, true, true, 0, false, ""},
      {11, 2, true, true, 1, true, ""},    {11, 3, true, true, 0, false, ""},
      {12, 5, true, true, 1, false, "Page 5"}, {13, 1, true, true, 0, false, ""},
      {14, 1, false, false, 0, false, ""},  // nobody: disabled
  };
  // Traced: 10 at page 1 is answered but disabled because page > 1 fails, at page 2 enabled; 11
  // has only an update, no handler, and still counts as answered; 14 is known to no level, so
  // routing returns false and the record stays disabled.
  for (const Case& c : cases) {
    page = c.page;
    r.reset(c.id);
    EXPECT_EQ(c.answered, routeUpdate(route, r)) << c.id;
    EXPECT_EQ(c.enabled, r.enabled) << c.id;
    EXPECT_EQ(c.check, r.check) << c.id;
    EXPECT_EQ(c.radio, r.radio) << c.id;
    EXPECT_EQ(c.text, r.text) << c.id;
  }
  // Bars that leave unknown commands alone.
  r.reset(14);
  // With false passed, an unanswered command leaves the record enabled instead of disabling it.
  EXPECT_FALSE(routeUpdate(route, r, false));
  EXPECT_TRUE(r.enabled);
}

TEST(RecentFileListTest, NewestFirstNoRepeatsFixedSize) {
  RecentFileList mru(6);
  // Eight adds into six slots: f1 and f2 fall off, leaving f8 at index 0 down to f3 at index 5.
  for (int i = 1; i <= 8; ++i) mru.add("C:\\docs\\f" + std::to_string(i) + ".pdf");
  ASSERT_EQ(6u, mru.size());
  EXPECT_EQ("C:\\docs\\f8.pdf", mru.entries()[0]);
  EXPECT_EQ("C:\\docs\\f3.pdf", mru.entries()[5]);
  // An entry opened again moves up, whatever its case or slashes.
  mru.add("c:/DOCS/f5.pdf");
  ASSERT_EQ(6u, mru.size());
  EXPECT_EQ("c:/DOCS/f5.pdf", mru.entries()[0]);
  EXPECT_EQ("C:\\docs\\f8.pdf", mru.entries()[1]);
  EXPECT_EQ("C:\\docs\\f3.pdf", mru.entries()[5]);
  // An empty path is not added.
  mru.add("");
  EXPECT_EQ(6u, mru.size());
  mru.remove(0);
  // An index past the end is ignored; only remove(0) shortens the list to 5.
  mru.remove(99);
  EXPECT_EQ(5u, mru.size());
  // Capacity is clamped to 1 through 16: 0 becomes 1, 40 becomes 16.
  EXPECT_EQ(1, RecentFileList(0).capacity());
  EXPECT_EQ(16, RecentFileList(40).capacity());
}

TEST(RecentFileListTest, MenuTextsNumberEscapeAndShorten) {
  RecentFileList mru(4);
  mru.add("C:\\a very long folder name\\another long folder\\and one more folder\\Q&A report.pdf");
  mru.add("D:\\b&c.pdf");
  // Entries are numbered from 1 with an ampersand mnemonic, and literal ampersands are doubled so
  // they show instead of underlining.
  EXPECT_EQ("&1 D:\\b&&c.pdf", mru.menuText(0));
  // Within 40 characters the path keeps its drive and file name and puts "..." for the folders
  // between.
  EXPECT_EQ("&2 C:\\...\\Q&&A report.pdf", mru.menuText(1, 40));
  EXPECT_EQ("", mru.menuText(2));
}

TEST(RecentFileListTest, KeptInTheProfileAsNumberedEntries) {
  auto* mem = new MemoryProfileStore;
  Profile profile{std::unique_ptr<ProfileStore>(mem)};
  RecentFileList mru(6);
  mru.add("a.pdf");
  mru.add("b.pdf");
  mru.save(profile);
  // Entries are saved newest first as File1, File2 and so on.
  EXPECT_EQ("b.pdf", profile.getString("Recent File List", "File1"));
  EXPECT_EQ("a.pdf", profile.getString("Recent File List", "File2"));
  // Stale slots from a longer list are removed; gaps and repeats are
  // skipped on reading.
  profile.writeString("Recent File List", "File5", "old.pdf");
  // Saving the two-entry list again clears File5, left from a longer list.
  mru.save(profile);
  EXPECT_EQ("", profile.getString("Recent File List", "File5"));
  profile.writeString("Recent File List", "File4", "B.PDF");
  profile.writeString("Recent File List", "File6", "c.pdf");
  RecentFileList back(6);
  // Reading: File1 b.pdf, File2 a.pdf, File3 missing and skipped, File4 B.PDF repeats b.pdf apart
  // from case and is dropped, File5 cleared, File6 c.pdf appended.
  back.load(profile);
  EXPECT_EQ((std::vector<std::string>{"b.pdf", "a.pdf", "c.pdf"}), back.entries());
}

TEST(CommandLineTest, SplitsLikeTheRuntime) {
  struct Case {
    const char* line;
    std::vector<std::string> args;
  } cases[] = {
      {"", {}},
      {"  a  b ", {"a", "b"}},
      {"\"C:\\my docs\\x.pdf\"", {"C:\\my docs\\x.pdf"}},
      {"a\\\\\"b c\"", {"a\\b c"}},
      {"a\\\"b", {"a\"b"}},
      {"a\\\\b", {"a\\\\b"}},
      {"\"a\"\"b\" c", {"a\"b", "c"}},
      {"\"unterminated arg", {"unterminated arg"}},
  };
  // Backslashes before a quote are halved and an odd one escapes it, so a\"b gives a"b;
  // backslashes not before a quote stay as written; "" inside quotes gives one quote; an
  // unterminated quote runs to the end.
  for (const Case& c : cases) EXPECT_EQ(c.args, splitCommandLine(c.line)) << c.line;
}

TEST(CommandLineTest, ShellCommands) {
  CommandLineInfo plain = parseCommandLine({});
  EXPECT_EQ(ShellCommand::fileNew, plain.shellCommand);
  EXPECT_TRUE(plain.showSplash);
  CommandLineInfo open = parseCommandLine({"C:\\x.pdf"});
  EXPECT_EQ(ShellCommand::fileOpen, open.shellCommand);
  EXPECT_EQ("C:\\x.pdf", open.fileName);
  CommandLineInfo print = parseCommandLine({"/P", "x.pdf"});
  EXPECT_EQ(ShellCommand::filePrint, print.shellCommand);
  // -pt takes the file, then printer, driver and port in that order; /P and -pt show that flags
  // match with either prefix and any case.
  CommandLineInfo printTo = parseCommandLine({"-pt", "x.pdf", "Printer", "Driver", "LPT1:"});
  EXPECT_EQ(ShellCommand::filePrintTo, printTo.shellCommand);
  EXPECT_EQ("Printer", printTo.printerName);
  EXPECT_EQ("Driver", printTo.driverName);
  EXPECT_EQ("LPT1:", printTo.portName);
  CommandLineInfo dde = parseCommandLine({"/dde"});
  EXPECT_EQ(ShellCommand::fileDDE, dde.shellCommand);
  CommandLineInfo embedded = parseCommandLine({"/Embedding"});
  EXPECT_FALSE(embedded.showSplash);
  EXPECT_TRUE(embedded.embedded);
  EXPECT_FALSE(parseCommandLine({"-Automation"}).showSplash);
  EXPECT_FALSE(parseCommandLine({"/nologo", "a.pdf"}).showSplash);
  // A print flag without a file opens nothing; unknown flags are kept.
  EXPECT_EQ(ShellCommand::fileNew, parseCommandLine({"/p"}).shellCommand);
  // "-" alone is taken as the file name, while the unknown /x is kept in extra.
  CommandLineInfo odd = parseCommandLine({"/x", "-"});
  EXPECT_EQ(ShellCommand::fileOpen, odd.shellCommand);
  EXPECT_EQ("-", odd.fileName);
  EXPECT_EQ((std::vector<std::string>{"/x"}), odd.extra);
}

TEST(ProfileTest, ValuesBySectionWithDefaultsAndKinds) {
  Profile p{std::make_unique<MemoryProfileStore>()};
  EXPECT_EQ(53, p.getInt("Settings", "384", 53));
  EXPECT_TRUE(p.writeInt("Settings", "384", 6));
  EXPECT_TRUE(p.writeInt("Settings", "385", -3));
  // Looked up as "settings", the section still finds what was written under "Settings".
  EXPECT_EQ(6, p.getInt("settings", "384", 53));  // names without regard to case
  EXPECT_EQ(-3, p.getInt("Settings", "385", 4));
  // A value of another kind counts as missing.
  p.writeString("Settings", "386", "72");
  // "72" was written as a string, so getInt treats it as missing and returns 99 instead of parsing
  // it.
  EXPECT_EQ(99, p.getInt("Settings", "386", 99));
  std::string longText(5000, 'x');
  p.writeString("Workspace", "Long", longText);
  EXPECT_EQ(longText, p.getString("Workspace", "Long"));  // read whole
  p.writeBinary("Workspace", "Bin", {1, 0, 2});
  EXPECT_EQ((std::vector<uint8_t>{1, 0, 2}), p.getBinary("Workspace", "Bin"));
  EXPECT_TRUE(p.remove("Settings", "384"));
  EXPECT_EQ(53, p.getInt("Settings", "384", 53));
  // Removing with no value name drops the whole section.
  EXPECT_TRUE(p.remove("Workspace"));
  EXPECT_EQ("", p.getString("Workspace", "Long"));
  EXPECT_EQ("Software\\Pindle\\Reader\\2.2", profileKeyPath("Pindle", "Reader\\2.2"));
}

TEST(DocStringTest, FieldsKeepTheirPlaces) {
  // Fields are split on newlines and found by position, so the two leading empty fields are
  // windowTitle and docName.
  std::string s = "\n\nPagora\nPDF Files (*.pdf)\n.pdf\nPagoraPDF.Document\nZPdf.Document";
  EXPECT_EQ("", docStringField(s, DocField::windowTitle));
  EXPECT_EQ("", docStringField(s, DocField::docName));
  EXPECT_EQ("Pagora", docStringField(s, DocField::fileNewName));
  EXPECT_EQ("PDF Files (*.pdf)", docStringField(s, DocField::filterName));
  EXPECT_EQ(".pdf", docStringField(s, DocField::filterExt));
  EXPECT_EQ("PagoraPDF.Document", docStringField(s, DocField::regFileTypeId));
  EXPECT_EQ("ZPdf.Document", docStringField(s, DocField::regFileTypeName));
  // Asking for a field past those present gives "".
  EXPECT_EQ("", docStringField("Title", DocField::filterExt));
}

}  // namespace
