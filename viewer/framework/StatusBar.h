// The status bar: a message pane that stretches and indicator panes whose
// widths come from their texts, updated at idle through update handlers.
// Windows only.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "viewer/framework/Frame.h"

namespace fw {

class StatusBar : public ControlBar {
 public:
  // indicators: command ids of the panes; 0 is the stretching message
  // pane. An indicator's width is that of its string resource's text
  // (a run of blanks sizes it), or the width given by setPaneWidth.
  bool createBar(FrameWindow* frame, const std::vector<UINT>& indicators, UINT id = 59393);
  int thickness(int length) const override;
  void idleUpdate(FrameWindow* target) override;
  int paneCount() const { return (int)ids_.size(); }
  int indexOf(UINT id) const;
  UINT paneId(int index) const { return ids_[(size_t)index]; }
  void setPaneText(int index, const std::string& text);
  std::string paneText(int index) const;
  void setPaneWidth(int index, int pixels);
  bool paneEnabled(int index) const { return enabled_[(size_t)index]; }
  void layoutPanes();
  // A click on an indicator pane routes its id as a command.
  bool onNotify(NMHDR* header, LRESULT& result) override;
  LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  std::vector<UINT> ids_;
  std::vector<int> widths_;
  std::vector<std::string> texts_;
  std::vector<bool> enabled_;
};

}  // namespace fw
