// Printing from the control window under Windows: a PostScript printer of
// Wine's own driver (a small card-sized PPD of ours), its port a file; the
// print dialog driven through a CBT hook (range, 2 x 2, preview pixels, OK
// disabled for a range without pages, Cancel), quick print, and jobs whose
// printed files the check script renders with gs (print-out folder,
// PG_PRINT_OUT).
#include <windows.h>
#include <winspool.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "viewer/control/ControlState.h"
#include "viewer/control/DocRecord.h"
#include "viewer/control/HandleApi.h"
#include "viewer/control/PrintJob.h"
#include "viewer/control/SettingsLoader.h"
#include "viewer/control/ViewWindow.h"
#include "tests/support/ScratchFile.h"
#include "tests/support/Win32Printer.h"
#include "tests/viewer_control/ShownDocument.h"
#include "tests/viewer_control/Win32Pixels.h"

using namespace viewctl;

namespace printwin32test {

const char* const printerName = "Pagora Test Printer";

const char* const ppdText =
    "*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*FileVersion: \"1.0\"\n*LanguageVersion: English\n"
    "*LanguageEncoding: ISOLatin1\n*PCFileName: \"PGTEST.PPD\"\n*Manufacturer: \"Pagora\"\n"
    "*Product: \"(Pagora Test)\"\n*PSVersion: \"(3010) 0\"\n*ModelName: \"Pagora Test Printer\"\n"
    "*ShortNickName: \"Pagora Test Printer\"\n*NickName: \"Pagora Test Printer\"\n*LanguageLevel: \"2\"\n"
    "*ColorDevice: True\n*DefaultColorSpace: RGB\n*FileSystem: False\n*Throughput: \"1\"\n"
    "*DefaultResolution: 300dpi\n"
    "*OpenUI *PageSize/Page Size: PickOne\n*OrderDependency: 10 AnySetup *PageSize\n*DefaultPageSize: Card\n"
    "*PageSize Card/Card: \"<</PageSize[216 288]/ImagingBBox null>>setpagedevice\"\n*CloseUI: *PageSize\n"
    "*OpenUI *PageRegion: PickOne\n*OrderDependency: 10 AnySetup *PageRegion\n*DefaultPageRegion: Card\n"
    "*PageRegion Card/Card: \"<</PageSize[216 288]/ImagingBBox null>>setpagedevice\"\n*CloseUI: *PageRegion\n"
    "*DefaultImageableArea: Card\n*ImageableArea Card/Card: \"0 0 216 288\"\n"
    "*DefaultPaperDimension: Card\n*PaperDimension Card/Card: \"216 288\"\n"
    "*DefaultFont: Courier\n*Font Courier: Standard \"(002.004S)\" Standard ROM\n";

// Where printed files go: PG_PRINT_OUT (a Unix folder) or the scratch
// folder, as a Windows path with a trailing separator.
std::string outputFolder() {
  const char* env = std::getenv("PG_PRINT_OUT");
  if (!env || !*env) return scratchDir();
  std::string dir = std::string("Z:") + env;
  for (char& c : dir)
    if (c == '/') c = '\\';
  CreateDirectoryA(dir.c_str(), nullptr);
  return dir + "\\";
}

std::string portFile() { return outputFolder() + "port.ps"; }

// The print-out folder is emptied before any test of a run: a print that
// does not happen this run leaves its file missing for the check script,
// rather than an earlier run's file in its place.
class ClearPrintOut : public ::testing::Environment {
 public:
  void SetUp() override {
    const char* env = std::getenv("PG_PRINT_OUT");
    if (!env || !*env) return;
    const std::string dir = outputFolder();
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA((dir + "*.ps").c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return;
    do {
      if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) DeleteFileA((dir + found.cFileName).c_str());
    } while (FindNextFileA(h, &found));
    FindClose(h);
  }
};
[[maybe_unused]] ::testing::Environment* const clearPrintOut = ::testing::AddGlobalTestEnvironment(new ClearPrintOut);

// Installs the printer once; false when Wine's driver cannot be had.
bool installPrinter() {
  static int state = 0;
  if (state) return state > 0;
  state = -1;
  if (!pgwin::installPostScriptPrinter(printerName, "Pagora Test PostScript", scratchDir() + "pgtest.ppd", ppdText,
                                      portFile()))
    return false;
  SetDefaultPrinterA(printerName);
  state = 1;
  return true;
}

struct JobSeen {
  std::vector<int32_t> pages, sheets;
  uint16_t flags = 0;
  bool aborted = false;
  int32_t printed = 0;
};
std::vector<JobSeen> jobs;
std::string copyAs;  // the next job's printed file is kept under this name

void seeJob(void*, const PrintJobSettings* s, const PrintJobRequest* req, const PrintJobResult* result) {
  if (!result) return;
  JobSeen j;
  j.pages = req->pageList;
  j.sheets = req->sheetList;
  j.flags = s->printFlags;
  j.aborted = result->aborted;
  j.printed = result->sheetsPrinted;
  jobs.push_back(j);
  if (!copyAs.empty()) {
    DeleteFileA((outputFolder() + copyAs).c_str());
    CopyFileA(portFile().c_str(), (outputFolder() + copyAs).c_str(), FALSE);
  }
  DeleteFileA(portFile().c_str());
}

// What the dialog hook does once the print dialog is up: press Cancel, or
// choose a range, the scaling (and pages per sheet or binding) and the
// copies, look at the preview and press OK.
struct DialogPlan {
  bool cancel;
  const char* range;
  int scaling, perSheet, binding, copies;
  bool toFile = false;
  const char* printer = nullptr;  // chosen in the printer box
};
DialogPlan plan;
HWND printDialog = nullptr;
HHOOK cbtHook = nullptr;
std::string dialogPrinter;  // the printer box's text when the dialog came
// Preview pixels of the page border's grey, without and with the border
// checked.
int previewPlainPixels = -1, previewFramePixels = -1, previewWidth = 0;
bool okWithoutPages = true, okWithPages = false, customEnables = false;
std::string sixGives;

void setCombo(HWND d, int id, int index) {
  SendDlgItemMessageA(d, id, CB_SETCURSEL, (WPARAM)index, 0);
  SendMessageA(d, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), (LPARAM)GetDlgItem(d, id));
}

