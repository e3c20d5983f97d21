#pragma once
// A printer for Win32 tests: Wine's PostScript driver with a description
// (PPD) of the test's own, printing into a file.
#include <windows.h>
#include <winspool.h>

#include <cstdio>
#include <string>

namespace pgwin {

// Installs printer `name` on Wine's PostScript driver (under the driver
// name `driver`) with the PPD text written to ppdPath, its port the file
// `port`. Either may be there from an earlier run. False when Wine's driver
// cannot be had (the reason on stderr).
inline bool installPostScriptPrinter(const char* name, const char* driver, const std::string& ppdPath, const char* ppd,
                                     const std::string& port) {
  FILE* f = std::fopen(ppdPath.c_str(), "wb");
  if (!f) return false;
  std::fputs(ppd, f);
  std::fclose(f);
  std::string dataFile = ppdPath, portName = port;
  DRIVER_INFO_3A di{};
  di.cVersion = 3;
  di.pName = const_cast<char*>(driver);
  di.pDriverPath = const_cast<char*>("wineps.drv");
  di.pConfigFile = const_cast<char*>("wineps.drv");
  di.pDataFile = &dataFile[0];
  di.pDefaultDataType = const_cast<char*>("RAW");
  if (!AddPrinterDriverExA(nullptr, 3, reinterpret_cast<BYTE*>(&di), APD_COPY_NEW_FILES | APD_COPY_FROM_DIRECTORY) &&
      GetLastError() != ERROR_PRINTER_DRIVER_ALREADY_INSTALLED) {
    std::fprintf(stderr, "AddPrinterDriverEx: %lu\n", GetLastError());
    return false;
  }
  PRINTER_INFO_2A pi{};
  pi.pPrinterName = const_cast<char*>(name);
  pi.pPortName = &portName[0];
  pi.pDriverName = di.pName;
  pi.pPrintProcessor = const_cast<char*>("WinPrint");
  pi.pDatatype = const_cast<char*>("RAW");
  HANDLE h = AddPrinterA(nullptr, 2, reinterpret_cast<BYTE*>(&pi));
  if (!h && GetLastError() != ERROR_PRINTER_ALREADY_EXISTS) {
    std::fprintf(stderr, "AddPrinter: %lu\n", GetLastError());
    return false;
  }
  if (h) ClosePrinter(h);
  return true;
}

}  // namespace pgwin
