// Pagora.exe: the viewer's entry point.
#include <windows.h>

#include "viewer/app/AppWindows.h"

int WINAPI WinMain(HINSTANCE inst, HINSTANCE, LPSTR, int) {
  if (!pgapp::theApp.InitInstance(inst, GetCommandLineA())) {
    pgapp::theApp.ExitInstance();
    return 1;
  }
  int code = pgapp::theApp.Run();
  pgapp::theApp.ExitInstance();
  return code;
}
