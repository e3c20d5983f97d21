/*
 * Assigns keyboard tips to ribbon elements and resolves typed letters against them. assignKeyTips
 * makes three passes that share one list of taken tips: fixed tips in request order, then single
 * characters from each label, then two-character tips for the rest. A tip is free only when it
 * neither starts nor is started by a taken tip. This keeps the set prefix-free, which matchKeyTip
 * relies on.
 */
#include "viewer/framework/KeyTips.h"

#include <algorithm>
#include <set>

#include "viewer/framework/MenuBarLayout.h"

namespace fw {

namespace {

// Works on ASCII only; tipChar accepts only upper case, so characters go through upper first.
char upper(char c) { return c >= 'a' && c <= 'z' ? (char)(c - 'a' + 'A') : c; }
bool tipChar(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

std::string upperText(const std::string& s) {
  std::string out;
  for (char c : s) out += upper(c);
  return out;
}

bool startsWith(const std::string& s, const std::string& prefix) {
  return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

// Letters of a label in the order they are tried.
std::string candidates(const std::string& label) {
  std::string out;
  auto add = [&](char c) {
    c = upper(c);
    if (tipChar(c) && out.find(c) == std::string::npos) out += c;
  };
  // For stripped text "zoom to-fit" and no mnemonic the result is ZTFOMI: the word starts Z, T and
  // F, then the other letters in order, with duplicates and non-tip characters dropped.
  if (char m = menuMnemonic(label)) add(m);
  std::string text = menuTextWithoutPrefix(label);
  bool wordStart = true;
  for (char c : text) {
    if (wordStart) add(c);
    wordStart = c == ' ' || c == '-' || c == '_';
  }
  for (char c : text) add(c);
  return out;
}

}  // namespace

std::vector<std::string> assignKeyTips(const std::vector<KeyTipRequest>& requests) {
  std::vector<std::string> tips(requests.size());
  std::vector<std::string> taken;
  // Free: not taken, no taken tip starts with it, and it starts no taken tip.
  auto isFree = [&](const std::string& t) {
    // Example: with taken {F, GA}, G and GAB are not free but GB is.
    if (t.empty()) return false;
    for (const std::string& o : taken)
      if (startsWith(o, t) || startsWith(t, o)) return false;
    return true;
  };
  for (size_t i = 0; i < requests.size(); ++i) {
    std::string f = upperText(requests[i].fixed);
    // A fixed tip with any character outside A–Z and 0–9 is dropped, and its element then competes
    // for a generated tip instead.
    if (f.empty() || !std::all_of(f.begin(), f.end(), tipChar) || !isFree(f)) continue;
    tips[i] = f;
    taken.push_back(f);
  }
  std::vector<size_t> later;
  for (size_t i = 0; i < requests.size(); ++i) {
    if (!tips[i].empty()) continue;
    for (char c : candidates(requests[i].label))
      if (isFree(std::string(1, c))) {
        tips[i] = std::string(1, c);
        break;
      }
    // Single letters go to everything that can have one before pairs take
    // their first letters away.
    if (tips[i].empty()) later.push_back(i);
    else taken.push_back(tips[i]);
  }
  const std::string all = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  const std::string digits = "123456789";
  for (size_t i : later) {
    std::string letters = candidates(requests[i].label);
    std::string firsts = letters + "YZX" + all;
    for (char first : firsts) {
      // Label digits are skipped here, so a pair always starts with a letter; YZX are tried before
      // the rest of the alphabet.
      if (!(first >= 'A' && first <= 'Z')) continue;
      // The first letter may not be a whole tip itself.
      if (std::find(taken.begin(), taken.end(), std::string(1, first)) != taken.end()) continue;
      for (char second : letters + digits + all) {
        std::string t{first, second};
        if (isFree(t)) {
          tips[i] = t;
          break;
        }
      }
      if (!tips[i].empty()) break;
    }
    // If every pair is taken, the tip stays empty and nothing is reserved.
    if (!tips[i].empty()) taken.push_back(tips[i]);
  }
  return tips;
}

KeyTipMatch matchKeyTip(const std::vector<std::string>& tips, const std::string& typed) {
  KeyTipMatch m;
  if (typed.empty()) return m;
  std::string t = upperText(typed);
  for (size_t i = 0; i < tips.size(); ++i) {
    if (tips[i].empty()) continue;
    // The first exact match wins, while partial keeps index -1. With tips H, GA and GB, typing g
    // gives partial and ga gives exact at 1.
    if (tips[i] == t) return KeyTipMatch{KeyTipMatch::exact, (int)i};
    if (startsWith(tips[i], t)) m.kind = KeyTipMatch::partial;
  }
  return m;
}

}  // namespace fw
