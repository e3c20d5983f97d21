// PostScript output: the device, its writers, the document frame (header,
// set-up, trailer), page start and end, graphics state, paths and text.
#include "engine/output/postscript/PSOutputDev.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

#include "engine/core/base/GString.h"
#include "engine/core/document/DocCatalog.h"
#include "engine/core/document/PdfPage.h"
#include "engine/core/object/XrefTable.h"
#include "engine/core/textmap/EngineSettings.h"
#include "engine/graphics/Annot.h"
#include "engine/graphics/GfxColorSpace.h"
#include "engine/graphics/GfxGraphicsState.h"
#include "engine/graphics/GfxObjectUtil.h"
#include "engine/graphics/font/GfxFont.h"
#include "engine/graphics/fontfile/FoFiPSText.h"
#include "engine/output/postscript/PSProcedure.h"

namespace {

// Nesting bound of the resource walk (XObjects, patterns, annotations).
constexpr int maxResourceDepth = 16;

// 13 bytes and the terminator; the view control hands in its own at start-up.
char producerText[14] = "Pagora engine";


}  // namespace

void psSetProducerText(const char* text) {
  if (!text) return;
  // A comment line of the header: printable ASCII only, at most 13 bytes.
  size_t n = 0;
  for (; n + 1 < sizeof producerText && text[n]; ++n)
    if (text[n] < 0x20 || text[n] > 0x7E) return;
  if (text[n]) return;
  std::memcpy(producerText, text, n);
  producerText[n] = 0;
}

// ------------------------------------------------------------------ device

PSOutputDev::PSOutputDev(PsWriteCallback write, void* data, XrefTable* xrefIn, DocCatalog* catalog, int firstPage,
                         int lastPage, int modeIn, int imgX1, int imgY1, int imgX2, int imgY2, bool manualControl,
                         int pageCount, bool framePages)
    : writeFn(write), writeData(data), xref(xrefIn), docCatalog(catalog), announcedPages(pageCount),
      frame(framePages) {
  // Settles the output level, mode, sheet and imageable area before anything is written. Unless
  // the caller takes manual control, it then writes the header, the prolog and the whole document
  // set-up, so every resource is defined before the first beginPage.
  setPurpose(outputPurposePrint | outputPurposeExport);
  result = 0;
  EngineSettings* settings = theEngineSettings;
  // Without settings the level is level 2. Any other value is clamped into psLevel1..psLevel3Sep,
  // since later code compares levels by order.
  level = settings ? settings->getPsLevel() : psLevel2;
  if (level < psLevel1) level = psLevel1;
  if (level > psLevel3Sep) level = psLevel3Sep;
  // emitHeader indexes its first lines by mode, so an unknown mode falls back to psModePS rather
  // than reading past the table.
  mode = (modeIn >= psModePS && modeIn <= psModeForm) ? modeIn : psModePS;
  // Without settings the sheet is 595 by 842 points.
  paperW = settings ? settings->getPrintPaperWidth() : 595;
  paperH = settings ? settings->getPrintPaperHeight() : 842;
  imgLLX = imgX1, imgLLY = imgY1, imgURX = imgX2, imgURY = imgY2;
  // An imageable area of all zeros from the caller means that the area from the settings applies
  // instead.
  if (imgLLX == 0 && imgLLY == 0 && imgURX == 0 && imgURY == 0 && settings)
    settings->getPrintImageableArea(&imgLLX, &imgLLY, &imgURX, &imgURY);
  // A negative paper size makes the sheet follow the first page's media box, rounded up to whole
  // points, with the imageable area covering the whole sheet. For example, a media box of 0 0
  // 612.3 792 gives a sheet of 613 by 792.
  if (paperW < 0 || paperH < 0) {
    const PdfPage* first = catalog && firstPage >= 1 && firstPage <= catalog->pageCount() ? catalog->pageAt(firstPage)
                                                                                            : nullptr;
    if (first) {
      const PdfRect& mb = first->mediaBox();
      paperW = psInt(std::ceil(mb.x2 - mb.x1));
      paperH = psInt(std::ceil(mb.y2 - mb.y1));
    } else {
      // With no usable first page the sheet shrinks to one point square.
      paperW = paperH = 1;
    }
    imgLLX = 0, imgLLY = 0, imgURX = paperW, imgURY = paperH;
  }
  preload = settings ? settings->getPrintImagesAsResources() != 0 : false;
  manual = manualControl;
  // Form output holds exactly one page, so the range is cut to the first page.
  if (mode == psModeForm) lastPage = firstPage;

  // In manual mode the caller writes the frame itself; the destructor then writes no trailer
  // either.
  if (!manual) {
    // A unit box stands in when the first page is out of range; emitHeader needs real boxes for
    // its EPS and form boxes.
    PdfRect unit{0, 0, 1, 1};
    const PdfRect *media = &unit, *crop = &unit;
    int rotate = 0;
    PdfPage* p = catalog && firstPage >= 1 && firstPage <= catalog->pageCount() ? catalog->pageAt(firstPage) : nullptr;
    if (p) {
      media = &p->mediaBox();
      crop = &p->cropBox();
      rotate = p->rotation();
    }
    // EPS and form modes need a box even for a page out of range.
    emitHeader(firstPage, lastPage, media, crop, rotate);
    // A form is a resource, so it gets no prolog comments around the procset.
    if (mode != psModeForm) printText("%%BeginProlog\n");
    emitProcset();
    if (mode != psModeForm) printText("%%EndProlog\n");
    emitDocumentSetup(catalog, firstPage, lastPage);
  }
  // seqPage is the ordinal in each %%Page comment; beginPage raises it after each page in PS mode.
  seqPage = 1;
}

PSOutputDev::~PSOutputDev() {
  // Captures left open (a job given up inside a procedure) are dropped.
  if (glyphHeld) sink = glyphOuter;
  delete glyphHeld;
  glyphHeld = nullptr;
  // Popping from the innermost capture outward leaves sink as it was before the first
  // beginProcedure. Each body is freed without being written.
  while (!proceduresOpen.empty()) {
    sink = proceduresOpen.back().second;
    delete proceduresOpen.back().first;
    proceduresOpen.pop_back();
  }
  // The trailer goes out only for a device that is still ok and that wrote its own frame.
  if (ok && !manual) {
    printText("%%Trailer\n");
    emitTrailer();
    if (mode != psModeForm) printText("%%EOF\n");
  }
  // Whatever is still held goes out as it stands.
  held = HeldPage();
  setupHeld = false;
  openItem = -1;
  itemAbandoned = false;
  // With holding cleared, this last send writes everything that is still buffered in out.
  send();
}

// ----------------------------------------------------------------- writers

void PSOutputDev::writeRaw(const char* p, size_t n) {
  // What was abandoned writes nothing more.
  if (abandoned()) return;
  // While a procedure body or a Type 3 glyph is being captured, bytes go into that GString instead
  // of out, and ok is not consulted.
  if (sink) {
    sink->appendBytes(p, (int)n);
    if (holding()) checkHeld();
    return;
  }
  // A failed device drops its output.
  if (!ok) return;
  // Output is batched in out and sent once it reaches flushThreshold. While a page or the set-up
  // is held, it only accumulates, and checkHeld inspects it after every write.
  out.append(p, n);
  if (holding()) checkHeld();
  else if (out.size() >= flushThreshold) send();
}

// While a page or the set-up is held, flush writes nothing; that output goes out when the held
// item ends.
void PSOutputDev::flush() {
  // A held page or set-up goes out when it ends.
  if (!holding()) send();
}

// Every write until the matching endProcedure lands in the new body. Captures nest: each end
// restores the sink that was current at its begin.
void PSOutputDev::beginProcedure() {
  GString* body = new GString();
  proceduresOpen.push_back({body, sink});
  sink = body;
}

void PSOutputDev::endProcedure() {
  // An endProcedure without a matching begin writes nothing.
  if (proceduresOpen.empty()) return;
  // The unique_ptr frees the body once its text has been written through the callback below.
  std::unique_ptr<GString> body(proceduresOpen.back().first);
  sink = proceduresOpen.back().second;
  proceduresOpen.pop_back();
  // Written out in parts, each of which goes on once enough is gathered
  // (where nothing is held): a long body, such as a page's picture in a
  // form resource, is held once, not copied.
  psWriteProcedureText(std::string_view(body->cString(), (size_t)body->length()), [this](const char* p, size_t n) {
    // Each chunk passed to the callback is cut into writes of at most flushThreshold bytes, so
    // writeRaw can send between them. For example, with a threshold of 65536, a chunk of 150000
    // bytes goes as 65536, 65536 and 18928.
    for (size_t at = 0; at < n; at += flushThreshold) writeRaw(p + at, std::min(flushThreshold, n - at));
  });
}

