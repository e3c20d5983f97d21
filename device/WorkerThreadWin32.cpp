#include <windows.h>

#include "device/WorkerThread.h"

namespace tqmb {
namespace {

struct StartBlock {
  std::function<void()> body;
  HMODULE module;
};

DWORD WINAPI threadMain(LPVOID arg) {
  auto* block = static_cast<StartBlock*>(arg);
  HMODULE module = block->module;
  block->body();
  delete block;
  // Drops the module reference taken at the start and ends the thread
  // without returning into code that may be unloaded by then.
  FreeLibraryAndExitThread(module, 0);
  return 0;
}

class Win32Worker final : public WorkerThread {
 public:
  explicit Win32Worker(HANDLE h) : h_(h) {}
  ~Win32Worker() override { CloseHandle(h_); }
  bool running() override { return WaitForSingleObject(h_, 0) == WAIT_TIMEOUT; }
  int handleValue() const override { return static_cast<int>(reinterpret_cast<intptr_t>(h_)); }
  void waitForEnd() override { WaitForSingleObject(h_, INFINITE); }

 private:
  HANDLE h_;
};

}  // namespace

std::unique_ptr<WorkerThread> WorkerThread::start(std::function<void()> body) {
  HMODULE module = nullptr;
  // The module that holds this code: the DLL, or the program it is linked into.
  if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCSTR>(&threadMain), &module))
    return nullptr;
  auto* block = new StartBlock{std::move(body), module};
  HANDLE h = CreateThread(nullptr, 0, threadMain, block, 0, nullptr);
  if (!h) {
    delete block;
    FreeLibrary(module);
    return nullptr;
  }
  return std::make_unique<Win32Worker>(h);
}

}  // namespace tqmb
