// The toolbar boxes' reading of what is typed, the page indicator with
// labels of any length, and several history steps at once.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "engine/core/textmap/EngineSettings.h"
#include "viewer/app/DocumentState.h"
#include "viewer/app/ToolBoxRules.h"
#include "viewer/control/HandleApi.h"
#include "viewer/control/SettingsLoader.h"

using namespace pgapp;

namespace {

TEST(ToolBoxRulesTest, ZoomBoxTakesPercentagesInsideTheZoomRange) {
  struct Case {
    const char* text;
    float zoom;  // 0: ignored
  } cases[] = {
      {"150", 108},     {"100%", 72},      {" 25", 18},        {"6.25", 0},  // 6 percent: below 4.5 dpi
      {"7", 5.04f},     {"1600", 1152},    {"1601", 0},        {"5", 0},
      {"2000", 0},      {"", 0},           {"abc", 0},         {"-150", 0},
      {"99999999999999999999", 0},  // beyond 32 bits: stops at the largest value, out of range
  };
  for (const Case& c : cases) EXPECT_FLOAT_EQ(c.zoom, zoomFromBoxText(c.text)) << c.text;
  EXPECT_EQ(2147483647L, parseBoxInteger("99999999999999999999"));
  EXPECT_EQ(-2147483647L - 1, parseBoxInteger("-99999999999999999999"));
  EXPECT_EQ(12L, parseBoxInteger("+12abc"));
}

TEST(ToolBoxRulesTest, PageBoxTakesLabelsOrNumbers) {
  // Pages i, ii, 1, 2, 3 and one without a label.
  std::map<int, std::string> labels{{1, "i"}, {2, "ii"}, {3, "1"}, {4, "2"}, {5, "3"}};
  auto labelOf = [&](int p, std::string* l) {
    auto it = labels.find(p);
    if (it == labels.end()) return false;
    *l = it->second;
    return true;
  };
  struct Case {
    const char* text;
    bool labelled;
    int page;
  } cases[] = {
      {"ii", true, 2}, {"1", true, 3},  {"3", true, 5},   {"6", true, 0},   // a number that is no label
      {"I", true, 0},  {"", true, 0},   {"4", false, 4},  {"6", false, 6},  // labels compared exactly
      {"7", false, 0}, {"0", false, 0}, {"ii", false, 0}, {"-1", false, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.page, pageFromBoxText(c.text, 6, c.labelled, labelOf)) << c.text << " " << c.labelled;
}

// What the page box and Go To Page take a typed text for in real
// documents: labels are compared (exactly, the first page with the label
// wins) while the page shown has a label, numbers read otherwise; a text
// that names no page gives 0.
TEST(ToolBoxRulesTest, TypedPagesOfLabelledAndUnlabelledDocuments) {
  if (!theEngineSettings) viewctl::loadEngineSettings(nullptr);
  const std::string data = std::string(PG_TEST_DATA_DIR) + "/";
  struct Case {
    const char* file;
    int shown;  // the page shown when the text is typed
    const char* text;
    int page;  // 0: ignored
  } cases[] = {
      // Pages -, -, i, ii, 1, 2, 1, 2.
      {"control/relabelled.pdf", 5, "1", 5},   {"control/relabelled.pdf", 8, "2", 6},
      {"control/relabelled.pdf", 5, "ii", 4},  {"control/relabelled.pdf", 5, "3", 0},  // page 3 has a label
      {"control/relabelled.pdf", 5, " 1", 0},  {"control/relabelled.pdf", 5, "II", 0},
      {"control/relabelled.pdf", 5, "", 0},    {"control/relabelled.pdf", 1, "1", 1},  // no label shown: numbers
      {"control/relabelled.pdf", 2, "7", 7},   {"control/relabelled.pdf", 1, "ii", 0},
      {"control/relabelled.pdf", 1, "9", 0},   {"control/labelled.pdf", 1, "iii", 3},
      {"control/labelled.pdf", 3, "3", 7},     {"control/labelled.pdf", 1, "116", 0},
      {"control/labelled.pdf", 1, "121", 0},   {"control/find.pdf", 2, "6", 6},
      {"control/find.pdf", 2, " 4x", 4},       {"control/find.pdf", 2, "0", 0},
      {"control/find.pdf", 2, "7", 0},         {"control/find.pdf", 2, "-1", 0},
      {"control/find.pdf", 2, "abc", 0},       {"control/find.pdf", 2, "i", 0},
      // Labels written as UTF-16 text strings: 1, 2, 3, A-1, A-2, e-acute.
      {"control/text-labels.pdf", 6, "1", 1},  {"control/text-labels.pdf", 1, "3", 3},
      {"control/text-labels.pdf", 1, "A-2", 5}, {"control/text-labels.pdf", 1, "6", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " at " + std::to_string(c.shown) + ": \"" + c.text + "\"");
    viewctl::DocHandle doc = viewctl::pdfOpenDocument((data + c.file).c_str(), nullptr, nullptr);
    ASSERT_NE(nullptr, doc);
    EXPECT_EQ(c.page, pageNamedBy(doc, c.shown, c.text));
    viewctl::pdfCloseDocument(doc);
  }
  EXPECT_EQ(0, pageNamedBy(nullptr, 1, "1"));
}

TEST(ToolBoxRulesTest, IndicatorAndZoomTexts) {
  std::string label = "iii";
  EXPECT_EQ("iii (3 - 120)", pageIndicatorText(&label, 3, 120));
  EXPECT_EQ("7 of 120", pageIndicatorText(nullptr, 7, 120));
  std::string longLabel(100000, 'x');
  std::string text = pageIndicatorText(&longLabel, 2147483647, 2147483647);
  EXPECT_EQ(longLabel + " (2147483647 - 2147483647)", text);
  EXPECT_EQ("150%", zoomBoxText(108));
  EXPECT_EQ("100%", zoomBoxText(72));
  EXPECT_EQ("6%", zoomBoxText(4.5f));
}

// The labels of the viewer's fixture through the handle API: a label of
// five thousand characters comes back whole, not as its number alone.
TEST(ToolBoxRulesTest, PageLabelsAreReadWhole) {
  if (!theEngineSettings) viewctl::loadEngineSettings(nullptr);
  viewctl::DocHandle doc =
      viewctl::pdfOpenDocument((std::string(PG_TEST_DATA_DIR) + "/control/labelled.pdf").c_str(), nullptr, nullptr);
  ASSERT_NE(nullptr, doc);
  std::string label;
  ASSERT_TRUE(readPageLabel(doc, 3, &label));
  EXPECT_EQ("iii", label);
  ASSERT_TRUE(readPageLabel(doc, 7, &label));
  EXPECT_EQ("3", label);
  std::string digits;
  for (int i = 0; i < 500; ++i) digits += "0123456789";
  ASSERT_TRUE(readPageLabel(doc, 120, &label));
  EXPECT_EQ("Appendix-" + digits + "-1", label);
  EXPECT_FALSE(readPageLabel(doc, 121, &label));
  EXPECT_EQ("", label);
  EXPECT_EQ(120, pageFromBoxText(label = "Appendix-" + digits + "-1", 120, true,
                                 [doc](int p, std::string* l) { return readPageLabel(doc, p, l); }));
  viewctl::pdfCloseDocument(doc);
}

TEST(ToolBoxRulesTest, HistoryStepsSeveralEntriesAtOnce) {
  ViewHistory h;
  ViewState s;
  for (int page = 1; page <= 5; ++page) {
    s.currentPage = page;
    h.push(s, 1);
  }
  EXPECT_TRUE(h.newerTexts().empty());  // the Next View list at the newest entry
  ASSERT_EQ(4u, h.olderTexts().size());
  EXPECT_EQ("Goto 2 page", h.olderTexts()[2]);
  // Three back, as three Previous View do.
  ASSERT_TRUE(h.step(-3, &s));
  EXPECT_EQ(2, s.currentPage);
  EXPECT_EQ((std::vector<std::string>{"Goto 3 page", "Goto 4 page", "Goto 5 page"}), h.newerTexts());
  ASSERT_TRUE(h.step(1, &s));
  EXPECT_EQ(3, s.currentPage);
  // Beyond either end: the oldest or the newest entry.
  ASSERT_TRUE(h.step(-100, &s));
  EXPECT_EQ(1, s.currentPage);
  EXPECT_FALSE(h.step(-1, &s));
  ASSERT_TRUE(h.step(9223372036854775807LL, &s));
  EXPECT_EQ(5, s.currentPage);
  ASSERT_TRUE(h.step(-9223372036854775807LL - 1, &s));
  EXPECT_EQ(1, s.currentPage);
  EXPECT_FALSE(ViewHistory().step(-1, &s));
}

}  // namespace
