// The splash window and the small dialogs: Go To Page, the password
// prompt, About and the default-viewer prompt. Windows only.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace pgapp {

constexpr const char* kVersionText = "2.2.8195.82";

// Text that is wiped from memory when it goes.
class SecretText {
 public:
  SecretText() = default;
  SecretText(const SecretText&) = delete;
  SecretText& operator=(const SecretText&) = delete;
  ~SecretText() { clear(); }
  void clear();
  // Takes the text of a window (an edit box), whatever its length.
  void takeWindowText(HWND w);
  const char* c_str() const { return bytes_.empty() ? "" : bytes_.data(); }

 private:
  std::vector<char> bytes_;
};

// The splash window: shown by showSplashScreen, closed after 10 seconds or
// by the first key or mouse button (which it swallows).
class CSplashWnd {
 public:
  static void showSplashScreen(HINSTANCE instance);
  // True when msg closed the splash and is to be dropped.
  static bool PreTranslateAppMessage(const MSG& msg);
  static HWND window();

 private:
  static LRESULT CALLBACK proc(HWND w, UINT msg, WPARAM wp, LPARAM lp);
  void paint(HWND w);
  HWND hwnd_ = nullptr;
  HBITMAP bitmap_ = nullptr;
};

// Go To Page: pageText in and out, ofText shown beside it; true on OK.
bool runGoToPageDialog(HWND owner, std::string* pageText, const std::string& ofText);
// The password prompt; true on OK with the text in password.
bool runPasswordDialog(HWND owner, SecretText* password);
void runAboutDialog(HWND owner);
// The default-viewer prompt: true on Yes; *alwaysCheck in and out (the
// check box), changed only on Yes.
bool runDefaultViewerDialog(HWND owner, int* alwaysCheck);

}  // namespace pgapp
