/*
 * Builds the Win32 preference sheet with General, Page Display and Units pages, plus the startup
 * reader that loads the preferences. Each page fills its controls from theApp.prefs in
 * onInitDialog and only calls setModified as the user clicks. In onApply it writes every control
 * back through prefsStore, which updates both the in-memory preference and the registry value.
 * readPreferences applies the saved look, loads the settings file and registry values, and tests
 * whether the program folder can be written. The same test disables the update-check box on the
 * General page.
 */
#include <windows.h>
#include <commctrl.h>

#include "viewer/app/AppResources.h"
#include "viewer/app/AppSheets.h"
#include "viewer/app/AppWindows.h"
#include "viewer/app/PreferenceRules.h"
#include "viewer/app/SheetResources.h"
#include "viewer/control/IniFile.h"
#include "viewer/framework/LookManager.h"

namespace pgapp {

namespace {

HWND prefsMainWindow() { return theApp.frame() ? theApp.frame()->hwnd() : nullptr; }

// Stores one preference in the application object and in the registry.
void prefsStore(int control, int value) {
  // Only a control listed in preferenceFields changes a member. The registry value is written for
  // any control, under its hex name, whenever a settings store exists.
  for (const PreferenceField& f : preferenceFields())
    if (f.control == control) theApp.prefs.*f.member = value;
  if (theApp.settings) theApp.settings->setInt(kSettingsSection, preferenceValueName(control).c_str(), value);
}

int prefsChecked(HWND page, int id) { return IsDlgButtonChecked(page, id) == BST_CHECKED ? 1 : 0; }

void prefsCheck(HWND page, int id, int value) { CheckDlgButton(page, id, value ? BST_CHECKED : BST_UNCHECKED); }

void prefsAddItems(HWND combo, const std::vector<std::string>& items) {
  for (const std::string& s : items) SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s.c_str()));
}

}  // namespace

int testProgramFolderWritable() {
  std::string path(MAX_PATH, '\0');
  for (;;) {
    // GetModuleFileNameA returns the buffer size when it truncates the path, so n equal to the
    // size means trying again with twice the room, up to 32768 characters.
    DWORD n = GetModuleFileNameA(nullptr, &path[0], (DWORD)path.size());
    if (n == 0) return 0;
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);  // a long path is read whole, never cut
    if (path.size() > 32768) return 0;
  }
  size_t slash = path.find_last_of('\\');
  if (slash == std::string::npos) return 0;
  // The test file goes next to the executable; a failed module query or a path without a backslash
  // counts as not writable.
  return testFileWritable(path.substr(0, slash) + "\\wtest.bin") ? 1 : 0;
}

void applyLook(int look) {
  HCURSOR previous = SetCursor(LoadCursorA(nullptr, MAKEINTRESOURCEA(32514)));  // wait cursor
  theApp.look = look;
  // The views take the look's colour at their next update; the redraw of
  // the main window below is that update.
  ++lookGeneration;
  fw::applyFrameworkLook(look);
  // Saved under Workspace/ApplicationLook after the framework has taken the look; the cursor is
  // restored last.
  if (theApp.settings) theApp.settings->setInt("Workspace", "ApplicationLook", look);
  SetCursor(previous);
}

void readPreferences() {
  // theApp.settings must be set before this call, because it is dereferenced here without the null
  // check prefsStore and applyLook make.
  applyLook(theApp.look);
  viewctl::IniFile ini;
  // The settings file is looked up in the current directory. When it does not load, the reader
  // gets null and keeps the last layout and zoom.
  bool haveIni = ini.load(".\\Pagora.ini");
  theApp.prefs = readPreferenceSettings(*theApp.settings, theApp.last, haveIni ? &ini : nullptr,
                                        testProgramFolderWritable() != 0);
}

// ---------------------------------------------------------------- General

CGeneralPage::CGeneralPage() : fw::PropertyPage(IDD_PREFS_GENERAL, "General") {}

CGeneralPage::~CGeneralPage() {
  // Frees the menu loaded in onInitDialog; the popup handed to the look button is part of it.
  if (looks_) DestroyMenu(looks_);
}