void dumpPixels(const std::string& path, const std::vector<uint32_t>& px, int w, int h) {
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fprintf(f, "P6\n%d %d\n255\n", w, h);
    for (uint32_t p : px) {
      unsigned char rgb[3] = {(unsigned char)(p >> 16), (unsigned char)(p >> 8), (unsigned char)p};
      std::fwrite(rgb, 1, 3, f);
    }
    std::fclose(f);
  }
}

int dialogStep = 0;

// Notes the printer the dialog came with and chooses the plan's.
void notePrinter(HWND d) {
  char name[256] = "";
  GetDlgItemTextA(d, 1139, name, sizeof name);
  dialogPrinter = name;
  if (!plan.printer) return;
  HWND box = GetDlgItem(d, 1139);
  SendMessageA(box, CB_SELECTSTRING, (WPARAM)-1, reinterpret_cast<LPARAM>(plan.printer));
  SendMessageA(d, WM_COMMAND, MAKEWPARAM(1139, CBN_SELCHANGE), reinterpret_cast<LPARAM>(box));
}

// Steps 100 ms apart, so that the dialog is shown and painted between them.
void CALLBACK driveDialog(HWND, UINT, UINT_PTR id, DWORD) {
  HWND d = printDialog;
  HWND preview = GetDlgItem(d, 1158);
  int w = 0, h = 0;
  switch (dialogStep++) {
    case 0:
      notePrinter(d);
      if (plan.cancel) {
        KillTimer(nullptr, id);
        PostMessageA(d, WM_COMMAND, IDCANCEL, 0);
        return;
      }
      SendMessageA(GetDlgItem(d, 1010), BM_CLICK, 0, 0);
      SetDlgItemTextA(d, 1009, "nothing");
      // The preview draws through the dialog's owner-draw message.
      windowPixels(preview, PixelSource::printClient, &w, &h);
      okWithoutPages = IsWindowEnabled(GetDlgItem(d, IDOK)) != 0;
      SetDlgItemTextA(d, 1009, plan.range);
      setCombo(d, 1113, plan.scaling);
      if (plan.perSheet >= 0) {
        // "Custom..." enables the two edits; "6" writes 2 by 3 and disables them.
        setCombo(d, 1115, 5);
        customEnables = IsWindowEnabled(GetDlgItem(d, 1116)) && IsWindowEnabled(GetDlgItem(d, 1118));
        setCombo(d, 1115, 2);
        sixGives = std::to_string(GetDlgItemInt(d, 1116, nullptr, FALSE)) + "x" +
                   std::to_string(GetDlgItemInt(d, 1118, nullptr, FALSE)) +
                   (IsWindowEnabled(GetDlgItem(d, 1116)) ? " enabled" : " disabled");
        setCombo(d, 1115, plan.perSheet);
      }
      if (plan.binding >= 0) setCombo(d, 1126, plan.binding);
      SetDlgItemInt(d, 1154, (UINT)plan.copies, FALSE);
      // The dialog starts from the last one's choices, print to file too.
      CheckDlgButton(d, 1040, plan.toFile ? BST_CHECKED : BST_UNCHECKED);
      InvalidateRect(d, nullptr, TRUE);
      return;
    case 1: {
      std::vector<uint32_t> px = windowPixels(preview, PixelSource::printClient, &w, &h);
      okWithPages = IsWindowEnabled(GetDlgItem(d, IDOK)) != 0;
      previewWidth = w;
      // The page border's RGB(64, 64, 64), drawn only with "Print page
      // border" checked; then checked.
      previewPlainPixels = (int)std::count(px.begin(), px.end(), 0x404040u);
      CheckDlgButton(d, 1120, BST_CHECKED);
      SendMessageA(d, WM_COMMAND, MAKEWPARAM(1120, BN_CLICKED), (LPARAM)GetDlgItem(d, 1120));
      return;
    }
    case 2: {
      std::vector<uint32_t> px = windowPixels(preview, PixelSource::printClient, &w, &h);
      previewFramePixels = (int)std::count(px.begin(), px.end(), 0x404040u);
      if (jobs.empty()) {
        // For a person to look at.
        dumpPixels(outputFolder() + "preview.ppm", px, w, h);
        std::vector<uint32_t> all = windowPixels(d, PixelSource::screen, &w, &h);
        dumpPixels(outputFolder() + "dialog.ppm", all, w, h);
      }
      // The job prints without the border.
      CheckDlgButton(d, 1120, BST_UNCHECKED);
      SendMessageA(d, WM_COMMAND, MAKEWPARAM(1120, BN_CLICKED), (LPARAM)GetDlgItem(d, 1120));
      return;
    }
    default:
      KillTimer(nullptr, id);
      PostMessageA(d, WM_COMMAND, IDOK, 0);
  }
}