void PSOutputDev::printChar(char c) { writeRaw(&c, 1); }

void PSOutputDev::printText(const char* text) { writeRaw(text, std::strlen(text)); }

void PSOutputDev::printBytes(const char* p, int n) {
  if (n > 0) writeRaw(p, (size_t)n);
}

void PSOutputDev::printNum(double v) {
  char buf[48];
  const int n = formatPSNumber(v, 4, true, buf);
  writeRaw(buf, (size_t)n);
}

void PSOutputDev::printFormatted(const char* format, ...) {
  va_list args;
  va_start(args, format);
  printFormattedArgs(format, args);
  va_end(args);
}

void PSOutputDev::printFormattedArgs(const char* format, va_list args) {
  // Nothing of what was abandoned is written: not formatted either.
  if (abandoned()) return;
  // The whole item is formatted first and passed in one writeRaw, so a capture receives it in one
  // piece.
  GString text;
  appendPSFormatArgs(&text, format, args);
  writeRaw(text.cString(), (size_t)text.length());
}

void PSOutputDev::printPsString(const GString* s) { printPsString(s->cString(), s->length()); }

namespace {

// A string literal; a backslash and a line feed break it before the line
// passes breakAt characters (never when breakAt is 0).
std::string psStringLiteral(const char* bytes, int n, int breakAt) {
  // Builds a parenthesised literal: parentheses and backslash get a backslash, control bytes and
  // bytes of 0x80 and above become three-digit octal. line counts the characters on the current
  // output line, starting at 1 for the opening parenthesis, so with breakAt 64 the first line
  // holds the parenthesis plus 63 plain bytes before a break is inserted.
  std::string t;
  t.reserve((size_t)n + 8);
  t += '(';
  int line = 1;
  for (int i = 0; i < n; ++i) {
    if (breakAt > 0 && line >= breakAt) {
      t += "\\\n";
      line = 0;
    }
    const unsigned char c = (unsigned char)bytes[i];
    if (c == '(' || c == ')' || c == '\\') {
      t += '\\';
      t += (char)c;
      line += 2;
    } else if (c < 0x20 || c >= 0x80 || (breakAt == 0 && c == 0x7f) || (line == 0 && c == '%')) {
      // After a break '%' is escaped too: a line that starts with it could
      // pass for a comment of the structuring conventions.
      char esc[8];
      // For example, byte 0x0A becomes the four characters \012, which is why line grows by 4.
      std::snprintf(esc, sizeof esc, "\\%03o", c);
      t += esc;
      line += 4;
    } else {
      t += (char)c;
      ++line;
    }
  }
  t += ')';
  return t;
}

}  // namespace

std::string psColorantName(const std::string& name) {
  // Measures a name twice: by its raw byte count, and by its length once escaped as a one-line
  // literal, less the two parentheses.
  auto fits = [](const std::string& n, size_t bytes, size_t literal) {
    return n.size() <= bytes && psStringLiteral(n.data(), (int)n.size(), 0).size() - 2 <= literal;
  };
  // A name within both psNameLimit and psColorantCommentLimit is used unchanged.
  if (fits(name, psNameLimit, psColorantCommentLimit)) return name;
  std::string prefix;
  // The prefix grows one byte at a time, each step checked against both limits less 34, and stops
  // at the first byte that would overflow. A control byte counts 4 characters in the literal
  // measure, so such a name keeps a shorter prefix. The prefix is then followed by "#~" and
  // psNameDigest(name, 16).
  for (char c : name) {
    if (!fits(prefix + c, psNameLimit - 34, psColorantCommentLimit - 34)) break;
    prefix += c;
  }
  return prefix + "#~" + psNameDigest(name, 16);
}

void PSOutputDev::printPsString(const char* bytes, int n) {
  if (abandoned()) return;
  // Breaking the literal every 64 characters keeps lines short however long the string is.
  const std::string t = psStringLiteral(bytes, n, 64);
  writeRaw(t.data(), t.size());
}

// breakAt 0 keeps the literal on one line, as a comment line of the structuring conventions needs.
std::string psDscStringLiteral(const std::string& bytes) { return psStringLiteral(bytes.data(), (int)bytes.size(), 0); }

void PSOutputDev::printDscString(const char* bytes, int n) {
  const std::string t = psStringLiteral(bytes, n, 0);
  writeRaw(t.data(), t.size());
}

void PSOutputDev::printPsName(const char* name) {
  GString t;
  appendPSName(&t, name);
  writeRaw(t.cString(), (size_t)t.length());
}

// Chooses one of three forms. A name longer than psNameLimit goes through printPsName's encoding.
// A name made only of printable bytes that are neither space nor delimiters is written as a
// literal /name. Any other name is written as a string and converted with cvn.
void PSOutputDev::printRawGlyphName(const char* name) {
  const size_t n = std::strlen(name);
  bool token = true;
  for (size_t i = 0; i < n && token; ++i) {
    const unsigned char c = (unsigned char)name[i];
    // Any byte that is a control, space, DEL or above, or one of the listed delimiters makes the
    // name unusable as a bare token.
    token = c > 0x20 && c < 0x7f && !std::strchr("()<>[]{}/%", c);
  }
  if (n > (size_t)psNameLimit) {
    printChar('/');
    printPsName(name);
  } else if (token) {
    printChar('/');
    writeRaw(name, n);
  } else {
    printPsString(name, (int)n);
    printText(" cvn");
  }
}

GString* PSOutputDev::makePsName(const GString* name) {
  std::string raw;
  // A leading digit gets an 'f' in front, so the name cannot begin with a digit; for example
  // "3abc" becomes "f3abc". psShortName then bounds the result to psFontNameLimit, and the caller
  // owns the new GString.
  if (name->length() > 0 && name->cString()[0] >= '0' && name->cString()[0] <= '9') raw += 'f';
  raw.append(name->cString(), (size_t)name->length());
  return new GString(psShortName(raw.c_str(), psFontNameLimit).c_str());
}

void PSOutputDev::printDscText(const GString* s) {
  const unsigned char* b = (const unsigned char*)s->cString();
  const int len = s->length();
  int i = 0, step = 1;
  // After the FE FF mark, starting at index 3 and stepping by 2 takes the low byte of each
  // two-byte unit. For example, FE FF 00 41 00 42 yields "AB".
  if (len >= 2 && b[0] == 0xfe && b[1] == 0xff) {
    i = 3;
    step = 2;
  }
  std::string t;
  // Text stops at the first line feed or once 200 characters are written. The cap is tested before
  // each byte, so a final escape can take the output to 203.
  for (; i < len && t.size() < 200; i += step) {
    const unsigned char c = b[i];
    if (c == '\n') break;
    if (c == '\\') {
      t += "\\\\";
    } else if (c < 0x20 || c > 0x7e || (t.empty() && c == '(')) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\%03o", c);
      t += esc;
    } else {
      t += (char)c;
    }
  }
  t += '\n';
  writeRaw(t.data(), t.size());
}

// ------------------------------------------------- code from the document

void PSDocumentCodeFilter::advance(unsigned char c) {
  // Tracks where document-supplied PostScript code stands lexically: plain code, a comment, a
  // string (with nesting depth and a pending escape), a hex string or an ASCII85 string. pending
  // keeps a '<' until the next byte decides its meaning.
  switch (state) {
    case inCode:
      if (pending == '<') {
        pending = 0;
        // After '<', a second '<' opens a dictionary, "~" opens ASCII85, and "<>" is an empty hex
        // string that returns to code. Any other byte starts a hex string, and that byte itself is
        // not examined further.
        if (c == '<') break;  // a dictionary
        if (c == '~') {
          state = inA85;
          break;
        }
        state = inHex;
        if (c == '>') state = inCode;
        break;
      }
      if (c == '%') state = inComment;
      else if (c == '(') state = inString, depth = 1, escape = false;
      else if (c == '<') pending = '<';
      break;
    case inComment:
      // A form feed ends no comment for the interpreter.
      if (c == '\r' || c == '\n') state = inCode;
      break;
    case inString:
      // An escape swallows the next byte, so \) does not close the string. Nested unescaped
      // parentheses are counted, and only the one that brings depth to 0 ends the string.
      if (escape) escape = false;
      else if (c == '\\') escape = true;
      else if (c == '(') ++depth;
      else if (c == ')' && --depth == 0) state = inCode;
      break;
    case inHex:
      if (c == '>') state = inCode;
      break;
    case inA85:
      // ASCII85 ends only at "~>". pending remembers a '~' for exactly one byte and is cleared
      // once the string ends.
      if (pending == '~' && c == '>') state = inCode;
      pending = c == '~' ? '~' : 0;
      if (state == inCode) pending = 0;
      break;
  }
  // A line break in any state marks a line start; feed clears the mark at the next byte. A form
  // feed sets it too, although it ends no comment.
  if (c == '\r' || c == '\n' || c == '\f') lineStart = true;
}

