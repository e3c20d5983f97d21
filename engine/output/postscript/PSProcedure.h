#pragma once
// Procedures within the language's limits. An interpreter holds at most
// 65,535 elements in a procedure, and while it reads one it holds every
// element read so far on its operand stack (a strict printer's holds 500):
// a long procedure is written as procedures of a few dozen elements each,
// run in turn by exec from procedures of a few dozen calls, so that no
// procedure is long and the elements held while the job is read stay few.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// Procedures of at most this many elements are written as they are.
constexpr int64_t psProcedureSplitAbove = 256;
// The elements of one piece of a split procedure, and the pieces one
// procedure calls (two elements each: the piece and exec).
constexpr int64_t psProcedurePieceElements = 64;
constexpr int64_t psProcedureCallsPerLevel = 32;

// The procedure whose body (the text between its braces, as the device
// wrote it) is given, with its braces. A body of more than
// psProcedureSplitAbove elements is cut between its elements, at the start
// of a line where one comes soon enough and never inside an array or a
// dictionary it builds unless that alone would pass the language's limit;
// the pieces are run in their order and see the operand stack as the body
// would, so the procedure does what the body does. A body that is not well
// formed (an unmatched brace, an unended string) is written as it is.
std::string psProcedureText(const std::string& body);
// The same text handed to write in parts, in order (a long body, such as a
// page's picture in a form resource, is not copied).
using PSProcedureWrite = std::function<void(const char* bytes, size_t n)>;
void psWriteProcedureText(std::string_view body, const PSProcedureWrite& write);

// The elements of a procedure's body at its own level (a procedure,
// string, name or number inside it is one), or -1 when the body is not
// well formed.
int64_t psProcedureElements(const std::string& body);