HWND saveDialog = nullptr;
std::string savedFile;

// The save-file dialog of printing to a file: a name, then OK.
void CALLBACK driveSaveDialog(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);
  savedFile = outputFolder() + "tofile.ps";
  HWND name = GetDlgItem(saveDialog, 1152);
  if (!name) name = GetDlgItem(saveDialog, 1148);
  SetWindowTextA(name, savedFile.c_str());
  PostMessageA(saveDialog, WM_COMMAND, IDOK, 0);
}

LRESULT CALLBACK cbtProc(int code, WPARAM wp, LPARAM lp) {
  if (code == HCBT_ACTIVATE) {
    HWND w = reinterpret_cast<HWND>(wp);
    char title[64] = {};
    GetWindowTextA(w, title, sizeof title);
    if (plan.toFile && w != saveDialog && w != printDialog && (GetDlgItem(w, 1152) || GetDlgItem(w, 1148)) &&
        !GetDlgItem(w, 1158)) {
      saveDialog = w;
      SetTimer(nullptr, 0, 100, driveSaveDialog);
    }
    if (std::string(title) == "Print" && GetDlgItem(w, 1158) && w != printDialog) {
      printDialog = w;
      dialogStep = 0;
      SetTimer(nullptr, 0, 100, driveDialog);
    }
  }
  return CallNextHookEx(cbtHook, code, wp, lp);
}

