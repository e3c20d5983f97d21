// The print command of a control window (Windows).
#pragma once

#include <cstdint>
#include <string>

namespace viewctl {

struct DocRecord;

// Runs one print command: the print dialog (or quick print with the last
// job's choices), the printing dialog and the job. False, with last error
// 7008, when no printer could be had; a cancelled dialog is no failure.
bool runPrintCommand(DocRecord& r, const char* range, uint16_t printFlags);

// Why the last print command printed nothing or stopped, in words for the
// user; empty when it printed, was cancelled, or the system's dialog said
// why. Taking it clears it.
std::string takePrintFailure();

// The printer chosen in the application's Print Setup (its DEVMODE and
// DEVNAMES global memory handles, copied here): the next print dialog opens
// on it and a quick print prints on it. Either may be null (no choice).
void usePrintSetupPrinter(void* devMode, void* devNames);

}  // namespace viewctl
