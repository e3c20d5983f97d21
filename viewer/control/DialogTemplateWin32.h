// Dialog templates built in memory, laid out as a resource would be.
#pragma once

#include <windows.h>

#include <vector>

namespace viewctl {

// A dialog template in memory, laid out as the resource would be.
class TemplateWriter {
 public:
  void word(WORD w) { data_.push_back(w); }
  void dword(DWORD d) {
    word(LOWORD(d));
    word(HIWORD(d));
  }
  void text(const char* s) {
    for (; *s; ++s) word((WORD)(unsigned char)*s);
    word(0);
  }
  void align() {
    if (data_.size() % 2) word(0);
  }
  void item(DWORD style, short x, short y, short cx, short cy, int id, WORD atom, const char* className,
            const char* title) {
    align();
    dword(style | WS_CHILD | WS_VISIBLE);
    dword(0);
    word((WORD)x);
    word((WORD)y);
    word((WORD)cx);
    word((WORD)cy);
    word((WORD)id);
    if (className) {
      text(className);
    } else {
      word(0xFFFF);
      word(atom);
    }
    text(title);
    word(0);  // no creation data
  }
  // The number of words so far, and a word written earlier (item counts).
  size_t size() const { return data_.size(); }
  void setWord(size_t index, WORD w) { data_[index] = w; }
  const DLGTEMPLATE* get() const { return reinterpret_cast<const DLGTEMPLATE*>(data_.data()); }

 private:
  std::vector<WORD> data_;
};

inline constexpr WORD buttonAtom = 0x80, editAtom = 0x81, staticAtom = 0x82, comboAtom = 0x85;

}  // namespace viewctl
