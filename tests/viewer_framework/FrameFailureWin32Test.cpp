// A main frame whose making fails at each of its steps: the start ends
// with the frame deleted once (by the caller that made it), no quit left
// in the queue (a message shown next would close at once), no window
// left behind, and the next start of the same program works; run as a
// process of its own the program ends with exit code 1.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/viewer_framework/FrameTestApp.h"

using namespace fwtest;

namespace {

// Run as a process of its own: the step named by FW_FAIL_STEP fails and
// the program's run ends with its exit code.
const bool failingChildMode = [] {
  const char* flag = "--fw-failing-app";
  if (!std::strstr(GetCommandLineA(), flag)) return false;
  const char* step = std::getenv("FW_FAIL_STEP");
  failingStep() = step ? step : "";
  int code;
  {
    TestApp app;
    code = app.runProgram(GetModuleHandleA(nullptr), "", SW_SHOW);
  }
  ExitProcess((UINT)code);
}();

// Windows of this thread still there.
int threadWindows() {
  int n = 0;
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND w, LPARAM lp) CALLBACK -> BOOL {
        char cls[64] = "";
        GetClassNameA(w, cls, sizeof cls);
        // The system's own helper windows (IME) do not count.
        if (std::strcmp(cls, "IME") != 0 && std::strcmp(cls, "MSCTFIME UI") != 0) ++*reinterpret_cast<int*>(lp);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&n));
  return n;
}

TEST(FrameFailureTest, AFrameThatCannotBeMadeEndsTheStartCleanly) {
  const int before = threadWindows();
  for (const char* step : {"menu bar", "bar row", "toolbars", "status bar", "ribbon"}) {
    SCOPED_TRACE(step);
    failingStep() = step;
    withRibbon() = std::strcmp(step, "ribbon") == 0;
    int deleted = framesDeleted();
    {
      TestApp app;
      EXPECT_FALSE(app.startInstance(GetModuleHandleA(nullptr), "", SW_SHOW));
      EXPECT_EQ(deleted + 1, framesDeleted());
      EXPECT_EQ(nullptr, app.mainWindow());
      // A message through the loop meets no filter of the frame gone.
      PostThreadMessageA(GetCurrentThreadId(), WM_NULL, 0, 0);
      app.pumpMessages();
      EXPECT_FALSE(app.quitSeen());
      EXPECT_EQ(before, threadWindows());
      app.exitInstance();
    }
  }
  failingStep().clear();
  withRibbon() = false;
  // The same program starts whole afterwards.
  TestApp app;
  ASSERT_TRUE(app.startInstance(GetModuleHandleA(nullptr), "", SW_SHOW));
  ASSERT_NE(nullptr, app.frame());
  EXPECT_NE(nullptr, app.frame()->pages.edit(328));
  int deleted = framesDeleted();
  SendMessageA(app.frame()->hwnd(), WM_CLOSE, 0, 0);
  app.pumpMessages();
  EXPECT_TRUE(app.quitSeen());
  EXPECT_EQ(deleted + 1, framesDeleted());
  app.exitInstance();
}

// A document frame counting its deletions; its client can be made to fail.
struct CountedChild : fw::MdiChildFrame {
  static int& deleted() {
    static int n = 0;
    return n;
  }
  bool failClient = false;
  ~CountedChild() override { ++deleted(); }
  bool onCreateClient(CREATESTRUCTA* cs, fw::CreateContext* ctx) override {
    return !failClient && fw::MdiChildFrame::onCreateClient(cs, ctx);
  }
};

TEST(FrameFailureTest, ADocumentFrameThatCannotBeMadeIsDeletedOnce) {
  // No window made at all (a frame without its MDI client): the object,
  // which no window owns, is deleted by the failed call.
  fw::MdiFrame unmade;
  int deleted = CountedChild::deleted();
  EXPECT_FALSE((new CountedChild)->createChild(&unmade, nullptr));
  EXPECT_EQ(deleted + 1, CountedChild::deleted());

  // A window made and destroyed in its creation: deleted with it, once.
  TestApp app;
  ASSERT_TRUE(app.startInstance(GetModuleHandleA(nullptr), "", SW_SHOW));
  ASSERT_NE(nullptr, app.frame());
  const int before = threadWindows();
  auto* child = new CountedChild;
  child->failClient = true;
  deleted = CountedChild::deleted();
  EXPECT_FALSE(child->createChild(app.frame(), nullptr));
  EXPECT_EQ(deleted + 1, CountedChild::deleted());
  EXPECT_EQ(before, threadWindows());
  SendMessageA(app.frame()->hwnd(), WM_CLOSE, 0, 0);
  app.pumpMessages();
  app.exitInstance();
}

TEST(FrameFailureTest, TheProgramEndsWithExitCodeOne) {
  char exe[MAX_PATH];
  GetModuleFileNameA(nullptr, exe, MAX_PATH);
  std::string cmd = std::string("\"") + exe + "\" --fw-failing-app";
  SetEnvironmentVariableA("FW_FAIL_STEP", "toolbars");
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  BOOL started = CreateProcessA(exe, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi);
  SetEnvironmentVariableA("FW_FAIL_STEP", nullptr);
  ASSERT_TRUE(started);
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(pi.hProcess, 60000));
  DWORD code = 99;
  GetExitCodeProcess(pi.hProcess, &code);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  EXPECT_EQ(1u, code);
}

}  // namespace
