// Command and window identifiers that the framework itself handles or
// places; the values are the system's conventional ones, so that resource
// files that name them keep working.
#pragma once

#include <cstdint>

namespace fw {
namespace cmd {
constexpr uint32_t fileNew = 57600;
constexpr uint32_t fileOpen = 57601;
constexpr uint32_t fileClose = 57602;
constexpr uint32_t fileSave = 57603;
constexpr uint32_t fileSaveAs = 57604;
constexpr uint32_t filePrintSetup = 57606;
constexpr uint32_t filePrint = 57607;
constexpr uint32_t fileSendMail = 57612;
constexpr uint32_t recentFileFirst = 57616;  // 16 entries
constexpr uint32_t recentFileLast = 57631;
constexpr uint32_t editCopy = 57634;
constexpr uint32_t editFind = 57636;
constexpr uint32_t editSelectAll = 57642;
constexpr uint32_t editUndo = 57643;
constexpr uint32_t editRedo = 57644;
constexpr uint32_t windowNew = 57648;
constexpr uint32_t windowArrange = 57649;
constexpr uint32_t windowCascade = 57650;
constexpr uint32_t windowTileHorz = 57651;
constexpr uint32_t windowTileVert = 57652;
constexpr uint32_t appAbout = 57664;
constexpr uint32_t appExit = 57665;
constexpr uint32_t viewToolbar = 59392;
constexpr uint32_t viewStatusBar = 59393;
constexpr uint32_t firstMdiChild = 0xFF00;
}  // namespace cmd

namespace wid {
constexpr uint32_t toolbar = 59392;
constexpr uint32_t statusBar = 59393;
constexpr uint32_t menuBar = 59398;
constexpr uint32_t paneFirst = 59648;  // the view inside a frame
constexpr uint32_t mdiClient = 59648;
constexpr uint32_t userToolbarFirst = 59432;
constexpr uint32_t userToolbarLast = 59441;
}  // namespace wid

// Messages the framework sends to its own windows.
namespace msg {
constexpr unsigned idleUpdate = 0x0363;    // a bar or pane updates its elements
constexpr unsigned setMessageText = 0x0362;  // status text, wParam string id or 0 with lParam text
constexpr unsigned alertClosed = 0x8000 + 0x3A0;  // to the alert's owner; lParam the DesktopAlert
}  // namespace msg

}  // namespace fw
