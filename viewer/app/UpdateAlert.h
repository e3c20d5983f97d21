// The main frame's side of the update check: every two minutes (while the
// preference is on and no alert shows) a fetch starts on a worker thread;
// when it finds a newer version the desktop alert slides in, and its link
// prepares the update and quits. Windows only.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "viewer/app/UpdateCheck.h"

namespace pgapp {

// Messages and identifiers of the check.
constexpr UINT_PTR kUpdateTimer = 110;
constexpr UINT kUpdateTimerPeriod = 120000;
constexpr UINT kMsgVersionFetched = WM_APP + 0x110;
constexpr UINT IDD_UPDATE_ALERT = 345;

class UpdateMonitor {
public:
  // Starts the two-minute timer on the frame, through start (tests see
  // what it is given).
  using TimerStart = UINT_PTR(WINAPI*)(HWND, UINT_PTR, UINT, TIMERPROC);
  void attach(HWND frame, TimerStart start = SetTimer);
  void detach();
  // The frame's messages: true when this was one of the check's (the timer,
  // the fetch's answer, the alert's close).
  bool handle(UINT msg, WPARAM wp, LPARAM lp);
  // What the timer does: starts a fetch when the preference is on, no
  // alert shows and no fetch runs (tests call it in place of the timer).
  void check();
  bool alertShowing() const { return alertShowing_; }
  POINT alertPosition() const { return alertPos_; }

private:
  void fetched();
  void showAlert(const VersionNumbers& v);
  HWND frame_ = nullptr;
  std::unique_ptr<VersionFetch> fetch_;
  bool alertShowing_ = false;
  POINT alertPos_{-1, -1};
};

// The version the last check found newer, as numbers (never the server's text).
VersionNumbers& availableVersion();

}  // namespace pgapp
