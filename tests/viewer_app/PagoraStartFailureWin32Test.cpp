// Pagora.exe whose main window cannot be made (a step of the frame's
// making fails, by the test builds' PAGORA_FAIL_FRAME_STEP): the start
// ends with a message naming what failed and exit code 1, no crash, and
// the profile keeps the bars and the window place of the last run.
#include "PagoraDriver.h"

using namespace pagoratest;

namespace {

TEST(PagoraStartFailureTest, AFrameThatCannotBeMadeEndsTheStartWithAMessage) {
  const std::string key = profileKey;
  struct Case {
    const char* step;
    bool ribbon;
    const char* part;
  };
  for (const Case& c : {Case{"menu bar", false, "the menu bar"}, Case{"toolbars", false, "the toolbars"},
                        Case{"status bar", false, "the status bar"}, Case{"ribbon", true, "the ribbon"}}) {
    SCOPED_TRACE(c.step);
    freshProfile(false);
    setRegInt("3e9", c.ribbon ? 1 : 0);
    // The last run's window place and a user toolbar.
    setRegText(HKEY_CURRENT_USER, key + "\\Workspace", "MainWindowRect", "40,30,840,630");
    setRegText(HKEY_CURRENT_USER, key + "\\Toolbars", "User", "59432");
    setRegText(HKEY_CURRENT_USER, key + "\\Toolbar-59432", "Name", "Mine");
    setRegText(HKEY_CURRENT_USER, key + "\\Toolbar-59432", "Buttons", "57601");
    SetEnvironmentVariableA("PAGORA_FAIL_FRAME_STEP", c.step);
    Pagora app("");
    SetEnvironmentVariableA("PAGORA_FAIL_FRAME_STEP", nullptr);
    ASSERT_TRUE(app.started()) << "error " << app.startError();
    EXPECT_EQ(std::string("Pindle Reader could not open its main window: ") + c.part + " could not be created.",
              takeMessage(app));
    EXPECT_EQ(1, app.waitExit());
    EXPECT_EQ(nullptr, app.frame(0));
    EXPECT_EQ("40,30,840,630", regText(HKEY_CURRENT_USER, key + "\\Workspace", "MainWindowRect"));
    EXPECT_EQ("59432", regText(HKEY_CURRENT_USER, key + "\\Toolbars", "User"));
    EXPECT_EQ("57601", regText(HKEY_CURRENT_USER, key + "\\Toolbar-59432", "Buttons"));
  }
  // Started again whole, the user toolbar is there.
  freshProfile(false);
  setRegText(HKEY_CURRENT_USER, key + "\\Toolbars", "User", "59432");
  setRegText(HKEY_CURRENT_USER, key + "\\Toolbar-59432", "Buttons", "57601");
  Pagora app("");
  HWND frame = app.frame();
  ASSERT_NE(nullptr, frame);
  EXPECT_NE(nullptr, childWithId(frame, TOOLBARCLASSNAMEA, 59432));
  EXPECT_EQ(0, app.closeAndWait());
}

}  // namespace
