// The Customize dialog's commands taken from the menus: categories by top
// menu in the order first seen (a second menu adds what the first lacks),
// commands once each in menu order, the entries the framework fills itself
// left out, and item texts as names.
#include <gtest/gtest.h>

#include "viewer/framework/CommandCatalog.h"

using namespace fw;

namespace {

TEST(CommandCatalogTest, MenusBecomeCategoriesOfTheirCommands) {
  CommandCatalog c;
  EXPECT_TRUE(c.empty());
  // The document windows' menu first, then the frame's own.
  c.add("&File", 57601, "&Open...\tCtrl+O");
  c.add("&File", 57616, "Recent File");  // the recent files: the framework's
  c.add("&File", 57665, "E&xit");
  c.add("&Edit", 57634, "&Copy\tCtrl+C");
  c.add("&View", 32781, "P&age...\tCtrl+Shift+N");  // from the Go To submenu
  c.add("&View", 32853, "&Full Screen Mode\tCtrl+L");
  c.add("&View", 32825, "&Bookmarks");
  c.add("&Tools", 32811, "&Preferences...");
  c.add("&Window", 57648, "&New Window");
  c.add("&Window", 0xFF00, "1 report.pdf");  // a document window
  c.add("&Window", 0xF060, "Close");         // a system command
  c.add("&Help", 57664, "&About Pindle Reader...");
  c.add("&File", 57601, "&Open...\tCtrl+O");
  c.add("&File", 57606, "P&rint Setup...");  // only the frame's menu has it here
  c.add("&Extra", 40001, "Fish && Chips");
  EXPECT_FALSE(c.empty());
  EXPECT_EQ((std::vector<std::string>{"File", "Edit", "View", "Tools", "Window", "Help", "Extra"}), c.categories());
  EXPECT_EQ((std::vector<uint32_t>{57601, 57665, 57606}), c.commands("File"));
  EXPECT_EQ((std::vector<uint32_t>{32781, 32853, 32825}), c.commands("View"));
  EXPECT_EQ((std::vector<uint32_t>{57648}), c.commands("Window"));
  EXPECT_TRUE(c.commands("Nothing").empty());
  EXPECT_EQ((std::vector<uint32_t>{57601, 57665, 57634, 32781, 32853, 32825, 32811, 57648, 57664, 57606, 40001}),
            c.commands(CommandCatalog::allCommands));
  EXPECT_EQ("Page", c.text(32781));
  EXPECT_EQ("Full Screen Mode", c.text(32853));
  EXPECT_EQ("Preferences", c.text(32811));
  EXPECT_EQ("About Pindle Reader", c.text(57664));
  EXPECT_EQ("Fish & Chips", c.text(40001));
  EXPECT_EQ("", c.text(57616));
  EXPECT_EQ("", c.text(12345));
  c.clear();
  EXPECT_TRUE(c.empty());
  EXPECT_TRUE(c.commands(CommandCatalog::allCommands).empty());
}

TEST(CommandCatalogTest, PlainTexts) {
  const std::pair<const char*, const char*> cases[] = {
      {"&Open...\tCtrl+O", "Open"}, {"Save &As...\tCtrl+Shift+S", "Save As"}, {"&&Tom && Jerry", "&Tom & Jerry"},
      {"Zoom &In\tCtrl++", "Zoom In"}, {"", ""}, {"&", ""}, {"...", ""}, {"  Spaced  ", "Spaced"}};
  for (const auto& c : cases) EXPECT_EQ(c.second, CommandCatalog::plainText(c.first)) << c.first;
}

}  // namespace
