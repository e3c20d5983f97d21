// Byte-source services over Win32: stdio with 64-bit offsets, "http://"
// through WinINet (loaded at first use), and exclusive temporary files.
#include <windows.h>
#include <wininet.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/core/source/DataSourcePlatform.h"

namespace dsplatform {

// Origins 0, 1 and 2 map through the table to SEEK_SET, SEEK_CUR and SEEK_END. A null file or any
// other origin returns false before the stream is touched.
bool fileSeek(FILE* f, int64_t offset, int origin) {
  static const int whence[3] = {SEEK_SET, SEEK_CUR, SEEK_END};
  if (!f || origin < 0 || origin > 2) return false;
  return _fseeki64(f, offset, whence[origin]) == 0;
}

int64_t fileTell(FILE* f) { return f ? int64_t(_ftelli64(f)) : 0; }

namespace {

// Holds entry points looked up by name in wininet.dll. ok holds only when all five were found, and
// httpGet checks it before calling any of them.
struct WinInet {
  decltype(&InternetOpenA) open = nullptr;
  decltype(&InternetOpenUrlA) openUrl = nullptr;
  decltype(&InternetReadFile) readFile = nullptr;
  decltype(&InternetCloseHandle) closeHandle = nullptr;
  decltype(&HttpQueryInfoA) queryInfo = nullptr;
  bool ok = false;
};

template <typename F>
void load(HMODULE m, const char* name, F* out) {
  *out = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(m, name)));
}

// The static is initialised once, on the first call. The library is never freed, and a failed load
// is kept rather than retried.
const WinInet& winInet() {
  static const WinInet api = [] {
    WinInet a;
    HMODULE m = LoadLibraryA("wininet.dll");
    if (!m) return a;
    load(m, "InternetOpenA", &a.open);
    load(m, "InternetOpenUrlA", &a.openUrl);
    load(m, "InternetReadFile", &a.readFile);
    load(m, "InternetCloseHandle", &a.closeHandle);
    load(m, "HttpQueryInfoA", &a.queryInfo);
    a.ok = a.open && a.openUrl && a.readFile && a.closeHandle && a.queryInfo;
    return a;
  }();
  return api;
}

// Closes a WinINet handle when it goes out of scope.
struct InetHandle {
  HINTERNET h = nullptr;
  ~InetHandle() {
    if (h) winInet().closeHandle(h);
  }
};

}  // namespace

// The whole response is read at open: seeking a WinINet handle fails on
// servers without ranges (and under Wine), so seek and tell work on memory.
bool httpGet(const char* url, int64_t maxBytes, std::vector<uint8_t>* body) {
  body->clear();
  const WinInet& api = winInet();
  if (!api.ok) return false;
  // request is declared after root, so it is destroyed first: on every return the URL handle
  // closes before the session that opened it.
  InetHandle root, request;
  root.h = api.open("ZPDFLib", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
  if (!root.h) return false;
  request.h = api.openUrl(root.h, url, nullptr, 0, INTERNET_FLAG_RAW_DATA, 1);
  if (!request.h) return false;
  // If the status query itself fails, the body is still read; only a status that was read and lies
  // outside 200..299 rejects the answer.
  DWORD status = 0, len = sizeof status;
  if (api.queryInfo(request.h, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &len, nullptr) &&
      (status < 200 || status >= 300))
    return false;
  char chunk[65536];
  for (;;) {
    DWORD got = 0;
    if (!api.readFile(request.h, chunk, sizeof chunk, &got)) {
      body->clear();
      return false;
    }
    if (got == 0) break;
    // The check comes before each append, so exactly maxBytes passes: holding 90 bytes with
    // maxBytes 100, a chunk of 10 is kept and a chunk of 11 fails.
    if (int64_t(body->size()) + int64_t(got) > maxBytes) {
      body->clear();
      return false;
    }
    body->insert(body->end(), chunk, chunk + got);
  }
  return true;
}

std::string tempFolder() {
  const char* t = std::getenv("TEMP");
  if (t && *t) return t;
  char buf[MAX_PATH + 1];
  DWORD n = GetTempPathA(sizeof buf, buf);
  // GetTempPathA returns 0 on failure and the needed size when buf is too small; both cases give
  // an empty string.
  if (n == 0 || n > MAX_PATH) return std::string();
  return std::string(buf, n);
}

FILE* createTempFile(const std::string& folder, const char* suffix, const char* mode, std::string* path) {
  static LONG counter = 0;
  std::string base = folder;
  if (!base.empty() && base.back() != '\\' && base.back() != '/') base += '\\';
  for (int attempt = 0; attempt < 100; ++attempt) {
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    // Mixes the performance counter times a 64-bit multiplier, the process id shifted by 20, and a
    // counter that InterlockedIncrement keeps distinct across calls. The two 32-bit halves are
    // then folded into one name.
    unsigned long long v = (unsigned long long)t.QuadPart * 6364136223846793005ULL ^
                           (unsigned long long)GetCurrentProcessId() << 20 ^
                           (unsigned long long)InterlockedIncrement(&counter);
    char name[32];
    std::snprintf(name, sizeof name, "%08lx", (unsigned long)(v ^ (v >> 32)));
    std::string candidate = base + name + (suffix ? suffix : "");
    // _O_EXCL fails when the name exists, so the file is always a new one.
    int fd = _open(candidate.c_str(), _O_CREAT | _O_EXCL | _O_RDWR | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd < 0) {
      // An existing name only means another try, up to 100 of them; any other open error ends the
      // call at once.
      if (errno == EEXIST) continue;
      return nullptr;
    }
    FILE* f = _fdopen(fd, mode);
    // If the stream cannot be made, the descriptor is closed and the file just created is removed,
    // so no empty file stays behind.
    if (!f) {
      _close(fd);
      _unlink(candidate.c_str());
      return nullptr;
    }
    *path = candidate;
    return f;
  }
  return nullptr;
}

}  // namespace dsplatform
