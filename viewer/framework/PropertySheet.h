// Property sheets (PropertySheetDialog: the system headers make
// "PropertySheet" a macro): pages (child dialogs from resource or memory templates)
// shown as tabs or as a list of pages on the left, with OK, Cancel and
// Apply; a page marks itself modified, which enables Apply; OK and Apply
// have each page that has been shown store its values. Windows only.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "viewer/framework/Dialog.h"

namespace fw {

class PropertySheetDialog;

class PropertyPage : public Dialog {
 public:
  explicit PropertyPage(UINT templateId, const std::string& title = std::string());
  explicit PropertyPage(const DialogTemplate& tmpl, const std::string& title = std::string());
  // Becoming the shown page; false refuses (the sheet stays where it is).
  virtual bool onSetActive() { return true; }
  // Leaving the page: the default takes the controls' data and refuses
  // when that fails.
  virtual bool onKillActive() { return updateData(true); }
  // OK or Apply, for a page that has been shown; false stops the apply.
  virtual bool onApply() { return true; }
  // Cancel, for a page that has been shown.
  virtual void onReset() {}
  void setModified(bool modified = true);
  bool isModified() const { return modified_; }
  bool wasShown() const { return shown_; }
  PropertySheetDialog* sheet() const { return sheet_; }
  std::string title() const;
  // Template size in dialog units (from the template's header).
  SIZE templateSize() const;
  // Pages end through their sheet.
  void onOK() override {}
  void onCancel() override {}
  // Changes that the page's own initialisation makes (its controls being
  // filled) do not mark it modified.
  LRESULT windowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  friend class PropertySheetDialog;
  bool createInSheet(PropertySheetDialog* sheet);
  std::string title_;
  bool modified_ = false;
  bool shown_ = false;
  bool initialising_ = false;
  PropertySheetDialog* sheet_ = nullptr;
};

class PropertySheetDialog : public Dialog {
 public:
  enum class Style { automatic, tabs, list };  // automatic: by the look
  static constexpr int applyId = 0x3021;
  static constexpr int navigationId = 0x3020;  // the tab control or list
  static constexpr int listWidth = 100;

  PropertySheetDialog(const std::string& caption, HWND parent = nullptr, int initialPage = 0);
  void addPage(PropertyPage* page);  // not owned; before the sheet is made
  void setStyle(Style s) { style_ = s; }
  Style effectiveStyle() const;
  void setApplyButton(bool shown) { applyShown_ = shown; }
  // The OK button is hidden as soon as the sheet's window exists.
  void hideOkButton() { okHidden_ = true; }

  int pageCount() const { return (int)pages_.size(); }
  PropertyPage* page(int i) const { return pages_[(size_t)i]; }
  int activeIndex() const { return active_; }
  // Shows page i (asking the shown page and the new one); false when
  // refused.
  bool setActivePage(int i);
  // Apply on every page that has been shown; false when one refused.
  bool applyAll();
  void pageModified();

  bool onInitDialog() override;
  void onOK() override;
  void onCancel() override;
  bool onControlCommand(int id, int code, HWND control) override;
  bool onNotify(NMHDR* header, LRESULT& result) override;

 private:
  std::vector<PropertyPage*> pages_;
  std::string caption_;
  int initial_;
  int active_ = -1;
  Style style_ = Style::automatic;
  bool applyShown_ = true;
  bool okHidden_ = false;
  HWND nav_ = nullptr;
  RECT pageArea_{};
};

}  // namespace fw
