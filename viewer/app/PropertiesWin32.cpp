#include <windows.h>
#include <commctrl.h>

#include <vector>

#include "viewer/app/AppSheets.h"
#include "viewer/app/AppWindows.h"
#include "viewer/app/PropertyTexts.h"
#include "viewer/app/SheetResources.h"
#include "viewer/control/HandleApi.h"

namespace pgapp {

using namespace viewctl;

namespace {

constexpr int propsInfoSlot = 1024;
constexpr int propsResolutionLabel = 1244;  // the "Resolution:" label beside 1044

DWORD WINAPI propsFontWorker(void* job) {
  static_cast<FontListJob*>(job)->run();
  return 0;
}

}  // namespace

// ---------------------------------------------------------------- Description

CDescPage::CDescPage(DocHandle doc) : fw::PropertyPage(IDD_PROPS_DESC, "Description"), doc_(doc) {}

bool CDescPage::onSetActive() {
  // Filled once: the document does not change while the sheet is open, and
  // a second reading would wait for the document's lock behind the fonts
  // worker.
  if (filled_) return true;
  std::vector<char> info(8 * propsInfoSlot, '\0');
  if (!pdfGetDocInfo(doc_, info.data())) return false;
  auto slot = [&info](int i) { return std::string(&info[(size_t)i * propsInfoSlot]); };
  // In points whatever the view's zoom (the record's size follows it).
  int w = 0, h = 0;
  std::string size = pdfGetPageSizeAtDpi(doc_, 1, 72.0f, &w, &h) ? pageSizeInches(w, h) : std::string();
  setItemText(IDC_DESC_TITLE, slot(0));
  setItemText(IDC_DESC_AUTHOR, slot(4));
  setItemText(IDC_DESC_SUBJECT, slot(1));
  setItemText(IDC_DESC_KEYWORDS, slot(2));
  setItemText(IDC_DESC_CREATED, slot(5));
  setItemText(IDC_DESC_MODIFIED, slot(7));
  setItemText(IDC_DESC_CREATOR, slot(6));
  setItemText(IDC_DESC_VERSION, pdfVersionText(pdfGetVersion(doc_)));
  setItemText(IDC_DESC_PRODUCER, slot(3));
  setItemText(IDC_DESC_PAGE_SIZE, size);
  setItemText(IDC_DESC_PAGES, std::to_string(pdfGetPageCount(doc_)));
  filled_ = true;
  return true;
}

// ---------------------------------------------------------------- Security

CSecurityPage::CSecurityPage(DocHandle doc) : fw::PropertyPage(IDD_PROPS_SECURITY, "Security"), doc_(doc) {}

bool CSecurityPage::onSetActive() {
  int32_t s = pdfGetSecurityInfo(doc_);
  int32_t p = pdfGetPermissions(doc_);
  for (const SecurityLine& line : securityLines(s < 0 ? 0 : s, p < 0 ? 0 : p)) {
    setItemText(line.control, line.text);
    int show = line.shown ? SW_SHOW : SW_HIDE;
    ShowWindow(item(line.control), show);
    if (line.control == IDC_SEC_RESOLUTION) ShowWindow(item(propsResolutionLabel), show);
  }
  return true;
}

// ---------------------------------------------------------------- Fonts

CFontsPage::CFontsPage(DocHandle doc) : fw::PropertyPage(IDD_PROPS_FONTS, "Fonts"), doc_(doc) {}

CFontsPage::~CFontsPage() {
  stopWorker();
  if (images_) ImageList_Destroy(images_);
}

bool CFontsPage::onSetActive() {
  if (job_) return true;  // the first activation only
  images_ = ImageList_Create(16, 16, ILC_COLOR8 | ILC_MASK, 2, 2);
  if (images_) {
    HBITMAP strip = LoadBitmapA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDB_FONT_IMAGES));
    if (strip) {
      ImageList_AddMasked(images_, strip, RGB(192, 192, 192));
      DeleteObject(strip);
    }
    SendMessageA(item(IDC_FONT_TREE), TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(images_));
  }
  // The caption is read here, on this thread: the worker never waits for a
  // window of this thread.
  HWND page = hwnd_;
  job_.reset(new FontListJob(doc_, itemText(IDC_FONT_PROGRESS),
                             [page] { PostMessageA(page, msgFontLines, 0, 0); }));
  worker_ = CreateThread(nullptr, 0, propsFontWorker, job_.get(), 0, nullptr);
  return true;
}

