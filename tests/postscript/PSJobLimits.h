#pragma once
// What every interpreter and spooler takes of a job: shared by the
// PostScript tests and the print fuzz target.
#include <string>
#include <vector>

namespace pstest {

// Where a job passes those limits (empty when nowhere): a literal name
// longer than 127 characters, an integer beyond 32 bits or a real beyond
// 1e38, a comment line of the structuring conventions ("%%", "%ALD")
// longer than 255. Strings, comments, image data and encrypted font data
// are skipped.
std::vector<std::string> checkJobLimits(const std::string& ps);

}  // namespace pstest
