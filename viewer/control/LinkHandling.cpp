#include "viewer/control/LinkHandling.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "engine/core/base/SafePath.h"
#include "engine/front/PDFFile.h"
#include "viewer/control/ControlMessages.h"
#include "viewer/control/ControlState.h"
#include "viewer/control/HandleApi.h"
#include "viewer/control/DocRecord.h"
#include "viewer/control/ViewHost.h"
#include "viewer/control/ViewScroll.h"

namespace viewctl {

namespace {

bool startsWithNoCase(const std::string& s, const char* prefix) {
  size_t n = std::strlen(prefix);
  if (s.size() < n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower((unsigned char)s[i]) != std::tolower((unsigned char)prefix[i])) return false;
  return true;
}


bool isSep(char c) { return c == '\\' || c == '/'; }

bool isAlnum(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The extension after the last dot of the last component, lower case.
std::string extensionOf(const std::string& path) {
  size_t base = path.find_last_of("\\/");
  size_t dot = path.rfind('.');
  if (dot == std::string::npos || (base != std::string::npos && dot < base)) return std::string();
  std::string e = path.substr(dot + 1);
  for (char& c : e) c = (char)std::tolower((unsigned char)c);
  return e;
}

// Characters a launched path or parameter may hold: printable ASCII
// without blanks, quotes, wildcards, redirections and the characters
// shells expand (% ^ & | < > ` "). A colon is checked on its own.
bool launchChar(char c) { return isAlnum(c) || (c && std::strchr("\\/._-()+,;=[]'!#$@~{}:", c)); }

// A local path or parameter word: allowed characters only, a colon only
// after a drive letter at the start and before a separator, no network,
// device or NT form (two separators in a row anywhere, which also covers
// \\?\ and \\.\), no component that names a device or ends in a dot.
bool plainLocalWord(const std::string& w) {
  if (w.empty() || w.size() > 259) return false;
  for (size_t i = 0; i < w.size(); ++i) {
    char c = w[i];
    if (!launchChar(c)) return false;
    if (c == ':' && !(i == 1 && std::isalpha((unsigned char)w[0]) && w.size() > 2 && isSep(w[2]))) return false;
    if (i > 0 && isSep(c) && isSep(w[i - 1])) return false;
  }
  size_t i = 0;
  while (i <= w.size()) {
    size_t j = i;
    while (j < w.size() && !isSep(w[j])) ++j;
    std::string part = w.substr(i, j - i);
    if (part != "." && part != ".." && !part.empty()) {
      // Windows drops trailing dots: "calc.exe." runs calc.exe.
      if (part.back() == '.' || isDeviceName(part)) return false;
    }
    i = j + 1;
  }
  return true;
}

bool programExtension(const std::string& ext) {
  static const char* const programs[] = {"exe", "com", "bat", "cmd", "pif", "scr", "vbs", "vbe", "js", "jse",
                                         "wsf", "wsh", "msi", "msp", "lnk", "ps1", "hta", "cpl", "reg", "jar",
                                         "url", "inf", "dll", "msc", "chm", "sct", "application", "appref-ms",
                                         "settingcontent-ms", "library-ms", "search-ms", "scf", "xbap", "gadget",
                                         "ocx", "sys", "mst", "psc1", "appx", "msix", "diagcab", "website"};
  for (const char* p : programs)
    if (ext == p) return true;
  return false;
}

}  // namespace

bool looksLikeWebAddress(const std::u16string& text) {
  return text.find(u"www.") != std::u16string::npos || text.find(u"http://") != std::u16string::npos;
}

bool linkCodeAllowed(int code, uint16_t linkOptions) {
  switch (code) {
    case 1: case 4: case 5: return (linkOptions & 2) != 0;
    case 2: case 3: case 6: return (linkOptions & 1) != 0;
  }
  return false;
}

std::string webAddressForShell(const std::string& text, bool inPageText) {
  std::string a = text;
  if (inPageText) {
    // Page text may carry the address inside a word: start at its marker
    // and leave out the punctuation after it.
    std::string lower = text;
    for (char& c : lower) c = (char)std::tolower((unsigned char)c);
    size_t at = std::min({lower.find("http://"), lower.find("https://"), lower.find("www.")});
    if (at == std::string::npos) return std::string();
    a = text.substr(at);
    while (!a.empty() && std::strchr(").,;:!?'\"]>", a.back())) a.pop_back();
  }
  for (unsigned char c : a)
    if (c <= 0x20 || c == 0x7F || std::strchr("\"<>\\^`{|}", c)) return std::string();
  if (startsWithNoCase(a, "www.")) a = "http://" + a;
  size_t hostStart = startsWithNoCase(a, "http://") ? 7 : startsWithNoCase(a, "https://") ? 8 : 0;
  if (!hostStart) return std::string();
  size_t hostEnd = a.find_first_of("/?#", hostStart);
  std::string host = a.substr(hostStart, hostEnd == std::string::npos ? std::string::npos : hostEnd - hostStart);
  if (host.empty() || host[0] == '.' || host.find_first_of("@%") != std::string::npos) return std::string();
  // A host of bytes above 0x7F (or escapes of them) could pass for another
  // site's name; elsewhere such bytes travel percent-encoded, so the shell
  // gets plain ASCII.
  for (unsigned char c : host)
    if (c >= 0x80) return std::string();
  std::string out;
  for (unsigned char c : a) {
    if (c < 0x80) {
      out += (char)c;
    } else {
      static const char hex[] = "0123456789ABCDEF";
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::string linkedFileForParent(const std::string& documentPath, const std::string& target) {
  return linkedPdfTargetAllowed(documentPath, target) ? target : std::string();
}

bool launchRefused(const std::string& text) {
  // Printable ASCII only: tabs and line ends split words for the system
  // but not for a check, and the bytes above 0x7F mean different
  // characters (or separators) in different code pages.
  for (unsigned char c : text)
    if (c < 0x20 || c > 0x7E) return true;
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  std::string file;
  if (i < text.size() && text[i] == '"') {
    size_t close = text.find('"', i + 1);
    if (close == std::string::npos) return true;
    file = text.substr(i + 1, close - i - 1);
    i = close + 1;
    if (i < text.size() && text[i] != ' ') return true;
  } else {
    size_t end = text.find(' ', i);
    if (end == std::string::npos) end = text.size();
    file = text.substr(i, end - i);
    i = end;
  }
  // The file: a plain local path to a document of a kind that only opens.
  if (!plainLocalWord(file) || file.back() == '.' || file.back() == ' ') return true;
  static const char* const documents[] = {"pdf", "txt", "doc", "docx", "xls", "xlsx", "ppt", "pptx", "odt",
                                          "ods", "odp", "png", "jpg", "jpeg", "gif", "bmp", "tif", "tiff"};
  std::string ext = extensionOf(file);
  bool document = false;
  for (const char* d : documents)
    if (ext == d) document = true;
  if (!document) return true;
  // The parameters, word by word: no quotes, no network or device paths,
  // no URLs, no programs.
  while (i < text.size()) {
    while (i < text.size() && text[i] == ' ') ++i;
    size_t end = text.find(' ', i);
    if (end == std::string::npos) end = text.size();
    if (end > i) {
      std::string word = text.substr(i, end - i);
      if (!plainLocalWord(word) || programExtension(extensionOf(word))) return true;
    }
    i = end;
  }
  return false;
}

namespace {

void homeKey(ViewHost& host, DocRecord& r) {
  handleScrollRequest(host, r, scrollVertical, scrollTop, 0);
  handleScrollRequest(host, r, scrollHorizontal, scrollTop, 0);
}

// Moves both bars and repaints the window once when either moved. Scrolling
// bar by bar would paint the page in between (the old page at the new
// horizontal position) and render it for nothing. A hidden bar is left
// alone: setting it would show it again with the range it had when it
// last showed.
void setBars(ViewHost& host, DocRecord& r, int32_t x, int32_t y) {
  bool moved = false;
  const int32_t pos[2] = {x, y};
  const bool shown[2] = {r.hScrollShown != 0, r.vScrollShown != 0};
  for (int bar : {scrollHorizontal, scrollVertical}) {
    ScrollBarState s;
    if (!shown[bar] || !host.getScrollBar(r.window, bar, &s)) continue;
    int32_t old = s.pos;
    s.pos = pos[bar];
    if (host.setScrollBar(r.window, bar, s, true) != old) moved = true;
  }
  if (moved) host.invalidate(r.window);
}

int namedAction(ViewHost& host, DocRecord& r, const char* name) {
  int32_t n = r.pageCount();
  int32_t page = r.currentPage, target = 0;  // 0: the page stays
  if (!std::strcmp(name, "NextPage")) {
    if (page < n) target = page + 1;
  } else if (!std::strcmp(name, "PrevPage")) {
    if (page > 1) target = page - 1;
  } else if (!std::strcmp(name, "FirstPage")) {
    target = 1;
  } else if (!std::strcmp(name, "LastPage")) {
    target = n;
  } else {
    uint32_t code = 0;
    if (!std::strcmp(name, "GoBack")) code = notifyGoBack;
    if (!std::strcmp(name, "GoForward")) code = notifyGoForward;
    if (!std::strcmp(name, "Quit")) code = notifyQuit;
    if (!code) return 0;
    host.notifyParent(r.window, code, 0);
    return 1;
  }
  if (target) r.currentPage = target;
  refreshControlView(host, r);
  // The parent hears of the page once it is laid out: what it reads back
  // then (a fit mode's zoom, computed for this page) is what is drawn.
  if (target) notifyParentPage(host, r, target);
  if (r.layoutFlags == layoutSinglePage) homeKey(host, r);
  return 1;
}

}  // namespace

int handleLinkEvent(ViewHost& host, DocRecord& r, int event, void* data) {
  if (!data && event != linkEventGoToPage) return 0;
  switch (event) {
    case linkEventOpenFile: {
      const char* doc = r.document ? r.document->fileName() : nullptr;
      std::string path = linkedFileForParent(absoluteDocumentPath(doc ? doc : ""), static_cast<const char*>(data));
      // Refused: the action ends here (the engine would otherwise go on to
      // its destination in this document).
      if (path.empty()) return 0;
      DocRecord* self = &r;
      DocHandle h = r.document;
      host.notifyParent(r.window, notifyOpenFile, reinterpret_cast<intptr_t>(path.c_str()));
      // The parent may have closed this document in its answer (to open the
      // other file in its place): the engine must not go on into it.
      if (documentClosing(h)) return 0;
      for (DocRecord* p = controlState().docs.head(); p; p = p->next)
        if (p == self && p->document == h) return 1;
      return 0;
    }
    case linkEventGoToPage: {
      int32_t page = (int32_t)reinterpret_cast<intptr_t>(data);
      if (!r.validPage((uint64_t)(int64_t)page)) {
        setControlLastError(errBadPage);
        return 1;
      }
      if (notifyParentPage(host, r, page) != 0) return 1;
      r.currentPage = page;
      refreshControlView(host, r);
      bool continuous = r.layoutFlags & layoutContinuous;
      const PageSlot& slot = r.pageSlots[(size_t)page - 1];
      setBars(host, r, continuous ? slot.x : 0, continuous ? slot.y : 0);
      // The parent heard of the page before the move, when it could still
      // keep the view where it was; it hears of it again now that the page
      // is laid out, so that what it reads back (a fit mode's zoom, which
      // is computed for this page) is what is drawn.
      notifyParentPage(host, r, page);
      return 1;
    }
    case linkEventScrollTo: {
      int32_t* point = static_cast<int32_t*>(data);
      if (!r.hScrollShown) point[0] = 0;
      if (!r.vScrollShown) point[1] = 0;
      if (!r.validPage((uint64_t)(int64_t)r.currentPage) || (size_t)r.currentPage > r.pageSlots.size()) return 1;
      const PageSlot& slot = r.pageSlots[(size_t)r.currentPage - 1];
      ScrollBarState h, v;
      host.getScrollBar(r.window, scrollHorizontal, &h);
      host.getScrollBar(r.window, scrollVertical, &v);
      if (h.pos != point[0] || v.pos != point[1])
        setBars(host, r, r.hScrollShown ? slot.x + point[0] : h.pos, r.vScrollShown ? slot.y + point[1] : v.pos);
      return 1;
    }
    case linkEventLaunch: {
      const char* text = static_cast<const char*>(data);
      if (!launchRefused(text)) host.notifyParent(r.window, notifyLaunch, reinterpret_cast<intptr_t>(text));
      return 1;
    }
    case linkEventWebAddress: {
      std::string address = webAddressForShell(static_cast<const char*>(data));
      if (!address.empty()) host.openWebAddress(address);
      return 1;
    }
    case linkEventNamed:
      return namedAction(host, r, static_cast<const char*>(data));
  }
  return 0;
}

int linkEventCallback(int event, void* data, void* context) {
  LinkContext* c = static_cast<LinkContext*>(context);
  if (!c || !c->host || !c->record) return 0;
  return handleLinkEvent(*c->host, *c->record, event, data);
}

void ignoreMessage(void*) {}

const AnnotClickHandlers linkCallbackTable = {ignoreMessage, linkEventCallback, ignoreMessage, ignoreMessage};

}  // namespace viewctl
