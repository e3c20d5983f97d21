/*
 * Implements the Win32 side of toolbars: a shared 16x16 image list of command pictures, toolbar
 * resource reading, edit boxes hosted on toolbars, the ToolBar window built from its
 * ToolbarLayout, and the modeless Customize dialog with its drag and drop of buttons. Changes to a
 * bar's layout, shape or special buttons end in rebuild. rebuild deletes every toolbar button and
 * child control, recreates them from the layout and specials_, resizes the window and asks the
 * BarRow to lay out again. The open Customize dialog is kept in a file-level pointer. Toolbars
 * check it to turn presses into drags, and the dialog's drag loop edits layouts directly and
 * rebuilds the bars it touched.
 */
#include "viewer/framework/Toolbar.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "viewer/framework/Application.h"
#include "viewer/framework/CommandIds.h"
#include "viewer/framework/MenuDisplay.h"

namespace fw {

namespace {
// Set in onInitDialog and cleared in onCancel and the destructor. isCustomizing and current read
// it, and dragButton checks it after its loop to see whether the dialog closed meanwhile.
CustomizeDialog* openCustomize = nullptr;

// Posted by a toolbar's box to its bar: a press on the box (wParam its
// command, lParam the screen point) starts a drag once the box's own
// message has ended (a drop may rebuild the bar and the box with it).
UINT boxDragMessage() {
  // The same string always yields the same message id, so boxes and bars agree on it.
  static const UINT m = RegisterWindowMessageA("fw.ToolbarBoxDrag");
  return m;
}

// Tries the tooltip, then the menu text, then the prompt. A command with none of these shows as
// "Command 123" for id 123.
std::string commandName(uint32_t id) {
  if (id == 0) return "Separator";
  std::string name = commandTooltip(id);
  if (name.empty()) name = menuCommands().text(id);
  if (name.empty()) name = commandPrompt(id);
  return name.empty() ? "Command " + std::to_string(id) : name;
}
}  // namespace

CommandImages& CommandImages::instance() {
  static CommandImages images;
  return images;
}

bool CommandImages::addStrip(HBITMAP strip, const std::vector<uint32_t>& ids, int imageWidth) {
  if (!strip || imageWidth <= 0) return false;
  // The list is created on the first strip, with a mask so that RGB(192, 192, 192) turns
  // transparent; later strips append to it.
  if (!list_) list_ = ImageList_Create(16, 16, ILC_COLOR24 | ILC_MASK, 16, 16);
  BITMAP bm{};
  GetObjectA(strip, sizeof bm, &bm);
  // A 64-pixel strip of 16-wide images gives 4. A strip narrower than one image gives 0, and
  // nothing is added.
  int count = bm.bmWidth / imageWidth;
  if (count <= 0 || bm.bmHeight <= 0) return false;
  // Each image into a 16 by 16 cell of the mask colour.
  HDC screen = GetDC(nullptr);
  HDC src = CreateCompatibleDC(screen), dst = CreateCompatibleDC(screen);
  // The cells are filled with the mask colour first, so an image smaller than 16 by 16, such as 16
  // by 15, leaves its bottom row transparent.
  HBITMAP cells = CreateCompatibleBitmap(screen, 16 * count, 16);
  HGDIOBJ oldSrc = SelectObject(src, strip), oldDst = SelectObject(dst, cells);
  RECT all{0, 0, 16 * count, 16};
  HBRUSH mask = CreateSolidBrush(RGB(192, 192, 192));
  FillRect(dst, &all, mask);
  DeleteObject(mask);
  // Images wider than 16 keep only their left 16 columns, and taller strips only their top 16
  // rows.
  int w = std::min(imageWidth, 16), h = std::min((int)bm.bmHeight, 16);
  for (int i = 0; i < count; ++i) BitBlt(dst, 16 * i, 0, w, h, src, imageWidth * i, 0, SRCCOPY);
  SelectObject(src, oldSrc);
  SelectObject(dst, oldDst);
  DeleteDC(src);
  DeleteDC(dst);
  ReleaseDC(nullptr, screen);
  // A negative result means nothing was added; otherwise it is the index of the first new image.
  int first = ImageList_AddMasked(list_, cells, RGB(192, 192, 192));
  DeleteObject(cells);
  if (first < 0) return false;
  size_t image = 0;
  // Zeros are separators and take no image. With ids {10, 0, 11} and two images, 10 gets first and
  // 11 gets first + 1. Ids beyond the strip's images get none, and an id added again takes the
  // newer image.
  for (uint32_t id : ids) {
    if (id == 0) continue;
    if ((int)image >= count) break;
    images_[id] = first + (int)image++;
  }
  return true;
}

bool CommandImages::addBitmapResource(UINT bitmapId, const std::vector<uint32_t>& ids, int imageWidth) {
  HBITMAP b = static_cast<HBITMAP>(LoadImageA(moduleHandle(), MAKEINTRESOURCEA(bitmapId), IMAGE_BITMAP, 0, 0, 0));
  bool ok = addStrip(b, ids, imageWidth);
  // The loaded bitmap is deleted once addStrip has drawn it into its cells.
  if (b) DeleteObject(b);
  return ok;
}

int CommandImages::imageOf(uint32_t id) const {
  auto it = images_.find(id);
  return it == images_.end() ? -1 : it->second;
}

std::vector<uint32_t> CommandImages::commands() const {
  std::vector<uint32_t> out;
  for (const auto& kv : images_) out.push_back(kv.first);
  return out;
}

bool loadToolbarResource(UINT id, std::vector<uint32_t>& buttons, int* imageWidth) {
  HINSTANCE m = moduleHandle();
  HRSRC res = FindResourceA(m, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(241));
  if (!res) return false;
  HGLOBAL mem = LoadResource(m, res);
  const WORD* p = mem ? static_cast<const WORD*>(LockResource(mem)) : nullptr;
  DWORD size = SizeofResource(m, res);
  // The header needs 8 bytes for its four WORDs, and then 2 bytes per id: a count of 5 needs at
  // least 18 bytes.
  if (!p || size < 8 || p[0] != 1) return false;
  WORD count = p[3];
  if (size < 8u + 2u * count) return false;
  buttons.assign(p + 4, p + 4 + count);
  if (imageWidth) *imageWidth = p[1];
  return true;
}

void ToolbarEdit::setTextUnlessFocused(const std::string& text) {
  // Idle updates never overwrite what the user is typing, and the text is set only when it
  // differs.
  if (!hwnd_ || GetFocus() == hwnd_) return;
  if (this->text() != text) setText(text);
}

namespace {
// Asks for the WM_MOUSELEAVE that ends a window's fly-by help.
void trackLeave(HWND w) {
  TRACKMOUSEEVENT t{};
  t.cbSize = sizeof t;
  t.dwFlags = TME_LEAVE;
  t.hwndTrack = w;
  TrackMouseEvent(&t);
}
}  // namespace

bool ToolbarEdit::editingKey(UINT vk, bool ctrl, bool shift, bool alt) {
  switch (vk) {
    // These editing keys stay in the box whatever modifiers are held. The up and down arrows are
    // not among them, so they reach the accelerators.
    case VK_BACK: case VK_DELETE: case VK_INSERT: case VK_LEFT: case VK_RIGHT: case VK_HOME: case VK_END:
    case VK_RETURN: case VK_ESCAPE:
      return true;
    default:
      break;
  }
  // Ctrl with Alt is AltGr: it types a character where the layout has one.
  if (ctrl && !alt) return vk == 'C' || vk == 'V' || vk == 'X' || vk == 'Z' || (vk == 'A' && !shift);
  // Any other key that maps to a character (letters, digits, punctuation, Space) stays in the box.
  // F3 and Page Down map to no character, and Ctrl+O fails the Ctrl test above, so all three reach
  // the accelerators.
  return MapVirtualKeyA(vk, MAPVK_VK_TO_CHAR) != 0;
}

bool ToolbarEdit::preTranslateMessage(MSG& msg) {
  if (msg.hwnd != hwnd_) return false;
  // WM_CHAR always stays. A kept message is dispatched here, and returning true stops further
  // translation, so accelerators never see it.
  bool keep = msg.message == WM_CHAR ||
              (msg.message == WM_KEYDOWN && editingKey((UINT)msg.wParam, GetKeyState(VK_CONTROL) < 0,
                                                       GetKeyState(VK_SHIFT) < 0, GetKeyState(VK_MENU) < 0));
  if (!keep) return false;
  TranslateMessage(&msg);
  DispatchMessageA(&msg);
  return true;
}

LRESULT ToolbarEdit::windowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if ((msg == WM_LBUTTONDOWN || msg == WM_LBUTTONDBLCLK) && CustomizeDialog::current()) {
    // While customising the box is a button to drag, not a box to type in.
    auto* bar = dynamic_cast<ToolBar*>(Window::fromHandle(GetParent(hwnd_)));
    if (bar && bar->inDockSite()) {
      // The point is packed as signed 16-bit values, and the bar unpacks it with the same casts.
      POINT at{(short)LOWORD(lParam), (short)HIWORD(lParam)};
      ClientToScreen(hwnd_, &at);
      PostMessageA(bar->hwnd(), boxDragMessage(), id_, MAKELPARAM((short)at.x, (short)at.y));
      return 0;
    }
  }
  if (msg == WM_MOUSEMOVE) {
    // Each move re-arms leave tracking, so a WM_MOUSELEAVE follows once the pointer exits.
    trackLeave(hwnd_);
    showFlyby(hwnd_, id_);
  } else if (msg == WM_MOUSELEAVE) {
    endFlyby(hwnd_);
  }
  if (msg == WM_KEYDOWN && wParam == VK_RETURN) {
    Application* app = Application::instance();
    // Sent to the main window as a WM_COMMAND with lParam 0, like a menu command. Returning 0
    // keeps Enter from the edit control.
    if (app && app->mainWindow()) PostMessageA(app->mainWindow()->hwnd(), WM_COMMAND, id_, 0);
    return 0;
  }
  if (msg == WM_CHAR && (wParam == '\r' || wParam == '\n')) return 0;  // no beep
  // Ctrl+A selects the box's text (the system's edit does not everywhere).
  if (msg == WM_KEYDOWN && wParam == 'A' && GetKeyState(VK_CONTROL) < 0 && GetKeyState(VK_MENU) >= 0) {
    SendMessageA(hwnd_, EM_SETSEL, 0, -1);
    return 0;
  }
  // Code 1 is swallowed so the edit control never receives it.
  if (msg == WM_CHAR && wParam == 1) return 0;  // Ctrl+A's character
  return defaultProc(msg, wParam, lParam);
}

