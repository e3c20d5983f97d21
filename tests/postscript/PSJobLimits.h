#pragma once
// What every interpreter and spooler takes of a job: shared by the
// PostScript tests and the print fuzz target.
#include <string>
#include <vector>

namespace pstest {

// Where a job passes those limits (empty when nowhere): a literal name
// longer than 127 characters, an integer beyond 32 bits or a real beyond
// 1e38, a comment line of the structuring conventions ("%%", "%ALD")
// longer than 255, a string of more than 65535 bytes, a procedure or an
// array of more than 65535 elements (each counted at its own level: one
// for a procedure, array or string inside it; an array a procedure builds
// when it runs counted between its brackets) or a dictionary of more than
// 65535 entries, or an array, string or dictionary made at such a size
// ("70000 array"). Comments, image data and encrypted font data are
// skipped.
std::vector<std::string> checkJobLimits(const std::string& ps);

// The same, and where procedures, arrays and dictionaries being built hold
// more than kStackBudget objects on the operand stack at once (a strict
// printer's stack holds 500; what a procedure set routine has on it when
// the job's code runs takes the rest). Stack use of operators at run time
// is not seen.
constexpr int kStackBudget = 450;
std::vector<std::string> checkJobLimitsOnStrictPrinter(const std::string& ps);

}  // namespace pstest
