// The ribbon interface of the main frame (the use-ribbon-bar preference):
// the application button with the file commands and recent documents, the
// Home category (Editing, View), the Style menu and About on the tab row,
// Open and Quick Print for quick access, and the ribbon status bar with
// the page-size pane and the zoom slider.
#include <windows.h>

#include "viewer/app/AppResources.h"
#include "viewer/app/AppSheets.h"
#include "viewer/app/AppWindows.h"
#include "viewer/framework/Toolbar.h"

namespace pgapp {

namespace {

// The looks' menu (resource 200) as ribbon menu items.
std::vector<fw::RibbonMenuItem> looksMenu() {
  std::vector<fw::RibbonMenuItem> items;
  HMENU bar = LoadMenuA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDM_LOOKS));
  HMENU looks = bar ? GetSubMenu(bar, 0) : nullptr;
  for (int i = 0; looks && i < GetMenuItemCount(looks); ++i) {
    char text[128] = "";
    GetMenuStringA(looks, (UINT)i, text, sizeof text, MF_BYPOSITION);
    items.push_back({GetMenuItemID(looks, i), text, {}});
  }
  if (bar) DestroyMenu(bar);
  return items;
}

}  // namespace

bool CMainFrame::createRibbonInterface() {
  // Commands get the toolbars' pictures, as the classic bars would give
  // them (menus and the quick-access toolbar show them).
  for (int strip : {IDR_TB_STANDARD, IDR_TB_NAVIGATION, IDR_TB_ZOOM, IDR_TB_PAGEDISPLAY, IDR_TB_ROTATE, IDR_TB_TOOLS,
                    IDR_TB_FIND}) {
    std::vector<uint32_t> ids;
    int width = 16;
    if (fw::loadToolbarResource((UINT)strip, ids, &width)) fw::CommandImages::instance().addBitmapResource((UINT)strip, ids, width);
  }
  if (!ribbon_.createRibbon(this, 59398)) return false;
  using Item = fw::RibbonItem;
  using Kind = fw::RibbonItem::Kind;
  using Entry = fw::RibbonMenuItem;
  // The application button and its menu, the main category "File": each
  // entry with its picture of the File images; Print's children under the
  // label "Print"; the recent documents beside them, 300 wide.
  ribbon_.setApplicationImages(IDB_RIBBON_APP_BUTTON, IDB_RIBBON_FILE_SMALL, IDB_RIBBON_FILE_LARGE);
  Entry printLabel{0, "Print", {}};
  printLabel.label = true;
  ribbon_.setApplicationButton(loadResourceString(260),
                               {{ID_FILE_OPEN, "&Open...", {}, 1},
                                {ID_FILE_PRINT,
                                 "&Print...",
                                 {printLabel,
                                  {ID_QUICK_PRINT, "&Quick Print", {}, 3},
                                  {ID_FILE_PRINT_SETUP, "Print &Setup...", {}, 4}},
                                 2},
                                {0, "", {}},
                                {ID_PROPERTIES, "Propert&ies...", {}, 0},
                                {ID_APP_EXIT, "E&xit", {}, 5}},
                               loadResourceString(272), 300);
  // The Home category with its small and large images: Find (image 4)
  // and Select (image 7), each with its menu.
  Item find{Kind::menuButton, ID_EDIT_FIND, "Find", {{ID_EDIT_FIND, "&Find...", {}}, {32771, "&Go To...", {}}}};
  find.image = 4;
  Item select{Kind::menuButton, ID_RIBBON_SELECT, "Select",
              {{ID_EDIT_SELECT_ALL, "Select &All", {}},
               {32773, "Select &Objects", {}},
               {32774, "Select Text with Similar &Formatting", {}}}};
  select.image = 7;
  select.menuOnly = true;
  Item statusBox{Kind::checkBox, ID_VIEW_STATUS_BAR, loadResourceString(289), {}};
  fw::RibbonCategory home{"&Home", {{loadResourceString(280), {find, select}}, {loadResourceString(290), {statusBox}}}};
  home.smallImages = IDB_RIBBON_HOME_SMALL;
  home.largeImages = IDB_RIBBON_HOME_LARGE;
  // Undo and Redo are offered only for the quick-access toolbar (no
  // command answers them: they stay disabled there).
  Item undo{Kind::button, ID_EDIT_UNDO, "Undo", {}}, redo{Kind::button, ID_EDIT_REDO, "Redo", {}};
  undo.image = 10;
  redo.image = 11;
  home.hidden = {undo, redo};
  ribbon_.addCategory(home);
  Item style{Kind::menuButton, 0, loadResourceString(286), looksMenu()};
  style.description = loadResourceString(287);
  style.tooltip = loadResourceString(288);
  ribbon_.addTabElement(style);
  ribbon_.setPanelImages(IDB_RIBBON_HOME_SMALL);
  Item about{Kind::button, ID_APP_ABOUT, "", {}};
  about.image = 0;
  ribbon_.addTabElement(about);
  ribbon_.setQuickAccess({ID_FILE_OPEN, ID_QUICK_PRINT});
  // The Style menu applies the chosen look at once and marks the one in use.
  onCommandRange(210, 218, [](uint32_t id) { applyLook((int)id); });
  for (uint32_t id = 210; id <= 218; ++id)
    onCommandUpdate(id, [id](fw::CommandState& s) { s.setRadio(theApp.look == (int)id); });
  if (!ribbonStatus_.createBar(this, ID_VIEW_STATUS_BAR)) return false;
  ribbonStatus_.addPane(124, 150, "Page Size", fw::StatusShown::always);
  ribbonStatus_.addZoomSlider(ID_ZOOM_SLIDER, 100, 24, 12, true, "Zoom Slider");
  return true;
}

}  // namespace pgapp
