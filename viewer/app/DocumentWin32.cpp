/*
 * Carries the Win32 side of the PDF document: command routing, opening with a password prompt,
 * naming web addresses, export, and the view state of each document. The constructor ties each id
 * in documentCommands to runCommand, with commandState as its update rule. It seeds state from
 * theApp.prefs and theApp.last, and the destructor writes the layout, zoom mode and zoom back to
 * theApp.last for the next document. Commands change state, tell every view through updateAllViews
 * with a Hint, and most then push a history entry of kind 1 page, 2 zoom, 3 layout or 4 rotation.
 */
#include <cstdio>
#include <cstdlib>

#include <windows.h>
#include <commdlg.h>

#include "viewer/app/AppResources.h"
#include "viewer/app/AppSheets.h"
#include "viewer/app/AppWindows.h"
#include "viewer/app/SmallDialogs.h"
#include "viewer/app/ToolBoxRules.h"
#include "viewer/control/HandleApi.h"
#include "viewer/framework/SendMail.h"

namespace pgapp {

using namespace viewctl;

namespace {

// Every command of the document, for the routing tables.
const int documentCommands[] = {ID_FIRST_PAGE, ID_PREV_PAGE, ID_NEXT_PAGE, ID_LAST_PAGE, ID_GOTO_PAGE,
                                ID_PREV_VIEW, ID_NEXT_VIEW, ID_ZOOM_IN, ID_ZOOM_OUT, ID_SINGLE_PAGE, ID_TWO_UP,
                                ID_CONTINUOUS, ID_HGAP, ID_VGAP, ID_ACTUAL_SIZE, ID_FIT_WIDTH, ID_FIT_PAGE,
                                ID_ROTATE_CW, ID_ROTATE_CCW, ID_FULL_SCREEN, ID_AUTO_SCROLL, ID_TOOL_HAND,
                                ID_TOOL_SELECT, ID_TOOL_MARQUEE, ID_TOOL_DYNZOOM, ID_TOOL_SNAPSHOT,
                                ID_FILE_SAVE_AS};

}  // namespace

CZPdfDoc::CZPdfDoc() {
  for (int id : documentCommands) {
    onCommand((uint32_t)id, [this](uint32_t c) { runCommand((int)c); });
    // commandState's return value is dropped, so an id it does not know keeps its defaults:
    // enabled and unchecked.
    onCommandUpdate((uint32_t)id, [this](fw::CommandState& st) {
      bool enabled = true, radio = false;
      int check = 0;
      commandState((int)st.id(), &enabled, &check, &radio);
      st.enable(enabled);
      if (radio)
        st.setRadio(check != 0);
      else
        st.setCheck(check);
    });
  }
  // Properties and Send Mail get handlers here but no update rule.
  onCommand(ID_PROPERTIES, [this](uint32_t) {
    if (docHandle) CPropertiesDlg(docHandle).doModal();
  });
  // E-mail: the document's file attached to a new message of the system's
  // mail program.
  onCommand(ID_FILE_SEND_MAIL, [this](uint32_t) {
    fw::sendDocumentMail(theApp.frame() ? theApp.frame()->hwnd() : nullptr, pathName(),
                         loadResourceString(IDS_PRODUCT_NAME));
  });
  state.zoomMode = theApp.prefs.defaultZoom;
  state.layoutFlags = (uint16_t)theApp.prefs.defaultLayout;
  // initialZoom clamps the mode itself; the clamp after it only fixes the stored mode. A default
  // mode of 12 gives zoom 1152 and zoomMode 8.
  state.zoom = initialZoom(state.zoomMode, theApp.prefs.automaticLayout != 0, theApp.last.zoomFactor);
  if (state.zoomMode > 8) state.zoomMode = 8;
}

CZPdfDoc::~CZPdfDoc() {
  // zoomFactor is an int, so a zoom of 4.5 is saved as 4. Under automatic layout, initialZoom
  // reads it back for the next document.
  theApp.last.layout = state.layoutFlags;
  theApp.last.zoomMode = state.zoomMode;
  theApp.last.zoomFactor = (int)state.zoom;
}

DocHandle CZPdfDoc::openWithPasswordRetry(const std::string& file) {
  // Reset first, so the state from an earlier open never reaches this open's failure message.
  theApp.passwordPrompt = PasswordPrompt::notShown;
  DocHandle h = pdfOpenDocument(file.c_str(), nullptr, nullptr);
  // A handle, or any failure other than a needed password, is returned as it is, with no prompt.
  if (h || GetLastError() != errPasswordNeeded) return h;
  // The prompt once: a wrong password ends the open, and the failure
  // message says which it was.
  SecretText password;
  HWND owner = theApp.frame() ? theApp.frame()->hwnd() : nullptr;
  // Each state is set before the step that can end the open. Cancel or an empty entry leaves
  // noPassword, and a failed second open leaves wrongPassword.
  theApp.passwordPrompt = PasswordPrompt::noPassword;
  if (!runPasswordDialog(owner, &password) || !*password.c_str()) return nullptr;
  theApp.passwordPrompt = PasswordPrompt::wrongPassword;
  return pdfOpenDocument(file.c_str(), password.c_str(), nullptr);
}

bool CZPdfDoc::onOpenDocument(const std::string& file) {
  // A different file (compared without case) while one is open: the new handle is made first and
  // the old one is closed only after that succeeds, so a failed open keeps the current document.
  if (docHandle && lstrcmpiA(file.c_str(), pathName().c_str()) != 0) {
    DocHandle h = openWithPasswordRetry(file);
    if (!h) return false;
    pdfCloseDocument(docHandle);
    docHandle = h;
  } else {
    // With no document, or the same path again, the result goes straight into docHandle; a failure
    // leaves it null.
    docHandle = openWithPasswordRetry(file);
    if (!docHandle) return false;
  }
  return true;
}

bool CZPdfDoc::setPathName(const std::string& path, bool addToRecent) {
  // A web address keeps its full text as the path but takes addressTitle as its title; other paths
  // use the framework's naming.
  if (!isWebAddress(path)) return fw::Document::setPathName(path, addToRecent);
  if (pathTooLong(path)) return false;
  setPathOnly(path);
  setTitle(addressTitle(path));
  if (addToRecent) theApp.addToRecentFileList(path);
  return true;
}

void CZPdfDoc::onCloseDocument() {
  // The handle is nulled before the framework closes, so later page counts in runCommand and
  // commandState come out as 0.
  history.clear();
  if (docHandle) pdfCloseDocument(docHandle);
  docHandle = nullptr;
  fw::Document::onCloseDocument();
}

void CZPdfDoc::zoomStep(bool up) {
  // The zoom mode becomes a table index from 0 to 8, which leaves any fit mode. Example: zoom 100
  // with Zoom In gives index 5 and zoom 144.
  int i = zoomStepIndex(state.zoom, up);
  state.zoomMode = i;
  state.zoom = kZoomTable[i];
  updateAllViews(nullptr, hintPage, 0);
  pushHistory(2);
}

void CZPdfDoc::goToPageDialog() {
  int count = pdfGetPageCount(docHandle);
  std::string label;
  bool labelled = readPageLabel(docHandle, state.currentPage, &label);
  std::string pageText, ofText;
  char buffer[64];
  // A labelled current page fills the box with its label and shows "of <last label> (<count>)".
  // Otherwise plain numbers are used, such as "5" and "of 12".
  if (labelled) {
    pageText = label;
    std::string lastLabel;
    readPageLabel(docHandle, count, &lastLabel);
    std::snprintf(buffer, sizeof buffer, " (%d)", count);
    ofText = "of " + lastLabel + buffer;
  } else {
    std::snprintf(buffer, sizeof buffer, "%d", state.currentPage);
    pageText = buffer;
    std::snprintf(buffer, sizeof buffer, "of %d", count);
    ofText = buffer;
  }
  // A text that names no page changes nothing.
  int shown = state.currentPage;
  if (!runGoToPageDialog(theApp.frame()->hwnd(), &pageText, ofText)) return;
  // A result of 0 ends the command with state and history untouched.
  int chosen = pageNamedBy(docHandle, shown, pageText);
  if (!chosen) return;
  state.currentPage = chosen;
  updateAllViews(nullptr, hintPage, 0);
  pushHistory(1);
}

// Save As: the whole document as text, BMP files or XML by the chosen
// name's extension. The dialog asks before an existing file is replaced;
// BMP pages go to files of their own ("<name>_<page>.bmp"), so for them
// the question is asked here, and No returns to the dialog.
void CZPdfDoc::exportDocument() {
  std::string filter = dialogFilter(loadResourceString(IDS_EXPORT_FILTER));
  // The copy leaves at least the buffer's last char as the terminating zero. The title loses its
  // last extension, so "report.pdf" opens the dialog as "report".
  std::vector<char> name(32768, '\0');
  std::string initial = title();
  size_t dot = initial.find_last_of('.');
  if (dot != std::string::npos) initial.resize(dot);
  initial.copy(name.data(), name.size() - 1);
  HWND owner = theApp.frame() ? theApp.frame()->hwnd() : nullptr;
  std::string path;
  int kind = 0;
  int count = docHandle ? pdfGetPageCount(docHandle) : 0;
  for (;;) {
    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner;
    ofn.lpstrFilter = filter.c_str();
    ofn.lpstrFile = name.data();
    ofn.nMaxFile = (DWORD)name.size();
    ofn.lpstrDefExt = "txt";
    ofn.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
    if (!GetSaveFileNameA(&ofn)) return;
    path = name.data();
    kind = exportKindForPath(path);
    // Only kind 2, BMP, leaves the check to this loop; every other kind ends the loop here and
    // relies on OFN_OVERWRITEPROMPT for its single file.
    if (kind != 2) break;
    std::string existing;
    // The question names only the first page file that exists, counting from page 1.
    for (int p = 1; p <= count && existing.empty(); ++p)
      if (GetFileAttributesA(bmpPageFile(path, p).c_str()) != INVALID_FILE_ATTRIBUTES) existing = bmpPageFile(path, p);
    if (existing.empty()) break;
    std::string question = existing + " already exists.\nDo you want to replace it?";
    // No shows the dialog again, with the chosen name still in the buffer.
    if (MessageBoxA(owner, question.c_str(), "Save As", MB_YESNO | MB_ICONWARNING) == IDYES) break;
  }
  // Kind 0 exports nothing. The cursor is swapped only for the length of the export.
  if (!kind || !docHandle) return;
  HCURSOR old = SetCursor(LoadCursorA(nullptr, MAKEINTRESOURCEA(32514)));
  pdfExportPages(docHandle, path.c_str(), 1, count, kind, nullptr, nullptr);
  SetCursor(old);
}

bool CZPdfDoc::runCommand(int id) {
  ViewState& s = state;
  int count = docHandle ? pdfGetPageCount(docHandle) : 0;
  // Clears, then sets, then toggles. Example: Single Page on 0x36 clears 0x02 to give 0x34, then
  // sets 0x01 to give 0x35 (53, the ViewState default).
  auto layout = [&](uint16_t clear, uint16_t set, uint16_t toggle) {
    s.layoutFlags = (uint16_t)(((s.layoutFlags & ~clear) | set) ^ toggle);
    updateAllViews(nullptr, hintLayout, 0);
    pushHistory(3);
  };
  auto zoomMode = [&](int mode) {
    s.zoomMode = mode;
    updateAllViews(nullptr, hintZoomMode, 0);
    pushHistory(2);
  };
  auto tool = [&](int t) {
    s.tool = (uint16_t)t;
    updateAllViews(nullptr, hintTool, 0);
  };
  switch (id) {
    case ID_FIRST_PAGE:
      s.currentPage = 1;
      updateAllViews(nullptr, hintPage, 0);
      pushHistory(1);
      return true;
    case ID_PREV_PAGE:
      // Previous and Next Page leave currentPage alone and pass -2 and -1 to the views as the
      // hint's argument.
      updateAllViews(nullptr, hintPage, -2);
      pushHistory(1);
      return true;
    case ID_NEXT_PAGE:
      updateAllViews(nullptr, hintPage, -1);
      pushHistory(1);
      return true;
    case ID_LAST_PAGE:
      s.currentPage = count;
      updateAllViews(nullptr, hintPage, 0);
      pushHistory(1);
      return true;
    case ID_GOTO_PAGE: goToPageDialog(); return true;
    case ID_FILE_SAVE_AS: exportDocument(); return true;
    case ID_PREV_VIEW:
      // Moving through the history pushes nothing, and the views hear of it only when the cursor
      // moved.
      if (history.back(&s)) updateAllViews(nullptr, hintHistory, 0);
      return true;
    case ID_NEXT_VIEW:
      if (history.forward(&s)) updateAllViews(nullptr, hintHistory, 0);
      return true;
    case ID_ZOOM_IN: zoomStep(true); return true;
    case ID_ZOOM_OUT: zoomStep(false); return true;
    case ID_SINGLE_PAGE: layout(layoutTwoUp, layoutSingle, 0); return true;
    case ID_TWO_UP: layout(layoutSingle, layoutTwoUp, 0); return true;
    case ID_CONTINUOUS: layout(0, 0, layoutContinuous); return true;
    case ID_HGAP: layout(0, 0, layoutHGap); return true;
    case ID_VGAP: layout(0, 0, layoutVGap); return true;
    case ID_ACTUAL_SIZE: zoomMode(-1); return true;
    case ID_FIT_WIDTH: zoomMode(-2); return true;
    case ID_FIT_PAGE: zoomMode(-3); return true;
    case ID_ROTATE_CW:
      s.rotationIndex = rotatedIndex(s.rotationIndex, true);
      updateAllViews(nullptr, hintRotation, 0);
      pushHistory(4);
      return true;
    case ID_ROTATE_CCW:
      s.rotationIndex = rotatedIndex(s.rotationIndex, false);
      updateAllViews(nullptr, hintRotation, 0);
      pushHistory(4);
      return true;
    case ID_FULL_SCREEN:
      // Only enters full screen; when displayMode is already 2, nothing is sent.
      if (s.displayMode != 2) {
        s.displayMode = 2;
        updateAllViews(nullptr, hintFullScreen, 0);
      }
      return true;
    case ID_AUTO_SCROLL:
      // Bit 0 is the on switch, so the default flags 2 become 3.
      s.autoScrollFlags ^= 1;
      updateAllViews(nullptr, hintAutoScroll, 0);
      return true;
    case ID_TOOL_HAND: tool(1); return true;
    case ID_TOOL_SELECT: tool(2); return true;
    case ID_TOOL_MARQUEE: tool(3); return true;
    case ID_TOOL_DYNZOOM: tool(4); return true;
    case ID_TOOL_SNAPSHOT: tool(5); return true;
  }
  return false;
}

bool CZPdfDoc::commandState(int id, bool* enabled, int* check, bool* radio) {
  const ViewState& s = state;
  int count = docHandle ? pdfGetPageCount(docHandle) : 0;
  *enabled = true;
  *check = 0;
  *radio = false;
  auto mark = [&](bool on, bool isRadio) {
    *check = on ? 1 : 0;
    *radio = isRadio;
  };
  switch (id) {
    // Page moves are enabled by comparing against 1 and the page count. With no document the count
    // is 0, so Next and Last stay off.
    case ID_FIRST_PAGE: case ID_PREV_PAGE: *enabled = s.currentPage > 1; return true;
    case ID_NEXT_PAGE: case ID_LAST_PAGE: *enabled = s.currentPage < count; return true;
    case ID_GOTO_PAGE: return true;
    case ID_PREV_VIEW: *enabled = history.canGoBack(); return true;
    case ID_NEXT_VIEW: *enabled = history.canGoForward(); return true;
    case ID_ZOOM_IN: *enabled = s.zoom < 1152; return true;
    case ID_ZOOM_OUT: *enabled = s.zoom > 4.5f; return true;
    case ID_SINGLE_PAGE: mark((s.layoutFlags & layoutSingle) != 0, true); return true;
    case ID_TWO_UP: mark((s.layoutFlags & layoutTwoUp) != 0, true); return true;
    case ID_CONTINUOUS: mark((s.layoutFlags & layoutContinuous) != 0, false); return true;
    case ID_HGAP:
      *enabled = (s.layoutFlags & layoutContinuous) != 0;
      // The mark is on while the gap bit is clear. HGap is enabled only in Continuous, and VGap
      // only in Two-Up.
      mark(!(s.layoutFlags & layoutHGap), false);
      return true;
    case ID_VGAP:
      *enabled = (s.layoutFlags & layoutTwoUp) != 0;
      mark(!(s.layoutFlags & layoutVGap), false);
      return true;
    case ID_ACTUAL_SIZE: mark(s.zoomMode == -1, false); return true;
    case ID_FIT_WIDTH: mark(s.zoomMode == -2, false); return true;
    case ID_FIT_PAGE: mark(s.zoomMode == -3, false); return true;
    case ID_ROTATE_CW: case ID_ROTATE_CCW: return true;
    case ID_FULL_SCREEN: mark(s.displayMode == 2, false); return true;
    case ID_AUTO_SCROLL: mark((s.autoScrollFlags & 1) != 0, false); return true;
    case ID_TOOL_HAND: mark(s.tool == 1, true); return true;
    case ID_TOOL_SELECT: mark(s.tool == 2, true); return true;
    case ID_TOOL_MARQUEE: mark(s.tool == 3, true); return true;
    case ID_TOOL_DYNZOOM: mark(s.tool == 4, true); return true;
    case ID_TOOL_SNAPSHOT: mark(s.tool == 5, true); return true;
  }
  return false;
}

}  // namespace pgapp