// Copies the code but holds back a '%' that begins a line until the next byte is known. A
// following '%' would make a line of the structuring conventions. Inside a string it is written as
// "\045%", the same bytes; elsewhere as " %%", which stays a comment. For example, "\n%%Page: 1"
// in code becomes "\n %%Page: 1". Each original byte still passes through advance, so the state
// follows the input.
void PSDocumentCodeFilter::feed(const char* p, size_t n, std::string* out) {
  for (size_t i = 0; i < n; ++i) {
    const unsigned char c = (unsigned char)p[i];
    if (heldPercent) {
      heldPercent = false;
      if (c == '%') {
        // Inside a string the same byte in another form; elsewhere a space
        // before it, where the line stays a comment.
        out->append(state == inString ? "\\045%" : " %%");
        advance('%');
        advance('%');
        continue;
      }
      out->push_back('%');
      advance('%');
    }
    // Only a '%' right after a recorded line start is held; every other byte clears the mark.
    if (lineStart && c == '%') {
      lineStart = false;
      heldPercent = true;
      continue;
    }
    lineStart = false;
    out->push_back((char)c);
    advance(c);
  }
}

// A '%' held at the very end of the input is written alone here, so finish must follow the last
// feed or that byte is lost.
void PSDocumentCodeFilter::finish(std::string* out) {
  if (!heldPercent) return;
  heldPercent = false;
  out->push_back('%');
  advance('%');
}

// ---------------------------------------------------------- document frame

void PSOutputDev::emitHeader(int firstPage, int lastPage, const PdfRect* mediaBox, const PdfRect* cropBox,
                             int rotate) {
  static const char* const firstLines[] = {"%!PS-Adobe-3.0\n", "%!PS-Adobe-3.0 EPSF-3.0\n",
                                           "%!PS-Adobe-3.0 Resource-Form\n"};
  // firstLines is indexed by mode, which the constructor keeps within psModePS..psModeForm.
  printText(firstLines[mode]);
  printText("% Produced by ");
  printText(producerText);
  printFormatted(" {0:s}\n", "2.00");
  // Creator and Title are taken from the document's information dictionary only when they are
  // strings; printDscText keeps each to one line.
  if (xref) {
    ScopedObject info;
    xref->fetchInfoDict(info.get());
    if (info->isDict()) {
      ScopedObject v;
      info->dictLookup("Creator", v.get());
      if (v->isString()) {
        printText("%%Creator: ");
        printDscText(v->stringValue());
      }
      v.reset();
      info->dictLookup("Title", v.get());
      if (v->isString()) {
        printText("%%Title: ");
        printDscText(v->stringValue());
      }
    }
  }
  // Levels up to psLevel1Sep map to 1, up to psLevel2Sep map to 2, and all others map to 3. This
  // relies on the order of the level constants.
  printFormatted("%%LanguageLevel: {0:d}\n", level <= psLevel1Sep ? 1 : level <= psLevel2Sep ? 2 : 3);
  // When the level's lowest bit is set, the colour lists are deferred here and written by
  // emitTrailer, which tests the same bit.
  if (level & 1) {
    printText("%%DocumentProcessColors: (atend)\n");
    printText("%%DocumentCustomColors: (atend)\n");
  }
  printText("%%DocumentSuppliedResources: (atend)\n");
  // EPS and form output without boxes takes those of the first page.
  PdfRect firstMedia{0, 0, 1, 1}, firstCrop{0, 0, 1, 1};
  // In EPS and form modes, a missing box is taken from the first page, and so is the rotation, but
  // only when both boxes are missing. Without a first page the unit box remains.
  if (mode != psModePS && (!mediaBox || !cropBox)) {
    PdfPage* p = docCatalog && firstPage >= 1 && firstPage <= docCatalog->pageCount() ? docCatalog->pageAt(firstPage)
                                                                                       : nullptr;
    if (p) {
      firstMedia = p->mediaBox();
      firstCrop = p->cropBox();
      if (!mediaBox && !cropBox) rotate = p->rotation();
    }
    if (!mediaBox) mediaBox = &firstMedia;
    if (!cropBox) cropBox = &firstCrop;
  }
  switch (mode) {
    case psModePS:
      // PS mode describes the whole sheet. The page count is announcedPages when positive,
      // otherwise the size of the range.
      printFormatted("%%DocumentMedia: plain {0:d} {1:d} 0 () ()\n", paperW, paperH);
      printFormatted("%%BoundingBox: 0 0 {0:d} {1:d}\n", paperW, paperH);
      printFormatted("%%Pages: {0:d}\n", announcedPages > 0 ? announcedPages : lastPage - firstPage + 1);
      printText("%%EndComments\n");
      printText("%%BeginDefaults\n");
      printText("%%PageMedia: plain\n");
      printText("%%EndDefaults\n");
      break;
    case psModeEPS: {
      // epsBox keeps the crop box for the translation in beginPage. A page turned by 90 or 270
      // gets a box of 0 0 height width; for example, crop 0 0 612 792 with rotation 90 gives 0 0
      // 792 612.
      epsBox[0] = cropBox->x1, epsBox[1] = cropBox->y1, epsBox[2] = cropBox->x2, epsBox[3] = cropBox->y2;
      double b[4];
      if (rotate % 180 != 0) {
        b[0] = 0, b[1] = 0, b[2] = epsBox[3] - epsBox[1], b[3] = epsBox[2] - epsBox[0];
      } else {
        for (int i = 0; i < 4; ++i) b[i] = epsBox[i];
      }
      // Lower corners are floored and upper corners ceiled. The high-resolution box is added only
      // when a coordinate is fractional; for example, x2 612.5 gives 613 here and 612.5 below.
      printFormatted("%%BoundingBox: {0:d} {1:d} {2:d} {3:d}\n", psInt(std::floor(b[0])),
                     psInt(std::floor(b[1])), psInt(std::ceil(b[2])), psInt(std::ceil(b[3])));
      if (b[0] != std::floor(b[0]) || b[1] != std::floor(b[1]) || b[2] != std::floor(b[2]) ||
          b[3] != std::floor(b[3]))
        printFormatted("%%HiResBoundingBox: {0:.4g} {1:.4g} {2:.4g} {3:.4g}\n", b[0], b[1], b[2], b[3]);
      printText("%%EndComments\n");
      break;
    }
    case psModeForm:
      printText("%%EndComments\n");
      // The form's dictionary stays both on the operand stack and open on the dictionary stack.
      // The set-up reopens it above PDF, and the trailer's defineresource consumes it from the
      // operand stack.
      printText("32 dict dup begin\n");
      printFormatted("/BBox [{0:d} {1:d} {2:d} {3:d}] def\n", psInt(std::floor(mediaBox->x1)),
                     psInt(std::floor(mediaBox->y1)), psInt(std::ceil(mediaBox->x2)),
                     psInt(std::ceil(mediaBox->y2)));
      printText("/FormType 1 def\n");
      printText("/Matrix [1 0 0 1 0 0] def\n");
      break;
  }
}