// The printing dialog's Cancel pressed while the job runs (the message
// arrives when the job handles waiting messages): what the window looked
// like once the dialog had handled it.
constexpr UINT cancelPrintingMessage = WM_APP + 7;
struct CancelSeen {
  bool pressed = false, dialogShown = true, dialogExists = false, topEnabled = true;
} cancelSeen;

LRESULT CALLBACK printParentProc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == cancelPrintingMessage) {
    HWND dialog = FindWindowA("#32770", "Printing");
    if (dialog) {
      SendMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
      cancelSeen.pressed = true;
      cancelSeen.dialogShown = IsWindowVisible(dialog) != FALSE;
      cancelSeen.dialogExists = IsWindow(dialog) != FALSE;
      cancelSeen.topEnabled = IsWindowEnabled(w) != FALSE;
    }
    return 0;
  }
  return DefWindowProcA(w, msg, wp, lp);
}

HWND printParent = nullptr;
void cancelWhilePrinting(void* data, const PrintJobSettings* s, const PrintJobRequest* req,
                         const PrintJobResult* result) {
  if (!result) PostMessageA(printParent, cancelPrintingMessage, 0, 0);
  seeJob(data, s, req, result);
}

void deletePrinter(const char* name) {
  HANDLE h = nullptr;
  PRINTER_DEFAULTSA access{nullptr, nullptr, PRINTER_ALL_ACCESS};
  if (!OpenPrinterA(const_cast<char*>(name), &h, &access)) return;
  DeletePrinter(h);
  ClosePrinter(h);
}

}  // namespace printwin32test

using namespace printwin32test;

// A job on another printer than the default: the next print dialog opens
// on the default printer again; quick print prints on the last job's. (Run
// before the job printed to a file: Wine's dialog keeps "Print to file" once
// it was chosen.)
TEST(PrintWindowTest, PrintDialogOpensOnTheDefaultPrinter) {
  if (!installPrinter()) GTEST_SKIP() << "Wine's PostScript driver could not be installed";
  const char* other = "Pagora Other Printer";
  const std::string otherPort = outputFolder() + "other-port.ps";
  ASSERT_TRUE(pgwin::installPostScriptPrinter(other, "Pagora Test PostScript", scratchDir() + "pgtest.ppd", ppdText,
                                              otherPort));
  SetDefaultPrinterA(printerName);
  ShownDocument shown;
  ASSERT_NO_FATAL_FAILURE(
      showDocument(printParentProc, "PrintTestParent", "print", {500, 500}, {400, 400}, 5, "print.pdf", &shown));
  HWND view = shown.view;
  controlState().printJobHook = seeJob;
  printDialog = nullptr;  // a new dialog may have the handle of an old one
  cbtHook = SetWindowsHookExA(WH_CBT, cbtProc, nullptr, GetCurrentThreadId());
  const WPARAM lowRes = printFlagsDefault | printFlagLowRes;
  copyAs.clear();
  jobs.clear();
  DeleteFileA(otherPort.c_str());
  plan = DialogPlan{false, "ii", 0, -1, -1, 1};
  plan.printer = other;
  EXPECT_EQ(0, SendMessageA(view, msgPrint, lowRes, 0));
  ASSERT_EQ(1u, jobs.size());
  EXPECT_EQ(printerName, dialogPrinter);
  EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(otherPort.c_str()));  // printed there

  plan = DialogPlan{true, "", 0, -1, -1, 1};
  dialogPrinter.clear();
  EXPECT_EQ(0, SendMessageA(view, msgPrint, lowRes, 0));
  EXPECT_EQ(printerName, dialogPrinter);
  EXPECT_EQ(1u, jobs.size());

  DeleteFileA(otherPort.c_str());
  EXPECT_EQ(0, SendMessageA(view, msgPrint, lowRes | printFlagQuick, 0));
  ASSERT_EQ(2u, jobs.size());
  EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(otherPort.c_str()));
  DeleteFileA(otherPort.c_str());

  UnhookWindowsHookEx(cbtHook);
  controlState().printJobHook = nullptr;
  SendMessageA(view, msgDetach, 0, 0);
  closeShown(shown);
  deletePrinter(other);
  SetDefaultPrinterA(printerName);
}

