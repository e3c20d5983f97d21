// Dialogs: modal and modeless, from a resource template or a template
// built in memory, with data exchange between controls and members.
// Windows only.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "viewer/framework/Window.h"

namespace fw {

// An in-memory dialog template (dialog units), for the framework's own
// dialogs and for programs without a resource file.
class DialogTemplate {
 public:
  DialogTemplate(const std::string& title, int x, int y, int width, int height,
                 DWORD style = DS_MODALFRAME | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU,
                 const std::string& font = "MS Shell Dlg", int pointSize = 8);
  // Adds a control of a class name ("BUTTON", "EDIT", "STATIC",
  // "LISTBOX", "COMBOBOX" or a registered class).
  DialogTemplate& add(const std::string& cls, const std::string& text, int id, int x, int y, int width, int height,
                      DWORD style, DWORD exStyle = 0);
  const DLGTEMPLATE* data() const { return reinterpret_cast<const DLGTEMPLATE*>(words_.data()); }
  std::vector<BYTE> bytes() const {
    const BYTE* p = reinterpret_cast<const BYTE*>(words_.data());
    return std::vector<BYTE>(p, p + words_.size() * sizeof(WORD));
  }
  // For templates without a caption (child pages).
  void setStyle(DWORD style);

 private:
  void align();
  void addText(const std::string& s);
  std::vector<WORD> words_;
};

// Static texts, check boxes and radio buttons of a dialog made as wide as
// their texts need in the dialog's font, and the dialog as wide as they
// then need: a template laid out for one font cuts its texts off in a wider
// one (Wine's stand-in for "MS Shell Dlg"). A text that wraps within its
// height stays as it is. For WM_INITDIALOG.
void fitTextsToFont(HWND dialog);

// A message box of the dialog font, fitted to its text as above (the
// system's own box sizes its text for one font and, under Wine, draws it in
// another, cutting it off): the text (static 0xFFFF), the icon and buttons
// that flags ask for (MB_OK, MB_OKCANCEL, MB_YESNO, MB_YESNOCANCEL).
// Returns the button's id, as MessageBoxA does.
int messageBox(HWND owner, const std::string& text, const std::string& caption, UINT flags);

class DataExchange {
 public:
  DataExchange(HWND dialog, bool save) : dialog_(dialog), save_(save) {}
  bool saving() const { return save_; }
  bool failed() const { return failed_; }
  // Edit or static text.
  void text(int id, std::string& value);
  // A decimal number in an edit box; a text that is no number fails the
  // exchange when saving.
  void number(int id, int& value);
  // Check box: 0, 1 or 2 (indeterminate).
  void check(int id, int& value);
  // Radio group starting at firstId (ids in a row): index or -1.
  void radio(int firstId, int count, int& value);
  // Selected item of a combo box or list box, -1 for none.
  void comboIndex(int id, int& value);
  void listIndex(int id, int& value);
  void fail() { failed_ = true; }

 private:
  HWND dialog_;
  bool save_;
  bool failed_ = false;
};

class Dialog : public Window {
 public:
  // From the resource templateId.
  explicit Dialog(UINT templateId, HWND parent = nullptr);
  // From a template in memory (copied).
  explicit Dialog(const DialogTemplate& tmpl, HWND parent = nullptr);
  ~Dialog() override;

  // Runs modally; the code given to endDialog, or -1 when the dialog
  // could not be made.
  INT_PTR doModal();
  // Creates the dialog modeless (its window lives until destroy()).
  bool createModeless(HWND parent = nullptr);
  bool isModal() const { return modal_; }
  void endDialog(INT_PTR code);

  // Initialisation: the default exchanges data into the controls and
  // lets the system put the focus (true).
  virtual bool onInitDialog();
  // OK: the data comes out of the controls; the dialog ends with IDOK
  // unless the exchange failed.
  virtual void onOK();
  virtual void onCancel();
  virtual void doDataExchange(DataExchange& dx) {}
  bool updateData(bool save);
  // A control notification (WM_COMMAND with a code) not in the command
  // table; true when handled.
  virtual bool onControlCommand(int id, int code, HWND control) { return false; }
  // Any other message; true when handled (result is the dialog result).
  virtual bool onMessage(UINT msg, WPARAM wParam, LPARAM lParam, INT_PTR& result) { return false; }

  // Makes the template a child window's (no caption, no frame), for
  // dialogs placed inside other windows (pages, alerts).
  void useAsChild();
  HWND item(int id) const { return GetDlgItem(hwnd_, id); }
  std::string itemText(int id) const;
  void setItemText(int id, const std::string& text);
  void setParentWindow(HWND parent) { parent_ = parent; }
  HWND parentWindow() const { return parent_; }

  LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  LRESULT defaultProc(UINT msg, WPARAM wParam, LPARAM lParam) override { return 0; }

  static INT_PTR CALLBACK dialogProc(HWND w, UINT msg, WPARAM wParam, LPARAM lParam);

 protected:
  UINT templateId_ = 0;
  std::vector<BYTE> memoryTemplate_;
  HWND parent_ = nullptr;
  bool modal_ = false;
};

}  // namespace fw
