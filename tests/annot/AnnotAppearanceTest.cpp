// Generated appearances of form fields, compared with their expected
// content strings, and the field-tree walk that reaches the widgets.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/base/GString.h"
#include "engine/core/textmap/EngineSettings.h"
#include "engine/core/stream/Stream.h"
#include "engine/graphics/Annot.h"
#include "tests/graphics/ObjectText.h"

namespace {

// The standard fonts' widths live in the settings object.
class SettingsEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    settings.reset(new EngineSettings());
    theEngineSettings = settings.get();
  }
  void TearDown() override {
    theEngineSettings = nullptr;
    settings.reset();
  }

private:
  std::unique_ptr<EngineSettings> settings;
};

::testing::Environment* const settingsEnvironment = ::testing::AddGlobalTestEnvironment(new SettingsEnvironment);

// Helvetica and ZapfDingbats come with their standard widths; /Nope is
// absent, so text set in it counts half an em per byte.
const char* kForm =
    "<< /NeedAppearances true /Fields [%FIELDS%] /DA (/Helv 0 Tf 0 g) "
    "/DR << /Font << /Helv << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> "
    "/ZaDb << /Type /Font /Subtype /Type1 /BaseFont /ZapfDingbats >> >> >> >>";

struct FormFixture {
  ObjectTextXref xref;
  PdfObject form;
  std::unique_ptr<AnnotList> list;
  std::string formTemplate = kForm;

  ~FormFixture() { form.release(); }

  // objects: numbered definitions; fields: the Fields array's items;
  // annots: the page's Annots items.
  void build(const std::vector<std::pair<int, std::string>>& objects, const std::string& fields,
             const std::string& annots) {
    for (const auto& o : objects) ASSERT_TRUE(xref.define(o.first, o.second)) << o.second;
    std::string formText = formTemplate;
    formText.replace(formText.find("%FIELDS%"), 8, fields);
    ASSERT_TRUE(parseObjectText(formText, &form, &xref));
    PdfObject arr;
    ASSERT_TRUE(parseObjectText("[" + annots + "]", &arr, &xref));
    list.reset(new AnnotList(&xref, nullptr, &arr));
    arr.release();
    list->addFormFields(form.dictValue());
  }

  // Generated content of the single-widget form whose widget (object 1)
  // has these entries; "" when nothing was generated.
  std::string widget(const std::string& entries) {
    // The first of two equal keys counts, so entries may set their own Rect.
    build({{1, "<< /Type /Annot /Subtype /Widget " + entries + " /Rect [0 0 100 20] >>"}}, "1 0 R", "1 0 R");
    if (list->count() != 1 || !list->at(0)->generatedContent()) return "";
    const GString* g = list->at(0)->generatedContent();
    return std::string(g->cString(), g->length());
  }
};

std::string generated(const std::string& entries) {
  FormFixture f;
  return f.widget(entries);
}

