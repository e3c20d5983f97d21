// The Windows... dialog of an MDI frame: the open document windows in a
// list; activate one, close the selected ones. Windows only.
#pragma once

#include "viewer/framework/Dialog.h"

namespace fw {

class MdiFrame;

class WindowsDialog : public Dialog {
 public:
  static constexpr int listId = 100;
  static constexpr int activateId = 101;
  static constexpr int closeId = 102;
  static constexpr int saveId = 16921;
  explicit WindowsDialog(MdiFrame* frame);
  bool onInitDialog() override;
  bool onControlCommand(int id, int code, HWND control) override;
  void fillList();

 private:
  MdiFrame* frame_;
};

}  // namespace fw
