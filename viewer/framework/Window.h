// The framework's window: a window handle bound to an object whose
// virtual window procedure answers its messages, and which is a command
// target. Windows only.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "viewer/framework/CommandRouting.h"

namespace fw {

class Window : public CommandTarget {
 public:
  Window();
  ~Window() override;
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  HWND hwnd() const { return hwnd_; }
  // The framework object of a window, or none.
  static Window* fromHandle(HWND w);

  // Creates the window in the framework's window class (registered once,
  // double clicks, arrow cursor, no background brush) unless className
  // names another; the object answers from WM_NCCREATE on.
  bool create(DWORD exStyle, const char* className, const std::string& title, DWORD style, int x, int y, int width,
              int height, HWND parent, HMENU menuOrId);
  // Binds an existing window (a control) to this object: its messages
  // reach windowProc, and defaultProc calls its own procedure.
  bool subclass(HWND w);
  void destroy();

  // Answers one message; the default calls defaultProc.
  virtual LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam);
  // The handling the window gets when the object adds none.
  virtual LRESULT defaultProc(UINT msg, WPARAM wParam, LPARAM lParam);
  // Sees a message before it is translated and dispatched; true ends it.
  virtual bool preTranslateMessage(MSG& msg) { return false; }
  // Sees every message of the loop before anything else when the window
  // is one of the application's message filters; true ends it.
  virtual bool filterMessage(MSG& msg) { return false; }
  // Called after the last message (WM_NCDESTROY); frames delete
  // themselves here.
  virtual void postNcDestroy() {}
  // The handling of a WM_NOTIFY this window sends to itself or that
  // reaches it from a child; true when handled.
  virtual bool onNotify(NMHDR* header, LRESULT& result) { return false; }

  std::string text() const;
  void setText(const std::string& text);
  RECT clientRect() const;

  // The window procedure of the framework's classes.
  static LRESULT CALLBACK entryProc(HWND w, UINT msg, WPARAM wParam, LPARAM lParam);
  static const char* className();

  // What answerPaint answers besides WM_PAINT.
  enum PaintHow : unsigned {
    paintDirect = 0,
    paintBuffered = 1,     // WM_PAINT draws off screen first (no flicker)
    paintPrintClient = 2,  // WM_PRINTCLIENT draws into the dc it brings
    paintNoErase = 4,      // WM_ERASEBKGND does nothing: draw covers it all
  };

 protected:
  // Answers the paint messages with draw as `how` says: WM_PAINT between
  // BeginPaint and EndPaint, and the others it names. False (result
  // untouched) for any other message.
  bool answerPaint(UINT msg, WPARAM wParam, unsigned how, const std::function<void(HDC)>& draw, LRESULT& result);
  void attach(HWND w);
  void detach();
  HWND hwnd_ = nullptr;
  WNDPROC superProc_ = nullptr;  // a subclassed control's own procedure

 private:
  static LRESULT CALLBACK subclassProc(HWND w, UINT msg, WPARAM wParam, LPARAM lParam);
  friend LRESULT dispatchToObject(Window* obj, HWND w, UINT msg, WPARAM wParam, LPARAM lParam);
};

// The module of the running program (the framework's resources).
HINSTANCE moduleHandle();
// A string resource as text, whole (UTF-16 resource text converted to the
// ANSI code page); empty when there is none.
std::string loadStringResource(UINT id, HINSTANCE module = nullptr);
// Draws a window's whole client area off screen and copies it to dc at
// once (no flicker while the picture changes).
void paintOffScreen(HWND w, HDC dc, const std::function<void(HDC)>& draw);
// The font lf describes; with readsDown its text reads top to bottom, the
// way bars and strips docked at a side show it.
HFONT createSideFont(LOGFONTA lf, bool readsDown);
// Pointer-sized window data under the framework's property name.
void setWindowObject(HWND w, Window* obj);

}  // namespace fw
