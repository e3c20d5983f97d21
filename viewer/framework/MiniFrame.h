// The small floating window of bars and panes: a tool window owned by the
// frame, with a caption of its own (title, close button) drawn in its
// client area and a sizing border. What sits inside is the owner's: it
// hears of caption drags, a double-click on the caption, the close button
// and new sizes through callbacks. Windows only.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "viewer/framework/Window.h"

namespace fw {

class MiniFrame : public Window {
 public:
  static constexpr int captionHeight = 16;

  struct Callbacks {
    // The pointer went down on the caption and moved past the drag
    // distance. grab: the pointer's offset from the window's top left.
    // True: the receiver runs the drag itself (the mini frame has released
    // the capture); false: the mini frame follows the pointer and reports
    // dragMove and dragEnd.
    std::function<bool(POINT screen, POINT grab)> dragStart;
    std::function<void(POINT screen)> dragMove;
    // Released (cancelled: Esc or capture lost; the window is back where
    // the drag began).
    std::function<void(POINT screen, bool cancelled)> dragEnd;
    std::function<void()> captionDoubleClick;
    // The close button; without a handler the window hides.
    std::function<void()> close;
    // The content area has a new size (client coordinates: contentRect()).
    std::function<void(int width, int height)> resized;
    // While the border is dragged: the proposed content size may be
    // changed (to whole button rows, a minimum); edge is WMSZ_*.
    std::function<void(SIZE& content, int edge)> sizing;
    // The window is being destroyed (its owner is, say): the content's
    // windows are still there, to be taken out before they go with it.
    std::function<void()> destroying;
    // A right-click in the window (on its content too): the context menu.
    std::function<void(POINT screen)> contextMenu;
  };

  MiniFrame() = default;
  ~MiniFrame() override;
  // A popup tool window owned by owner (not shown). contentOnScreen: where
  // the content goes; the window adds its border and caption around it.
  // activates false: clicks leave the owner active (toolbars).
  bool createMini(HWND owner, const std::string& title, const RECT& contentOnScreen, bool activates = true);
  void setCallbacks(Callbacks c) { callbacks_ = std::move(c); }
  void setTitle(const std::string& title);
  // False: no close button (and Alt+F4 does nothing), for content that is
  // never hidden.
  void setClosable(bool closable);
  bool closable() const { return closable_; }
  const std::string& title() const { return title_; }
  // Fixed caption colours; without them the caption follows the look.
  void setColors(COLORREF caption, COLORREF captionText);

  // Client coordinates: the caption strip, its close button, the content.
  RECT captionRect() const;
  RECT closeButtonRect() const;
  RECT contentRect() const;
  // Resizes the window so that its content is width x height.
  void setContentSize(int width, int height);
  // Moves the window so that its content's top left is at this screen point.
  void moveContentTo(POINT screen);
  // The window rectangle for content at contentOnScreen.
  RECT windowRectFor(const RECT& contentOnScreen) const;
  bool dragging() const { return dragging_; }
  // Where keys pressed in the content go on after it (the accelerators of
  // that window and the windows it sits in): the owner unless set.
  void setKeyTarget(HWND target) { keyTarget_ = target; }
  HWND keyTarget() const { return keyTarget_ && IsWindow(keyTarget_) ? keyTarget_ : GetWindow(hwnd(), GW_OWNER); }
  // The top-level window whose keys a window takes part in: its root, or,
  // inside a floating window, the root of the window it floats for.
  static HWND keyRoot(HWND w);

  LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  void paint(HDC dc);
  void endDrag(POINT screen, bool cancelled);
  Callbacks callbacks_;
  std::string title_;
  bool activates_ = true;
  bool pressed_ = false;   // pointer down on the caption, not yet a drag
  bool dragging_ = false;  // the window follows the pointer
  HWND keyTarget_ = nullptr;
  bool closePressed_ = false;
  POINT pressAt_{}, grab_{};
  RECT dragStartRect_{};
  COLORREF caption_ = 0, captionText_ = 0;
  bool fixedColors_ = false;
  bool closable_ = true;
};

}  // namespace fw