void PSOutputDev::emitDocumentSetup(DocCatalog* catalog, int firstPage, int lastPage) {
  // Defines, before any page, the resources named by every page in the range and by their
  // annotation appearances, then writes the sheet set-up.
  printText("%%BeginSetup\n");
  // In form mode, "end" closes the form's dictionary, "begin" opens PDF, and "dup begin" reopens
  // the form's dictionary above it, which is still on the operand stack. Set-up definitions
  // therefore land in the form.
  printText(mode == psModeForm ? "PDF end begin dup begin\n" : "PDF begin\n");
  if (catalog) {
    if (firstPage < 1) firstPage = 1;
    if (lastPage > catalog->pageCount()) lastPage = catalog->pageCount();
    // The resources of the set-up that pages use by name (Type 3 fonts,
    // preloaded forms and images) together take no more than the caps of
    // pages of the sheet's size, as much as a page may (where pages can
    // print as pictures: a page drawer was given). A job of one page holds
    // its set-up until the page ends, which takes only what the page uses.
    const double sheet = picturePixels(paperW, paperH) * pictureBytesPerPixel();
    setupRoom = std::max(1, lastPage - firstPage + 1) * std::min(maxPageJobBytes, std::max(minPageJobBytes, sheet));
    programDecodeLeft = setupRoom;
    // The set-up is held only for a single-page job when a page drawer (sliceDrawer) is set.
    setupHeld = sliceDrawer && lastPage == firstPage;
    // inSetup marks the resource walk for the definitions made by the calls below.
    inSetup = true;
    for (int pg = firstPage; pg <= lastPage; ++pg) {
      PdfPage* page = catalog->pageAt(pg);
      if (!page) continue;
      if (PdfDict* res = page->resourceDict()) setupResources(res, 0);
      ScopedObject annotsObj;
      page->fetchAnnots(annotsObj.get());
      if (!annotsObj->isArray()) continue;
      for (int i = 0; i < annotsObj->arrayCount(); ++i) {
        ScopedObject annot, ap, normal;
        annotsObj->arrayGet(i, annot.get());
        if (!annot->isDict()) continue;
        annot->dictLookup("AP", ap.get());
        if (!ap->isDict()) continue;
        ap->dictLookup("N", normal.get());
        // An appearance's N entry is either one stream or a dictionary of state streams. The
        // Resources of each stream are walked at depth 1.
        if (normal->isStream()) {
          ScopedObject res;
          normal->streamValue()->streamDict()->lookup("Resources", res.get());
          if (res->isDict()) setupResources(res->dictValue(), 1);
        } else if (normal->isDict()) {
          for (int k = 0; k < normal->dictCount(); ++k) {
            ScopedObject state, res;
            normal->dictValueAt(k, state.get());
            if (!state->isStream()) continue;
            state->streamValue()->streamDict()->lookup("Resources", res.get());
            if (res->isDict()) setupResources(res->dictValue(), 1);
          }
        }
      }
    }
    inSetup = false;
    // Cached TrueType data is dropped once the walk ends, so it does not carry into the pages.
    cachedTrueType = CachedTrueType();
  }
  if (mode != psModeForm) {
    EngineSettings* settings = theEngineSettings;
    // The sheet size and duplex flag go to _su only for PS output that writes its own frame.
    if (mode == psModePS && !manual)
      printFormatted("{0:d} {1:d} {2:s} _su\n", paperW, paperH,
                     settings && settings->getPrintDuplex() ? "true" : "false");
    if (settings && settings->getPrintOpi()) printText("/opiMatrix matrix currentmatrix def\n");
  }
  printText("%%EndSetup\n");
}

void PSOutputDev::forEachXObject(PdfDict* resources, const char* subtype, std::unordered_set<uint64_t>* walked,
                                 const std::function<void(int num, int gen, PdfObject* obj)>& use) {
  ScopedObject xobjs;
  resources->lookup("XObject", xobjs.get());
  if (!xobjs->isDict()) return;
  for (int i = 0; i < xobjs->dictCount(); ++i) {
    ScopedObject raw, obj;
    ++setupEntriesExamined;
    xobjs->dictRawValueAt(i, raw.get());
    if (!raw->isRef() || !walked->insert(psRefKey(raw->refNumber(), raw->refGeneration())).second) continue;
    xobjs->dictValueAt(i, obj.get());
    if (!obj->isStream()) continue;
    ScopedObject kind;
    obj->streamValue()->streamDict()->lookup("Subtype", kind.get());
    if (kind->isNameEqual(subtype)) use(raw->refNumber(), raw->refGeneration(), obj.get());
  }
}

void PSOutputDev::setupResources(PdfDict* resources, int depth) {
  // Depth beyond maxResourceDepth stops the walk. Fonts and images at this level come first, then
  // nested forms and patterns, and preloadForms runs last so that inner forms already exist when
  // outer ones are defined.
  if (!resources || depth > maxResourceDepth) return;
  setupFonts(resources);
  setupImages(resources);
  // XObjects and patterns bring resources of their own; a form's forms are
  // defined before it, so that it calls them.
  static const char* const keys[] = {"XObject", "Pattern"};
  for (const char* key : keys) {
    // An XObject or Pattern dictionary reached through a reference that was already walked is
    // skipped as a whole.
    if (!firstResourceWalk(resources, key, ResourceWalk::nested)) continue;
    ScopedObject dict;
    resources->lookup(key, dict.get());
    if (!dict->isDict()) continue;
    for (int i = 0; i < dict->dictCount(); ++i) {
      ScopedObject raw, obj;
      ++setupEntriesExamined;
      dict->dictRawValueAt(i, raw.get());
      // Indirect entries are walked once across the whole set-up; direct entries are walked every
      // time they are met.
      if (raw->isRef() && !resourcesVisited.insert(psRefKey(raw->refNumber(), raw->refGeneration())).second) continue;
      dict->dictValueAt(i, obj.get());
      if (!obj->isStream()) continue;
      ScopedObject res;
      obj->streamValue()->streamDict()->lookup("Resources", res.get());
      // A stream whose Resources is this very dictionary is not walked again.
      if (res->isDict() && res->dictValue() != resources) setupResources(res->dictValue(), depth + 1);
    }
  }
  preloadForms(resources);
}

bool PSOutputDev::firstResourceWalk(PdfDict* resources, const char* key, ResourceWalk walk) {
  ScopedObject raw;
  resources->lookupRaw(key, raw.get());
  // A direct or missing dictionary is always walked. A referenced one counts as new only the first
  // time for each walk kind.
  if (!raw->isRef()) return true;
  return resourceDictsWalked[(int)walk].insert(psRefKey(raw->refNumber(), raw->refGeneration())).second;
}

void PSOutputDev::emitTrailer() {
  // A set-up held for a page that never came goes out as it is.
  if (setupHeld) releaseSetup();
  if (mode == psModeForm) {
    // defineresource consumes the form's dictionary left on the operand stack since the header.
    printText("/Foo exch /Form defineresource pop\n");
    flush();
    return;
  }
  // This "end" closes the PDF dictionary opened in the set-up.
  printText("end\n");
  printText("%%DocumentSuppliedResources:\n");
  writeRaw(suppliedResources.data(), suppliedResources.size());
  if (level & 1) {
    printText("%%DocumentProcessColors:");
    // The bits come from noteProcessColors.
    if (processColors & 1) printText(" Cyan");
    if (processColors & 2) printText(" Magenta");
    if (processColors & 4) printText(" Yellow");
    if (processColors & 8) printText(" Black");
    printText("\n");
    // Continued on "%%+" lines: a comment line holds at most 255 characters.
    std::string line = "%%DocumentCustomColors:";
    for (const CustomColor& c : customColors) {
      const std::string name = psStringLiteral(c.name.data(), (int)c.name.size(), 0);
      // A name is moved to a "%%+" continuation when adding it would pass 255 characters. For
      // example, at 250 characters a six-character literal needs 257, so the line is written
      // first. A single name longer than that still goes on its own line.
      if (line.size() + 1 + name.size() > 255) {
        line += '\n';
        writeRaw(line.data(), line.size());
        line = "%%+";
      }
      line += ' ' + name;
    }
    line += '\n';
    writeRaw(line.data(), line.size());
    printText("%%CMYKCustomColor:\n");
    for (const CustomColor& c : customColors) {
      // Each custom colour's CMYK values are followed by its name as a one-line literal.
      printFormatted("%%+ {0:.4g} {1:.4g} {2:.4g} {3:.4g} ", c.c, c.m, c.y, c.k);
      printDscString(c.name.data(), (int)c.name.size());
      printText("\n");
    }
  }
  flush();
}

void PSOutputDev::emitPageTrailer() {
  if (mode != psModeForm) printText("_ep\n");
}

void PSOutputDev::noteProcessColors(double c, double m, double y, double k) {
  // Only positive components mark a colour. The bits accumulate over the whole document.
  if (c > 0) processColors |= 1;
  if (m > 0) processColors |= 2;
  if (y > 0) processColors |= 4;
  if (k > 0) processColors |= 8;
}

// --------------------------------------------------------- page start, end

