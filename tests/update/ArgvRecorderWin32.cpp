// Stands in for the updater in the tests: writes the command line it was
// given and each argument the C runtime's rules make of it, one a line, to
// the file PG_ARGV_RECORD names.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>

int main() {
  char path[1024];
  DWORD n = GetEnvironmentVariableA("PG_ARGV_RECORD", path, sizeof path);
  if (n == 0 || n >= sizeof path) return 2;
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  char tmp[1100];
  std::snprintf(tmp, sizeof tmp, "%s.tmp", path);
  FILE* f = std::fopen(tmp, "wb");
  if (!f || !argv) return 3;
  for (int i = 0; i < argc; ++i) {
    char buf[4096];
    int len = WideCharToMultiByte(CP_ACP, 0, argv[i], -1, buf, sizeof buf, nullptr, nullptr);
    std::fprintf(f, "%s\n", len > 0 ? buf : "?");
  }
  std::fclose(f);
  LocalFree(argv);
  // Whole or not at all: the test waits for the name.
  MoveFileExA(tmp, path, MOVEFILE_REPLACE_EXISTING);
  return 0;
}