TEST(FieldAppearance, TextFieldAutoSizeInHelvetica) {
  // Size = floor(min(20 - 2, (100 - 4 - 2) / (0.722 + 0.222))) = 18.
  EXPECT_EQ(generated("/FT /Tx /V (Hi) /DA (/Helv 0 Tf 0 g)"),
            "/Tx BMC\nq\nBT\n/Helv 18.00 Tf 0 g 1 0 0 1 3.00 2.80 Tm\n(Hi) Tj\nET\nQ\nEMC\n");
  // The same from the form's DA when the field has none.
  EXPECT_EQ(generated("/FT /Tx /V (Hi)"),
            "/Tx BMC\nq\nBT\n/Helv 18.00 Tf 0 g 1 0 0 1 3.00 2.80 Tm\n(Hi) Tj\nET\nQ\nEMC\n");
  // Ten H at 0.722: (100 - 4 - 2) / 7.22 = 13.02.
  EXPECT_EQ(generated("/FT /Tx /V (HHHHHHHHHH) /DA (/Helv 0 Tf 0 g)"),
            "/Tx BMC\nq\nBT\n/Helv 13.00 Tf 0 g 1 0 0 1 3.00 4.80 Tm\n(HHHHHHHHHH) Tj\nET\nQ\nEMC\n");
  // Wide text is sized by width: 94 / (20 x 0.5) = 9.4.
  EXPECT_EQ(generated("/FT /Tx /V (aaaaaaaaaaaaaaaaaaaa) /DA (/Nope 0 Tf)"),
            "/Tx BMC\nq\nBT\n/Nope 9.00 Tf 1 0 0 1 3.00 6.40 Tm\n(aaaaaaaaaaaaaaaaaaaa) Tj\nET\nQ\nEMC\n");
  // Without a DA font: no font operator, and no size token to update.
  EXPECT_EQ(generated("/FT /Tx /V (ab) /DA (0 0 1 rg)"),
            "/Tx BMC\nq\nBT\n0 0 1 rg 1 0 0 1 3.00 2.80 Tm\n(ab) Tj\nET\nQ\nEMC\n");
  // An empty value has no width: the height alone sizes it.
  EXPECT_EQ(generated("/FT /Tx /V () /DA (/Helv 0 Tf)"),
            "/Tx BMC\nq\nBT\n/Helv 18.00 Tf 1 0 0 1 3.00 2.80 Tm\n() Tj\nET\nQ\nEMC\n");
}

TEST(FieldAppearance, Quadding) {
  // "abcd" at size 10 without a font is 20 wide; border width 1.
  struct Case {
    const char* q;
    const char* x;
  } cases[] = {{"", "3.00"}, {"/Q 0", "3.00"}, {"/Q 1", "40.00"}, {"/Q 2", "77.00"}, {"/Q 3", "3.00"},
               {"/Q (1)", "3.00"}};
  for (const Case& c : cases) {
    EXPECT_EQ(generated(std::string("/FT /Tx /V (abcd) /DA (/Nope 10 Tf 0 g) ") + c.q),
              std::string("/Tx BMC\nq\nBT\n/Nope 10 Tf 0 g 1 0 0 1 ") + c.x + " 6.00 Tm\n(abcd) Tj\nET\nQ\nEMC\n")
        << c.q;
  }
}

TEST(FieldAppearance, ValuesAreEscaped) {
  EXPECT_EQ(generated("/FT /Tx /V <61286229635c64010ae9> /DA (/Nope 10 Tf)"),
            "/Tx BMC\nq\nBT\n/Nope 10 Tf 1 0 0 1 3.00 6.00 Tm\n(a\\(b\\)c\\\\d\\001\\012\\351) Tj\nET\nQ\nEMC\n");
  // A value that tries to close the string and paint stays text.
  const std::string g = generated("/FT /Tx /V <2920302030203130302031303020726520662028> /DA (/Nope 10 Tf)");
  EXPECT_NE(g.find("(\\) 0 0 100 100 re f \\() Tj\n"), std::string::npos) << g;
}

TEST(FieldAppearance, Utf16ValuesShowTheirCharacters) {
  // Text strings marked FE FF are UTF-16BE: the marker is not shown,
  // characters below 256 become their byte and others one '?' each.
  struct Case {
    const char* entries;
    const char* shown;
  } cases[] = {
      {"/FT /Tx /V <FEFF>", "() Tj"},
      {"/FT /Tx /V <FEFF00480069>", "(Hi) Tj"},
      {"/FT /Tx /V <FEFF00E9263AD83DDE000078>", "(\\351??x) Tj"},
      {"/FT /Tx /V <FEFF004100>", "(A) Tj"},
      {"/FT /Tx /V <FEFE0041>", "(\\376\\376\\000A) Tj"},
      {"/FT /Ch /Ff 131072 /V <FEFF0054776F>", "(T?) Tj"},
      {"/FT /Btn /V /Yes /MK << /CA <FEFF0034> >>", "(4) Tj"},
  };
  for (const Case& c : cases) {
    const std::string g = generated(std::string(c.entries) + " /DA (/Nope 10 Tf)");
    EXPECT_NE(g.find(std::string("Tm\n") + c.shown), std::string::npos) << c.entries << "\n" << g;
  }
  // A list box selects by the stored string and shows its text.
  const std::string list =
      generated("/FT /Ch /Rect [0 0 60 40] /V <FEFF00420062> /Opt [(a) <FEFF00420062>] /DA (/Nope 10 Tf)");
  EXPECT_NE(list.find("1 g\n(Bb) Tj"), std::string::npos) << list;
}

