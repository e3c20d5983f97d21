// Small controls: a button that opens a menu, a link drawn on a button
// (underlined while the pointer is over it), and the desktop alert: a
// small translucent window that slides in at a corner of the screen,
// hosts a dialog, and closes itself after some seconds. Windows only.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "viewer/framework/Dialog.h"
#include "viewer/framework/Window.h"

namespace fw {

class MenuButton : public Window {
 public:
  // How the menu is shown: the default is TrackPopupMenu returning the
  // chosen command (tests put their own choice here).
  using Tracker = std::function<UINT(HMENU menu, HWND owner, POINT at)>;
  // Binds a button control; its menu is popup (not owned).
  bool attach(HWND button, HMENU popup);
  void setMenu(HMENU popup) { menu_ = popup; }
  HMENU menu() const { return menu_; }
  // The command last chosen from the menu (0 before any).
  UINT chosenId() const { return chosen_; }
  // Radio mark on id among the menu's items.
  void checkRadio(UINT id);
  // The text of a menu item (without accelerators removed).
  std::string itemText(UINT id) const;
  void setTracker(Tracker t) { tracker_ = std::move(t); }
  // Opens the menu; a choice is sent to the parent as BN_CLICKED.
  void openMenu();
  LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  HMENU menu_ = nullptr;
  UINT chosen_ = 0;
  Tracker tracker_;
};

class LinkControl : public Window {
 public:
  // Binds a button of a dialog; its clicks stay ordinary commands.
  bool attach(HWND button);
  bool isHot() const { return hot_; }
  LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  void paint(HDC dc);
  bool hot_ = false;
  HFONT normal_ = nullptr, underlined_ = nullptr;
};

class DesktopAlert : public Window {
 public:
  enum class Animation { none = 0, fade = 1, slide = 2, unfold = 3 };
  static constexpr int captionHeight = 16;
  void setAnimation(Animation a) { animation_ = a; }
  void setAnimationSpeed(int msPerStep) { speed_ = msPerStep > 0 ? msPerStep : 30; }
  void setTransparency(BYTE alpha) { alpha_ = alpha; }
  void setSmallCaption(bool on) { smallCaption_ = on; }
  void setAutoCloseTime(int ms) { autoClose_ = ms; }
  void setIcon(HICON icon) { icon_ = icon; }
  void setCaption(const std::string& text) { caption_ = text; }

  // Made with new; deletes itself when closed. content is created as a
  // child dialog of the alert (and deleted with it when owned). position
  // (-1, -1): the bottom-right corner of the work area. The owner gets
  // msg::alertClosed when the alert closes.
  bool createAlert(HWND owner, Dialog* content, POINT position, bool ownsContent = true);
  // Moves the alert's time on by ms: the animation and the automatic
  // close follow (the window's timer calls this with real time).
  void advanceTime(int ms);
  void close();
  POINT lastPosition() const { return last_; }
  POINT finalPosition() const { return final_; }
  Dialog* content() const { return content_; }

  LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void postNcDestroy() override;

 private:
  void place();
  void paintCaption(HDC dc);
  RECT closeRect() const;
  Animation animation_ = Animation::slide;
  int speed_ = 30;
  BYTE alpha_ = 255;
  bool smallCaption_ = true;
  int autoClose_ = 5000;
  HICON icon_ = nullptr;
  std::string caption_;
  HWND owner_ = nullptr;
  Dialog* content_ = nullptr;
  bool ownsContent_ = true;
  POINT final_{0, 0}, last_{-1, -1};
  SIZE size_{0, 0};
  int elapsed_ = 0;     // since creation
  int shownAt_ = -1;    // when the animation ended
  DWORD lastTick_ = 0;
  bool dragging_ = false;
  POINT dragFrom_{};
  bool closed_ = false;
};

}  // namespace fw