// The printing dialog's Cancel while the job runs: the dialog ends at once,
// the window stays disabled until the job has stopped, no further sheet is
// printed, and afterwards the window takes input again.
TEST(PrintWindowTest, PrintingDialogCancelEndsTheDialog) {
  if (!installPrinter()) GTEST_SKIP() << "Wine's PostScript driver could not be installed";
  SetDefaultPrinterA(printerName);
  ShownDocument shown;
  ASSERT_NO_FATAL_FAILURE(
      showDocument(printParentProc, "PrintTestParent", "print", {500, 500}, {400, 400}, 5, "print.pdf", &shown));
  HWND view = shown.view;
  printParent = shown.parent;
  controlState().printJobHook = cancelWhilePrinting;
  printDialog = nullptr;
  cbtHook = SetWindowsHookExA(WH_CBT, cbtProc, nullptr, GetCurrentThreadId());
  copyAs.clear();
  jobs.clear();
  cancelSeen = CancelSeen{};
  // Three pages, two copies: six sheets.
  plan = DialogPlan{false, "i-1", 0, -1, -1, 2};
  EXPECT_EQ(0, SendMessageA(view, msgPrint, printFlagsDefault | printFlagLowRes, 0));
  ASSERT_EQ(1u, jobs.size());
  EXPECT_TRUE(cancelSeen.pressed);
  EXPECT_FALSE(cancelSeen.dialogShown);
  EXPECT_TRUE(cancelSeen.dialogExists);
  EXPECT_FALSE(cancelSeen.topEnabled);
  EXPECT_LT(jobs[0].printed, 6);
  EXPECT_FALSE(jobs[0].aborted);
  EXPECT_EQ(nullptr, FindWindowA("#32770", "Printing"));
  EXPECT_TRUE(IsWindowEnabled(shown.parent));
  EXPECT_FALSE(controlState().printCancelRequested.load());

  UnhookWindowsHookEx(cbtHook);
  controlState().printJobHook = nullptr;
  SendMessageA(view, msgDetach, 0, 0);
  closeShown(shown);
}

