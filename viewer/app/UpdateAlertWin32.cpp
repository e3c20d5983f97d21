/*
 * Drives the update check from the main frame's messages. attach makes one VersionFetch and starts
 * the timer. Each WM_TIMER goes through check to start a fetch, and the fetch's posted message
 * reaches fetched, which shows the desktop alert when the parsed version is newer. The alert's
 * link asks prepareUpdate for the updater's command line, leaves it on theApp and posts a quit.
 * alertShowing_ stops both check and fetched while an alert is up, and it is cleared when the
 * alert reports its close; detach stops the timer and releases the fetch.
 */
#include "viewer/app/UpdateAlert.h"

#include "viewer/app/AppResources.h"
#include "viewer/app/AppWindows.h"
#include "viewer/framework/CommandIds.h"
#include "viewer/framework/Controls.h"
#include "viewer/framework/Dialog.h"

namespace pgapp {

namespace {

// Identifiers of controls inside the IDD_UPDATE_ALERT template; GetDlgItem finds nothing when they
// differ from it.
constexpr int IDC_ALERT_ICON = 344;
constexpr int IDC_ALERT_NAME = 1019;
constexpr int IDC_ALERT_VERSION = 1011;
constexpr int IDC_ALERT_LINK = 1018;

// The alert's content: the program's name in bold, the running version,
// and a link that accepts the update.
class CUpdateAlertDlg : public fw::Dialog {
public:
  CUpdateAlertDlg() : fw::Dialog(IDD_UPDATE_ALERT) {}
  // The bold font is made in onInitDialog and only lent to the name control through WM_SETFONT, so
  // the dialog deletes it.
  ~CUpdateAlertDlg() override {
    if (bold_) DeleteObject(bold_);
  }
  bool onInitDialog() override {
    fw::Dialog::onInitDialog();
    HWND name = GetDlgItem(hwnd(), IDC_ALERT_NAME);
    SetWindowTextA(name, loadResourceString(IDS_PRODUCT_NAME).c_str());
    LOGFONTA lf{};
    // The template's font is copied with only the weight changed, so the name keeps its face and
    // size; with no font or a failed GetObjectA the name stays in normal weight.
    HFONT font = reinterpret_cast<HFONT>(SendMessageA(hwnd(), WM_GETFONT, 0, 0));
    if (font && GetObjectA(font, sizeof lf, &lf)) {
      lf.lfWeight = FW_BOLD;
      bold_ = CreateFontIndirectA(&lf);
      if (bold_) SendMessageA(name, WM_SETFONT, reinterpret_cast<WPARAM>(bold_), TRUE);
    }
    SetDlgItemTextA(hwnd(), IDC_ALERT_VERSION, kRunningVersionText);
    link_.attach(GetDlgItem(hwnd(), IDC_ALERT_LINK));
    return true;
  }
  // Only a click on the link is handled. If prepareUpdate fails nothing happens and the alert
  // stays; on success the command line waits on theApp and the message loop is asked to quit.
  bool onControlCommand(int id, int code, HWND) override {
    if (id != IDC_ALERT_LINK || code != BN_CLICKED) return false;
    std::string commandLine;
    if (prepareUpdate(availableVersion(), loadResourceString(IDS_APP_TITLE), &commandLine)) {
      theApp.updateCommandLine = commandLine;
      PostQuitMessage(0);
    }
    return true;
  }

private:
  HFONT bold_ = nullptr;
  fw::LinkControl link_;
};

}  // namespace

// Holds {-1,-1,-1,-1} until showAlert stores a version; built on first use.
VersionNumbers& availableVersion() {
  static VersionNumbers v = {-1, -1, -1, -1};
  return v;
}

void UpdateMonitor::attach(HWND frame, TimerStart start) {
  frame_ = frame;
  fetch_ = std::make_unique<VersionFetch>(updateAddress(), loadResourceString(IDS_APP_TITLE));
  // The timer has no TIMERPROC, so ticks arrive as WM_TIMER on the frame and reach check through
  // handle; the fetch is made first, so the first tick finds it.
  start(frame_, kUpdateTimer, kUpdateTimerPeriod, nullptr);
}

void UpdateMonitor::detach() {
  // After detach, check returns at its first guard, and fetched sees a default outcome with found
  // false.
  if (frame_) KillTimer(frame_, kUpdateTimer);
  fetch_.reset();  // a running fetch is told to stop and ends on its own
  frame_ = nullptr;
}

void UpdateMonitor::check() {
  // Any guard skips this tick only: not attached, preference off, an alert up, or the last fetch
  // still running; start's result is ignored, and the next tick tries again.
  if (!frame_ || !fetch_ || !theApp.prefs.checkUpdates || alertShowing_ || fetch_->running()) return;
  fetch_->start(frame_, kMsgVersionFetched);
}

void UpdateMonitor::fetched() {
  // The preference and alertShowing_ are checked again because either may have changed while the
  // worker ran. With the running 2.2.8195.82, a parsed 2.2.8195.83 shows the alert and 2.2.8195.82
  // does not.
  FetchOutcome o = fetch_ ? fetch_->outcome() : FetchOutcome();
  if (!o.found || !isNewerVersion(o.version) || alertShowing_ || !theApp.prefs.checkUpdates) return;
  showAlert(o.version);
}

void UpdateMonitor::showAlert(const VersionNumbers& v) {
  // Stored before the alert exists, so its link always prepares this version.
  availableVersion() = v;
  auto* alert = new fw::DesktopAlert;
  alert->setAnimation(fw::DesktopAlert::Animation::slide);
  alert->setAnimationSpeed(30);
  alert->setTransparency(150);
  alert->setSmallCaption(true);
  alert->setAutoCloseTime(5000);
  alert->setCaption("Alert");
  alert->setIcon(static_cast<HICON>(LoadImageA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDR_MAINFRAME), IMAGE_ICON,
                                               GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0)));
  // A failed createAlert leaves alertShowing_ false, so the next tick may check again; alertPos_
  // is passed in and is updated when an alert closes.
  alertShowing_ = alert->createAlert(frame_, new CUpdateAlertDlg, alertPos_);
}

bool UpdateMonitor::handle(UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_TIMER && wp == kUpdateTimer) {
    check();
    return true;
  }
  if (msg == kMsgVersionFetched) {
    fetched();
    return true;
  }
  // lp carries the closing alert; when it is null only the flag is cleared and the previous
  // position stays.
  if (msg == fw::msg::alertClosed) {
    if (auto* a = reinterpret_cast<fw::DesktopAlert*>(lp)) alertPos_ = a->lastPosition();
    alertShowing_ = false;
    return true;
  }
  return false;
}

}  // namespace pgapp