TEST(FieldAppearance, MatrixInDefaultAppearance) {
  EXPECT_EQ(generated("/FT /Tx /V (ab) /DA (0 g /Nope 10 Tf 1 0 0 1 5 5 Tm)"),
            "/Tx BMC\nq\nBT\n0 g /Nope 10 Tf 1 0 0 1 3.00 6.00 Tm (ab) Tj\nET\nQ\nEMC\n");
  // The last Tf and Tm count.
  EXPECT_EQ(generated("/FT /Tx /V (ab) /DA (/A 3 Tf /Nope 0 Tf 2 0 0 2 0 0 Tm 1 0 0 1 9 9 Tm)"),
            "/Tx BMC\nq\nBT\n/A 3 Tf /Nope 18.00 Tf 2 0 0 2 0 0 Tm 1 0 0 1 3.00 2.80 Tm (ab) Tj\nET\nQ\nEMC\n");
}

TEST(FieldAppearance, Comb) {
  // Cell (100 - 2) / 5 = 19.6; size floor(min(19.6, 18)); centred two of
  // five: 1.5 cells right of bw + 2.
  EXPECT_EQ(generated("/FT /Tx /Ff 16777216 /MaxLen 5 /Q 1 /V (AB) /DA (/Helv 0 Tf 0 g)"),
            "/Tx BMC\nq\nBT\n/Helv 18.00 Tf 0 g 1 0 0 1 32.40 2.80 Tm\n(A) Tj\n19.60 0 Td\n(B) Tj\nET\nQ\nEMC\n");
  EXPECT_EQ(generated("/FT /Tx /Ff 16777216 /MaxLen 5 /Q 2 /V (AB) /DA (/Helv 12 Tf)"),
            "/Tx BMC\nq\nBT\n/Helv 12 Tf 1 0 0 1 61.80 5.20 Tm\n(A) Tj\n19.60 0 Td\n(B) Tj\nET\nQ\nEMC\n");
  // Without MaxLen the comb flag does nothing.
  EXPECT_EQ(generated("/FT /Tx /Ff 16777216 /V (ab) /DA (/Nope 10 Tf)"),
            "/Tx BMC\nq\nBT\n/Nope 10 Tf 1 0 0 1 3.00 6.00 Tm\n(ab) Tj\nET\nQ\nEMC\n");
}

