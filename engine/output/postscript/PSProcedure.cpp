// Long procedures cut into pieces run in turn (PSProcedure.h).
#include "engine/output/postscript/PSProcedure.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

constexpr size_t npos = std::string::npos;
// A piece that cannot be cut where it should (one array the body builds)
// is cut here at the latest: no procedure holds more.
constexpr int64_t maxElements = 65535;

bool white(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\0'; }
bool regular(char c) { return !white(c) && !std::strchr("()<>[]{}/%", c); }

// Past a comment: up to its line end (not taken).
size_t skipComment(std::string_view s, size_t i) {
  while (i < s.size() && s[i] != '\n' && s[i] != '\r') ++i;
  return i;
}

// Past a string literal that opens at i; npos when it does not end.
size_t skipString(std::string_view s, size_t i) {
  int depth = 0;
  for (; i < s.size(); ++i) {
    if (s[i] == '\\') ++i;
    else if (s[i] == '(') ++depth;
    else if (s[i] == ')' && --depth == 0) return i + 1;
  }
  return npos;
}

// Past a hexadecimal or ASCII85 string that opens at i ("<" or "<~").
size_t skipAngled(std::string_view s, size_t i) {
  if (i + 1 < s.size() && s[i + 1] == '~') {
    // ASCII85 data may begin with '>': its end is looked for after "<~".
    const size_t end = s.find("~>", i + 2);
    return end == npos ? npos : end + 2;
  }
  const size_t end = s.find('>', i + 1);
  return end == npos ? npos : end + 1;
}

// Past a procedure that opens at i; npos when it does not end.
size_t skipProcedure(std::string_view s, size_t i) {
  int depth = 0;
  while (i < s.size()) {
    const char c = s[i];
    if (c == '{') {
      ++depth, ++i;
    } else if (c == '}') {
      ++i;
      if (--depth == 0) return i;
    } else if (c == '%') {
      i = skipComment(s, i);
    } else if (c == '(') {
      i = skipString(s, i);
    } else if (c == '<' && i + 1 < s.size() && s[i + 1] == '<') {
      i += 2;
    } else if (c == '<') {
      i = skipAngled(s, i);
    } else {
      ++i;
    }
    if (i == npos) return npos;
  }
  return npos;
}

struct Piece {
  size_t from, to;
};

// The body's elements at its own level; with pieces, where it is cut.
int64_t scan(std::string_view s, std::vector<Piece>* pieces) {
  int64_t elements = 0, inPiece = 0;
  int groups = 0;  // arrays and dictionaries open
  size_t pieceStart = 0, lineCut = npos;
  int64_t beforeLineCut = 0;
  size_t i = 0;
  for (;;) {
    while (i < s.size() && (white(s[i]) || s[i] == '%')) {
      if (s[i] == '%') {
        i = skipComment(s, i);
        continue;
      }
      const bool lineEnd = s[i] == '\n' || (s[i] == '\r' && (i + 1 >= s.size() || s[i + 1] != '\n'));
      ++i;
      if (lineEnd && groups == 0 && inPiece > 0) lineCut = i, beforeLineCut = inPiece;
    }
    if (i >= s.size()) break;
    const size_t start = i;
    const char c = s[i];
    int groupStep = 0;
    if (c == '{') {
      i = skipProcedure(s, i);
    } else if (c == '}') {
      return -1;
    } else if (c == '(') {
      i = skipString(s, i);
    } else if (c == '<' && i + 1 < s.size() && s[i + 1] == '<') {
      i += 2, groupStep = 1;
    } else if (c == '>' && i + 1 < s.size() && s[i + 1] == '>') {
      i += 2, groupStep = -1;
    } else if (c == '<') {
      i = skipAngled(s, i);
    } else if (c == '>' || c == ')') {
      return -1;
    } else if (c == '[') {
      ++i, groupStep = 1;
    } else if (c == ']') {
      ++i, groupStep = -1;
    } else {
      if (c == '/') ++i;
      if (c == '/' && i < s.size() && s[i] == '/') ++i;
      while (i < s.size() && regular(s[i])) ++i;
    }
    if (i == npos) return -1;
    if (pieces && inPiece >= psProcedurePieceElements) {
      // A full piece ends at the last line start in it, else here unless
      // an array or dictionary is being built (which then goes on up to
      // the language's limit).
      size_t cut = npos;
      if (lineCut != npos) cut = lineCut;
      else if (groups == 0 || inPiece >= maxElements) cut = start;
      if (cut != npos) {
        pieces->push_back({pieceStart, cut});
        inPiece -= cut == start ? inPiece : beforeLineCut;
        pieceStart = cut;
        lineCut = npos;
      }
    }
    ++elements, ++inPiece;
    groups += groupStep;
    if (groups < 0) groups = 0;
  }
  if (pieces && pieceStart < s.size()) pieces->push_back({pieceStart, s.size()});
  return elements;
}

void writeText(const PSProcedureWrite& write, const char* text) { write(text, std::strlen(text)); }

void writePiece(std::string_view body, const Piece& p, const PSProcedureWrite& write) {
  writeText(write, p.to == p.from || body[p.from] != '\n' ? "{\n" : "{");
  if (p.to > p.from) write(body.data() + p.from, p.to - p.from);
  writeText(write, p.to == p.from || body[p.to - 1] != '\n' ? "\n} exec\n" : "} exec\n");
}

// Pieces [from, to) as calls of procedures that each run span of them.
void writeCalls(std::string_view body, const std::vector<Piece>& pieces, size_t from, size_t to, size_t span,
                const PSProcedureWrite& write) {
  for (size_t k = from; k < to; k += span) {
    if (span == 1) {
      writePiece(body, pieces[k], write);
      continue;
    }
    writeText(write, "{\n");
    writeCalls(body, pieces, k, std::min(to, k + span), span / psProcedureCallsPerLevel, write);
    writeText(write, "} exec\n");
  }
}

}  // namespace

int64_t psProcedureElements(const std::string& body) { return scan(body, nullptr); }

void psWriteProcedureText(std::string_view body, const PSProcedureWrite& write) {
  std::vector<Piece> pieces;
  const int64_t elements = scan(body, &pieces);
  if (elements <= psProcedureSplitAbove || pieces.size() < 2) {
    writeText(write, "{");
    if (!body.empty()) write(body.data(), body.size());
    writeText(write, "}");
    return;
  }
  size_t span = 1;
  while ((pieces.size() + span - 1) / span > (size_t)psProcedureCallsPerLevel) span *= psProcedureCallsPerLevel;
  writeText(write, "{\n");
  writeCalls(body, pieces, 0, pieces.size(), span, write);
  writeText(write, "}");
}

std::string psProcedureText(const std::string& body) {
  std::string out;
  out.reserve(body.size() + body.size() / 16 + 64);
  psWriteProcedureText(body, [&out](const char* p, size_t n) { out.append(p, n); });
  return out;
}