TEST(PrintWindowTest, DialogQuickPrintAndJobs) {
  if (!installPrinter()) GTEST_SKIP() << "Wine's PostScript driver could not be installed";
  jobs.clear();
  ShownDocument shown;
  ASSERT_NO_FATAL_FAILURE(
      showDocument(printParentProc, "PrintTestParent", "print", {500, 500}, {400, 400}, 5, "print.pdf", &shown));
  HWND view = shown.view;
  ControlState& st = controlState();
  st.printJobHook = seeJob;
  cbtHook = SetWindowsHookExA(WH_CBT, cbtProc, nullptr, GetCurrentThreadId());
  // Low-resolution bitmaps keep the printed files small.
  const WPARAM lowRes = printFlagsDefault | printFlagLowRes;

  DeleteFileA(portFile().c_str());
  // The dialog: range i-2, 2 x 2, OK.
  plan = DialogPlan{false, "i-2", 3, 1, -1, 1};
  copyAs = "twoup.ps";
  EXPECT_EQ(0, SendMessageA(view, msgPrint, lowRes, 0));
  ASSERT_EQ(1u, jobs.size());
  EXPECT_FALSE(okWithoutPages);
  EXPECT_TRUE(okWithPages);
  EXPECT_TRUE(customEnables);
  EXPECT_EQ("2x3 disabled", sixGives);
  EXPECT_EQ(0, previewPlainPixels);  // no cell frames
  EXPECT_GT(previewFramePixels, previewWidth);  // four pages' borders
  EXPECT_EQ((std::vector<int32_t>{1, 2, 3, 4}), jobs[0].pages);
  EXPECT_EQ((std::vector<int32_t>{1}), jobs[0].sheets);
  EXPECT_EQ(1, jobs[0].printed);
  EXPECT_FALSE(jobs[0].aborted);
  // Wine's driver does not answer the PostScript identification: bitmaps.
  EXPECT_TRUE(jobs[0].flags & printFlagBitmap);

  // Quick print takes the last job's choices without a dialog.
  copyAs = "quick.ps";
  EXPECT_EQ(0, SendMessageA(view, msgPrint, lowRes | printFlagQuick, 0));
  ASSERT_EQ(2u, jobs.size());
  EXPECT_EQ(jobs[0].pages, jobs[1].pages);
  EXPECT_EQ(jobs[0].sheets, jobs[1].sheets);

  // Fit, two copies of three pages; a booklet of three pages bound on
  // the left. The check script looks at the printed sheets.
  plan = DialogPlan{false, "i-1", 1, -1, -1, 2};
  copyAs = "copies.ps";
  EXPECT_EQ(0, SendMessageA(view, msgPrint, lowRes, 0));
  ASSERT_EQ(3u, jobs.size());
  EXPECT_EQ((std::vector<int32_t>{1, 2, 3}), jobs[2].sheets);
  EXPECT_EQ(6, jobs[2].printed);
  plan = DialogPlan{false, "i-1", 4, -1, 2, 1};
  copyAs = "booklet.ps";
  EXPECT_EQ(0, SendMessageA(view, msgPrint, lowRes, 0));
  ASSERT_EQ(4u, jobs.size());
  EXPECT_EQ((std::vector<int32_t>{1, 2}), jobs[3].sheets);

  // Print to file: the save-file dialog names the file; low-resolution
  // bitmaps whatever the printer.
  plan = DialogPlan{false, "ii", 1, -1, -1, 1, true};
  copyAs.clear();
  DeleteFileA((outputFolder() + "tofile.ps").c_str());
  EXPECT_EQ(0, SendMessageA(view, msgPrint, printFlagsDefault, 0));
  ASSERT_EQ(5u, jobs.size());
  EXPECT_EQ((std::vector<int32_t>{2}), jobs[4].pages);
  EXPECT_TRUE((jobs[4].flags & (printFlagBitmap | printFlagLowRes)) == (printFlagBitmap | printFlagLowRes));
  FILE* printed = std::fopen((outputFolder() + "tofile.ps").c_str(), "rb");
  ASSERT_NE(nullptr, printed);
  char head[16] = {};
  EXPECT_EQ(15u, std::fread(head, 1, 15, printed));
  std::fclose(printed);
  EXPECT_EQ(std::string("%!PS-Adobe-3.0\n"), std::string(head));
  plan.toFile = false;

  // Cancel: no job.
  plan = DialogPlan{true, "", 0, -1, -1, 1};
  EXPECT_EQ(0, SendMessageA(view, msgPrint, lowRes, reinterpret_cast<LPARAM>("1")));
  EXPECT_EQ(5u, jobs.size());

  UnhookWindowsHookEx(cbtHook);
  st.printJobHook = nullptr;
  SendMessageA(view, msgDetach, 0, 0);
  closeShown(shown);
}
