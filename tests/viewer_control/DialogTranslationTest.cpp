/*
 * Tests how translationFor builds a dialog's caption and control texts from an IniFile. The
 * dialog's section name comes from putting the language into a pattern, and the language's General
 * section adds shared texts and the OK/Cancel swap flag. dialogIni parses the text, and findKeys
 * maps key names to control ids. The cases cover a missing dialog section, an empty language, the
 * 255-character cut and comma splitting by splitComboItems.
 */
#include "viewer/control/DialogTranslation.h"

#include <gtest/gtest.h>

#include <string>

#include "viewer/control/IniFile.h"

using namespace viewctl;

namespace {

// Maps INI key names to control ids; keys not listed here, such as Unknown, yield no control.
const TranslationKey findKeys[] = {{"FindWhat", 100}, {"MatchCase", 101}, {"Direction", 102}};

IniFile dialogIni(const std::string& text) {
  IniFile ini;
  ini.parse(text.data(), text.size());
  return ini;
}

TEST(DialogTranslationTest, SectionsOfTheLanguageGiveTheTexts) {
  IniFile ini = dialogIni(
      "[General]\nLanguage=Deutsch\n"
      "[FindDlg.Lang.Deutsch]\nCaption=Suchen\nFindWhat=Suchen nach:\nMatchCase=\nUnknown=x\n"
      "[General.Lang.Deutsch]\nCancel=Abbrechen\nHelp=Hilfe\nChangeOkCancel=YES\n"
      "[FindDlg.Lang.Francais]\nCaption=Rechercher\n"
      "[PrintDlg.Lang.Deutsch]\nDirection=oben,unten\n");
  // Only Deutsch sections count, so the Francais caption is ignored. The result is FindWhat (100),
  // then General's Cancel (2) and Help (9); the empty MatchCase is skipped.
  DialogTranslation t = translationFor(ini, "Deutsch", "FindDlg.Lang.%s", findKeys, 3);
  EXPECT_EQ("Suchen", t.caption);
  ASSERT_EQ(3u, t.controls.size());  // an empty value keeps the resource text
  EXPECT_EQ(100, t.controls[0].id);
  EXPECT_EQ("Suchen nach:", t.controls[0].text);
  EXPECT_EQ(2, t.controls[1].id);
  EXPECT_EQ("Abbrechen", t.controls[1].text);
  EXPECT_EQ(9, t.controls[2].id);
  EXPECT_TRUE(t.swapOkCancel);

  // A language without the dialog's section: only the general texts.
  DialogTranslation none = translationFor(dialogIni("[General.Lang.Dansk]\nCancel=Annuller\n"), "Dansk",
                                          "FindDlg.Lang.%s", findKeys, 3);
  EXPECT_EQ("", none.caption);
  ASSERT_EQ(1u, none.controls.size());
  EXPECT_FALSE(none.swapOkCancel);
  // No language: nothing at all.
  EXPECT_TRUE(translationFor(ini, "", "FindDlg.Lang.%s", findKeys, 3).controls.empty());
  // Texts are cut to 255 characters.
  DialogTranslation longText = translationFor(dialogIni("[FindDlg.Lang.X]\nCaption=" + std::string(300, 'c') + "\n"),
                                              "X", "FindDlg.Lang.%s", findKeys, 3);
  EXPECT_EQ(255u, longText.caption.size());

  // The same keys against the PrintDlg section give Direction as one comma-separated text.
  DialogTranslation print = translationFor(ini, "Deutsch", "PrintDlg.Lang.%s", findKeys, 3);
  ASSERT_FALSE(print.controls.empty());
  auto items = splitComboItems(print.controls[0].text);
  ASSERT_EQ(2u, items.size());
  EXPECT_EQ("unten", items[1]);
  // Empty items between commas are kept, so "a,,b" gives three.
  EXPECT_EQ(3u, splitComboItems("a,,b").size());
}

}  // namespace