ToolBar::ToolBar() = default;

ToolBar::~ToolBar() {
  for (auto& kv : combos_)
    if (IsWindow(kv.second)) DestroyWindow(kv.second);
}

bool ToolBar::createBar(BarRow* row, UINT barId, const std::vector<uint32_t>& buttons, const std::string& title) {
  row_ = row;
  barId_ = barId;
  // A bar from createFromResource already has its resource id; a direct call uses the bar id.
  if (!resourceId_) resourceId_ = barId;
  title_ = title;
  layout_ = ToolbarLayout(buttons);
  HWND w = CreateWindowExA(0, TOOLBARCLASSNAMEA, title.c_str(),
                           WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | TBSTYLE_FLAT | TBSTYLE_LIST | TBSTYLE_TOOLTIPS | CCS_NODIVIDER |
                               CCS_NORESIZE | CCS_NOPARENTALIGN,
                           0, 0, 100, 26, row->hwnd(), reinterpret_cast<HMENU>((UINT_PTR)barId), moduleHandle(), nullptr);
  if (!w) return false;
  subclass(w);
  SendMessageA(w, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
  // With mixed buttons and the list style, text shows beside the picture only for buttons styled
  // BTNS_SHOWTEXT.
  SendMessageA(w, TB_SETEXTENDEDSTYLE, 0, TBSTYLE_EX_DRAWDDARROWS | TBSTYLE_EX_MIXEDBUTTONS);
  SendMessageA(w, TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(CommandImages::instance().list()));
  // The buttons exist, and the window has its size, before the row adds the bar.
  rebuild();
  row->addToolbar(this);
  // The frame hears of a new bar through the same call it gets on Reset.
  if (FrameWindow* f = row->frame()) f->onToolbarReset(this);
  return true;
}

bool ToolBar::createOwned(HWND parent, UINT barId, const std::vector<uint32_t>& buttons, CommandTarget* owner) {
  owner_ = owner;
  // row_ stays null, so inDockSite is false, rebuild skips sizing and layoutBars, and windowProc
  // sends child commands to owner_.
  barId_ = resourceId_ = barId;
  layout_ = ToolbarLayout(buttons);
  HWND w = CreateWindowExA(0, TOOLBARCLASSNAMEA, "",
                           WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | TBSTYLE_FLAT | TBSTYLE_LIST | TBSTYLE_TOOLTIPS |
                               CCS_NODIVIDER | CCS_NORESIZE | CCS_NOPARENTALIGN,
                           0, 0, 100, 24, parent, reinterpret_cast<HMENU>((UINT_PTR)barId), moduleHandle(), nullptr);
  if (!w) return false;
  subclass(w);
  SendMessageA(w, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
  SendMessageA(w, TB_SETEXTENDEDSTYLE, 0, TBSTYLE_EX_DRAWDDARROWS | TBSTYLE_EX_MIXEDBUTTONS);
  rebuild();
  return true;
}

bool ToolBar::createFromResource(BarRow* row, UINT barId, UINT resourceId, const std::string& title) {
  std::vector<uint32_t> buttons;
  int width = 16;
  if (!loadToolbarResource(resourceId, buttons, &width)) return false;
  // The pictures are added before the bar is built, so rebuild finds each command's image.
  CommandImages::instance().addBitmapResource(resourceId, buttons, width);
  resourceId_ = resourceId;
  return createBar(row, barId, buttons, title);
}

bool ToolBar::load(Profile& profile) {
  // A layout that does not read back keeps the current buttons and skips the rebuild.
  bool ok = layout_.load(profile, barId_);
  if (ok) rebuild();
  return ok;
}

void ToolBar::rebuild() {
  if (!hwnd_) return;
  // Redraw is off while every button is deleted and re-added, so the bar is not painted in
  // between.
  SendMessageA(hwnd_, WM_SETREDRAW, FALSE, 0);
  // A column draws its separators across the column.
  LONG_PTR style = GetWindowLongPtrA(hwnd_, GWL_STYLE);
  LONG_PTR shaped = shape_ == Shape::vertical ? (style | CCS_VERT) : (style & ~(LONG_PTR)CCS_VERT);
  if (shaped != style) SetWindowLongPtrA(hwnd_, GWL_STYLE, shaped);
  while (SendMessageA(hwnd_, TB_BUTTONCOUNT, 0, 0) > 0) SendMessageA(hwnd_, TB_DELETEBUTTON, 0, 0);
  edits_.clear();
  for (auto& kv : combos_)
    if (IsWindow(kv.second)) DestroyWindow(kv.second);
  combos_.clear();
  SendMessageA(hwnd_, TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(CommandImages::instance().list()));
  std::vector<std::string> texts;  // kept alive until the buttons are added
  // TB_ADDBUTTONS reads the strings through iString. Each button adds at most one text, so this
  // reserve keeps push_back from reallocating and moving earlier strings' buffers while tb still
  // points at them. The pointers are read again when measuring text below.
  texts.reserve(layout_.buttons().size() + 1);
  std::vector<TBBUTTON> tb;
  for (uint32_t id : layout_.buttons()) {
    TBBUTTON b{};
    b.idCommand = (int)id;
    b.fsState = TBSTATE_ENABLED;
    auto sp = specials_.find(id);
    // A box or list moved here from another bar of the site stays one.
    if (sp == specials_.end() && id && row_)
      for (ToolBar* other : row_->toolbars()) {
        // The Special is copied once, so from then on this bar has its own entry for the id.
        auto o = other != this ? other->specials_.find(id) : other->specials_.end();
        if (o != other->specials_.end()) {
          sp = specials_.emplace(id, o->second).first;
          break;
        }
      }
    if (id == 0) {
      b.fsStyle = BTNS_SEP;
    } else if (sp != specials_.end() && sp->second.kind != Special::dropDown) {
      b.fsStyle = BTNS_SEP;
      b.iBitmap = sp->second.width;
      if (hiddenInShape(id)) b.fsState |= TBSTATE_HIDDEN;
    } else {
      int image = CommandImages::instance().imageOf(id);
      // A command without a picture gets I_IMAGENONE, and below it gets its name as text.
      b.iBitmap = image >= 0 ? image : I_IMAGENONE;
      b.fsStyle = BTNS_BUTTON | BTNS_AUTOSIZE;
      if (sp != specials_.end()) {
        b.fsStyle |= BTNS_DROPDOWN;
        // In a column a button with a picture shows only the picture; its
        // text comes back in a row.
        if (!sp->second.text.empty() && (image < 0 || shape_ != Shape::vertical)) {
          texts.push_back(sp->second.text);
          b.iString = reinterpret_cast<INT_PTR>(texts.back().c_str());
          b.fsStyle |= BTNS_SHOWTEXT;
        }
      }
      // A drop-down with its own text already has iString set, so the command's name is only the
      // fallback.
      if (image < 0 && b.iString == 0) {
        texts.push_back(commandName(id));
        b.iString = reinterpret_cast<INT_PTR>(texts.back().c_str());
        b.fsStyle |= BTNS_SHOWTEXT;
      }
    }
    tb.push_back(b);
  }
  // The chevron is appended after every layout item, so toolbar index i equals layout index i for
  // every i below the layout's size. itemRect and layoutIndexAt rely on this.
  if (customizeCommand_) {
    TBBUTTON b{};
    b.idCommand = chevronId;
    b.iBitmap = I_IMAGENONE;
    b.fsState = TBSTATE_ENABLED;
    b.fsStyle = BTNS_BUTTON | BTNS_WHOLEDROPDOWN | BTNS_AUTOSIZE;
    tb.push_back(b);
  }
  if (!tb.empty()) SendMessageA(hwnd_, TB_ADDBUTTONSA, tb.size(), reinterpret_cast<LPARAM>(tb.data()));
  if (customizeCommand_) {
    // The options arrow is narrow.
    TBBUTTONINFOA bi{};
    bi.cbSize = sizeof bi;
    bi.dwMask = TBIF_SIZE;
    bi.cx = 14;
    SendMessageA(hwnd_, TB_SETBUTTONINFOA, chevronId, reinterpret_cast<LPARAM>(&bi));
  }
  SendMessageA(hwnd_, TB_AUTOSIZE, 0, 0);
  // Each button's width in one line, then the lines of the shape.
  int count = buttonCount();
  // Measured right after the buttons were recreated, when none wraps, so each width is its
  // single-line width. Items with an empty rectangle keep 0.
  lineWidths_.assign((size_t)count, 0);
  for (int i = 0; i < count; ++i) {
    RECT r{};
    if (SendMessageA(hwnd_, TB_GETITEMRECT, (WPARAM)i, reinterpret_cast<LPARAM>(&r)) && r.right > r.left) {
      lineWidths_[(size_t)i] = r.right - r.left;
      // lineHeight_ only ever grows from its starting 22.
      lineHeight_ = std::max(lineHeight_, (int)(r.bottom - r.top));
    }
  }
  // What the text of a picture-and-text button adds to its width: the
  // width it loses in a column.
  textWidths_.assign((size_t)count, 0);
  // Text is measured only in a row, where it shows. In a column the widths stay zero, and dockSize
  // then reads the current size from idealSize.
  if (shape_ != Shape::vertical) {
    HDC dc = GetDC(hwnd_);
    HGDIOBJ old = SelectObject(dc, (HGDIOBJ)SendMessageA(hwnd_, WM_GETFONT, 0, 0));
    for (size_t i = 0; i < tb.size() && i < (size_t)count; ++i) {
      if (tb[i].iBitmap == I_IMAGENONE || !(tb[i].fsStyle & BTNS_SHOWTEXT) || !tb[i].iString) continue;
      const char* text = reinterpret_cast<const char*>(tb[i].iString);
      SIZE ext{};
      GetTextExtentPoint32A(dc, text, (int)strlen(text), &ext);
      // The text and the gap between it and the picture.
      textWidths_[i] = std::min((int)ext.cx + 4, std::max(0, lineWidths_[i] - lineHeight_));
    }
    SelectObject(dc, old);
    ReleaseDC(hwnd_, dc);
  }
  if (shape_ != Shape::horizontal && count > 0) {
    // A column wraps after every item. A floating bar uses wrapButtons to fit wrapWidth_, breaking
    // only where lineBreaks allows. Zero-width items are never marked.
    std::vector<bool> wrap(lineWidths_.size(), true);
    if (shape_ == Shape::floating) wrap = wrapButtons(lineWidths_, wrapWidth_, lineBreaks());
    for (int i = 0; i < count; ++i) {
      if (!wrap[(size_t)i] || !lineWidths_[(size_t)i]) continue;
      TBBUTTONINFOA bi{};
      bi.cbSize = sizeof bi;
      bi.dwMask = TBIF_BYINDEX | TBIF_STATE;
      SendMessageA(hwnd_, TB_GETBUTTONINFOA, (WPARAM)i, reinterpret_cast<LPARAM>(&bi));
      bi.fsState |= TBSTATE_WRAP;
      SendMessageA(hwnd_, TB_SETBUTTONINFOA, (WPARAM)i, reinterpret_cast<LPARAM>(&bi));
    }
    SendMessageA(hwnd_, TB_AUTOSIZE, 0, 0);
  }
  if (row_) {
    // Only dock-site bars are sized to their content; an owned bar keeps the size it has.
    SIZE size = idealSize();
    SetWindowPos(hwnd_, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  placeControls();
  SendMessageA(hwnd_, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(hwnd_, nullptr, TRUE);
  // The row places every bar again, since this one's size may have changed.
  if (row_) row_->layoutBars();
}

// Makes the child windows for each edit and combo Special whose id is on the bar and not hidden in
// the current shape. Each window sits over the separator slot rebuild left for it, inset by a
// pixel.
void ToolBar::placeControls() {
  HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  for (const auto& kv : specials_) {
    uint32_t id = kv.first;
    const Special& sp = kv.second;
    if (sp.kind == Special::dropDown) continue;
    // A Special stays in the map after its id leaves the layout, so it comes back if the id is
    // added again.
    if (std::find(layout_.buttons().begin(), layout_.buttons().end(), id) == layout_.buttons().end()) continue;
    if (hiddenInShape(id)) continue;
    RECT r = buttonRect(id);
    if (sp.kind == Special::edit) {
      // A missing factory, or one that returns null, falls back to a plain ToolbarEdit.
      std::unique_ptr<ToolbarEdit> e = sp.factory ? sp.factory(id) : nullptr;
      if (!e) e = std::make_unique<ToolbarEdit>(id);
      DWORD style = WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL | (sp.centred ? ES_CENTER : ES_LEFT);
      HWND w = CreateWindowExA(0, "EDIT", "", style, r.left + 1, r.top + 1, r.right - r.left - 2, r.bottom - r.top - 2,
                               hwnd_, reinterpret_cast<HMENU>((UINT_PTR)id), moduleHandle(), nullptr);
      if (!w) continue;
      SendMessageA(w, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
      e->subclass(w);
      edits_[id] = std::move(e);
    } else {
      // The combo's window height is its drop-down list's height, not the slot's.
      HWND w = CreateWindowExA(0, "COMBOBOX", "", WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWN | CBS_AUTOHSCROLL,
                               r.left + 1, r.top + 1, r.right - r.left - 2, sp.dropHeight, hwnd_,
                               reinterpret_cast<HMENU>((UINT_PTR)id), moduleHandle(), nullptr);
      if (!w) continue;
      SendMessageA(w, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
      combos_[id] = w;
    }
  }
}

void ToolBar::resetToDefaults() {
  layout_.reset();
  rebuild();
  if (row_ && row_->frame()) row_->frame()->onToolbarReset(this);
}

void ToolBar::replaceWithEdit(uint32_t id, int width, bool centred, EditFactory factory) {
  Special s;
  s.kind = Special::edit;
  s.width = width;
  s.centred = centred;
  s.factory = std::move(factory);
  // Any earlier Special for the id is replaced, and the bar rebuilds at once. The same holds for
  // the combo and drop-down forms below.
  specials_[id] = s;
  rebuild();
}

void ToolBar::replaceWithCombo(uint32_t id, int width, int dropHeight) {
  Special s;
  s.kind = Special::combo;
  s.width = width;
  s.dropHeight = dropHeight;
  specials_[id] = s;
  rebuild();
}

void ToolBar::setDropDown(uint32_t id, DropDownHandler handler, const std::string& text) {
  Special s;
  s.kind = Special::dropDown;
  s.handler = std::move(handler);
  s.text = text;
  specials_[id] = s;
  rebuild();
}

void ToolBar::addCustomizeButton(uint32_t command, const std::string& text) {
  customizeCommand_ = command;
  customizeText_ = text;
  rebuild();
}

ToolbarEdit* ToolBar::edit(uint32_t id) const {
  auto it = edits_.find(id);
  return it == edits_.end() ? nullptr : it->second.get();
}

HWND ToolBar::combo(uint32_t id) const {
  auto it = combos_.find(id);
  return it == combos_.end() ? nullptr : it->second;
}

bool ToolBar::hasDropDown(uint32_t id) const {
  TBBUTTONINFOA bi{};
  bi.cbSize = sizeof bi;
  bi.dwMask = TBIF_STYLE;
  // A negative result means the id is not on the bar.
  if (SendMessageA(hwnd_, TB_GETBUTTONINFOA, id, reinterpret_cast<LPARAM>(&bi)) < 0) return false;
  return (bi.fsStyle & BTNS_DROPDOWN) != 0;
}

int ToolBar::buttonCount() const { return (int)SendMessageA(hwnd_, TB_BUTTONCOUNT, 0, 0); }

uint32_t ToolBar::buttonId(int index) const {
  TBBUTTON b{};
  SendMessageA(hwnd_, TB_GETBUTTON, (WPARAM)index, reinterpret_cast<LPARAM>(&b));
  return (uint32_t)b.idCommand;
}

RECT ToolBar::buttonRect(uint32_t id) const {
  RECT r{};
  // For an id not on the bar the rectangle stays all zero.
  SendMessageA(hwnd_, TB_GETRECT, id, reinterpret_cast<LPARAM>(&r));
  return r;
}

bool ToolBar::buttonEnabled(uint32_t id) const { return SendMessageA(hwnd_, TB_ISBUTTONENABLED, id, 0) != 0; }
bool ToolBar::buttonChecked(uint32_t id) const { return SendMessageA(hwnd_, TB_ISBUTTONCHECKED, id, 0) != 0; }

SIZE ToolBar::idealSize() const {
  SIZE s{0, 0};
  int count = hwnd_ ? buttonCount() : 0;
  for (int i = 0; i < count; ++i) {
    RECT r{};
    if (!SendMessageA(hwnd_, TB_GETITEMRECT, (WPARAM)i, reinterpret_cast<LPARAM>(&r)) || r.right <= r.left) continue;
    // A column's separators reach across whatever width it has.
    TBBUTTON b{};
    // Thin separators in a column (iBitmap of 8 or less) count only toward height, since they
    // stretch across whatever width the column has.
    if (shape_ == Shape::vertical && SendMessageA(hwnd_, TB_GETBUTTON, (WPARAM)i, reinterpret_cast<LPARAM>(&b)) &&
        (b.fsStyle & BTNS_SEP) && !(b.fsState & TBSTATE_HIDDEN) && b.iBitmap <= 8) {
      s.cy = std::max(s.cy, r.bottom);
      continue;
    }
    s.cx = std::max(s.cx, r.right);
    s.cy = std::max(s.cy, r.bottom);
  }
  // An empty bar keeps a button's room, so it can be seen and dragged.
  if (s.cx <= 0) s.cx = 16;
  if (s.cy <= 0) s.cy = 22;
  return s;
}

std::vector<bool> ToolBar::lineBreaks() const {
  // A line may end after a button, not after a separator or a box (the
  // toolbar would draw them as a line across).
  const std::vector<uint32_t>& ids = layout_.buttons();
  std::vector<bool> breaks(lineWidths_.size(), true);
  for (size_t i = 0; i < breaks.size() && i < ids.size(); ++i) {
    auto sp = specials_.find(ids[i]);
    // Ids {5, 0, 7}, with 7 an edit box, give breaks {true, false, false}.
    breaks[i] = ids[i] != 0 && (sp == specials_.end() || sp->second.kind == Special::dropDown);
  }
  return breaks;
}

bool ToolBar::hiddenInShape(uint32_t id) const {
  if (shape_ != Shape::vertical) return false;
  auto sp = specials_.find(id);
  return sp != specials_.end() && sp->second.kind != Special::dropDown;
}

SIZE ToolBar::dockSize(Shape shape, int wrapWidth) const {
  // The current shape, and for floating the same wrap width, is measured from the toolbar itself.
  // Any other shape is estimated from the single-line widths.
  if (shape == shape_ && (shape != Shape::floating || wrapWidth == wrapWidth_)) return idealSize();
  // Another shape: worked out from the buttons' widths in one line.
  std::vector<int> widths = lineWidths_;
  if (shape == Shape::vertical) {
    const std::vector<uint32_t>& ids = layout_.buttons();
    SIZE s{0, 0};
    for (size_t i = 0; i < widths.size(); ++i) {
      // Separators add a little; edit boxes and lists are hidden.
      if (i < ids.size() && ids[i] == 0) {
        // Each separator adds 8 to a column's height.
        s.cy += 8;
        continue;
      }
      auto sp = i < ids.size() ? specials_.find(ids[i]) : specials_.end();
      if (sp != specials_.end() && sp->second.kind != Special::dropDown) continue;
      // A text button stands without its text in a column.
      if (i < textWidths_.size()) widths[i] -= textWidths_[i];
      s.cx = std::max(s.cx, (LONG)widths[i]);
      s.cy += lineHeight_;
    }
    return {std::max(s.cx, 16L), std::max(s.cy, 22L)};
  }
  // A wrap width of 1 << 20 pixels keeps a row from breaking.
  if (shape == Shape::horizontal) wrapWidth = 1 << 20;
  std::vector<bool> wrap = wrapButtons(widths, wrapWidth, lineBreaks());
  SIZE s{0, 0};
  int line = 0;
  for (size_t i = 0; i < widths.size(); ++i) {
    line += widths[i];
    // At each item marked to wrap after it, the finished line's width and one line height are
    // counted.
    if (wrap[i]) {
      s.cx = std::max(s.cx, (LONG)line);
      s.cy += lineHeight_;
      line = 0;
    }
  }
  // The result is never less than 16 by 22, the same floor as idealSize.
  return {std::max(s.cx, 16L), std::max(s.cy, 22L)};
}

void ToolBar::setDockShape(Shape shape, int wrapWidth) {
  // Wrap width matters only when floating. Zeroing it otherwise keeps a stale width from forcing a
  // rebuild.
  if (shape != Shape::floating) wrapWidth = 0;
  if (shape == shape_ && wrapWidth == wrapWidth_) return;
  shape_ = shape;
  wrapWidth_ = wrapWidth;
  rebuild();
}

void ToolBar::idleUpdate(FrameWindow* frame) {
  if (!hwnd_ || !IsWindowVisible(hwnd_)) return;
  // An owned bar asks only its owner; a dock-site bar asks the frame's whole command route.
  std::vector<CommandTarget*> route = owner_ ? std::vector<CommandTarget*>{owner_} : frame->commandRoute();
  CommandStateRecord state;
  for (uint32_t id : layout_.buttons()) {
    if (id == 0) continue;
    state.reset(id);
    routeUpdate(route, state);
    if (ToolbarEdit* e = edit(id)) {
      EnableWindow(e->hwnd(), state.enabled);
    } else if (HWND c = combo(id)) {
      EnableWindow(c, state.enabled);
    } else {
      // Messages are sent only on a change, so idle passes that change nothing send none.
      if (buttonEnabled(id) != state.enabled) SendMessageA(hwnd_, TB_ENABLEBUTTON, id, MAKELONG(state.enabled, 0));
      if (buttonChecked(id) != (state.check != 0)) SendMessageA(hwnd_, TB_CHECKBUTTON, id, MAKELONG(state.check != 0, 0));
    }
  }
}

bool ToolBar::onNotify(NMHDR* header, LRESULT& result) {
  // Only the drop-down notification is handled here; any other returns false to the caller.
  if (header->code != (UINT)TBN_DROPDOWN) return false;
  auto* nt = reinterpret_cast<NMTOOLBARA*>(header);
  uint32_t id = (uint32_t)nt->iItem;
  RECT r = buttonRect(id);
  // The rectangle is in screen coordinates for the menu and for the handler.
  MapWindowPoints(hwnd_, nullptr, reinterpret_cast<POINT*>(&r), 2);
  if (id == chevronId) {
    HMENU m = CreatePopupMenu();
    AppendMenuA(m, MF_STRING, customizeCommand_, customizeText_.c_str());
    // With TPM_RETURNCMD the chosen id is returned instead of posted, and it is 0 when the menu is
    // dismissed.
    UINT chosen = (UINT)TrackPopupMenu(m, TPM_RETURNCMD | TPM_NONOTIFY, r.left, r.bottom, 0, hwnd_, nullptr);
    DestroyMenu(m);
    if (chosen && row_ && row_->frame()) row_->frame()->routeCommandId(chosen);
  } else {
    auto sp = specials_.find(id);
    // While customising, or on a disabled button, the arrow opens nothing.
    if (sp != specials_.end() && sp->second.handler && !CustomizeDialog::isCustomizing() && buttonEnabled(id))
      sp->second.handler(this, id, r);
  }
  result = TBDDRET_DEFAULT;
  return true;
}

uint32_t ToolBar::commandAt(POINT client) const {
  int index = (int)SendMessageA(hwnd_, TB_HITTEST, 0, reinterpret_cast<LPARAM>(&client));
  if (index < 0 || index >= buttonCount()) return 0;
  TBBUTTON b{};
  // Separators, boxes and lists all count as no command.
  if (!SendMessageA(hwnd_, TB_GETBUTTON, (WPARAM)index, reinterpret_cast<LPARAM>(&b)) || (b.fsStyle & BTNS_SEP)) return 0;
  return b.idCommand == chevronId ? 0 : (uint32_t)b.idCommand;
}

bool ToolBar::itemRect(size_t index, RECT* r) const {
  TBBUTTON b{};
  // Hidden items, such as boxes in a column, have no rectangle, so they take no hits and no drop
  // marks.
  if (!SendMessageA(hwnd_, TB_GETBUTTON, (WPARAM)index, reinterpret_cast<LPARAM>(&b)) || (b.fsState & TBSTATE_HIDDEN))
    return false;
  return SendMessageA(hwnd_, TB_GETITEMRECT, (WPARAM)index, reinterpret_cast<LPARAM>(r)) && r->right > r->left &&
         r->bottom > r->top;
}

int ToolBar::layoutIndexAt(POINT client) const {
  // Only layout indexes are walked, so the chevron after them is never hit.
  for (size_t i = 0; i < layout_.buttons().size(); ++i) {
    RECT r;
    if (itemRect(i, &r) && PtInRect(&r, client)) return (int)i;
  }
  return -1;
}

size_t ToolBar::dropIndexAt(POINT client) const {
  std::vector<ButtonBox> boxes(layout_.buttons().size());
  for (size_t i = 0; i < boxes.size(); ++i) {
    RECT r;
    // Hidden items keep their default box.
    if (itemRect(i, &r)) boxes[i] = {(int)r.left, (int)r.top, (int)r.right, (int)r.bottom};
  }
  return buttonDropIndex(boxes, client.x, client.y, shape_ == Shape::vertical);
}

RECT ToolBar::dropMarkAt(size_t index) const {
  const bool column = shape_ == Shape::vertical;
  // At the start of the item there, else at the end of the last one shown
  // before it, else at the start of the empty bar.
  RECT item{}, mark{};
  if (index < layout_.buttons().size() && itemRect(index, &item)) {
    mark = column ? RECT{item.left, item.top - 3, item.right, item.top + 3}
                  : RECT{item.left - 3, item.top, item.left + 3, item.bottom};
  } else {
    bool found = false;
    // Searches back from index - 1 and stops at the nearest item shown.
    for (size_t i = std::min(index, layout_.buttons().size()); i-- > 0 && !found;) found = itemRect(i, &item);
    if (found) {
      mark = column ? RECT{item.left, item.bottom - 3, item.right, item.bottom + 3}
                    : RECT{item.right - 3, item.top, item.right + 3, item.bottom};
    } else {
      RECT rc = clientRect();
      mark = column ? RECT{rc.left, rc.top, rc.right, rc.top + 6} : RECT{rc.left, rc.top, rc.left + 6, rc.bottom};
    }
  }
  // Converted to screen coordinates because the mark is a top-level window.
  MapWindowPoints(hwnd_, nullptr, reinterpret_cast<POINT*>(&mark), 2);
  return mark;
}

bool ToolBar::customizeDrag(int index, POINT screen) {
  CustomizeDialog* dialog = CustomizeDialog::current();
  // Only a dock-site bar drags, and only an index within the layout, so the chevron and empty
  // space drag nothing.
  if (!dialog || !row_ || index < 0 || (size_t)index >= layout_.buttons().size()) return false;
  dialog->dragButton(hwnd_, screen, layout_.buttons()[(size_t)index], this, index);
  return true;
}

LRESULT ToolBar::windowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == boxDragMessage()) {
    const std::vector<uint32_t>& ids = layout_.buttons();
    // The id is looked up again because the bar may have been rebuilt since the post. An id no
    // longer on the bar is ignored.
    auto at = std::find(ids.begin(), ids.end(), (uint32_t)wParam);
    if (at != ids.end()) customizeDrag((int)(at - ids.begin()), POINT{(short)LOWORD(lParam), (short)HIWORD(lParam)});
    return 0;
  }
  switch (msg) {
    case WM_MOUSEMOVE:
      // Fly-by help: the prompt of the button under the pointer.
      trackLeave(hwnd_);
      showFlyby(hwnd_, commandAt(POINT{(short)LOWORD(lParam), (short)HIWORD(lParam)}));
      break;
    case WM_MOUSELEAVE:
      endFlyby(hwnd_);
      break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      endFlyby(hwnd_);
      // While customising a press drags the item (its command does not run).
      if (CustomizeDialog::current() && row_) {
        POINT at{(short)LOWORD(lParam), (short)HIWORD(lParam)};
        // The index comes from client coordinates, before the point is converted to screen
        // coordinates for the drag.
        int index = layoutIndexAt(at);
        ClientToScreen(hwnd_, &at);
        // A started drag consumes the press, so the button never runs its command. Otherwise the
        // toolbar handles the press as usual.
        if (customizeDrag(index, at)) return 0;
      }
      break;
    case WM_RBUTTONDOWN:
      // A pressed button's command runs or its menu opens: the help goes.
      endFlyby(hwnd_);
      break;
    default:
      break;
  }
  // Edit boxes and lists on the bar talk to it; the frame should hear.
  if (msg == WM_COMMAND && lParam && reinterpret_cast<HWND>(lParam) != hwnd_ && owner_) {
    // For an owned bar only notification codes 0 and 1 reach the owner, as a bare command id.
    // Every child notification is consumed here either way.
    if (GetParent(reinterpret_cast<HWND>(lParam)) == hwnd_ && HIWORD(wParam) <= 1) owner_->handleCommand(LOWORD(wParam));
    return 0;
  }
  if (msg == WM_COMMAND && lParam && reinterpret_cast<HWND>(lParam) != hwnd_ && row_ && row_->frame()) {
    HWND from = reinterpret_cast<HWND>(lParam);
    // The frame gets the message unchanged, with lParam still naming the child.
    if (GetParent(from) == hwnd_) return SendMessageA(row_->frame()->hwnd(), msg, wParam, lParam);
  }
  return defaultProc(msg, wParam, lParam);
}

// ---------------------------------------------------------------------------

namespace {
// With personalised menus the dialog also holds their choices.
DialogTemplate customizeTemplate(bool menus) {
  // The personalised-menus group adds 36 dialog units of height, and Close stays 20 units above
  // the bottom either way.
  const int bottom = menus ? 226 : 190;
  DialogTemplate t("Customize", 0, 0, 300, bottom,
                   DS_CENTER | DS_MODALFRAME | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE);
  // Both lists draw each command's picture beside its name.
  const DWORD lists = WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT |
                      LBS_OWNERDRAWFIXED | LBS_HASSTRINGS;
  t.add("STATIC", "&Toolbar:", -1, 7, 9, 40, 8, WS_VISIBLE);
  // The toolbar combo's item data holds bar ids. The category combo's text is read back by
  // fillAvailable.
  t.add("COMBOBOX", "", CustomizeDialog::toolbarsId, 50, 7, 150, 100, WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST | WS_VSCROLL);
  t.add("STATIC", "Cate&gory:", -1, 7, 26, 100, 8, WS_VISIBLE);
  t.add("COMBOBOX", "", CustomizeDialog::categoryId, 7, 36, 110, 120,
        WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST | WS_VSCROLL);
  t.add("STATIC", "&Commands:", -1, 7, 54, 100, 8, WS_VISIBLE);
  t.add("LISTBOX", "", CustomizeDialog::availableId, 7, 64, 110, 102, lists);
  t.add("BUTTON", "&Add ->", CustomizeDialog::addId, 122, 60, 50, 14, WS_VISIBLE | WS_TABSTOP);
  t.add("BUTTON", "<- &Remove", CustomizeDialog::removeId, 122, 78, 50, 14, WS_VISIBLE | WS_TABSTOP);
  t.add("STATIC", "&Buttons:", -1, 177, 26, 100, 8, WS_VISIBLE);
  t.add("LISTBOX", "", CustomizeDialog::currentId, 177, 36, 116, 110, lists);
  t.add("BUTTON", "Move &Up", CustomizeDialog::upId, 177, 150, 56, 14, WS_VISIBLE | WS_TABSTOP);
  t.add("BUTTON", "Move &Down", CustomizeDialog::downId, 237, 150, 56, 14, WS_VISIBLE | WS_TABSTOP);
  t.add("BUTTON", "R&eset", CustomizeDialog::resetId, 205, 6, 40, 14, WS_VISIBLE | WS_TABSTOP);
  t.add("BUTTON", "&New...", CustomizeDialog::newToolbarId, 250, 6, 43, 14, WS_VISIBLE | WS_TABSTOP);
  if (menus) {
    t.add("BUTTON", "Personalized menus", -1, 7, 168, 286, 36, WS_VISIBLE | BS_GROUPBOX);
    t.add("BUTTON", "Always show &full menus", CustomizeDialog::fullMenusId, 14, 178, 180, 10,
          WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX);
    t.add("BUTTON", "Show full menus after a short &pause", CustomizeDialog::menuPauseId, 14, 190, 180, 10,
          WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX);
    t.add("BUTTON", "Forget &Usage", CustomizeDialog::resetUsageId, 229, 182, 58, 14, WS_VISIBLE | WS_TABSTOP);
  }
  t.add("BUTTON", "Close", IDCANCEL, 243, bottom - 20, 50, 14, WS_VISIBLE | WS_TABSTOP);
  return t;
}

// The mark of where a dragged button lands: a thin bar with short caps at
// both ends (an I standing between two buttons, or lying between two
// buttons of a column), in front of every window.
class DropMark {
 public:
  ~DropMark() {
    if (w_) DestroyWindow(w_);
  }
  HWND window() const { return w_; }
  void show(const RECT& r) {
    // The popup is made on the first show and reused afterwards. WS_EX_NOACTIVATE and
    // SWP_NOACTIVATE keep showing it from activating it.
    if (!w_)
      w_ = CreateWindowExA(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, className(), "", WS_POPUP, 0, 0, 0, 0,
                           nullptr, nullptr, moduleHandle(), nullptr);
    if (!w_) return;
    // When the same rectangle is already shown nothing is rebuilt, so moves over one drop place
    // make no new regions.
    if (EqualRect(&r, &shown_) && IsWindowVisible(w_)) return;
    shown_ = r;
    int width = r.right - r.left, height = r.bottom - r.top;
    // A mark that is not wider than it is tall lies between buttons of a line. dropMarkAt's 6-wide
    // mark becomes a 2-pixel upright with 2-pixel caps across both ends, an I.
    bool across = width <= height;  // between two buttons of a line
    HRGN shape = across ? CreateRectRgn(width / 2 - 1, 0, width / 2 + 1, height)
                        : CreateRectRgn(0, height / 2 - 1, width, height / 2 + 1);
    HRGN caps[2] = {across ? CreateRectRgn(0, 0, width, 2) : CreateRectRgn(0, 0, 2, height),
                    across ? CreateRectRgn(0, height - 2, width, height) : CreateRectRgn(width - 2, 0, width, height)};
    for (HRGN c : caps) {
      CombineRgn(shape, shape, c, RGN_OR);
      DeleteObject(c);
    }
    SetWindowPos(w_, HWND_TOPMOST, r.left, r.top, width, height, SWP_NOACTIVATE | SWP_SHOWWINDOW);
    SetWindowRgn(w_, shape, TRUE);  // the window owns the region now
  }
  void hide() {
    if (w_) ShowWindow(w_, SW_HIDE);
    shown_ = RECT{};
  }
  // Black all over: the region gives the shape.
  static const char* className() {
    static bool registered = false;
    // The class is registered once per process, on the first show.
    if (!registered) {
      WNDCLASSA wc{};
      wc.lpfnWndProc = DefWindowProcA;
      wc.hInstance = moduleHandle();
      wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
      wc.lpszClassName = "fwDropMark";
      RegisterClassA(&wc);
      registered = true;
    }
    return "fwDropMark";
  }

 private:
  HWND w_ = nullptr;
  RECT shown_{};
};

// The toolbar of the dock site under a screen point, docked or floating,
// when the window in front there is its frame or its floating window; none
// over the dialog or any other window.
ToolBar* toolbarAt(BarRow* row, POINT p, HWND mark) {
  HWND top = nullptr;
  // Walks the top-level windows from the top of the z-order. The first visible one that contains
  // the point, other than the mark and tooltips, is the window in front.
  for (HWND w = GetTopWindow(nullptr); w && !top; w = GetWindow(w, GW_HWNDNEXT)) {
    char cls[32] = "";
    GetClassNameA(w, cls, sizeof cls);
    RECT r;
    if (w != mark && IsWindowVisible(w) && lstrcmpiA(cls, TOOLTIPS_CLASSA) != 0 && GetWindowRect(w, &r) &&
        PtInRect(&r, p))
      top = w;
  }
  if (!top) return nullptr;
  for (ToolBar* b : row->toolbars()) {
    HWND w = b->hwnd();
    RECT r;
    // A bar counts only if its root window is that front window, so a bar behind the dialog or
    // another window is not a target.
    if (w && IsWindowVisible(w) && GetAncestor(w, GA_ROOT) == top && GetWindowRect(w, &r) && PtInRect(&r, p)) return b;
  }
  return nullptr;
}

// The dialog's command list: a press on a command and a drag take it onto
// a toolbar; a press without a drag is the list's own click.
class CommandList : public Window {
 public:
  explicit CommandList(CustomizeDialog* dialog) : dialog_(dialog) {}
  LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg != WM_LBUTTONDOWN) return Window::windowProc(msg, wParam, lParam);
    LRESULT r = defaultProc(msg, wParam, lParam);  // the command chosen, as a click does
    DWORD hit = (DWORD)SendMessageA(hwnd_, LB_ITEMFROMPOINT, 0, lParam);
    // A nonzero high word means the point is below the last item. IsWindow checks the list still
    // exists after the default handling.
    if (HIWORD(hit) == 0 && IsWindow(hwnd_)) {
      uint32_t id = (uint32_t)SendMessageA(hwnd_, LB_GETITEMDATA, LOWORD(hit), 0);
      POINT at{(short)LOWORD(lParam), (short)HIWORD(lParam)};
      ClientToScreen(hwnd_, &at);
      // This returns at once if the button is already up. A press that never moves past the drag
      // distance changes nothing.
      dialog_->dragButton(hwnd_, at, id, nullptr, -1);
      // The list ends its own tracking where it began: the pointer's
      // moves were the drag's.
      if (IsWindow(hwnd_)) defaultProc(WM_LBUTTONUP, 0, lParam);
    }
    return r;
  }

 private:
  CustomizeDialog* dialog_;
};

void drawCommandItem(const DRAWITEMSTRUCT& d) {
  // An empty list asks with itemID -1, and there is nothing to draw.
  if (d.itemID == (UINT)-1) return;
  bool selected = (d.itemState & ODS_SELECTED) != 0;
  FillRect(d.hDC, &d.rcItem, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
  int image = CommandImages::instance().imageOf((uint32_t)d.itemData);
  // The separator entry, id 0, never draws a picture.
  if (image >= 0 && d.itemData)
    ImageList_Draw(CommandImages::instance().list(), image, d.hDC, d.rcItem.left + 2,
                   (d.rcItem.top + d.rcItem.bottom) / 2 - 8, ILD_TRANSPARENT);
  char text[256] = "";
  SendMessageA(d.hwndItem, LB_GETTEXT, d.itemID, reinterpret_cast<LPARAM>(text));
  RECT r = d.rcItem;
  // The picture sits 2 pixels in and is centred vertically (centre minus 8 for its 16 pixels). The
  // text starts at 22, past it.
  r.left += 22;
  SetBkMode(d.hDC, TRANSPARENT);
  SetTextColor(d.hDC, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
  DrawTextA(d.hDC, text, -1, &r, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
  if (d.itemState & ODS_FOCUS) DrawFocusRect(d.hDC, &d.rcItem);
}
}  // namespace

CustomizeDialog::CustomizeDialog(BarRow* row)
    : Dialog(customizeTemplate(!menuUsage().alwaysShown().empty())), row_(row) {}

CustomizeDialog::~CustomizeDialog() {
  // Cleared only when this is the dialog recorded as open.
  if (openCustomize == this) openCustomize = nullptr;
}

bool CustomizeDialog::isCustomizing() { return openCustomize != nullptr; }

CustomizeDialog* CustomizeDialog::current() { return openCustomize; }

void CustomizeDialog::showButton(ToolBar* bar, int index) {
  HWND combo = item(toolbarsId);
  int n = (int)SendMessageA(combo, CB_GETCOUNT, 0, 0);
  for (int i = 0; i < n; ++i)
    if ((UINT)SendMessageA(combo, CB_GETITEMDATA, (WPARAM)i, 0) == bar->barId()) SendMessageA(combo, CB_SETCURSEL, (WPARAM)i, 0);
  // Clearing the selection first stops fillCurrent from restoring the old one, so only index ends
  // up chosen.
  SendDlgItemMessageA(hwnd_, currentId, LB_SETCURSEL, (WPARAM)-1, 0);
  fillCurrent();
  SendDlgItemMessageA(hwnd_, currentId, LB_SETCURSEL, (WPARAM)index, 0);
}

bool CustomizeDialog::dragButton(HWND capture, POINT start, uint32_t id, ToolBar* from, int fromIndex) {
  // A press whose button is already up (a box's press reaches its bar
  // later) drags nothing.
  if (GetKeyState(VK_LBUTTON) >= 0) return false;
  // The capture window is the list or the bar the press began in, so mouse messages reach this
  // loop wherever the pointer goes.
  SetCapture(capture);
  DropMark mark;
  HCURSOR arrow = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512)), none = LoadCursorA(nullptr, MAKEINTRESOURCEA(32648));
  ToolBar* target = nullptr;
  size_t at = 0;
  bool moved = false, done = false, cancelled = false;
  // Recomputes the target bar, drop index and mark for a screen point. The mark's own window is
  // skipped so it never hides the bar under it.
  auto update = [&](POINT p) {
    target = toolbarAt(row_, p, mark.window());
    if (target) {
      POINT c = p;
      ScreenToClient(target->hwnd(), &c);
      at = target->dropIndexAt(c);
      mark.show(target->dropMarkAt(at));
    } else {
      mark.hide();
    }
    // Off the bars a command from the list does nothing, a bar's button
    // goes.
    SetCursor(target ? arrow : none);
  };
  // Runs a private message loop until the button is released, the drag is cancelled, or capture is
  // lost. Lost capture leaves done false, and nothing changes.
  while (!done && GetCapture() == capture) {
    MSG m;
    if (!GetMessageA(&m, nullptr, 0, 0)) {
      // WM_QUIT is posted again so the application's own loop still ends, and the drag counts as
      // cancelled.
      PostQuitMessage((int)m.wParam);
      cancelled = true;
      break;
    }
    switch (m.message) {
      case WM_MOUSEMOVE:
        // Moves within the system drag distance of the start do not begin a drag. Until one goes
        // further, moved stays false and a release changes nothing.
        if (!moved && std::abs(m.pt.x - start.x) <= GetSystemMetrics(SM_CXDRAG) &&
            std::abs(m.pt.y - start.y) <= GetSystemMetrics(SM_CYDRAG))
          break;
        moved = true;
        update(m.pt);
        break;
      case WM_LBUTTONUP:
        if (moved) update(m.pt);
        done = true;
        break;
      case WM_RBUTTONDOWN:
        cancelled = done = true;
        break;
      case WM_KEYDOWN:
        if (m.wParam == VK_ESCAPE) cancelled = done = true;
        break;
      case WM_KEYUP:
      case WM_CHAR:
      // These and every other key press except Esc are swallowed during the drag. Other messages,
      // such as paint and timers, are dispatched.
      case WM_LBUTTONDOWN:
      case WM_LBUTTONDBLCLK:
        break;
      default:
        TranslateMessage(&m);
        DispatchMessageA(&m);
        break;
    }
  }
  if (GetCapture() == capture) ReleaseCapture();
  mark.hide();
  // openCustomize differing from this means the dialog closed during the loop, so no layout is
  // touched.
  if (!done || cancelled || !moved || openCustomize != this) return false;
  // The bar the dialog shows afterwards: the drop target, or the source when the button was
  // dropped off the bars.
  ToolBar* shown = target ? target : from;
  int select = -1;
  if (!from) {
    // A command from the list dropped off the bars adds nothing.
    if (!target) return false;
    target->layout().insert(at, id);
    select = (int)at;
  } else if (target == from) {
    // A false result from moveBefore leaves both layout and bar as they were.
    if (!from->layout().moveBefore((size_t)fromIndex, at)) return false;
    // Moving index 1 to drop index 4 leaves it at 3, because taking it out shifted the later items
    // back one.
    select = (int)at > fromIndex ? (int)at - 1 : (int)at;
  } else {
    // The button leaves its source. The source is rebuilt here only when the button lands on
    // another bar; otherwise shown is the source and is rebuilt below.
    from->layout().remove((size_t)fromIndex);
    if (target) {
      target->layout().insert(at, id);
      select = (int)at;
      from->rebuild();
    }
  }
  shown->rebuild();
  // The bars may have changed size, so the frame lays out again.
  if (row_->frame()) row_->frame()->recalcLayout();
  showButton(shown, select);
  return true;
}

ToolBar* CustomizeDialog::selectedToolbar() const {
  int i = (int)SendDlgItemMessageA(hwnd_, toolbarsId, CB_GETCURSEL, 0, 0);
  if (i < 0) return nullptr;
  UINT id = (UINT)SendDlgItemMessageA(hwnd_, toolbarsId, CB_GETITEMDATA, (WPARAM)i, 0);
  return row_->toolbarById(id);
}

void CustomizeDialog::fillCurrent() {
  HWND list = item(currentId);
  // The old selection index is restored after the refill.
  int keep = (int)SendMessageA(list, LB_GETCURSEL, 0, 0);
  SendMessageA(list, LB_RESETCONTENT, 0, 0);
  if (ToolBar* b = selectedToolbar())
    for (uint32_t id : b->layout().buttons()) {
      int i = (int)SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(commandName(id).c_str()));
      SendMessageA(list, LB_SETITEMDATA, (WPARAM)i, id);
    }
  if (keep >= 0) SendMessageA(list, LB_SETCURSEL, (WPARAM)keep, 0);
}

std::vector<uint32_t> CustomizeDialog::categoryCommands(const std::string& category) {
  // A menu's category keeps the menu's own order.
  if (category != CommandCatalog::allCommands) return menuCommands().commands(category);
  // Every command of the menus, and those with a picture on no menu (a
  // toolbar's boxes), by name.
  std::vector<uint32_t> ids = menuCommands().commands(category);
  for (uint32_t id : CommandImages::instance().commands())
    if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
  // stable_sort keeps the gathered order among commands with equal names. Every comparison looks
  // both names up again.
  std::stable_sort(ids.begin(), ids.end(), [](uint32_t a, uint32_t b) { return commandName(a) < commandName(b); });
  return ids;
}

void CustomizeDialog::fillAvailable() {
  HWND avail = item(availableId);
  SendMessageA(avail, LB_RESETCONTENT, 0, 0);
  char name[128] = "";
  int c = (int)SendDlgItemMessageA(hwnd_, categoryId, CB_GETCURSEL, 0, 0);
  // The name is read only when it fits the 128-byte buffer.
  if (c >= 0 && SendDlgItemMessageA(hwnd_, categoryId, CB_GETLBTEXTLEN, (WPARAM)c, 0) < (LRESULT)sizeof name)
    SendDlgItemMessageA(hwnd_, categoryId, CB_GETLBTEXT, (WPARAM)c, reinterpret_cast<LPARAM>(name));
  std::vector<uint32_t> cmds = categoryCommands(name);
  // Id 0, the separator, heads every category's list.
  cmds.insert(cmds.begin(), 0);
  for (uint32_t id : cmds) {
    int i = (int)SendMessageA(avail, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(commandName(id).c_str()));
    SendMessageA(avail, LB_SETITEMDATA, (WPARAM)i, id);
  }
}

bool CustomizeDialog::onInitDialog() {
  // Set first, so toolbar presses become drags as soon as the dialog exists.
  openCustomize = this;
  HWND combo = item(toolbarsId);
  for (ToolBar* b : row_->toolbars()) {
    int i = (int)SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(b->title().c_str()));
    // Each entry's data is its bar id, which selectedToolbar and showButton read back.
    SendMessageA(combo, CB_SETITEMDATA, (WPARAM)i, b->barId());
  }
  SendMessageA(combo, CB_SETCURSEL, 0, 0);
  // The categories: the frame's menus, then every command.
  HWND categories = item(categoryId);
  std::vector<std::string> names = menuCommands().categories();
  names.push_back(CommandCatalog::allCommands);
  for (const std::string& n : names) SendMessageA(categories, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(n.c_str()));
  SendMessageA(categories, CB_SETCURSEL, 0, 0);
  fillAvailable();
  fillCurrent();
  // Items 18 pixels high hold the 16-pixel pictures.
  for (int list : {availableId, currentId}) SendDlgItemMessageA(hwnd_, list, LB_SETITEMHEIGHT, 0, 18);
  commandList_ = std::make_unique<CommandList>(this);
  // Subclassed so that a press on a command can start a drag onto a bar.
  commandList_->subclass(item(availableId));
  CheckDlgButton(hwnd_, fullMenusId, menuUsage().fullMenus() ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(hwnd_, menuPauseId, menuUsage().expandAfterPause() ? BST_CHECKED : BST_UNCHECKED);
  return Dialog::onInitDialog();
}

bool CustomizeDialog::onMessage(UINT msg, WPARAM, LPARAM lParam, INT_PTR& result) {
  // Only list box items are drawn here, and both lists use drawCommandItem.
  if (msg != WM_DRAWITEM) return false;
  auto* d = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
  if (d->CtlType != ODT_LISTBOX) return false;
  drawCommandItem(*d);
  result = TRUE;
  return true;
}

bool CustomizeDialog::onControlCommand(int id, int code, HWND) {
  ToolBar* bar = selectedToolbar();
  HWND cur = item(currentId);
  // sel is the Buttons list's selection, read once before the switch.
  int sel = (int)SendMessageA(cur, LB_GETCURSEL, 0, 0);
  // After a layout edit this rebuilds the bar, refills its list, selects the given item and lays
  // out the frame again, since the bar's size may change. Every call below has already checked
  // that bar is not null.
  auto changed = [&](int select) {
    bar->rebuild();
    fillCurrent();
    SendMessageA(cur, LB_SETCURSEL, (WPARAM)select, 0);
    if (row_->frame()) row_->frame()->recalcLayout();
  };
  switch (id) {
    case toolbarsId:
      if (code == CBN_SELCHANGE) fillCurrent();
      return true;
    case categoryId:
      if (code == CBN_SELCHANGE) fillAvailable();
      return true;
    case addId: {
      int a = (int)SendDlgItemMessageA(hwnd_, availableId, LB_GETCURSEL, 0, 0);
      if (!bar || a < 0) return true;
      uint32_t cmd = (uint32_t)SendDlgItemMessageA(hwnd_, availableId, LB_GETITEMDATA, (WPARAM)a, 0);
      // The command goes after the selected button, or at the end when none is selected. With 4
      // buttons and the second selected, at is 2.
      size_t at = sel < 0 ? bar->layout().buttons().size() : (size_t)sel + 1;
      bar->layout().insert(at, cmd);
      changed((int)at);
      return true;
    }
    case removeId:
      // The selection stays at the same index, or moves to the new last item. Removing the only
      // item leaves -1.
      if (bar && sel >= 0 && bar->layout().remove((size_t)sel)) changed(std::min(sel, (int)bar->layout().buttons().size() - 1));
      return true;
    case upId:
      if (bar && sel > 0 && bar->layout().move((size_t)sel, (size_t)sel - 1)) changed(sel - 1);
      return true;
    case downId:
      if (bar && sel >= 0 && bar->layout().move((size_t)sel, (size_t)sel + 1)) changed(sel + 1);
      return true;
    case fullMenusId:
      menuUsage().setFullMenus(IsDlgButtonChecked(hwnd_, fullMenusId) == BST_CHECKED);
      return true;
    case menuPauseId:
      menuUsage().setExpandAfterPause(IsDlgButtonChecked(hwnd_, menuPauseId) == BST_CHECKED);
      return true;
    case resetUsageId:
      if (messageBox(hwnd_,
                     "The menus will forget which commands you chose from them and show only the commands they "
                     "always show until you choose others. Go on?",
                     "Customize", MB_YESNO) == IDYES)
        menuUsage().resetUsage();
      return true;
    case resetId:
      if (bar) {
        bar->resetToDefaults();
        // resetToDefaults already rebuilt the bar and told the frame, so only the list needs
        // refilling.
        fillCurrent();
      }
      return true;
    case newToolbarId: {
      // Named from the bar count: with 3 bars the new one is "Custom 4".
      int n = (int)row_->toolbars().size();
      ToolBar* made = row_->createUserToolbar("Custom " + std::to_string(n + 1));
      if (made) {
        HWND combo = item(toolbarsId);
        int i = (int)SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(made->title().c_str()));
        SendMessageA(combo, CB_SETITEMDATA, (WPARAM)i, made->barId());
        // The new bar is selected at once, so Add and drops show against it.
        SendMessageA(combo, CB_SETCURSEL, (WPARAM)i, 0);
        fillCurrent();
        if (row_->frame()) row_->frame()->recalcLayout();
      }
      return true;
    }
    default:
      return false;
  }
}

void CustomizeDialog::onCancel() {
  // Cleared before the base class closes the dialog, so isCustomizing is false from then on.
  // postNcDestroy deletes the object afterwards.
  openCustomize = nullptr;
  Dialog::onCancel();
}

}  // namespace fw