void PSOutputDev::transformPoint(GfxGraphicsState* state, double x, double y, double* tx, double* ty) const {
  // Maps a user-space point to sheet coordinates the way beginPage placed the page: the current
  // matrix first, then the page translation, then the turn by pageRotation, then the page scale.
  // For example, at 90, (10, 20) after translation becomes (-20, 10) before scaling.
  double x1, y1;
  state->transform(x, y, x1, y1);
  x1 += pageTx;
  y1 += pageTy;
  double x2 = x1, y2 = y1;
  switch (pageRotation) {
    case 90: x2 = -y1, y2 = x1; break;
    case 180: x2 = -x1, y2 = -y1; break;
    case 270: x2 = y1, y2 = -x1; break;
    default: break;
  }
  *tx = x2 * pageSx;
  *ty = y2 * pageSy;
}

void PSOutputDev::beginPage(int pageNum, GfxGraphicsState* state) {
  // gsDepth counts the q operators of this page so that finishPage can close them and
  // onRestoreState can refuse an unmatched Q.
  gsDepth = 0;
  // Above level 1 each page makes its state dictionary afresh.
  if (level > psLevel1Sep || mode == psModeForm) pageNames = setupPageNames;
  textClipPending = false;
  pageOpen = true;
  if (mode == psModePS) {
    printFormatted("%%Page: {0:d} {1:d}\n", pageNum, seqPage);
    printText("%%BeginPageSetup\n");
  }
  // The page box in whole points (the frame and the placement use it).
  const double bx1 = std::floor(state->pageBox.x1), by1 = std::floor(state->pageBox.y1);
  const double bx2 = std::ceil(state->pageBox.x2), by2 = std::ceil(state->pageBox.y2);
  frameBox[0] = psInt(bx1), frameBox[1] = psInt(by1);
  frameBox[2] = psInt(bx2 - bx1), frameBox[3] = psInt(by2 - by1);
  pageBox[0] = state->pageBox.x1, pageBox[1] = state->pageBox.y1;
  pageBox[2] = state->pageBox.x2, pageBox[3] = state->pageBox.y2;
  // The underlay hook writes before the overlay gsave and before _sp.
  if (underlayHook) underlayHook(this, underlayData);
  // The creator's page-end hook writes after a restore to this state; a
  // plain gsave, since the page's state dictionary is not open yet (in a
  // form, inside its paint procedure).
  if (overlayHook && mode != psModeForm) printText("gsave\n");
  if (mode == psModeForm) {
    // The paint procedure is captured as a body until finishPage's endProcedure, and "/PaintProc"
    // is defined with it.
    printText("/PaintProc ");
    beginProcedure();
    printText("\n");
    printText("begin PDF begin\n");
    if (overlayHook) printText("gsave\n");
    // A form has no set-up of its own that runs: the matrix OPI comments
    // return to is the one the form is painted in (kept where the page's
    // state dictionaries see it).
    if (theEngineSettings && theEngineSettings->getPrintOpi()) printText("/opiMatrix matrix currentmatrix def\n");
    printText("_sp\n");
    pageTx = pageTy = 0;
    pageRotation = 0;
    pageSx = pageSy = 1;
  } else if (mode == psModeEPS) {
    printText("_sp\n");
    pageTx = pageTy = 0;
    // The page rotation is inverted, so rotate 90 gives 270. The translation then brings the
    // turned crop box back onto the bounding box from the header; at 270, for example, by -x2 and
    // -y1.
    pageRotation = (360 - state->rotate % 360) % 360;
    switch (pageRotation) {
      case 90:
        printText("90 rotate\n");
        pageTx = -epsBox[0], pageTy = -epsBox[3];
        break;
      case 180:
        printText("180 rotate\n");
        pageTx = -(epsBox[2] + epsBox[0]), pageTy = -(epsBox[3] + epsBox[1]);
        break;
      case 270:
        printText("270 rotate\n");
        pageTx = -epsBox[2], pageTy = -epsBox[1];
        break;
      default: break;
    }
    if (pageTx != 0 || pageTy != 0) printFormatted("{0:.4g} {1:.4g} translate\n", pageTx, pageTy);
    pageSx = pageSy = 1;
  } else {
    EngineSettings* settings = theEngineSettings;
    const double imgW = imgURX - imgLLX, imgH = imgURY - imgLLY;
    const double pw = bx2 - bx1, ph = by2 - by1;
    const char* orientation = "Portrait";
    int rot;
    // A fixed rotation overrides the page's; the orientation comment then follows the sheet's
    // shape.
    if (fixedRotation >= 0) {
      rot = (360 - fixedRotation % 360) % 360;
      if (paperW > paperH) orientation = "Landscape";
    } else {
      // The page rotation is normalised, negative values included, and inverted. An upright page
      // wider than both its height and the imageable width is turned 90 more. For example, 842 by
      // 595 into an imageable width of 595 gives 90 and Landscape. For a turned page taller than
      // it is wide, 90 becomes 180 and 270 becomes 0.
      rot = (360 - ((state->rotate % 360) + 360) % 360) % 360;
      if ((rot == 0 || rot == 180) && pw > ph && pw > imgW) {
        rot += 90;
        orientation = "Landscape";
      } else if ((rot == 90 || rot == 270) && ph > pw && ph > imgW) {
        rot = 270 - rot;
        orientation = "Landscape";
      }
    }
    printFormatted("%%PageOrientation: {0:s}\n", orientation);
    printText("_sp\n");
    {
      double usableW = imgW, usableH = imgH;
      pageTx = pageTy = 0;
      // Each turn is followed by a shift that keeps the page inside the imageable area. At 90 and
      // 270 the usable width and height swap.
      switch (rot) {
        case 90:
          printText("90 rotate\n");
          pageTy = -imgW;
          usableW = imgH, usableH = imgW;
          break;
        case 180:
          printText("180 rotate\n");
          pageTx = -imgW, pageTy = -imgH;
          break;
        case 270:
          printText("270 rotate\n");
          pageTx = -imgH;
          usableW = imgH, usableH = imgW;
          break;
        // Any rotation other than 90, 180 or 270 counts as 0.
        default: rot = 0; break;
      }
      pageRotation = rot;
      // A caller's fixed scale applies only when both factors are positive. Otherwise
      // shrink-to-fit or enlarge-to-fit uses one factor for both axes; for example, 612 by 792
      // into 595 by 842 scales by min(0.972, 1.063) = 0.972.
      if (fixedScaleX > 0 && fixedScaleY > 0) {
        pageSx = fixedScaleX, pageSy = fixedScaleY;
      } else {
        pageSx = pageSy = 1;
        const bool shrink = settings && settings->getPrintShrinkToFit() && (pw > usableW || ph > usableH);
        const bool enlarge = settings && settings->getPrintEnlargeToFit() && pw < usableW && ph < usableH;
        if ((shrink || enlarge) && pw > 0 && ph > 0) {
          pageSx = std::min(usableW / pw, usableH / ph);
          pageSy = pageSx;
        }
      }
      // A non-empty placementBox replaces the page box as the origin for both translation and
      // centring.
      const bool boxSet = placementBox[2] > placementBox[0] && placementBox[3] > placementBox[1];
      if (boxSet) {
        pageTx -= placementBox[0] * pageSx;
        pageTy -= placementBox[1] * pageSy;
      } else {
        pageTx -= bx1 * pageSx;
        pageTy -= by1 * pageSy;
      }
      if (manual) {
        // Manual offsets are swapped into the turned axes for any rotation other than 0.
        pageTx += rot == 0 ? offsetX : offsetY;
        pageTy += rot == 0 ? offsetY : -offsetX;
      } else if (settings && settings->getPrintCenter()) {
        const double w = boxSet ? placementBox[2] - placementBox[0] : pw;
        const double h = boxSet ? placementBox[3] - placementBox[1] : ph;
        pageTx += (usableW - pageSx * w) * 0.5;
        pageTy += (usableH - pageSy * h) * 0.5;
      }
      // The imageable area's origin is added last, swapped the same way when the page is turned.
      pageTx += rot == 0 ? imgLLX : imgLLY;
      pageTy += rot == 0 ? imgLLY : -imgLLX;
      if (pageTx != 0 || pageTy != 0) printFormatted("{0:.4g} {1:.4g} translate\n", pageTx, pageTy);
      if (pageSx != 1 || pageSy != 1) printFormatted("{0:.4f} {1:.4f} scale\n", pageSx, pageSy);
    }
    printText("%%EndPageSetup\n");
    // Only PS mode reaches this point, so only its pages advance the ordinal.
    ++seqPage;
  }
  if (frame) {
    // Colour operators that exist at every level code.
    printText("1 w\n10 M\n1 j\n0 J\n[] 0 d\n");
    printText("q 0 setgray\n");
    printFormatted("{0:d} {1:d} {2:d} {3:d} re\n", frameBox[0], frameBox[1], frameBox[2], frameBox[3]);
    printText("stroke Q\n");
  }
}