TEST(FieldAppearance, MultiLine) {
  // Four lines in 30 points: 30 - 4 s >= 0.33 s first holds at 6.
  EXPECT_EQ(generated("/FT /Tx /Ff 4096 /Rect [0 0 100 30] /V <610a620d630d0a64> /DA (/Nope 0 Tf 0 g)"),
            "/Tx BMC\nq\nBT\n/Nope 6.00 Tf 0 g 1 0 0 1 0 30.00 Tm\n3.00 -6.00 Td\n(a) Tj\n0.00 -6.00 Td\n(b) Tj\n"
            "0.00 -6.00 Td\n(c) Tj\n0.00 -6.00 Td\n(d) Tj\nET\nQ\nEMC\n");
  // Words wrap at the last space before the width runs out (34 points at
  // 5 per byte); right alignment moves each line.
  EXPECT_EQ(generated("/FT /Tx /Ff 4096 /Q 2 /Rect [0 0 40 20] /V (aaaa bb  c) /DA (/Nope 10 Tf)"),
            "/Tx BMC\nq\nBT\n/Nope 10 Tf 1 0 0 1 0 20.00 Tm\n17.00 -10.00 Td\n(aaaa) Tj\n-5.00 -10.00 Td\n(bb  c) Tj\n"
            "ET\nQ\nEMC\n");
  // A word longer than the line is cut where it overflows.
  EXPECT_EQ(generated("/FT /Tx /Ff 4096 /Rect [0 0 20 20] /V (abcdefgh) /DA (/Nope 10 Tf)"),
            "/Tx BMC\nq\nBT\n/Nope 10 Tf 1 0 0 1 0 20.00 Tm\n3.00 -10.00 Td\n(abc) Tj\n0.00 -10.00 Td\n(def) Tj\n"
            "0.00 -10.00 Td\n(gh) Tj\nET\nQ\nEMC\n");
  // Text that needs more lines than fit even at size 2 is set at 1.
  const std::string g = generated("/FT /Tx /Ff 4096 /Rect [0 0 100 5] /V (" + std::string(300, 'x') +
                                  ") /DA (/Nope 0 Tf) /MK << >>");
  EXPECT_EQ(g.compare(0, 45, "/Tx BMC\nq\nBT\n/Nope 1.00 Tf 1 0 0 1 0 5.00 Tm\n"), 0) << g;
  // At size 1 a line takes 189 bytes before it passes 94 points.
  EXPECT_NE(g.find("3.00 -1.00 Td\n(" + std::string(189, 'x') + ") Tj\n0.00 -1.00 Td\n(" + std::string(111, 'x') +
                   ") Tj\nET\n"),
            std::string::npos)
      << g;
}

TEST(FieldAppearance, LayoutTextLine) {
  struct Case {
    const char* text;
    int start;
    double wMax;
    int end, next;
    double width;
  } cases[] = {
      {"hello world", 0, 100, 11, 11, 5.5},
      {"hello world", 0, 4, 5, 6, 2.5},
      {"hello   world", 0, 4, 5, 8, 2.5},
      {"   abc", 0, 1, 3, 3, 1.5},  // only spaces before the run: all counted bytes
      {"abcdef", 0, 0, 1, 1, 0.5},   // at least one byte
      {"ab\r\ncd", 0, 100, 2, 4, 1.0},
      {"ab  \n\ncd", 0, 100, 4, 5, 2.0},
      {"\ncd", 0, 100, 0, 1, 0},
      {"ab cd", 3, 100, 5, 5, 1.0},
  };
  for (const Case& c : cases) {
    GString t(c.text);
    int end, next;
    double width;
    Annotation::layoutTextLine(&t, c.start, nullptr, 1, c.wMax, &end, &width, &next);
    EXPECT_EQ(end, c.end) << c.text << " / " << c.wMax;
    EXPECT_EQ(next, c.next) << c.text << " / " << c.wMax;
    EXPECT_DOUBLE_EQ(width, c.width) << c.text << " / " << c.wMax;
  }
}