bool CFontsPage::onMessage(UINT msg, WPARAM, LPARAM, INT_PTR& result) {
  if (msg != msgFontLines) return false;
  showLines();
  result = 0;
  return true;
}

void CFontsPage::showLines() {
  if (!job_ || job_->stopRequested()) return;
  HWND tree = item(IDC_FONT_TREE);
  HWND progress = item(IDC_FONT_PROGRESS);
  if (pending_.empty()) {
    std::vector<FontListEvent> more = job_->takeEvents();
    pending_.assign(std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
  }
  // A slice of the lines at a time, drawn once: the messages behind this
  // one (Cancel among them) wait at most a slice.
  SendMessageA(tree, WM_SETREDRAW, FALSE, 0);
  DWORD start = GetTickCount();
  while (!pending_.empty() && GetTickCount() - start < 30) {
    FontListEvent e = std::move(pending_.front());
    pending_.pop_front();
    switch (e.kind) {
      case FontListEvent::progress:
        SetWindowTextA(progress, e.text.c_str());
        ShowWindow(progress, SW_SHOW);
        break;
      case FontListEvent::finished:
        ShowWindow(progress, SW_HIDE);
        break;
      case FontListEvent::font: {
        TVINSERTSTRUCTA in{};
        in.hParent = TVI_ROOT;
        in.hInsertAfter = TVI_LAST;
        in.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_STATE;
        in.item.pszText = const_cast<char*>(e.entry.title.c_str());
        in.item.iImage = in.item.iSelectedImage = e.entry.image;
        in.item.state = in.item.stateMask = TVIS_EXPANDED;  // each font shows its lines
        HTREEITEM font = reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&in)));
        if (!font) break;
        for (const std::string& line : e.entry.lines) {
          TVINSERTSTRUCTA child{};
          child.hParent = font;
          child.hInsertAfter = TVI_LAST;
          child.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
          child.item.pszText = const_cast<char*>(line.c_str());
          child.item.iImage = child.item.iSelectedImage = I_IMAGENONE;
          SendMessageA(tree, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&child));
        }
        break;
      }
    }
  }
  SendMessageA(tree, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(tree, nullptr, TRUE);
  // The rest comes after whatever was queued meanwhile.
  if (!pending_.empty()) PostMessageA(hwnd_, msgFontLines, 0, 0);
}

void CFontsPage::onReset() { stopWorker(); }

void CFontsPage::stopWorker() {
  if (!worker_) return;
  job_->requestStop();
  // Messages that other threads send to this thread's windows are answered
  // while waiting; nothing else runs.
  while (MsgWaitForMultipleObjects(1, &worker_, FALSE, INFINITE, QS_SENDMESSAGE) == WAIT_OBJECT_0 + 1) {
    MSG m;
    PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
  }
  CloseHandle(worker_);
  worker_ = nullptr;
  job_->takeEvents();  // lines the page will never show
  pending_.clear();
}

// ---------------------------------------------------------------- sheet

CPropertiesDlg::CPropertiesDlg(DocHandle doc)
    : fw::PropertySheetDialog(loadResourceString(IDS_PROPERTIES), theApp.frame() ? theApp.frame()->hwnd() : nullptr, 0),
      desc_(doc),
      security_(doc),
      fonts_(doc) {
  setStyle(sheetUsesPageList(theApp.look) ? Style::list : Style::tabs);
  setApplyButton(false);
  hideOkButton();
  addPage(&desc_);
  addPage(&security_);
  addPage(&fonts_);
}

}  // namespace pgapp