void PSOutputDev::finishPage() {
  // A second finishPage without a new beginPage writes nothing.
  if (!pageOpen) return;
  pageOpen = false;
  // Saves the content left open would unbalance the page's dictionaries.
  while (gsDepth > 0) {
    printText("Q\n");
    --gsDepth;
  }
  // A pending text clip is dropped, not written, at page end.
  if (textClipPending) textClipPending = false;
  if (overlayHook) {
    // grestore undoes the gsave written in beginPage, so the overlay hook writes in the state the
    // page started with.
    printText("grestore\n");
    overlayHook(this, overlayData);
  }
  if (mode == psModeForm) {
    // The first "end end" closes the paint procedure's "begin PDF begin". " def" binds /PaintProc.
    // The second pair closes the form's dictionary and PDF from the set-up.
    printText("_ep\n");
    printText("end end\n");
    endProcedure();
    printText(" def\n");
    printText("end end\n");
  } else {
    // In manual mode the caller decides whether to show the page.
    if (!manual) printText("showpage\n");
    printText("%%PageTrailer\n");
    emitPageTrailer();
  }
  flush();
}

void PSOutputDev::writeEmptyPage(int pageNum, const char* reason) {
  // Nothing is drawn, so a unit box serves for the placement.
  GfxGraphicsState state(72, 72, PageBox{0, 0, 1, 1}, 0, false);
  // The frame is switched off for this page only and restored afterward.
  const bool framed = frame;
  frame = false;
  beginPage(pageNum, &state);
  frame = framed;
  // The reason appears as a comment on the page. The page otherwise draws nothing.
  printFormatted("% page {0:d}: {1:s}\n", pageNum, reason);
  finishPage();
}

// ---------------------------------------------------------- graphics state

void PSOutputDev::onSaveState(GfxGraphicsState*) {
  printText("q\n");
  ++gsDepth;
}

void PSOutputDev::onRestoreState(GfxGraphicsState*) {
  // A restore with nothing saved on this page would end the page's own
  // dictionary.
  if (gsDepth <= 0) return;
  printText("Q\n");
  --gsDepth;
}

void PSOutputDev::onMatrixChange(GfxGraphicsState*, double a, double b, double c, double d, double e, double f) {
  // The six values are the matrix concatenated onto the current one.
  printFormatted("[{0:.4g} {1:.4g} {2:.4g} {3:.4g} {4:.4g} {5:.4g}] cm\n", a, b, c, d, e, f);
}

void PSOutputDev::onLineDashChange(GfxGraphicsState* state) {
  const double* dash = state->getLineDash();
  int n = state->getLineDashLength();
  bool allZero = true;
  // Zero and negative entries both count as zero here; negative entries are written as 0 below.
  for (int i = 0; i < n; ++i) allZero = allZero && !(dash[i] > 0);
  // A pattern of zero lengths is an error in PostScript; it draws solid,
  // as does one longer than an array holds.
  if (allZero || n > psMaxArrayLength) n = 0;
  // A long pattern is put into its array by parts: brackets would hold it
  // all on the operand stack.
  constexpr int perPart = 128;
  // For example, 300 entries give "300 array" followed by three putinterval parts at 0, 128 and
  // 256. With n at 0 the loop still runs once and writes an empty array.
  if (n > perPart) printFormatted("{0:d} array", n);
  for (int at = 0; at < n || at == 0; at += perPart) {
    if (n > perPart) printFormatted("\ndup {0:d} ", at);
    printText("[");
    for (int i = at; i < n && i < at + perPart; ++i)
      printFormatted("{0:.4g}{1:w}", dash[i] < 0 ? 0 : dash[i], i == n - 1 || i == at + perPart - 1 ? 0 : 1);
    printText(n > perPart ? "] putinterval" : "]");
  }
  printFormatted(" {0:.4g} d\n", state->getLineDashStart());
}

void PSOutputDev::onFlatnessChange(GfxGraphicsState* state) {
  // Flatness is clamped to 0..100.
  int f = state->flatness;
  if (f < 0) f = 0;
  if (f > 100) f = 100;
  printFormatted("{0:d} i\n", f);
}

void PSOutputDev::onLineJoinChange(GfxGraphicsState* state) {
  // A join or cap outside 0..2 is written as 0.
  printFormatted("{0:d} j\n", state->lineJoin >= 0 && state->lineJoin <= 2 ? state->lineJoin : 0);
}

void PSOutputDev::onLineCapChange(GfxGraphicsState* state) {
  printFormatted("{0:d} J\n", state->lineCap >= 0 && state->lineCap <= 2 ? state->lineCap : 0);
}

void PSOutputDev::onMiterLimitChange(GfxGraphicsState* state) {
  // Below 1 PostScript refuses the limit.
  printFormatted("{0:.4g} M\n", state->miterLimit < 1 ? 1.0 : state->miterLimit);
}

void PSOutputDev::onLineWidthChange(GfxGraphicsState* state) {
  printFormatted("{0:.4g} w\n", state->lineWidth < 0 ? 0.0 : state->lineWidth);
}

void PSOutputDev::onFillOverprintChange(GfxGraphicsState* state) {
  // Overprint is written only from level 2 up.
  if (level >= psLevel2) printFormatted("{0:s} op\n", state->fillOverprint ? "true" : "false");
}

void PSOutputDev::onStrokeOverprintChange(GfxGraphicsState* state) {
  if (level >= psLevel2) printFormatted("{0:s} OP\n", state->strokeOverprint ? "true" : "false");
}

void PSOutputDev::onTransferChange(GfxGraphicsState* state) {
  Function* t[4] = {state->getTransfer(0), state->getTransfer(1), state->getTransfer(2), state->getTransfer(3)};
  // Without a first function, an empty procedure restores the identity. With all four functions,
  // level 2 and up sets each channel, while level 1 takes only the fourth. Any other combination
  // applies the first function to every channel.
  if (!t[0]) {
    printText("{} settransfer\n");
  } else if (t[1] && t[2] && t[3]) {
    if (level >= psLevel2) {
      for (Function* f : t) emitFunction(f);
      printText("setcolortransfer\n");
    } else {
      emitFunction(t[3]);
      printText("settransfer\n");
    }
  } else {
    emitFunction(t[0]);
    printText("settransfer\n");
  }
}

void PSOutputDev::onFontChange(GfxGraphicsState* state) {
  if (!state->font) return;
  const GfxFont* font = state->font;
  // A font without a resource is never selected (its text is skipped); a
  // Type 3 font is a resource of the set-up that the page uses.
  if (fontUndefined(font)) return;
  // noteUse runs before itemLeftOut, so use is recorded even for a font whose definition was left
  // out. The name F<num>_<gen> must match the one its definition used.
  const SetupKey key{SetupKind::font, font->idNum(), font->idGen()};
  noteUse(key);
  if (itemLeftOut(key)) return;
  char size[48];
  double fs = state->fontSize;
  // A zero size makes a singular font matrix; the floor stays readable.
  if (std::fabs(fs) < 0.00001 || !std::isfinite(fs)) {
    std::strcpy(size, "0.00001");
  } else {
    formatPSNumber(fs, 4, true, size);
  }
  printFormatted("/F{0:d}_{1:d} {2:s} Tf\n", font->idNum(), font->idGen(), size);
}

void PSOutputDev::onTextMatrixChange(GfxGraphicsState* state) {
  const double* m = state->textMatrix;
  // A matrix whose determinant is below 0.00001 or not finite becomes a tiny scale that keeps the
  // translation. For example, [0 0 0 0 10 20] is written as [0.00001 0 0 0.00001 10 20].
  if (std::fabs(m[0] * m[3] - m[2] * m[1]) < 0.00001 || !std::isfinite(m[0] * m[3] - m[2] * m[1])) {
    printText("[0.00001 0 0 0.00001 ");
    printFormatted("{0:.4g} {1:.4g}] Tm\n", m[4], m[5]);
  } else {
    printFormatted("[{0:.4g} {1:.4g} {2:.4g} {3:.4g} {4:.4g} {5:.4g}] Tm\n", m[0], m[1], m[2], m[3], m[4], m[5]);
  }
}

