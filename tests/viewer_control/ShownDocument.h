// The window tests' start: the control as a real window in a parent window
// of the test's own, a document of the test data's control folder open in
// it; and their end.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "viewer/control/HandleApi.h"
#include "viewer/control/SettingsLoader.h"
#include "viewer/control/ViewWindow.h"

struct ShownDocument {
  HINSTANCE inst = nullptr;
  HWND parent = nullptr, view = nullptr;
  viewctl::DocHandle doc = nullptr;
};

// The control's class registered, a visible parent of class cls (its
// procedure proc, registered here unless an earlier test did) sized
// parentSize, a view sized viewSize at its corner with identifier id, and
// `file` opened and, with attach, attached. A step that fails ends the
// test: call through ASSERT_NO_FATAL_FAILURE.
inline void showDocument(WNDPROC proc, const char* cls, const char* title, SIZE parentSize, SIZE viewSize, int id,
                         const char* file, ShownDocument* shown, bool attach = true) {
  shown->inst = GetModuleHandleA(nullptr);
  ASSERT_NE(0, viewctl::pdfRegisterViewClass(shown->inst));
  viewctl::loadEngineSettings(nullptr);
  WNDCLASSA pc{};
  pc.lpfnWndProc = proc;
  pc.hInstance = shown->inst;
  pc.lpszClassName = cls;
  RegisterClassA(&pc);
  shown->parent = CreateWindowExA(0, cls, title, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, parentSize.cx,
                                  parentSize.cy, nullptr, nullptr, shown->inst, nullptr);
  ASSERT_NE(nullptr, shown->parent);
  RECT rv{0, 0, viewSize.cx, viewSize.cy};
  shown->view = viewctl::pdfCreateViewWindow(shown->parent, &rv, id);
  ASSERT_NE(nullptr, shown->view);
  shown->doc =
      viewctl::pdfOpenDocument((std::string(PG_TEST_DATA_DIR) + "/control/" + file).c_str(), nullptr, nullptr);
  ASSERT_NE(nullptr, shown->doc);
  if (attach) {
    ASSERT_EQ(1, SendMessageA(shown->view, viewctl::msgAttach, 0, reinterpret_cast<LPARAM>(shown->doc)));
  }
}

// Closes the document (when one was opened) and the windows, and
// unregisters the control's class.
inline void closeShown(const ShownDocument& shown) {
  if (shown.doc) {
    EXPECT_EQ(1, viewctl::pdfCloseDocument(shown.doc));
  }
  DestroyWindow(shown.view);
  DestroyWindow(shown.parent);
  EXPECT_NE(0, viewctl::pdfUnregisterViewClass(shown.inst));
}
