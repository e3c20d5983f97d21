// Pagora.exe: the viewer's entry point.
#include <windows.h>

#include "viewer/app/AppWindows.h"

int WINAPI WinMain(HINSTANCE inst, HINSTANCE, LPSTR commandLine, int show) {
  return pgapp::theApp.runProgram(inst, commandLine, show);
}
