#pragma once
// Finding the windows of a program under test (Win32 tests and tools):
// top-level ones by process, class and title, waiting for them to appear;
// child windows by a condition.
#include <windows.h>

#include <cstring>

namespace pgwin {

namespace detail {

struct TopFind {
  DWORD pid;
  const char* cls;
  const char* title;
  HWND except;
  HWND found;
};

// Named callbacks: the 32-bit build cannot pass a lambda as a stdcall one.
inline BOOL CALLBACK visitTop(HWND w, LPARAM lp) {
  TopFind* f = reinterpret_cast<TopFind*>(lp);
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  char name[64], text[256];
  GetClassNameA(w, name, sizeof name);
  GetWindowTextA(w, text, sizeof text);
  size_t n = f->title ? std::strlen(f->title) : 0;
  bool titled = !f->title || (n && f->title[n - 1] == '*' ? std::strncmp(text, f->title, n - 1) == 0
                                                          : std::strcmp(text, f->title) == 0);
  if ((!f->pid || pid == f->pid) && w != f->except && IsWindowVisible(w) &&
      (!f->cls || std::strcmp(name, f->cls) == 0) && titled) {
    f->found = w;
    return FALSE;
  }
  return TRUE;
}

template <class Pred>
struct ChildFind {
  Pred* pred;
  HWND found;
};

template <class Pred>
BOOL CALLBACK visitChild(HWND w, LPARAM lp) {
  ChildFind<Pred>* f = reinterpret_cast<ChildFind<Pred>*>(lp);
  if (!(*f->pred)(w)) return TRUE;
  f->found = w;
  return FALSE;
}

}  // namespace detail

// A visible top-level window of process pid (0: of any process), of class
// cls (null: any) and with title (null: any; a title ending in "*" matches
// by its beginning), other than except; waits up to ms for it to appear
// (0: one look). nullptr when none did.
inline HWND findTopWindow(DWORD pid, const char* cls, const char* title, DWORD ms, HWND except = nullptr) {
  DWORD start = GetTickCount();
  for (;;) {
    detail::TopFind f{pid, cls, title, except, nullptr};
    EnumWindows(detail::visitTop, reinterpret_cast<LPARAM>(&f));
    if (f.found) return f.found;
    if (GetTickCount() - start >= ms) return nullptr;
    Sleep(50);
  }
}

// The first child window (at any depth) of parent for which pred(w) holds,
// or nullptr.
template <class Pred>
HWND findChildWindow(HWND parent, Pred pred) {
  detail::ChildFind<Pred> f{&pred, nullptr};
  EnumChildWindows(parent, detail::visitChild<Pred>, reinterpret_cast<LPARAM>(&f));
  return f.found;
}

}  // namespace pgwin