bool CGeneralPage::onInitDialog() {
  fw::PropertyPage::onInitDialog();
  looks_ = LoadMenuA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDM_LOOKS));
  HMENU popup = looks_ ? GetSubMenu(looks_, 0) : nullptr;
  lookButton_.attach(item(IDC_LOOK_BUTTON), popup);
  lookButton_.checkRadio((UINT)theApp.look);
  setItemText(IDC_LOOK_BUTTON, lookButton_.itemText((UINT)theApp.look));
  const Preferences& p = theApp.prefs;
  prefsCheck(hwnd_, IDC_USE_RIBBON, p.useRibbon);
  prefsCheck(hwnd_, IDC_TABBED, p.tabbedDocuments);
  prefsCheck(hwnd_, IDC_SET_DEFAULT, p.setAsDefault);
  prefsCheck(hwnd_, IDC_SHOW_NOT_DEFAULT, p.showNotDefault);
  prefsCheck(hwnd_, IDC_SHOW_SPLASH, p.showSplash);
  prefsCheck(hwnd_, IDC_CHECK_UPDATES, p.checkUpdates);
  // Mirrors the reader, which keeps update checks off when the program folder cannot be written.
  if (!testProgramFolderWritable()) EnableWindow(item(IDC_CHECK_UPDATES), FALSE);
  return true;
}

bool CGeneralPage::onControlCommand(int id, int code, HWND) {
  if (code != BN_CLICKED) return false;
  switch (id) {
    case IDC_LOOK_BUTTON: {
      int chosen = (int)lookButton_.chosenId();
      // Zero means the menu closed without a pick.
      if (!chosen) return true;
      // The button always shows what was picked last, the current look
      // included (which then leaves nothing to apply).
      lookButton_.checkRadio((UINT)chosen);
      setItemText(IDC_LOOK_BUTTON, lookButton_.itemText((UINT)chosen));
      chosenLook_ = chosen;
      // Picking the current look again leaves the page unmodified.
      if (chosen != theApp.look) setModified();
      return true;
    }
    case IDC_USE_RIBBON: case IDC_TABBED: case IDC_SET_DEFAULT: case IDC_SHOW_NOT_DEFAULT: case IDC_SHOW_SPLASH:
    case IDC_CHECK_UPDATES:
      setModified();
      return true;
  }
  return false;
}

bool CGeneralPage::onApply() {
  for (int id : {IDC_USE_RIBBON, IDC_TABBED, IDC_SET_DEFAULT, IDC_SHOW_NOT_DEFAULT, IDC_SHOW_SPLASH, IDC_CHECK_UPDATES})
    prefsStore(id, prefsChecked(hwnd_, id));
  // The look is applied after the boxes are stored, and only when a different one was picked.
  if (chosenLook_ && chosenLook_ != theApp.look) applyLook(chosenLook_);
  return true;
}

// ---------------------------------------------------------------- Page Display

CPageDisplayPage::CPageDisplayPage() : fw::PropertyPage(IDD_PREFS_DISPLAY, "Page Display") {}

bool CPageDisplayPage::onInitDialog() {
  fw::PropertyPage::onInitDialog();
  const Preferences& p = theApp.prefs;
  prefsCheck(hwnd_, IDC_AUTOMATIC, p.automaticLayout);
  // Item order matches layoutItemOf: 0 single page, 1 two-up.
  prefsAddItems(item(IDC_LAYOUT), {"Single Page", "Two-Up Page"});
  SendMessageA(item(IDC_LAYOUT), CB_SETCURSEL, (WPARAM)layoutItemOf(p.defaultLayout), 0);
  prefsCheck(hwnd_, IDC_CONTINUOUS, p.defaultLayout & layoutContinuous);
  prefsCheck(hwnd_, IDC_HGAP, p.defaultLayout & layoutHGap);
  prefsCheck(hwnd_, IDC_VGAP, p.defaultLayout & layoutVGap);
  // Three fit entries come first, then the nine percentages: the item order zoomItemOf and
  // zoomFromItem use.
  std::vector<std::string> zooms = {loadResourceString(IDS_ACTUAL_SIZE), loadResourceString(IDS_FIT_WIDTH),
                                    loadResourceString(IDS_FIT_PAGE)};
  for (const std::string& z : zoomPercentTexts()) zooms.push_back(z);
  prefsAddItems(item(IDC_ZOOM), zooms);
  SendMessageA(item(IDC_ZOOM), CB_SETCURSEL, (WPARAM)zoomItemOf(p.defaultZoom), 0);
  // Under automatic layout the stored zoom is a zoom mode, so the list is set again to the zoom
  // actually in use.
  if (p.automaticLayout) showZoomInUse();
  prefsCheck(hwnd_, IDC_SMOOTH_TEXT, p.smoothText);
  prefsCheck(hwnd_, IDC_SMOOTH_LINES, p.smoothLineArt);
  enableLayoutControls();
  return true;
}

// Under automatic layout the zoom preference is the last zoom mode (0: any
// explicit zoom), not a preset: the list shows the zoom in use, the active
// document's or the last one's, which unticking Automatic keeps.
void CPageDisplayPage::showZoomInUse() {
  const CZPdfDoc* doc = theApp.frame() ? theApp.frame()->activeDoc() : nullptr;
  // The active document's zoom is used when there is one; otherwise the last view state's zoom is
  // used.
  int zoom = doc ? zoomPresetFor(doc->state.zoomMode, doc->state.zoom)
                 : zoomPresetFor(theApp.last.zoomMode, (float)theApp.last.zoomFactor);
  SendMessageA(item(IDC_ZOOM), CB_SETCURSEL, (WPARAM)zoomItemOf(zoom), 0);
}

