// The preferences sheet and the document-properties sheet, on the
// framework's property sheets. Windows only.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <deque>
#include <memory>

#include "viewer/app/FontListJob.h"
#include "viewer/control/ControlTypes.h"
#include "viewer/framework/Controls.h"
#include "viewer/framework/PropertySheet.h"

namespace pgapp {

// The settings reader: applies the look, then reads the preference values
// (the main frame calls it while it is being created).
void readPreferences();
// Switches the program's look at once and keeps it for the next start.
void applyLook(int look);
// 1 when a file can be created and written in the program's folder.
int testProgramFolderWritable();

class CGeneralPage : public fw::PropertyPage {
 public:
  CGeneralPage();
  ~CGeneralPage() override;
  bool onInitDialog() override;
  bool onControlCommand(int id, int code, HWND control) override;
  bool onApply() override;

 private:
  HMENU looks_ = nullptr;
  fw::MenuButton lookButton_;
  int chosenLook_ = 0;
};

class CPageDisplayPage : public fw::PropertyPage {
 public:
  CPageDisplayPage();
  bool onInitDialog() override;
  bool onControlCommand(int id, int code, HWND control) override;
  bool onApply() override;

 private:
  void enableLayoutControls();
  void showZoomInUse();
};

class CUnitsPage : public fw::PropertyPage {
 public:
  CUnitsPage();
  bool onInitDialog() override;
  bool onControlCommand(int id, int code, HWND control) override;
  bool onApply() override;
};

class CPreferencesDlg : public fw::PropertySheetDialog {
 public:
  // initialPage: 0 General, 1 Page Display, 2 Units.
  explicit CPreferencesDlg(int initialPage);

 private:
  CGeneralPage general_;
  CPageDisplayPage display_;
  CUnitsPage units_;
};

class CDescPage : public fw::PropertyPage {
 public:
  explicit CDescPage(viewctl::DocHandle doc);
  bool onSetActive() override;

 private:
  viewctl::DocHandle doc_;
  bool filled_ = false;
};

class CSecurityPage : public fw::PropertyPage {
 public:
  explicit CSecurityPage(viewctl::DocHandle doc);
  bool onSetActive() override;

 private:
  viewctl::DocHandle doc_;
};

// The fonts tree, filled by a worker thread (FontListJob) whose lines
// arrive as posted messages; Cancel stops the worker and waits for it while
// answering messages sent to this thread.
class CFontsPage : public fw::PropertyPage {
 public:
  // The message that says the worker queued lines.
  static constexpr UINT msgFontLines = WM_APP + 54;
  explicit CFontsPage(viewctl::DocHandle doc);
  ~CFontsPage() override;
  bool onSetActive() override;
  void onReset() override;
  bool onMessage(UINT msg, WPARAM wParam, LPARAM lParam, INT_PTR& result) override;

 private:
  void stopWorker();
  void showLines();

  viewctl::DocHandle doc_;
  HIMAGELIST images_ = nullptr;
  std::unique_ptr<FontListJob> job_;
  std::deque<FontListEvent> pending_;  // taken from the job, not yet shown
  HANDLE worker_ = nullptr;
};

class CPropertiesDlg : public fw::PropertySheetDialog {
 public:
  explicit CPropertiesDlg(viewctl::DocHandle doc);

 private:
  CDescPage desc_;
  CSecurityPage security_;
  CFontsPage fonts_;
};

}  // namespace pgapp
