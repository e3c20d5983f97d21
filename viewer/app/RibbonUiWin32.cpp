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
  // Commands get the toolbars' pictures, as the classic bars would give them.
  for (int strip : {IDR_TB_STANDARD, IDR_TB_NAVIGATION, IDR_TB_ZOOM, IDR_TB_PAGEDISPLAY, IDR_TB_ROTATE, IDR_TB_TOOLS,
                    IDR_TB_FIND, IDR_RIBBON_HOME}) {
    std::vector<uint32_t> ids;
    int width = 16;
    if (!fw::loadToolbarResource((UINT)strip, ids, &width)) continue;
    fw::CommandImages::instance().addBitmapResource((UINT)strip, ids, width);
    // Quick Print shows the Print picture.
    if (strip == IDR_TB_STANDARD) {
      for (uint32_t& id : ids)
        if (id == ID_FILE_PRINT) id = ID_QUICK_PRINT;
      fw::CommandImages::instance().addBitmapResource((UINT)strip, ids, width);
    }
  }
  if (!ribbon_.createRibbon(this, 59398)) return false;
  using Item = fw::RibbonItem;
  using Kind = fw::RibbonItem::Kind;
  ribbon_.setApplicationButton(loadResourceString(260),
                               {{ID_FILE_OPEN, "&Open...", {}},
                                {0, "&Print", {{ID_FILE_PRINT, "&Print...", {}},
                                               {ID_QUICK_PRINT, "&Quick Print", {}},
                                               {ID_FILE_PRINT_SETUP, "Print &Setup...", {}}}},
                                {0, "", {}},
                                {ID_PROPERTIES, "Propert&ies...", {}},
                                {0, "", {}},
                                {ID_APP_EXIT, "E&xit", {}}},
                               loadResourceString(272));
  Item find{Kind::menuButton, ID_EDIT_FIND, "Find", {{ID_EDIT_FIND, "&Find...", {}}, {32771, "&Go To...", {}}}};
  Item select{Kind::menuButton, 0, "Select",
              {{ID_EDIT_SELECT_ALL, "Select &All", {}},
               {32773, "Select &Objects", {}},
               {32774, "Select Text with Similar &Formatting", {}}}};
  Item statusBox{Kind::checkBox, ID_VIEW_STATUS_BAR, loadResourceString(289), {}};
  // Undo and Redo are offered only for the quick-access toolbar (no
  // command answers them: they stay disabled there).
  fw::RibbonCategory home{"&Home", {{loadResourceString(280), {find, select}}, {loadResourceString(290), {statusBox}}}};
  home.hidden = {Item{Kind::button, ID_EDIT_UNDO, "Undo", {}}, Item{Kind::button, ID_EDIT_REDO, "Redo", {}}};
  ribbon_.addCategory(home);
  Item style{Kind::menuButton, 0, loadResourceString(286), looksMenu()};
  style.description = loadResourceString(287);
  style.tooltip = loadResourceString(288);
  ribbon_.addTabElement(style);
  ribbon_.addTabElement(Item{Kind::button, ID_APP_ABOUT, "", {}});
  ribbon_.setQuickAccess({ID_FILE_OPEN, ID_QUICK_PRINT});
  // The Style menu applies the chosen look at once and marks the one in use.
  onCommandRange(210, 218, [](uint32_t id) { applyLook((int)id); });
  for (uint32_t id = 210; id <= 218; ++id)
    onCommandUpdate(id, [id](fw::CommandState& s) { s.setRadio(theApp.look == (int)id); });
  if (!ribbonStatus_.createBar(this, ID_VIEW_STATUS_BAR)) return false;
  ribbonStatus_.addPane(124, 150);
  ribbonStatus_.addZoomSlider(ID_ZOOM_SLIDER, 100, 24, 12, true);
  return true;
}

}  // namespace pgapp