TEST(FieldAppearance, CheckBox) {
  // ZapfDingbats "3" (a19) is 0.755 wide: size floor(min(22 - 2, 24 / 0.755))
  // = 20, centred at (30 - 15.1) / 2.
  const char* box = "/FT /Btn /Rect [0 0 30 22] /DA (/Helv 0 Tf 0 g) ";
  EXPECT_EQ(generated(std::string(box) + "/V /Yes /AS /Yes"),
            "q\nBT\n/ZaDb 20.00 Tf 0 g 1 0 0 1 7.45 3.00 Tm\n(3) Tj\nET\nQ\n");
  // A caption replaces the check: "4" (a20) is 0.846 wide.
  EXPECT_EQ(generated(std::string(box) + "/V /Yes /MK << /CA (4) >>"),
            "q\nBT\n/ZaDb 20.00 Tf 0 g 1 0 0 1 6.54 3.00 Tm\n(4) Tj\nET\nQ\n");
  EXPECT_EQ(generated(std::string(box) + "/V /Off /AS /Off"), "");
  // The on-state name is the producer's choice: any name but Off is on,
  // unless the widget's appearances name its on-state and the value is
  // another (a box of a group whose value picks a sibling).
  const std::string on = "q\nBT\n/ZaDb 20.00 Tf 0 g 1 0 0 1 7.45 3.00 Tm\n(3) Tj\nET\nQ\n";
  EXPECT_EQ(generated(std::string(box) + "/V /On"), on);
  EXPECT_EQ(generated(std::string(box) + "/V /1 /AS /1"), on);
  EXPECT_EQ(generated(std::string(box) + "/V /1 /AP << /N << /1 null /Off null >> >>"), on);
  EXPECT_EQ(generated(std::string(box) + "/V /2 /AP << /N << /1 null /Off null >> >>"), "");
  EXPECT_EQ(generated(std::string(box) + "/V (On)"), "");
  // ZapfDingbats under another key of the form's resources: the check names
  // that key, or its Tf would find no font.
  FormFixture zadi;
  zadi.formTemplate.replace(zadi.formTemplate.find("/ZaDb"), 5, "/ZaDi");
  EXPECT_EQ(zadi.widget(std::string(box) + "/V /On"),
            "q\nBT\n/ZaDi 20.00 Tf 0 g 1 0 0 1 7.45 3.00 Tm\n(3) Tj\nET\nQ\n");
  // Push buttons show their caption in the DA font; no caption, nothing.
  EXPECT_EQ(generated("/FT /Btn /Ff 65536 /Rect [0 0 30 22] /DA (/Nope 10 Tf) /MK << /CA (Go) >>"),
            "q\nBT\n/Nope 10 Tf 1 0 0 1 10.00 7.00 Tm\n(Go) Tj\nET\nQ\n");
  EXPECT_EQ(generated("/FT /Btn /Ff 65536 /Rect [0 0 30 22] /DA (/Nope 10 Tf) /V /Yes"), "");
}

TEST(FieldAppearance, RadioButton) {
  // Border circle of radius 5 - 0.5 and the dot of 0.2 x 10, both red.
  const std::string border =
      "1.00 w\n1.00 0.00 0.00 RG\n14.50 5.00 m\n14.50 7.49 12.49 9.50 10.00 9.50 c\n"
      "7.51 9.50 5.50 7.49 5.50 5.00 c\n5.50 2.51 7.51 0.50 10.00 0.50 c\n12.49 0.50 14.50 2.51 14.50 5.00 c\ns\n";
  const std::string dot =
      "1.00 0.00 0.00 rg\n12.00 5.00 m\n12.00 6.10 11.10 7.00 10.00 7.00 c\n8.90 7.00 8.00 6.10 8.00 5.00 c\n"
      "8.00 3.90 8.90 3.00 10.00 3.00 c\n11.10 3.00 12.00 3.90 12.00 5.00 c\nf\n";
  FormFixture f;
  f.build({{1, "<< /FT /Btn /Ff 32768 /V /B /Kids [2 0 R 3 0 R] /DA (/Helv 0 Tf 0 g) >>"},
           {2, "<< /Subtype /Widget /Parent 1 0 R /Rect [0 0 20 10] /AS /A /MK << /BC [1 0 0] >> >>"},
           {3, "<< /Subtype /Widget /Parent 1 0 R /Rect [0 0 20 10] /AS /B /MK << /BC [1 0 0] >> >>"}},
          "1 0 R", "2 0 R 3 0 R");
  ASSERT_EQ(f.list->count(), 2);
  ASSERT_NE(f.list->at(0)->generatedContent(), nullptr);
  ASSERT_NE(f.list->at(1)->generatedContent(), nullptr);
  EXPECT_STREQ(f.list->at(0)->generatedContent()->cString(), border.c_str());
  EXPECT_STREQ(f.list->at(1)->generatedContent()->cString(), (border + dot).c_str());
}

