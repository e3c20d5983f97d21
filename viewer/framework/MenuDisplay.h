// Menus as the framework shows them: each command's picture (from the
// shared command images) beside its item, and the short form of the
// personalised menus with the expand entry at its end. Windows only.
#pragma once

#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "viewer/framework/CommandCatalog.h"
#include "viewer/framework/PersonalMenus.h"

namespace fw {

// The expand entry of a short menu (a command no program uses: below the
// system's range, beside the toolbars' options arrow).
constexpr UINT expandMenuId = 0xE7FE;

// The usage of the program's personalised menus.
MenuUsage& menuUsage();

// Puts the picture of every item's command beside it (items that have one
// and no bitmap of their own), in the submenus too when asked.
void addMenuPictures(HMENU popup, bool submenus);

// A copy of popup to show, its submenus copied the same way: the whole
// menu, or its short form (menuUsage) ending in the expand entry when it
// leaves something out. Pictures added. paths, when given, receives each
// copied menu's path of item positions in popup (the copy itself: empty).
HMENU copyMenuForDisplay(HMENU popup, bool shortForm, std::map<HMENU, std::vector<int>>* paths = nullptr);

// WM_MEASUREITEM and WM_DRAWITEM of those pictures and of the expand
// entry, for whichever framework window owns the menu; true when answered.
bool answerMenuItemMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result);

// Every command of a menu bar's popups (their submenus too) into the
// catalog, each under its top menu.
void addMenusToCatalog(CommandCatalog& catalog, HMENU bar);

// The first part of a command's string resource: its prompt for the status
// bar (the part after the newline is its tooltip).
std::string commandPrompt(UINT id);
std::string commandTooltip(UINT id);

}  // namespace fw
