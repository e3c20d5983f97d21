#include "tests/postscript/PSJobLimits.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <set>

namespace pstest {

namespace {

// A word that reads as a decimal number must be one an interpreter takes:
// an integer within 32 bits, a real within single precision's range.
bool numberReadable(const std::string& w) {
  size_t i = w[0] == '-' || w[0] == '+' ? 1 : 0;
  const size_t digitsFrom = i;
  while (i < w.size() && w[i] >= '0' && w[i] <= '9') ++i;
  if (i == w.size() && i > digitsFrom) {
    const double v = std::strtod(w.c_str(), nullptr);
    return v <= 2147483647.0 && v >= -2147483648.0;
  }
  char* end = nullptr;
  const double v = std::strtod(w.c_str(), &end);
  const bool real = end == w.c_str() + w.size() && w.find_first_of("0123456789") != std::string::npos &&
                    w.find_first_of("xXnNiIpP") == std::string::npos;
  return !real || std::fabs(v) <= 1e38;
}

// A word the interpreter reads as a number: an integer, a real or a radix
// number (16#ff).
bool isNumber(const std::string& w) {
  const size_t hash = w.find('#');
  if (hash != std::string::npos && hash > 0 && hash + 1 < w.size())
    return w.find_first_not_of("0123456789") == hash &&
           w.find_first_not_of("0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ", hash + 1) ==
               std::string::npos;
  char* end = nullptr;
  std::strtod(w.c_str(), &end);
  return end == w.c_str() + w.size() && w.find_first_of("0123456789") != std::string::npos &&
         w.find_first_of("xXnNiIpP") == std::string::npos;
}

// The dictionaries the job's top level defines names in, followed through
// the prolog, the set-up and the pages. Only what can be
// followed is counted: `N dict`, `begin` and `end`, `currentdict`, names
// of dictionaries, `def` and the stack operators around them; after any
// other operator the operands are unknown, and so is a dictionary begun
// from them. A dictionary holds at most 65535 entries; at language level 1
// it does not grow past the room it was made with. On pages, the
// procedure set's _sp begins the page's state dictionary: at level 1 the
// first of 64 made with room for _ds entries that last for the job, each
// holding its index and the 13 names q copies (those the procedure set's
// procedures define when they run are not counted); above level 1 a new
// one. q begins the next of them (level 1, up to the 64th, then only
// counts) or a copy of the current one with _pq; Q goes back, _ep ends.
class Dictionaries {
public:
  Dictionaries(std::vector<std::string>* problems, std::function<int(size_t)> lineAt)
      : problems_(problems), lineAt_(std::move(lineAt)) {}
  void setLevel1() { level1_ = true; }
  void integer(int64_t v) { operands_.push_back({Kind::integer, v, std::string(), nullptr}); }
  void name(std::string n) { operands_.push_back({Kind::name, 0, std::move(n), nullptr}); }
  void other() { operands_.push_back({Kind::other, 0, std::string(), nullptr}); }
  void run(const std::string& op, size_t at) {
    if (pages_ && (op == "_sp" || op == "q" || op == "Q" || op == "_ep")) {
      pageOp(op, at);
    } else if (op == "def") {
      const Operand value = pop(), key = pop();
      if (key.kind != Kind::name) return;
      if (key.text == "_ds" && value.kind == Kind::integer) ds_ = value.value;
      if (value.kind == Kind::dict && value.dict) named_[key.text] = value.dict;
      else named_.erase(key.text);
      define(stack_.empty() ? nullptr : stack_.back(), key.text, at);
    } else if (op == "dict") {
      const Operand size = pop();
      made_.push_back(Dict{size.kind == Kind::integer ? size.value : -1, at, false, {}});
      operands_.push_back({Kind::dict, 0, std::string(), &made_.back()});
    } else if (op == "begin") {
      const Operand d = pop();
      stack_.push_back(d.kind == Kind::dict ? d.dict : nullptr);
    } else if (op == "end") {
      if (!stack_.empty()) stack_.pop_back();
    } else if (op == "currentdict") {
      operands_.push_back({Kind::dict, 0, std::string(), stack_.empty() ? nullptr : stack_.back()});
    } else if (op == "dup") {
      const Operand a = pop();
      operands_.push_back(a);
      operands_.push_back(a);
    } else if (op == "exch") {
      const Operand a = pop(), b = pop();
      operands_.push_back(a);
      operands_.push_back(b);
    } else if (op == "pop") {
      pop();
    } else if (op == "index") {
      const Operand n = pop();
      if (n.kind == Kind::integer && n.value >= 0 && (size_t)n.value < operands_.size())
        operands_.push_back(operands_[operands_.size() - 1 - (size_t)n.value]);
      else operands_.clear();
    } else if (op == "array" || op == "string") {
      pop();
      other();
    } else if (op == "put") {
      pop(), pop(), pop();
    } else if (op == "definefont") {
      // The font dictionary gets its FID.
      const Operand font = pop();
      pop();
      if (font.kind == Kind::dict) define(font.dict, "FID", at);
      operands_.push_back(font);
    } else if (op == "bind" || op == "readonly" || op == "noaccess" || op == "executeonly" || op == "cvx" ||
               op == "cvlit") {
    } else if (named_.count(op)) {
      operands_.push_back({Kind::dict, 0, std::string(), named_[op]});
    } else {
      operands_.clear();
    }
  }