TEST(FieldAppearance, BackgroundAndBorders) {
  const std::string clip = "2.00 2.00 46.00 16.00 re W n\n";
  const std::string common = "/FT /Tx /Rect [0 0 50 20] /BS << /W 2 /S ";
  EXPECT_EQ(generated(common + "/S >> /MK << /BG [0.9] /BC [0 0 1] >>"),
            "0.90 g\n0 0 50.00 20.00 re f\n2.00 w\n0.00 0.00 1.00 RG\n1.00 1.00 48.00 18.00 re s\n" + clip);
  EXPECT_EQ(generated(common + "/D /D [3] >> /MK << /BC [0] >>"),
            "[ 3.00] 0 d\n2.00 w\n0.00 G\n1.00 1.00 48.00 18.00 re s\n" + clip);
  EXPECT_EQ(generated(common + "/U >> /MK << /BG [1 1 0] >>"),
            "1.00 1.00 0.00 rg\n0 0 50.00 20.00 re f\n2.00 w\n1.00 1.00 0.00 RG\n0 0 m 50.00 0 l s\n" + clip);
  EXPECT_EQ(generated(common + "/B >> /MK << /BC [0.4] >>"),
            "0.70 g\n0 0 m\n0 20.00 l\n50.00 20.00 l\n48.00 18.00 l\n2.00 18.00 l\n2.00 2.00 l\nf\n"
            "0.20 g\n0 0 m\n50.00 0 l\n50.00 20.00 l\n48.00 18.00 l\n48.00 2.00 l\n2.00 2.00 l\nf\n" +
                clip);
  // No border without MK, with width 0, or without a colour.
  EXPECT_EQ(generated(common + "/S >>"), "");
  EXPECT_EQ(generated("/FT /Tx /Rect [0 0 50 20] /BS << /W 0 >> /MK << /BC [0] >>"), "");
  EXPECT_EQ(generated(common + "/S >> /MK << /BC [] >>"), "");
}

TEST(FieldAppearance, SetColor) {
  struct Case {
    const char* array;
    bool fill;
    int adjust;
    const char* want;
  } cases[] = {
      {"[0.2]", true, 0, "0.20 g\n"},
      {"[0.2]", false, -1, "0.10 G\n"},
      {"[1 0 0]", true, 1, "1.00 0.50 0.50 rg\n"},
      {"[1 0 0]", false, -1, "0.50 0.00 0.00 RG\n"},
      // Four components: the adjustment turns round, so +1 darkens.
      {"[0 0 0 0.5]", false, 1, "0.00 0.00 0.00 0.25 K\n"},
      {"[0 0 0 0.5]", true, -1, "0.50 0.50 0.50 0.75 k\n"},
      {"[0 0 0 1 1]", true, 0, "0.00 0.00 0.00 1.00 k\n"},
      {"[]", false, 0, "0.00 G\n"},
      {"[(x) 1]", true, 0, "0.00 g\n"},
  };
  for (const Case& c : cases) {
    ObjectTextXref xref;
    PdfObject dict, arr;
    ASSERT_TRUE(parseObjectText("<< /Subtype /Widget /Rect [0 0 1 1] >>", &dict));
    ASSERT_TRUE(parseObjectText(c.array, &arr));
    Annotation a(&xref, nullptr, &dict, PdfRef{-1, -1});
    a.beginGeneratedContent();
    a.setColor(&arr, c.fill, c.adjust);
    EXPECT_STREQ(a.generatedContent()->cString(), c.want) << c.array;
    dict.release();
    arr.release();
  }
}