void PSOutputDev::onCharSpacingChange(GfxGraphicsState* state) { printFormatted("{0:.4g} Tc\n", state->charSpace); }

void PSOutputDev::onRenderModeChange(GfxGraphicsState* state) {
  const int mode7 = state->renderMode & 7;
  printFormatted("{0:d} Tr\n", mode7);
  // Any stroking mode (1, 2, 5 or 6) marks the current Type 3 glyph as not cacheable.
  if ((mode7 & 3) == 1 || (mode7 & 3) == 2) t3Cacheable = false;
}

void PSOutputDev::onTextRiseChange(GfxGraphicsState* state) { printFormatted("{0:.4g} Ts\n", state->rise); }

void PSOutputDev::onWordSpacingChange(GfxGraphicsState* state) { printFormatted("{0:.4g} Tw\n", state->wordSpace); }

void PSOutputDev::onHorizontalScalingChange(GfxGraphicsState* state) {
  double h = state->horizScaling;
  if (!std::isfinite(h)) h = 1;
  // A magnitude below 0.01 is raised to 0.01, keeping the sign; 0 becomes 0.01. A non-finite value
  // becomes 1.
  if (std::fabs(h) < 0.01) h = h < 0 ? -0.01 : 0.01;
  printFormatted("{0:.4g} Tz\n", h);
}

void PSOutputDev::onTextPositionChange(GfxGraphicsState* state) {
  printFormatted("{0:.4g} {1:.4g} Td\n", state->lineX, state->lineY);
}

// Each shown string moves to its own start (drawWholeString): a shift
// needs no line, and one from a missing current point would stop the job.
void PSOutputDev::onTextShift(GfxGraphicsState*, double) {}

// ------------------------------------------------------------------- paths

void PSOutputDev::emitPath(GfxGraphicsState* state) {
  // A single closed subpath of five points whose last point repeats the first, with straight edges
  // forming an axis-aligned rectangle in either winding, is written as re from its lower-left
  // corner with a positive size. For example, (10,10) (10,30) (50,30) (50,10) (10,10) gives "10 10
  // 40 20 re".
  GfxDrawPath* path = state->getPath();
  if (!path) return;
  const int n = path->subpathCount();
  if (n == 1) {
    const GfxDrawSubpath* sp = path->subpath(0);
    if (sp->pointCount() == 5) {
      const double x0 = sp->x(0), y0 = sp->y(0), x1 = sp->x(1), y1 = sp->y(1), x2 = sp->x(2), y2 = sp->y(2),
                   x3 = sp->x(3), y3 = sp->y(3), x4 = sp->x(4), y4 = sp->y(4);
      if (x4 == x0 && y4 == y0 && !sp->curveFlag(1) && !sp->curveFlag(2) && !sp->curveFlag(3) &&
          ((x0 == x1 && x2 == x3 && y0 == y3 && y1 == y2) || (x0 == x3 && x1 == x2 && y0 == y1 && y2 == y3))) {
        printFormatted("{0:.4g} {1:.4g} {2:.4g} {3:.4g} re\n", std::min(x0, x2), std::min(y0, y2),
                       std::fabs(x2 - x0), std::fabs(y2 - y0));
        return;
      }
    }
  }
  // Subpaths without points are skipped. A curve flag with two more points behind it gives c over
  // three points; otherwise the point is drawn with l.
  for (int i = 0; i < n; ++i) {
    const GfxDrawSubpath* sp = path->subpath(i);
    const int m = sp->pointCount();
    if (m < 1) continue;
    printFormatted("{0:.4g} {1:.4g} m\n", sp->x(0), sp->y(0));
    int j = 1;
    while (j < m) {
      if (sp->curveFlag(j) && j + 2 < m) {
        printFormatted("{0:.4g} {1:.4g} {2:.4g} {3:.4g} {4:.4g} {5:.4g} c\n", sp->x(j), sp->y(j), sp->x(j + 1),
                       sp->y(j + 1), sp->x(j + 2), sp->y(j + 2));
        j += 3;
      } else {
        printFormatted("{0:.4g} {1:.4g} l\n", sp->x(j), sp->y(j));
        ++j;
      }
    }
    if (sp->isClosed()) printText("h\n");
  }
}

void PSOutputDev::strokePath(GfxGraphicsState* state) {
  emitPath(state);
  // Inside a Type 3 glyph capture, strokes use Sf instead of S.
  printText(glyphHeld ? "Sf\n" : "S\n");
}

void PSOutputDev::fillPath(GfxGraphicsState* state) {
  emitPath(state);
  printText("f\n");
}

void PSOutputDev::fillPathEvenOdd(GfxGraphicsState* state) {
  emitPath(state);
  printText("f*\n");
}

void PSOutputDev::clipToPath(GfxGraphicsState* state) {
  emitPath(state);
  printText("W\n");
}

void PSOutputDev::clipToPathEvenOdd(GfxGraphicsState* state) {
  emitPath(state);
  printText("W*\n");
}

void PSOutputDev::clipToStrokeOutline(GfxGraphicsState* state) {
  emitPath(state);
  printText("Ws\n");
}

// -------------------------------------------------------------------- text

void PSOutputDev::drawWholeString(GfxGraphicsState* state, GString* s) {
  // Decodes each character with nextChar and keeps every code of a CID font. A simple font's code
  // that glyphMap maps to 0 is dropped, but its advance still counts. Kept bytes are collected
  // into parts with their advances, and the text is then written once, or kept for pattern
  // painting.
  GfxFont* font = state->font;
  if (!s || s->length() == 0 || !font) return;
  const uint16_t* glyphMap = fontGlyphMap(font);
  const bool cid = font->isCIDFont();
  const uint8_t* p = reinterpret_cast<const uint8_t*>(s->cString());
  const int len = s->length();
  // A string holds at most psMaxStringLength bytes: a longer one is shown
  // in parts, each with the advance of its own characters (whole codes of
  // two bytes in a CID font), one after the other.
  struct Part {
    std::string bytes;
    int count = 0;
    double dx = 0, dy = 0;
  };
  // A CID part gets an even byte limit, so a two-byte code never splits; for example, 65535 gives
  // 65534.
  const size_t partBytes = cid ? (size_t)psMaxStringLength / 2 * 2 : (size_t)psMaxStringLength;
  std::vector<Part> parts(1);
  int count = 0, chars = 0, spaces = 0;
  double dxSum = 0, dySum = 0;
  int code, uLen;
  uint32_t u[8];
  double dx, dy, ox, oy;
  for (int pos = 0; pos < len;) {
    const int n = font->nextChar(p + pos, len - pos, &code, u, 8, &uLen, &dx, &dy, &ox, &oy);
    if (n <= 0) break;
    const bool kept = cid || !(glyphMap && glyphMap[code & 0xff] == 0);
    if (kept && parts.back().bytes.size() + (cid ? 2 : 1) > partBytes) parts.emplace_back();
    Part& part = parts.back();
    if (cid) part.bytes += (char)((code >> 8) & 0xff);
    if (kept) {
      part.bytes += (char)(code & 0xff);
      ++part.count;
      ++count;
    }
    // Advances of dropped codes still move the part, so the parts after it start in place.
    part.dx += dx;
    part.dy += dy;
    dxSum += dx;
    dySum += dy;
    ++chars;
    // Only a one-byte code 32 counts as a space for word spacing.
    if (n == 1 && p[pos] == 32) ++spaces;
    pos += n;
  }
  // For example, advances summing to 1.5 at size 12 and scaling 1 give 18.
  dxSum *= state->fontSize * state->horizScaling;
  dySum *= state->fontSize;
  // Invisible text (mode 3) writes nothing: the next string moves to its
  // own start.
  if (count == 0 || fontUndefined(font) || itemLeftOut({SetupKind::font, font->idNum(), font->idGen()}) ||
      (state->renderMode & 7) == 3) {
    // Even when nothing is written, a clipping mode still marks the text clip pending.
    if (state->renderMode & 4) textClipPending = true;
    return;
  }
  // Every string starts where its text matrix puts it, whatever the
  // current point is: painting a path inside a text object clears it, a
  // restore brings back an older one (the text position survives Q), and
  // text outside BT and ET has none.
  printFormatted("{0:.4g} {1:.4g} m\n", state->curX, state->curY);
  GString line;
  // Writes go into line until it is swapped back, so one text can be written twice or kept for
  // later.
  GString* saved = swapOutput(&line);
  for (const Part& part : parts) {
    if (part.bytes.empty()) continue;
    const double partDx = part.dx * state->fontSize * state->horizScaling, partDy = part.dy * state->fontSize;
    printPsString(part.bytes.data(), (int)part.bytes.size());
    if (cid) {
      // Vertical CID text passes the count and the y advance; horizontal CID text passes the count
      // and the x advance.
      if (font->writingMode() == 1) printFormatted(" {0:d} {1:.4g} Tj16V\n", part.count, partDy);
      else printFormatted(" {0:d} {1:.4g} Tj16\n", part.count, partDx);
    } else {
      printFormatted(" {0:.4g} Tj\n", partDx);
    }
  }
  swapOutput(saved);
  const int mode = state->renderMode & 7;
  const GfxColorSpace* fcs = state->getFillColorSpace();
  const GfxColorSpace* scs = state->getStrokeColorSpace();
  if ((state->renderModeFills() && fcs && fcs->kind() == csPattern) ||
      (state->renderModeStrokes() && scs && scs->kind() == csPattern)) {
    // Painted later, side by side, through clipToShownText; here the string
    // only moves the text position (and joins a text clip).
    const double spacing = chars * state->charSpace + spaces * state->wordSpace;
    if (font->writingMode() == 1) keepShownString(state, line, 0, dySum + spacing);
    else keepShownString(state, line, dxSum + spacing * state->horizScaling, 0);
    // The invisible mode keeps the clip bit. For example, mode 1 writes "3 Tr", shows the string,
    // and returns to "1 Tr"; mode 5 uses 7 instead.
    printFormatted("{0:d} Tr\n", 3 | (mode & 4));
    printBytes(line.cString(), line.length());
    printFormatted("{0:d} Tr\n", mode);
  } else {
    printBytes(line.cString(), line.length());
  }
  if (state->renderMode & 4) textClipPending = true;
}

