// Types shared by the view control's portable and Windows parts. Window
// handles, message arguments and notification values are pointer-sized:
// some of them carry pointers (a document handle, a rectangle, a text).
#pragma once

#include <cstdint>

class PDFFile;

namespace viewctl {

// A control window as the portable code sees it (an HWND on Windows).
using WindowRef = void*;
// The document handle: the engine object's address.
using DocHandle = PDFFile*;

using MessageWParam = uintptr_t;
using MessageLParam = intptr_t;
using MessageResult = intptr_t;

struct ControlRect {
  int32_t left, top, right, bottom;
};

struct ControlPoint {
  int32_t x, y;
};

// Last-error codes of the control.
enum ControlError : uint32_t {
  errCannotOpen = 7001,
  errPasswordNeeded = 7002,
  errNotOpen = 7003,
  errNoDocument = 7004,
  errBadPage = 7005,
  errNoCopyPermission = 7006,
  errNoPrintPermission = 7007,
  errPrinterSetup = 7008,
  errExportKind = 7021,
  errExportNotReady = 7022,
  errExportFailed1 = 7031,
  errExportFailed2 = 7032,
  errInvalidParameter = 87,
};

// Control messages.
enum ControlMessage : uint32_t {
  msgAttach = 1025,
  msgDetach = 1026,
  msgSetColor = 1027,
  msgBorderSides = 1028,
  msgGoToPage = 1029,
  msgNextPage = 1030,
  msgPreviousPage = 1031,
  msgGetZoom = 1032,
  msgHasSelection = 1033,
  msgSelectAll = 1034,
  msgCopyText = 1035,
  msgPrint = 1036,
  msgFind = 1037,
  msgPageToClient = 1038,
  msgClientToPage = 1039,
  msgViewRotation = 1040,
  msgPageRotation = 1041,
  msgLinkAction = 1042,
  msgOpenAction = 1043,
  msgTool = 1044,
  msgLayoutFlags = 1045,
  msgDisplayMode = 1046,
  msgLinkTargetPage = 1047,
  msgLargestVisiblePage = 1048,
  msgVisiblePart = 1049,
  msgZoomToRect = 1050,
  msgAutoScroll = 1051,
  msgSelectionBounds = 1052,
  msgSelectRect = 1053,
  msgShowSelection = 1054,
  msgSelectedText = 1055,
  msgExtendSelection = 1056,
  msgLinkOptions = 1057,
  msgFindFinished = 1281,
};

// Notification codes sent to the parent window.
enum NotifyCode : uint32_t {
  notifyOpenFile = 1,
  notifyPage = 2,
  notifyScroll = 3,
  notifyLaunch = 4,
  notifyGoBack = 5,
  notifyGoForward = 6,
  notifyQuit = 7,
};

// Sets the calling thread's last-error value.
void setControlLastError(uint32_t code);
// The calling thread's last-error value.
uint32_t getControlLastError();

}  // namespace viewctl