TEST(FieldAppearance, ChoiceFields) {
  // Combo box: the value as one line.
  EXPECT_EQ(generated("/FT /Ch /Ff 131072 /V (Two) /Opt [(One) (Two)] /DA (/Nope 10 Tf)"),
            "/Tx BMC\nq\nBT\n/Nope 10 Tf 1 0 0 1 3.00 6.00 Tm\n(Two) Tj\nET\nQ\nEMC\n");
  // List box: every option from the top index, the selected one inverted.
  EXPECT_EQ(generated("/FT /Ch /Rect [0 0 60 40] /V (Two) /Opt [(One) [(2) (Two)] 5] /DA (/Nope 10 Tf 0 g)"),
            "q\nBT\n/Nope 10 Tf 0 g 1 0 0 1 3.00 29.00 Tm\n(One) Tj\nET\nQ\n"
            "q\n0 g f\n1.00 16.00 58.00 11.00 re f\nBT\n/Nope 10 Tf 0 g 1 0 0 1 3.00 18.00 Tm\n1 g\n(Two) Tj\nET\nQ\n"
            "q\nBT\n/Nope 10 Tf 0 g 1 0 0 1 3.00 7.00 Tm\n() Tj\nET\nQ\n");
  EXPECT_EQ(generated("/FT /Ch /Rect [0 0 60 40] /TI 1 /V [(a) (c)] /Opt [(a) (b) (c)] /DA (/Nope 10 Tf) /Q 1"),
            "q\nBT\n/Nope 10 Tf 1 0 0 1 27.50 29.00 Tm\n(b) Tj\nET\nQ\n"
            "q\n0 g f\n1.00 16.00 58.00 11.00 re f\nBT\n/Nope 10 Tf 1 0 0 1 27.50 18.00 Tm\n1 g\n(c) Tj\nET\nQ\n");
  // Auto size from the widest option: floor(min(38, 54 / 2.5)).
  EXPECT_EQ(generated("/FT /Ch /Rect [0 0 60 40] /Opt [(abcde)] /DA (/Nope 0 Tf)"),
            "q\nBT\n/Nope 21.00 Tf 1 0 0 1 3.00 16.90 Tm\n(abcde) Tj\nET\nQ\n");
  // Neither values nor options: an empty appearance.
  EXPECT_EQ(generated("/FT /Ch /Rect [0 0 60 40]"), "");
}

TEST(FieldAppearance, InstalledStream) {
  FormFixture f;
  f.widget("/FT /Tx /V (Hi) /AP << /N 9 0 R >>");
  ASSERT_EQ(f.list->count(), 1);
  const PdfObject* ap = f.list->at(0)->appearance();
  ASSERT_TRUE(ap->isStream());
  PdfDict* d = ap->streamDictValue();
  PdfObject o;
  EXPECT_EQ(d->lookup("Length", &o)->intValue(), f.list->at(0)->generatedContent()->length());
  o.release();
  EXPECT_TRUE(d->lookup("Subtype", &o)->isNameEqual("Form"));
  o.release();
  d->lookup("BBox", &o);
  ASSERT_EQ(o.arrayCount(), 4);
  PdfObject e;
  EXPECT_EQ(o.arrayGet(2, &e)->realValue(), 100);
  e.release();
  EXPECT_EQ(o.arrayGet(3, &e)->realValue(), 20);
  e.release();
  o.release();
  EXPECT_TRUE(d->lookup("Resources", &o)->isDict());
  o.release();
  Stream* s = ap->streamValue();
  s->rewind();
  std::string bytes;
  for (int c; (c = s->readByte()) >= 0;) bytes += char(c);
  EXPECT_EQ(bytes, f.list->at(0)->generatedContent()->cString());
}

TEST(FieldTree, InheritanceAndWidgetKids) {
  FormFixture f;
  // Field 1 holds the type, value and DA; widget 2 is its kid with a
  // Parent entry; widget 3 is a kid without one, so the field is 1.
  f.build({{1, "<< /FT /Tx /V (ab) /DA (/Nope 10 Tf) /Q 2 /Kids [2 0 R 3 0 R] >>"},
           {2, "<< /Subtype /Widget /Parent 1 0 R /Rect [0 0 100 20] >>"},
           {3, "<< /Subtype /Widget /Rect [0 0 100 20] /V (zz) >>"},
           {4, "<< /Subtype /Widget /FT /Tx /V (cd) /DA (/Nope 10 Tf) /Rect [0 0 100 20] >>"}},
          "1 0 R", "2 0 R 3 0 R 4 0 R");
  ASSERT_EQ(f.list->count(), 3);
  ASSERT_NE(f.list->at(0)->generatedContent(), nullptr);
  EXPECT_STREQ(f.list->at(0)->generatedContent()->cString(),
               "/Tx BMC\nq\nBT\n/Nope 10 Tf 1 0 0 1 87.00 6.00 Tm\n(ab) Tj\nET\nQ\nEMC\n");
  ASSERT_NE(f.list->at(1)->generatedContent(), nullptr);
  EXPECT_STREQ(f.list->at(1)->generatedContent()->cString(),
               "/Tx BMC\nq\nBT\n/Nope 10 Tf 1 0 0 1 87.00 6.00 Tm\n(ab) Tj\nET\nQ\nEMC\n");
  // Widget 4 is not in the form's fields.
  EXPECT_EQ(f.list->at(2)->generatedContent(), nullptr);
}