  void beginPages() { pages_ = true; }

private:
  struct Dict {
    int64_t room;  // -1: not known
    size_t madeAt;
    bool reported;
    std::set<std::string> keys;
    void* parent = nullptr;  // a q copy's: the dictionary it was copied from
  };
  void pageOp(const std::string& op, size_t at) {
    operands_.clear();
    Dict* top = stack_.empty() ? nullptr : stack_.back();
    if (op == "_ep") {
      if (!stack_.empty()) stack_.pop_back();
      return;
    }
    if (!level1_) {
      if (op == "_sp") {
        made_.push_back(Dict{-1, at, false, {}});
        stack_.push_back(&made_.back());
      } else if (op == "q" && !stack_.empty()) {
        Dict* copy = nullptr;
        if (top) {
          made_.push_back(Dict{-1, at, false, top->keys});
          copy = &made_.back();
          copy->parent = top;
          define(copy, "_pq", at);
        }
        stack_.back() = copy;
      } else if (op == "Q" && top && top->parent) {
        stack_.back() = static_cast<Dict*>(top->parent);
      }
      return;
    }
    // Level 1: the fixed state dictionaries, where known.
    if (op == "_sp") {
      depth_ = 0, extra_ = 0;
      stack_.push_back(fixed(0, at));
    } else if (depth_ < 0 || stack_.empty() || top != fixedAt(depth_)) {
      // Where the current dictionary is not the one the page is in, what
      // q and Q do is not followed.
      depth_ = -1;
      if (!stack_.empty()) stack_.back() = nullptr;
    } else if (op == "q") {
      if (depth_ < 63) stack_.back() = fixed(++depth_, at);
      else ++extra_;
    } else if (extra_ > 0) {
      --extra_;
    } else if (depth_ > 0) {
      stack_.back() = fixed(--depth_, at);
    }
  }
  Dict* fixedAt(int d) { return d >= 0 && (size_t)d < fixed_.size() ? fixed_[(size_t)d] : nullptr; }
  Dict* fixed(int d, size_t at) {
    if (ds_ < 0) return nullptr;
    while (fixed_.size() <= (size_t)d) {
      made_.push_back(Dict{ds_, at, false, {}});
      Dict* f = &made_.back();
      for (const char* key : {"_sti", "_f", "_s", "_lf", "_ls", "_tm", "_fs", "_cs", "_tre", "_tri", "_ws", "_hs",
                              "_tcp", "_ff"})
        f->keys.insert(key);
      fixed_.push_back(f);
    }
    return fixed_[(size_t)d];
  }
  enum class Kind { unknown, integer, name, dict, other };
  struct Operand {
    Kind kind;
    int64_t value;
    std::string text;
    Dict* dict;  // null: a dictionary not followed
  };
  Operand pop() {
    if (operands_.empty()) return {Kind::unknown, 0, std::string(), nullptr};
    Operand o = operands_.back();
    operands_.pop_back();
    return o;
  }
  void define(Dict* d, const std::string& key, size_t at) {
    if (!d || !d->keys.insert(key).second || d->reported) return;
    const int64_t room = level1_ && d->room >= 0 ? std::min<int64_t>(d->room, 65535) : 65535;
    if ((int64_t)d->keys.size() <= room) return;
    d->reported = true;
    problems_->push_back("line " + std::to_string(lineAt_(at)) + ": /" + key.substr(0, 40) + " is entry " +
                         std::to_string(d->keys.size()) + " of a dictionary with room for " + std::to_string(room) +
                         " (made at line " + std::to_string(lineAt_(d->madeAt)) + ")");
  }
  std::vector<std::string>* problems_;
  std::function<int(size_t)> lineAt_;
  bool level1_ = false;
  std::vector<Operand> operands_;
  std::vector<Dict*> stack_;
  std::deque<Dict> made_;  // never moved: operands and names point into it
  std::map<std::string, Dict*> named_;
  bool pages_ = false;
  int64_t ds_ = -1;  // _ds, defined in the procedure set's dictionary
  std::vector<Dict*> fixed_;
  int depth_ = -1, extra_ = 0;
};

}  // namespace

namespace {

std::vector<std::string> check(const std::string& ps, bool stack) {
  std::vector<std::string> problems;
  auto lineAt = [&](size_t at) { return (int)std::count(ps.begin(), ps.begin() + (long)at, '\n') + 1; };
  auto lineEnd = [&](size_t at) {
    const size_t e = ps.find_first_of("\r\n", at);
    return e == std::string::npos ? ps.size() : e;
  };
  auto regular = [](char c) {
    return !std::strchr(" \t\r\n\f()<>[]{}/%", c) && c != 0;
  };
  // Data the interpreter reads as data: from the line after an image
  // operator's to "%-EOD-", from "eexec" to "cleartomark".
  auto skipTo = [&](size_t at, const char* marker) {
    const size_t m = ps.find(marker, at);
    return m == std::string::npos ? ps.size() : m;
  };
  // What procedures, arrays and dictionaries being built hold: one count
  // a constructor open, its own mark or brace included. Inside a procedure
  // brackets are names like any other.
  struct Open {
    char kind;
    int64_t held;
  };
  std::vector<Open> opened;
  int64_t onStack = 0;
  bool stackReported = false;
  auto inProcedure = [&] {
    for (const Open& o : opened)
      if (o.kind == '{') return true;
    return false;
  };
  // The elements of each procedure, array and dictionary being read, at
  // its own level (one for a procedure, array or string inside it). Inside
  // a procedure brackets are elements of it, and also make an array (or
  // dictionary) when it runs: its elements are counted up to the closing
  // bracket, as long as the procedure holds both.
  struct Built {
    char kind;
    bool inProcedure;
    int64_t elements;
    size_t at;
  };
  std::vector<Built> built;
  auto element = [&] {
    if (built.empty()) return;
    ++built.back().elements;
    // A token of an array built at run time is also one of its procedure.
    if (!built.back().inProcedure) return;
    for (size_t k = built.size() - 1; k-- > 0;)
      if (built[k].kind == '{') {
        ++built[k].elements;
        break;
      }
  };
  auto done = [&](const Built& b) {
    const int64_t limit = b.kind == '<' ? 2 * int64_t(65535) : 65535;
    if (b.elements <= limit) return;
    const char* what = b.kind == '{' ? "a procedure of " : b.kind == '[' ? "an array of " : "a dictionary of ";
    problems.push_back("line " + std::to_string(lineAt(b.at)) + ": " + what +
                       std::to_string(b.kind == '<' ? b.elements / 2 : b.elements) +
                       (b.kind == '<' ? " entries: " : " elements: ") + ps.substr(b.at, 40));
  };
  // An opening brace or bracket: an element where it stands.
  auto beginBuilt = [&](size_t at, char kind) {
    const bool runTime = kind != '{' && std::any_of(built.begin(), built.end(), [](const Built& b) {
      return b.kind == '{';
    });
    element();
    built.push_back({kind, runTime, 0, at});
  };
  // A closing brace ends the arrays its procedure left open; a closing
  // bracket with nothing to close is a name of its procedure.
  auto endBuilt = [&](char kind) {
    if (kind == '{') {
      while (!built.empty() && built.back().kind != '{') built.pop_back();
      if (built.empty()) return;
      done(built.back());
      built.pop_back();
      return;
    }
    if (built.empty() || built.back().kind != kind) {
      element();
      return;
    }
    const Built closed = built.back();
    built.pop_back();
    done(closed);
    if (!closed.inProcedure) return;
    for (size_t k = built.size(); k-- > 0;)
      if (built[k].kind == '{') {
        ++built[k].elements;
        break;
      }
  };
  auto push = [&](size_t at) {
    if (opened.empty()) return;
    ++opened.back().held;
    if (++onStack > kStackBudget && stack && !stackReported) {
      stackReported = true;
      problems.push_back("line " + std::to_string(lineAt(at)) + ": more than " + std::to_string(kStackBudget) +
                         " objects on the operand stack while procedures or arrays are built: " + ps.substr(at, 40));
    }
  };
  auto open = [&](size_t at, char kind) {
    beginBuilt(at, kind);
    if (kind != '{' && inProcedure()) {
      push(at);
      return;
    }
    opened.push_back({kind, 0});
    push(at);
  };
  auto close = [&](size_t at, char kind) {
    endBuilt(kind);
    if (kind != '{' && inProcedure()) {
      push(at);
      return;
    }
    if (opened.empty() || opened.back().kind != kind) return;
    onStack -= opened.back().held;
    opened.pop_back();
    push(at);
  };
  auto string = [&](size_t at, int64_t bytes) {
    element();
    push(at);
    if (bytes > 65535)
      problems.push_back("line " + std::to_string(lineAt(at)) + ": a string of " + std::to_string(bytes) +
                         " bytes: " + ps.substr(at, 40));
  };
  // Names defined at the top level up to the end of the set-up.
  Dictionaries dicts(&problems, lineAt);
  auto topLevel = [&] { return built.empty(); };
  // The integer just read, or -1.
  int64_t lastInteger = -1;
  size_t i = 0;
  while (i < ps.size()) {
    const char c = ps[i];
    if (!regular(c) && !std::strchr(" \t\r\n\f", c)) lastInteger = -1;
    if (c == '%') {
      const size_t e = lineEnd(i);
      const bool lineStart = i == 0 || ps[i - 1] == '\n' || ps[i - 1] == '\r';
      if (lineStart && (ps.compare(i, 2, "%%") == 0 || ps.compare(i, 4, "%ALD") == 0 || i == 0) && e - i > 255)
        problems.push_back("line " + std::to_string(lineAt(i)) + ": a comment line of " + std::to_string(e - i) +
                           " characters: " + ps.substr(i, 40));
      if (lineStart && ps.compare(i, e - i, "%%LanguageLevel: 1") == 0) dicts.setLevel1();
      if (lineStart && ps.compare(i, e - i, "%%EndSetup") == 0) dicts.beginPages();
      i = e;
    } else if (c == '(') {
      const size_t from = i;
      int depth = 0;
      int64_t bytes = -1;  // the opening parenthesis is not one
      for (; i < ps.size(); ++i, ++bytes) {
        if (ps[i] == '\\') {
          ++i;
          if (i < ps.size() && ps[i] >= '0' && ps[i] <= '7') {
            for (int k = 0; k < 2 && i + 1 < ps.size() && ps[i + 1] >= '0' && ps[i + 1] <= '7'; ++k) ++i;
          } else if (i < ps.size() && (ps[i] == '\n' || ps[i] == '\r')) {
            if (ps[i] == '\r' && i + 1 < ps.size() && ps[i + 1] == '\n') ++i;
            --bytes;
          }
        } else if (ps[i] == '(') {
          ++depth;
        } else if (ps[i] == ')' && --depth == 0) {
          break;
        }
      }
      ++i;
      string(from, bytes);
      if (topLevel()) dicts.other();
    } else if (ps.compare(i, 2, "<<") == 0) {
      open(i, '<');
      i += 2;
    } else if (ps.compare(i, 2, ">>") == 0) {
      close(i, '<');
      i += 2;
      if (topLevel()) dicts.other();
    } else if (c == '<' && i + 1 < ps.size() && ps[i + 1] == '~') {
      // Data may begin with '>': the end is looked for after the opening.
      const size_t from = i, end = skipTo(i + 2, "~>");
      int64_t bytes = 0, group = 0;
      for (size_t k = i + 2; k < end; ++k) {
        if (ps[k] == 'z') bytes += 4;
        else if (ps[k] >= '!' && ps[k] <= 'u' && ++group == 5) bytes += 4, group = 0;
      }
      if (group > 1) bytes += group - 1;
      i = end + 2;
      string(from, bytes);
      if (topLevel()) dicts.other();
    } else if (c == '<') {
      const size_t from = i, end = skipTo(i, ">");
      int64_t digits = 0;
      for (size_t k = i + 1; k < end; ++k) digits += std::isxdigit((unsigned char)ps[k]) ? 1 : 0;
      i = end + 1;
      string(from, (digits + 1) / 2);
      if (topLevel()) dicts.other();
    } else if (c == '{' || c == '[') {
      open(i, c);
      ++i;
    } else if (c == '}' || c == ']') {
      // A bracket that closes nothing is an operator.
      const bool closes = !built.empty();
      close(i, c == '}' ? '{' : '[');
      if (topLevel()) {
        if (closes) dicts.other();
        else dicts.run(std::string(1, c), i);
      }
      ++i;
    } else if (c == '/') {
      element();
      push(i);
      size_t e = i + 1;
      if (e < ps.size() && ps[e] == '/') ++e;
      const size_t from = e;
      while (e < ps.size() && regular(ps[e])) ++e;
      if (e - from > 127)
        problems.push_back("line " + std::to_string(lineAt(i)) + ": a name of " + std::to_string(e - from) +
                           " characters: " + ps.substr(i, 40));
      if (topLevel()) {
        if (from == i + 1) dicts.name(ps.substr(from, e - from));
        else dicts.other();  // an immediately evaluated name
      }
      i = e;
    } else if (regular(c)) {
      element();
      push(i);
      size_t e = i;
      while (e < ps.size() && regular(ps[e])) ++e;
      const std::string word = ps.substr(i, e - i);
      if (!numberReadable(word))
        problems.push_back("line " + std::to_string(lineAt(i)) + ": a number no interpreter reads: " +
                           word.substr(0, 40));
      // An array, string or dictionary made at its size.
      if ((word == "array" || word == "string" || word == "dict") && lastInteger > 65535)
        problems.push_back("line " + std::to_string(lineAt(i)) + ": " + std::to_string(lastInteger) + " " + word);
      lastInteger = word.find_first_not_of("0123456789") == std::string::npos ? std::strtoll(word.c_str(), nullptr, 10)
                                                                               : -1;
      if (topLevel()) {
        if (lastInteger >= 0) dicts.integer(lastInteger);
        else if (isNumber(word)) dicts.other();
        else dicts.run(word, i);
      }
      i = e;
      if (word == "_im" || word == "_imm" || word == "_ims") {
        i = skipTo(i, "\n%-EOD-");
      } else if (word == "eexec") {
        i = skipTo(i, "cleartomark");
      } else if (word == "_im1" || word == "_im1s" || word == "pdfImM1" || word == "StartData") {
        // Level 1 image data and a CID font's binary part: lines of
        // hexadecimal digits.
        i = lineEnd(i);
        while (i < ps.size()) {
          const size_t next = i + 1, end = lineEnd(next);
          if (next >= end || ps.find_first_not_of("0123456789abcdefABCDEF", next) < end) break;
          i = end;
        }
      }
    } else {
      ++i;
    }
  }
  return problems;
}

}  // namespace

std::vector<std::string> checkJobLimits(const std::string& ps) { return check(ps, false); }

std::vector<std::string> checkJobLimitsOnStrictPrinter(const std::string& ps) { return check(ps, true); }

}  // namespace pstest
