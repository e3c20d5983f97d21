#pragma once
// Measure-table download: formatting of one CSV line from a record.
#include <cstdint>
#include <string>

namespace tqmb {

// The CSV line of a record of 5 or 6 big-endian words read at startSeconds
// (plain calendar) with the given interval.
std::string measureCsvLine(int64_t startSeconds, uint32_t interval, const uint8_t* record, int words);

}  // namespace tqmb