TEST(FieldTree, DirectWidgetsMatchNothing) {
  FormFixture f;
  f.build({}, "<< /Subtype /Widget /FT /Tx /V (x) /Rect [0 0 10 10] >>",
          "<< /Subtype /Widget /FT /Tx /V (y) /Rect [0 0 10 10] >>");
  ASSERT_EQ(f.list->count(), 1);
  EXPECT_EQ(f.list->at(0)->generatedContent(), nullptr);
}

TEST(FieldTree, CyclesAndDepthEnd) {
  // Kids that loop back, a Parent chain that loops, and a Kids array that
  // names each child twice for 40 levels (2^40 paths without a visited
  // set).
  std::vector<std::pair<int, std::string>> objects = {
      {1, "<< /Kids [2 0 R] >>"},
      {2, "<< /Kids [1 0 R 3 0 R] >>"},
      {3, "<< /Subtype /Widget /Parent 4 0 R /Rect [0 0 100 20] >>"},
      {4, "<< /Parent 5 0 R >>"},
      {5, "<< /Parent 4 0 R >>"},
  };
  for (int i = 0; i < 40; ++i)
    objects.push_back({100 + i, "<< /Kids [" + std::to_string(101 + i) + " 0 R " + std::to_string(101 + i) + " 0 R] >>"});
  objects.push_back({140, "<< /Subtype /Widget /Parent 139 0 R /FT /Tx /V (deep) /DA (/Nope 10 Tf) /Rect [0 0 100 20] >>"});
  FormFixture f;
  f.build(objects, "1 0 R 100 0 R", "3 0 R 140 0 R");
  ASSERT_EQ(f.list->count(), 2);
  // Reached, with no type anywhere up its looping chain: an empty stream.
  ASSERT_NE(f.list->at(0)->generatedContent(), nullptr);
  EXPECT_STREQ(f.list->at(0)->generatedContent()->cString(), "");
  ASSERT_NE(f.list->at(1)->generatedContent(), nullptr);
  EXPECT_NE(std::string(f.list->at(1)->generatedContent()->cString()).find("(deep) Tj"), std::string::npos);

  // A chain of Kids deeper than the limit is not walked to its end.
  std::vector<std::pair<int, std::string>> chain;
  const int levels = AnnotList::maxFieldDepth + 5;
  for (int i = 0; i < levels; ++i) chain.push_back({200 + i, "<< /Kids [" + std::to_string(201 + i) + " 0 R] >>"});
  chain.push_back({200 + levels, "<< /Subtype /Widget /FT /Tx /V (x) /Rect [0 0 100 20] >>"});
  FormFixture g;
  g.build(chain, "200 0 R", std::to_string(200 + levels) + " 0 R");
  ASSERT_EQ(g.list->count(), 1);
  EXPECT_EQ(g.list->at(0)->generatedContent(), nullptr);
}

TEST(FieldTree, LookupInheritableStopsOnLoops) {
  ObjectTextXref xref;
  ASSERT_TRUE(xref.define(1, "<< /Parent 2 0 R /A 1 >>"));
  ASSERT_TRUE(xref.define(2, "<< /Parent 1 0 R /B 2 >>"));
  PdfObject d, out;
  xref.fetch(1, 0, &d);
  EXPECT_EQ(Annotation::lookupInheritable(d.dictValue(), "B", &out)->intValue(), 2);
  out.release();
  EXPECT_TRUE(Annotation::lookupInheritable(d.dictValue(), "C", &out)->isNull());
  out.release();
  d.release();
}

}  // namespace