void PSOutputDev::keepShownString(GfxGraphicsState* state, const GString& line, double dx, double dy) {
  GfxFont* font = state->font;
  const double fs = std::fabs(state->fontSize), h = std::fabs(state->horizScaling);
  // The glyphs' box in text space at size 1 (a Type 3 box is in glyph
  // space), or a wide guess; an em around it covers strokes and overshoot.
  double bb[4] = {font->fontBBox()[0], font->fontBBox()[1], font->fontBBox()[2], font->fontBBox()[3]};
  // A simple Type 3 font's box is in glyph space, so its four corners pass through the font
  // matrix.
  if (font->type() == fontProgramType3 && !font->isCIDFont()) {
    const double* m = font->fontMatrix();
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    for (int i = 0; i < 4; ++i) {
      const double gx = bb[(i & 1) ? 2 : 0], gy = bb[(i & 2) ? 3 : 1];
      const double tx = m[0] * gx + m[2] * gy + m[4], ty = m[1] * gx + m[3] * gy + m[5];
      if (i == 0 || tx < x0) x0 = tx;
      if (i == 0 || tx > x1) x1 = tx;
      if (i == 0 || ty < y0) y0 = ty;
      if (i == 0 || ty > y1) y1 = ty;
    }
    bb[0] = x0, bb[1] = y0, bb[2] = x1, bb[3] = y1;
  }
  // An empty or non-finite box becomes -0.5..1.5.
  if (!(bb[2] > bb[0] && bb[3] > bb[1]) || !std::isfinite(bb[0] + bb[1] + bb[2] + bb[3])) {
    bb[0] = -0.5, bb[1] = -0.5, bb[2] = 1.5, bb[3] = 1.5;
  }
  // For example, size 10, scaling 1, box 0 0 1 1 and a dx of 50 give a text-space box of x -10..70
  // and y -10..20, before the rise.
  const double em = fs * std::max(1.0, h);
  double tx0 = std::min(0.0, dx) + std::min(0.0, bb[0]) * fs * h - em;
  double tx1 = std::max(0.0, dx) + std::max(0.0, bb[2]) * fs * h + em;
  double ty0 = std::min(0.0, dy) + std::min(0.0, bb[1]) * fs + state->rise - em;
  double ty1 = std::max(0.0, dy) + std::max(0.0, bb[3]) * fs + state->rise + em;
  const double* tm = state->textMatrix;
  double box[4] = {0, 0, 0, 0};
  for (int i = 0; i < 4; ++i) {
    const double tx = (i & 1) ? tx1 : tx0, ty = (i & 2) ? ty1 : ty0;
    // Corners pass through only the linear part of the text matrix; the translation comes from
    // curX and curY.
    const double ux = state->curX + tm[0] * tx + tm[2] * ty, uy = state->curY + tm[1] * tx + tm[3] * ty;
    if (i == 0 || ux < box[0]) box[0] = ux;
    if (i == 0 || uy < box[1]) box[1] = uy;
    if (i == 0 || ux > box[2]) box[2] = ux;
    if (i == 0 || uy > box[3]) box[3] = uy;
  }
  // Widening by the line width covers stroked outlines.
  const double lw = std::fabs(state->lineWidth);
  box[0] -= lw, box[1] -= lw, box[2] += lw, box[3] += lw;
  // The first string kept since endTextOperator sets the box, and later strings grow it.
  if (shownStrings.empty()) {
    for (int i = 0; i < 4; ++i) shownBox[i] = box[i];
  } else {
    shownBox[0] = std::min(shownBox[0], box[0]), shownBox[1] = std::min(shownBox[1], box[1]);
    shownBox[2] = std::max(shownBox[2], box[2]), shownBox[3] = std::max(shownBox[3], box[3]);
  }
  shownStrings.push_back({state->curX, state->curY, std::string(line.cString(), (size_t)line.length())});
}

bool PSOutputDev::clipToShownText(GfxGraphicsState*, bool stroke, bool pattern, double* box) {
  // Returns false without writing anything when no string was kept.
  if (shownStrings.empty()) return false;
  // A pattern side: the glyphs (or their stroked outlines) become the clip
  // (mode 7 adds each glyph to the path, nothing painted); a plain side is
  // painted in its own mode.
  printText(pattern ? "newpath\n7 Tr\n" : stroke ? "1 Tr\n" : "0 Tr\n");
  for (const ShownString& t : shownStrings) {
    printFormatted("{0:.4g} {1:.4g} m\n", t.x, t.y);
    printBytes(t.line.data(), (int)t.line.size());
  }
  if (!pattern) return false;
  // Ws clips to the stroked outlines and Tclip to the glyphs. shownBox then bounds the clip for
  // the pattern, and true tells the caller that a clip was set.
  printText(stroke ? "Ws\n" : "Tclip\n");
  for (int i = 0; i < 4; ++i) box[i] = shownBox[i];
  return true;
}

void PSOutputDev::endTextOperator(GfxGraphicsState*) { shownStrings.clear(); }

void PSOutputDev::endTextObject(GfxGraphicsState*) {
  // Tclip is written at most once per text object, and only when a clipping mode showed text.
  if (textClipPending) {
    printText("Tclip\n");
    textClipPending = false;
  }
}

void PSOutputDev::setType3GlyphWidth(GfxGraphicsState*, double wx, double wy) {
  // A set t3Advance overrides the given width and zeroes the vertical part.
  if (t3HasAdvance) wx = t3Advance, wy = 0;
  printFormatted("{0:.4g} {1:.4g} setcharwidth\n", wx, wy);
  printText("q\n");
  // t3NeedsRestore records that a Q is owed for the q above.
  t3NeedsRestore = true;
}

void PSOutputDev::setType3GlyphMetrics(GfxGraphicsState*, double wx, double wy, double llx, double lly, double urx,
                                       double ury) {
  t3Metrics[0] = wx, t3Metrics[1] = wy, t3Metrics[2] = llx, t3Metrics[3] = lly, t3Metrics[4] = urx,
  t3Metrics[5] = ury;
  // An unfinished earlier capture is dropped after sink returns to its outer target, so glyphOuter
  // never records a freed GString.
  if (glyphHeld) {
    sink = glyphOuter;
    delete glyphHeld;
  }
  glyphOuter = sink;
  glyphHeld = new GString();
  sink = glyphHeld;
  printText("q\n");
  // The glyph counts as cacheable until onRenderModeChange sees a stroking mode.
  t3Cacheable = true;
  t3NeedsRestore = true;
}
