// Key tips: the letters shown over a ribbon's elements while the keyboard
// drives it. Portable: which tip each element gets, and what the letters
// typed so far pick.
#pragma once

#include <string>
#include <vector>

namespace fw {

struct KeyTipRequest {
  std::string label;  // the element's text; "&" marks its preferred letter
  std::string fixed;  // a tip of its own ("F" for the application button)
};

// One upper-case tip per request, all different and none the start of
// another, so that typing a tip whole always picks exactly one element.
// A fixed tip is kept (upper-cased) unless an earlier fixed tip took it or
// is its start. Otherwise one letter when a free one is found: the marked
// letter, the first letters of the label's words, then its other letters
// and digits; failing that, two characters: a letter no single tip uses
// (the label's first when it can) and the next free letter of the label
// or a digit. An element whose tip cannot be made gets "".
std::vector<std::string> assignKeyTips(const std::vector<KeyTipRequest>& requests);

struct KeyTipMatch {
  enum Kind { none, partial, exact } kind = none;
  int index = -1;  // exact: the element
};
// What the typed letters (any case) pick: one tip exactly, the start of
// some tips, or nothing.
KeyTipMatch matchKeyTip(const std::vector<std::string>& tips, const std::string& typed);

}  // namespace fw