void CPageDisplayPage::enableLayoutControls() {
  BOOL manual = prefsChecked(hwnd_, IDC_AUTOMATIC) ? FALSE : TRUE;
  // The manual controls are editable only while Automatic is unticked.
  for (int id : {IDC_LAYOUT, IDC_ZOOM, IDC_CONTINUOUS, IDC_HGAP, IDC_VGAP}) EnableWindow(item(id), manual);
}

bool CPageDisplayPage::onControlCommand(int id, int code, HWND) {
  if ((id == IDC_LAYOUT || id == IDC_ZOOM) && code == CBN_SELCHANGE) {
    setModified();
    return true;
  }
  if (code != BN_CLICKED) return false;
  switch (id) {
    case IDC_AUTOMATIC:
      setModified();
      // Ticking Automatic shows the zoom in use. Unticking keeps that selection, so it becomes the
      // manual zoom on Apply.
      if (prefsChecked(hwnd_, IDC_AUTOMATIC)) showZoomInUse();
      enableLayoutControls();
      return true;
    case IDC_CONTINUOUS: case IDC_HGAP: case IDC_VGAP: case IDC_SMOOTH_TEXT: case IDC_SMOOTH_LINES:
      setModified();
      return true;
  }
  return false;
}

bool CPageDisplayPage::onApply() {
  int automatic = prefsChecked(hwnd_, IDC_AUTOMATIC);
  prefsStore(IDC_AUTOMATIC, automatic);
  int layoutItem = (int)SendMessageA(item(IDC_LAYOUT), CB_GETCURSEL, 0, 0);
  // No layout selection counts as item 0, single page.
  prefsStore(IDC_LAYOUT, layoutFromPage(layoutItem < 0 ? 0 : layoutItem, prefsChecked(hwnd_, IDC_CONTINUOUS),
                                        prefsChecked(hwnd_, IDC_HGAP), prefsChecked(hwnd_, IDC_VGAP)));
  int zoomItem = (int)SendMessageA(item(IDC_ZOOM), CB_GETCURSEL, 0, 0);
  // No zoom selection counts as item 7, which zoomFromItem turns into 4, the table's default zoom.
  prefsStore(IDC_ZOOM, zoomFromItem(zoomItem < 0 ? 7 : zoomItem));
  prefsStore(IDC_SMOOTH_TEXT, prefsChecked(hwnd_, IDC_SMOOTH_TEXT));
  prefsStore(IDC_SMOOTH_LINES, prefsChecked(hwnd_, IDC_SMOOTH_LINES));
  // The registry keeps the values from the controls. Under automatic layout, though, the in-memory
  // defaults are replaced by the last view state, as the reader does.
  if (automatic) {
    theApp.prefs.defaultLayout = theApp.last.layout;
    theApp.prefs.defaultZoom = theApp.last.zoomMode;
  }
  return true;
}

// ---------------------------------------------------------------- Units

CUnitsPage::CUnitsPage() : fw::PropertyPage(IDD_PREFS_UNITS, "Units") {}

bool CUnitsPage::onInitDialog() {
  fw::PropertyPage::onInitDialog();
  prefsAddItems(item(IDC_UNITS), {"Centimeters", "Inches", "Millimeters", "Picas", "Points"});
  // The selection index is the stored units value, so the order of this list sets the meaning of
  // each stored number.
  SendMessageA(item(IDC_UNITS), CB_SETCURSEL, (WPARAM)theApp.prefs.units, 0);
  return true;
}

bool CUnitsPage::onControlCommand(int id, int code, HWND) {
  if (id != IDC_UNITS || code != CBN_SELCHANGE) return false;
  setModified();
  return true;
}

bool CUnitsPage::onApply() {
  int units = (int)SendMessageA(item(IDC_UNITS), CB_GETCURSEL, 0, 0);
  // Nothing is stored when no unit is selected.
  if (units >= 0) prefsStore(IDC_UNITS, units);
  return true;
}

// ---------------------------------------------------------------- sheet

CPreferencesDlg::CPreferencesDlg(int initialPage)
    : fw::PropertySheetDialog(loadResourceString(IDS_PREFERENCES), prefsMainWindow(), initialPage) {
  // The look decides between a page list and tabs, with the threshold set in sheetUsesPageList.
  setStyle(sheetUsesPageList(theApp.look) ? Style::list : Style::tabs);
  addPage(&general_);
  addPage(&display_);
  addPage(&units_);
}

}  // namespace pgapp
