// Values shared by every control window: the document list, colours, the
// find state and the paths of the start-up files. Used from the
// user-interface thread, except the stop flags.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "viewer/control/ControlTypes.h"
#include "viewer/control/DocRecord.h"

namespace viewctl {

enum ControlColor : int {
  colorBackground = 1,
  colorPage = 2,
  colorPageFrame = 3,
  colorBorder = 4,
  colorBorderFocus = 5,
  colorBorderHover = 6,
};

// Size of the find text's buffer in UTF-16 units, terminator included.
constexpr size_t findTextUnits = 128;

// Told of each page slice that painting renders (page, slice in page
// pixels); benchmarks and tests count the work through it.
using SliceRenderHook = void (*)(void* data, int32_t page, const ControlRect& slice);

// Told of each address handed to the system shell in place of the shell;
// tests see there what a click would open.
using ShellOpenHook = void (*)(void* data, const char* address);

struct PrintJobSettings;
struct PrintJobRequest;
struct PrintJobResult;
// Told of each print job before it runs (no result yet) and after it
// (with its result); tests see the sheets there. While set, a failed job
// shows no message box.
using PrintJobHook = void (*)(void* data, const PrintJobSettings* settings, const PrintJobRequest* request,
                              const PrintJobResult* result);

struct ControlState {
  SliceRenderHook sliceRenderHook = nullptr;
  void* sliceRenderHookData = nullptr;
  ShellOpenHook shellOpenHook = nullptr;
  void* shellOpenHookData = nullptr;
  PrintJobHook printJobHook = nullptr;
  void* printJobHookData = nullptr;
  DocList docs;
  // COLORREF values (0x00BBGGRR), index = colour number - 1.
  uint32_t colors[6] = {0xABABAB, 0xFFFFFF, 0x202020, 0xABABAB, 0xFF6633, 0x0099FF};
  WindowRef fullScreenParent = nullptr;
  int instanceCount = 0;
  // Set while the scroll bars are being changed (their own size messages
  // come back through updateScrollBars).
  bool scrollBarBusy = false;
  // Stop requests of a running find and of a print job. Each has its own
  // flag, and painting reads neither: a repaint between two pages must not
  // swallow a request meant for the search or the job.
  std::atomic<bool> findStopRequested{false};
  std::atomic<bool> printCancelRequested{false};
  std::u16string findText;  // at most findTextUnits - 1 units
  int32_t findOptions = 1;
  // Where find progress goes (message number and window); no window: the
  // first search started by message 1037 picks 1025 and the top-level window.
  uint32_t findNotifyMessage = 0;
  WindowRef findNotifyWindow = nullptr;
  // The open Find dialog; the find thread reads it.
  std::atomic<WindowRef> findDialogWindow{nullptr};

  // The mouse tools' drag: client pixels while dragging, then layout pixels.
  ControlRect dragRect{0, 0, 0, 0};
  bool dragActive = false;
  // What lies under the pointer: the page of a link, web-address text or
  // form field (0 none), the annotation kind and the page text there.
  int32_t hoverPage = 0;
  int32_t hoverAnnotKind = -1;
  std::u16string hoverText;  // at most 255 units

  // Engine calls under way that may run the link handler (clicks, 1042,
  // 1043), and the documents closed meanwhile: the engine is still inside
  // them, so they are deleted when the outermost call is over.
  int engineCallDepth = 0;
  std::vector<DocHandle> closingDocuments;

  bool settingsLoaded = false;
  // The per-process folder that holds the temporary data archive and the
  // standard font copies (empty until made).
  std::string privateFolder;
  std::string dataArchivePath;
  std::string fontCopyPath;
  // Copies of the archive's standard fonts made for want of system ones.
  std::vector<std::string> fallbackFontPaths;
  // Translations: the ini path (at most 255 characters) and the language
  // (at most 31); the first non-empty language found stays.
  std::string translationIniPath;
  std::string translationLanguage;
};

ControlState& controlState();

// Sets colour 1..6 and returns its previous value; other numbers change
// nothing and give 0.
uint32_t setControlColor(int number, uint32_t color);

}  // namespace viewctl
