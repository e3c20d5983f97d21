/*
 * Exports the document as XML, using the text model it inherits from TextOutputDev. The
 * constructor writes the XML declaration, the Document element and a Source element; the
 * destructor or closeDocument writes the closing tag. For each page, beginPage opens a Page
 * element; paths and images are written while the page is drawn; finishPage writes the page's
 * words as Text runs, optionally with Font and Char elements. The colours and line width that the
 * change callbacks record are read by the path writers, and every piece of output is gated by the
 * options bitmask. Images become 24-bit BMP files, and embedded fonts become font files, in an
 * element folder next to the export; name sets keep each file unique for the whole export.
 */
#include "engine/output/XmlOutputDev.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/core/base/EngineError.h"
#include "engine/core/base/GString.h"
#include "engine/core/base/SafePath.h"
#include "engine/core/stream/ImagePixelReader.h"
#include "engine/core/stream/Stream.h"
#include "engine/core/textmap/EngineSettings.h"
#include "engine/core/textmap/UnicodeOutputMap.h"
#include "engine/graphics/GfxDrawPath.h"
#include "engine/graphics/GfxGraphicsState.h"
#include "engine/graphics/GfxImageColorTable.h"
#include "engine/graphics/font/GfxFont.h"
#include "platform/Files.h"

namespace {

#if defined(_WIN32)
// Used when joining the element folder and file names; isSeparator accepts both slash kinds on
// every platform.
constexpr char pathSeparator = '\\';
#else
constexpr char pathSeparator = '/';
#endif

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// Code points an XML 1.0 document may hold.
bool xmlAllows(uint32_t u) {
  // Below 0x20 only tab, LF and CR pass. Surrogates, U+FFFE, U+FFFF and anything above U+10FFFF
  // are refused.
  if (u < 0x20) return u == 0x09 || u == 0x0a || u == 0x0d;
  if (u >= 0xd800 && u <= 0xdfff) return false;
  return u != 0xfffe && u != 0xffff && u <= 0x10ffff;
}

// Shared by attribute values and text content; null means the byte or code point is written as it
// is.
const char* markupEntity(uint32_t u) {
  switch (u) {
    case '"': return "&quot;";
    case '&': return "&amp;";
    case '\'': return "&apos;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    default: return nullptr;
  }
}

// The standard UTF-8 form of one code point; 0 bytes above U+10FFFF.
int utf8Encode(uint32_t u, char* buf) {
  // Example: U+00E9 takes the two-byte branch and gives 0xC3 (0xC0 | 3) and 0xA9 (0x80 | 0x29).
  if (u < 0x80) {
    buf[0] = (char)u;
    return 1;
  }
  if (u < 0x800) {
    buf[0] = (char)(0xc0 | (u >> 6));
    buf[1] = (char)(0x80 | (u & 0x3f));
    return 2;
  }
  if (u < 0x10000) {
    buf[0] = (char)(0xe0 | (u >> 12));
    buf[1] = (char)(0x80 | ((u >> 6) & 0x3f));
    buf[2] = (char)(0x80 | (u & 0x3f));
    return 3;
  }
  if (u <= 0x10ffff) {
    buf[0] = (char)(0xf0 | (u >> 18));
    buf[1] = (char)(0x80 | ((u >> 12) & 0x3f));
    buf[2] = (char)(0x80 | ((u >> 6) & 0x3f));
    buf[3] = (char)(0x80 | (u & 0x3f));
    return 4;
  }
  return 0;
}

// The first attempt formats from a copy, because a va_list is consumed by use. If the text needs
// 512 bytes or more, a second pass formats into an exact-size string using the untouched args,
// then drops the terminator. A formatting error gives an empty string.
std::string formatted(const char* format, va_list args) {
  char small[512];
  va_list copy;
  va_copy(copy, args);
  const int n = std::vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  if (n < 0) return std::string();
  if ((size_t)n < sizeof small) return std::string(small, (size_t)n);
  std::string big((size_t)n + 1, '\0');
  std::vsnprintf(&big[0], big.size(), format, args);
  big.resize((size_t)n);
  return big;
}

// trunc(v) kept in int range (0 for NaN).
int64_t truncSat(double v) {
  // NaN is the only value for which v == v is false. The result is saturated to the 32-bit range,
  // even though the return type is 64-bit.
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483648.0) return -2147483648LL;
  return (int64_t)v;
}

// Adds 0.5 and then truncates toward zero, so 2.5 gives 3 and 2.4 gives 2.
int64_t roundHalfUp(double v) { return truncSat(v + 0.5); }

int clampInt(int64_t v) {
  return v > 2147483647 ? 2147483647 : (v < -2147483647 - 1 ? (int)(-2147483647 - 1) : (int)v);
}

// The mean is a channel value where 65536 is full intensity. 65536 maps to 255 and 32768 to 128,
// because (32768 * 255 + 0x8000) >> 16 = 128.
uint8_t componentByte(double mean) {
  int64_t c = truncSat(mean);
  if (c < 0) c = 0;
  if (c > 65536) c = 65536;
  return (uint8_t)std::min<int64_t>(255, (c * 255 + 0x8000) >> 16);
}

// Where an image goes on the device and how its bitmap is laid out.
struct ImagePlacement {
  // Set when the matrix turns the image by roughly a quarter turn (|m[1]| > |m[0]|). The bitmap's
  // width and height are then swapped.
  bool rotated;
  double xShear, yShear;
  int64_t sw, sh;  // scaled width and height
  int xs, ys;      // signs of the scales
  // The device-space bounding box of the placed image, in whole units.
  int left, top, right, bottom;
  int64_t bitmapWidth, bitmapHeight;

  // Bitmap column and row (in file order, bottom row first) of the output
  // pixel (x, y); false when it falls outside the bitmap.
  bool place(int64_t x, int64_t y, int64_t* col, int64_t* row) const {
    // Applies the shears to the output pixel: first x is offset by the y shear, then y by the x
    // shear of that result. The scale signs make mirrored images count backwards from 0.
    const int64_t x1 = roundHalfUp(ys * xShear * (double)y) + xs * x;
    const int64_t y2 = roundHalfUp((double)x1 * yShear) + ys * y;
    int64_t p, q;
    if (rotated) {
      p = y2;
      // The first column of an image running forwards belongs at the
      // bottom, not on top of the last one.
      q = x1 > 0 || (x1 == 0 && xs > 0) ? bitmapHeight - x1 - 1 : -x1;
    } else {
      p = x1;
      q = y2;
    }
    // Negative coordinates from a mirrored image wrap to the far side. Example: with xs = -1 and
    // no shear, x = 3 gives p = -3 + bitmapWidth.
    if (p < 0) p += bitmapWidth;
    if (q < 0) q += bitmapHeight;
    if (p < 0 || p >= bitmapWidth || q < 0 || q >= bitmapHeight) return false;
    *col = p;
    *row = bitmapHeight - q - 1;
    return true;
  }
};

// False for a degenerate (or non-finite) matrix.
bool placeImage(const double* m, ImagePlacement* p) {
  for (int i = 0; i < 6; ++i)
    if (!std::isfinite(m[i])) return false;
  // Written as a negated comparison so that a NaN determinant is also rejected.
  if (!(std::fabs(m[0] * m[3] - m[1] * m[2]) >= 1e-6)) return false;
  double xScale, yScale;
  p->rotated = std::fabs(m[1]) > std::fabs(m[0]);
  if (!p->rotated) {
    xScale = m[0];
    // Splits the matrix into x scale, y scale and two shears. Example: m = {100, 0, 0, -50, 10,
    // 70} gives xScale 100, yScale 50 and no shear.
    yScale = m[1] * m[2] / m[0] - m[3];
    p->xShear = -m[2] / yScale;
    p->yShear = m[1] / m[0];
  } else {
    xScale = -m[1];
    yScale = m[0] * m[3] / m[1] - m[2];
    p->xShear = m[3] / yScale;
    p->yShear = -m[0] / m[1];
  }
  if (!std::isfinite(xScale) || !std::isfinite(yScale) || !std::isfinite(p->xShear) || !std::isfinite(p->yShear))
    return false;
  // The anchor is the device point of image corner (0, 1), rounded. For the example above, tx = 10
  // and ty = 20. A negative scale moves it back by one so the mirrored run ends on the anchor.
  int64_t tx = truncSat(m[2] + m[4] + 0.5), ty = truncSat(m[3] + m[5] + 0.5);
  if (xScale < 0) --tx;
  if (yScale < 0) --ty;
  // Scaled sizes are whole units rounded up and capped at 1e9. For the example, sw = 100 and sh =
  // 50.
  const double aw = std::ceil(std::fabs(xScale)), ah = std::ceil(std::fabs(yScale));
  p->sw = aw > 1e9 ? (int64_t)1e9 : (int64_t)aw;
  p->sh = ah > 1e9 ? (int64_t)1e9 : (int64_t)ah;
  p->xs = xScale < 0 ? -1 : 1;
  p->ys = yScale < 0 ? -1 : 1;
  // Offsets of the four corners from the anchor. For the example, cx = {0, 99, 0, 99} and cy = {0,
  // 0, 49, 49}.
  const int64_t xr = p->xs * (p->sw - 1), yl = p->ys * (p->sh - 1);
  const int64_t xl = roundHalfUp(p->xShear * (double)yl);
  const int64_t cx[4] = {0, xr, xl, xr + xl};
  const int64_t cy[4] = {0, roundHalfUp(p->yShear * (double)xr), yl + roundHalfUp(p->yShear * (double)xl),
                         yl + roundHalfUp(p->yShear * (double)(xr + xl))};
  int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  // The box is the extent of the four corners. For the example, left 10, right 109, top 20, bottom
  // 69.
  for (int i = 0; i < 4; ++i) {
    const int64_t dx = p->rotated ? tx + cy[i] : tx + cx[i];
    const int64_t dy = p->rotated ? ty - cx[i] : ty + cy[i];
    if (i == 0 || dx < x0) x0 = dx;
    if (i == 0 || dx > x1) x1 = dx;
    if (i == 0 || dy < y0) y0 = dy;
    if (i == 0 || dy > y1) y1 = dy;
  }
  p->left = clampInt(x0);
  p->right = clampInt(x1);
  p->top = clampInt(y0);
  p->bottom = clampInt(y1);
  p->bitmapWidth = p->rotated ? p->sh : p->sw;
  p->bitmapHeight = p->rotated ? p->sw : p->sh;
  return true;
}

// 24-bit BMP rows are padded to a multiple of 4 bytes. Width 5 needs 15 bytes of pixels and gets
// 16.
int64_t bmpRowBytes(int64_t width) { return (24 * width + 31) / 32 * 4; }

// Integer box steps: the step of each output unit and the running carry.
struct BoxStepper {
  // p is the quotient, q the remainder and n the output count. Over n calls to next the steps add
  // up to the source size. Example: source 10, output 4 gives steps 2, 3, 2, 3.
  int64_t p, q, n, carry = 0;
  BoxStepper(int64_t source, int64_t out) : p(source / out), q(source % out), n(out) {}
  int64_t next() {
    int64_t step = p;
    carry += q;
    if (carry >= n) {
      carry -= n;
      ++step;
    }
    return step;
  }
};

// Box-filters a width x height source down to rows.n x cols.n output
// pixels. For each output row it reads the source rows of its box through
// readRow(r, line), r counting from 0 in the caller's buffer of rows.p + 1
// rows (a box of no rows reuses the rows last read), then calls
// paintBox(x, y, boxRows, x0, boxCols) for each output pixel, x0 being the
// box's first source column. Stops when the source has no rows to give.
// Returns the source rows read.
template <class ReadRow, class PaintBox>
int64_t walkBoxes(ImagePixelReader& reader, BoxStepper rows, BoxStepper cols, int64_t width, int64_t height,
                  ReadRow readRow, PaintBox paintBox) {
  // prevStep starts at 1 so that enlarging reads a row for the first output row.
  int64_t rowsRead = 0, valid = 0, prevStep = 1;
  for (int64_t y = 0; y < rows.n; ++y) {
    const int64_t yStep = rows.next();
    // When shrinking, each output row reads its own yStep rows. When enlarging, steps are 0 or 1,
    // and a new row is read only after a step of 1. Example: source 2 to output 4 gives steps 0,
    // 1, 0, 1, and reads happen at output rows 0 and 2. Reads are clamped to the rows left.
    const int64_t toRead = std::min(rows.p > 0 ? yStep : prevStep, height - rowsRead);
    prevStep = yStep;
    for (int64_t r = 0; r < toRead; ++r) {
      readRow(r, reader.readLine());
      ++rowsRead;
    }
    if (toRead > 0) valid = toRead;
    // Only reached when no row has ever been read, because the source has height 0 or ran out at
    // once.
    if (valid == 0) break;
    const int64_t boxRows = std::min(std::max<int64_t>(yStep, 1), valid);
    // Each output row starts the column stepper afresh, so every row uses the same column boxes.
    cols.carry = 0;
    int64_t srcX = 0;
    for (int64_t x = 0; x < cols.n; ++x) {
      const int64_t xStep = cols.next();
      // When enlarging, srcX can reach the width; clamping keeps every box at least one column
      // wide and inside the row.
      const int64_t x0 = std::min<int64_t>(srcX, width - 1);
      const int64_t boxCols = std::min(std::max<int64_t>(xStep, 1), width - x0);
      srcX += xStep;
      paintBox(x, y, boxRows, x0, boxCols);
    }
  }
  return rowsRead;
}

}  // namespace

XmlOutputDev::XmlOutputDev(const char* path, const char* docFileName, const char* info)
    : TextOutputDev(path, false, true, false) {
  // Without engine settings, only text is exported.
  options = theEngineSettings ? (int)theEngineSettings->xmlOptions.load() : optText;
  if (!ok || !out) {
    ok = false;
    return;
  }
  // utf8 can only be false when settings exist, so the map lookup below has settings to read.
  utf8 = theEngineSettings ? theEngineSettings->textUnicode.load() != 0 : true;
  std::string encoding = "utf-8";
  if (utf8) {
    eol = "\r\n";
    space = " ";
  } else {
    map = theEngineSettings->getTextEncodingMap();
    if (!map) {
      ok = false;
      return;
    }
    const GString* name = map->encodingName();
    // The map's encoding name goes into the XML declaration; iso-latin-1 is used when the map has
    // none.
    encoding = name ? std::string(name->cString(), (size_t)name->length()) : "iso-latin-1";
    encodeTextSeparators(map, theEngineSettings->getTextEolKind(), &space, &eol);
  }
  // The UTF-8 byte-order mark is written only for UTF-8 output.
  putf("%s<?xml version=\"%1.1f\" encoding=\"%s\"?>\r\n<Document Creator=\"%s\" Version=\"%s\">\r\n",
       utf8 ? "\xef\xbb\xbf" : "", 1.0, attribute(encoding.c_str()).c_str(), "ZPdf XML Export", "2.00");
  static const char empty[1024] = {0};
  const char* v[8];
  // info holds eight consecutive 1024-byte slots, in the order of the attributes below, from Title
  // to ModifyDate. A null info uses the zero-filled block for all eight.
  for (int i = 0; i < 8; ++i) v[i] = info ? info + 1024 * i : empty;
  // Each slot is cut at its zero or at the slot's end.
  std::string s[8];
  for (int i = 0; i < 8; ++i) {
    size_t n = 0;
    while (n < 1024 && v[i][n]) ++n;
    s[i] = attribute(std::string(v[i], n).c_str());
  }
  putf("\t<Source File=\"%s\" Title=\"%s\" Subject=\"%s\" Keywords=\"%s\" Producer=\"%s\" Author=\"%s\" "
       "CreationDate=\"%s\" Creator=\"%s\" ModifyDate=\"%s\"/>\r\n",
       attribute(docFileName ? docFileName : "").c_str(), s[0].c_str(), s[1].c_str(), s[2].c_str(), s[3].c_str(),
       s[4].c_str(), s[5].c_str(), s[6].c_str(), s[7].c_str());
  // The element folder is needed only when images or font files are exported.
  if (options & (optImages | optFontFiles)) {
    folder = elementFolderFor(path, docFileName);
    // A folder someone else made (or a link put there) could send the
    // element files anywhere: the export does not start.
    if (!platform::makeOwnFolder(folder)) {
      reportEngineError(-1, "Couldn't use the element folder '%s'", folder.c_str());
      folder.clear();
      std::fclose(out);
      out = nullptr;
      needClose = false;
      // The partial export file is closed and deleted. needClose is cleared together with out,
      // because the file is already closed.
      std::remove(path);
      ok = false;
    }
  }
}

XmlOutputDev::~XmlOutputDev() {
  // Writes the closing tag unless closeDocument already ran, then releases the map reference.
  closeDocument();
  if (map) map->release();
}

bool XmlOutputDev::closeDocument() {
  // The closed flag makes a second call return at once. On a flush failure, result becomes -1 only
  // if no earlier result was recorded.
  if (!out || closed) return !failed;
  closed = true;
  put("</Document>", 11);
  if (!flushFile() && result == 0) result = -1;
  return !failed;
}

// Example: export "out/a.xml" with document "C:\docs\report.pdf" gives
// "out/ElementsOf.report.pdf", which the cut turns into "out/ElementsOf.report".
std::string XmlOutputDev::elementFolderFor(const char* exportPath, const char* docFileName) {
  std::string path(exportPath ? exportPath : "");
  size_t cut = std::string::npos;
  for (size_t i = 0; i < path.size(); ++i)
    if (isSeparator(path[i])) cut = i;
  std::string result = cut == std::string::npos ? std::string() : path.substr(0, cut) + pathSeparator;
  std::string doc(docFileName ? docFileName : "");
  size_t docCut = std::string::npos;
  for (size_t i = 0; i < doc.size(); ++i)
    if (isSeparator(doc[i])) docCut = i;
  if (docCut != std::string::npos) doc.erase(0, docCut + 1);
  result += "ElementsOf." + safeFileName(doc);
  // The dot after "ElementsOf" keeps this cut inside the folder's own name.
  result.resize(result.rfind('.'));
  return result;
}

std::string XmlOutputDev::safeFileName(const std::string& name) {
  std::string s = name;
  for (char& c : s) {
    const unsigned char u = (unsigned char)c;
    // Control bytes and characters that are reserved in file names become underscores, so "a:b"
    // gives "a_b".
    if (u < 0x20 || std::strchr("\\/:*?\"<>|", c)) c = '_';
  }
  // An empty name, a name of only dots, or a name isDeviceName accepts gets a leading underscore;
  // ".." gives "_..".
  if (s.find_first_not_of('.') == std::string::npos || isDeviceName(s)) s.insert(0, "_");
  return s;
}

const char* XmlOutputDev::fontFileExtension(int kind) {
  switch (kind) {
    case fontProgramType1: return "t1";
    case fontProgramType1C: return "t1c";
    case fontProgramType3: return "t3";
    case fontProgramTrueType: return "ttf";
    case fontProgramCIDType0: return "ct0";
    case fontProgramCIDType0C: return "ct0c";
    case fontProgramCIDType2: return "ct2";
    // An unknown program type gives no extension, so the font file name ends in a bare dot.
    default: return "";
  }
}

void XmlOutputDev::put(const char* s, size_t n) {
  // Output stops silently once the file is gone; empty writes are skipped.
  if (out && n > 0) writeChecked(this, s, (int)n);
}

void XmlOutputDev::putf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string s = formatted(format, args);
  va_end(args);
  put(s);
}

std::string XmlOutputDev::attribute(const char* value) const {
  std::string s;
  for (const char* p = value; *p; ++p) {
    const unsigned char u = (unsigned char)*p;
    // Markup characters become entities and disallowed control bytes become spaces. In UTF-8 mode
    // every byte at or above 0x80 also becomes a space, so non-ASCII attribute text never produces
    // invalid UTF-8.
    if (const char* e = markupEntity(u)) s += e;
    else if ((u < 0x20 && !xmlAllows(u)) || (utf8 && u >= 0x80)) s += ' ';
    else s += (char)u;
  }
  return s;
}

void XmlOutputDev::putCodePoint(uint32_t u) {
  // Code points that XML cannot hold are dropped. A map that encodes to 0 bytes also writes
  // nothing, because put skips empty writes.
  if (!xmlAllows(u)) return;
  char buf[8];
  int n;
  if (utf8) n = utf8Encode(u, buf);
  else n = map->encode(u, reinterpret_cast<uint8_t*>(buf), (int)sizeof buf);
  // Only a single-byte result can be a markup character; multi-byte sequences are written as they
  // are.
  if (n == 1) {
    if (const char* e = markupEntity((unsigned char)buf[0])) {
      put(e, std::strlen(e));
      return;
    }
  }
  put(buf, (size_t)n);
}

void XmlOutputDev::beginPage(int pageNum, GfxGraphicsState* state) {
  // Resetting lastStyle makes the first word of each page write a Font element.
  lastStyle = Style();
  putf("\t<Page Number=\"%d\" Width=\"%.0f\" Height=\"%.0f\" Res=\"%.0fdpi\">\r\n", pageNum, state->pageWidth,
       state->pageHeight, state->hDPI);
  if (options & optGraphics) {
    // Colours start as empty strings and the width as 0 until the page's change callbacks set
    // them.
    strokeColor[0] = fillColor[0] = 0;
    lineWidth = 0;
  }
  TextOutputDev::beginPage(pageNum, state);
}

void XmlOutputDev::finishPage() {
  if (!out || !model) return;
  // Words must be finished and put in reading order before the firstWord chain is walked.
  model->finishPage();
  model->buildReadingOrder();
  textOpen = false;
  const bool chars = (options & optCharByChar) != 0;
  for (TextModelWord* w = model->firstWord; w; w = w->next) {
    // A Text element is opened at the first word after each closed run.
    if ((options & optText) && !textOpen) {
      if (options & optNoTextPosition) put("\t\t<Text>");
      else putf("\t\t<Text x=\"%.0f\" y=\"%.0f\">", w->xMin + 0.5, w->yMin + 0.5);
      textOpen = true;
    }
    Style style;
    if (w->font && w->font->name) {
      style.name.assign(w->font->name->cString(), (size_t)w->font->name->length());
      style.hasName = true;
    }
    style.size = w->fontSize;
    const uint32_t flags = w->font ? w->font->flags : 0;
    style.bold = (flags & 0x40000) != 0;
    style.italic = (flags & 0x40) != 0;
    std::string lower = style.name;
    for (char& c : lower)
      if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
    // The name adds to the font flags. Example: "Arial-BoldItalic" lowercased contains both "bold"
    // and "ital", and "medi" matches names such as "Medium".
    if (lower.find("bold") != std::string::npos || lower.find("medi") != std::string::npos) style.bold = true;
    if (lower.find("ital") != std::string::npos || lower.find("obli") != std::string::npos) style.italic = true;
    // lastStyle never has a name when the font has none, so each word without a font name repeats
    // its Font element.
    const bool differs = !(lastStyle.hasName && lastStyle.size == style.size && lastStyle.name == style.name &&
                           lastStyle.bold == style.bold && lastStyle.italic == style.italic);
    if ((options & optFont) && differs) {
      if (chars) {
        putEol();
        put("\t\t\t");
      }
      putf("<Font Name=\"%s\" Size=\"%.0f\" Bold=\"%s\" Italic=\"%s\"/>", attribute(style.name.c_str()).c_str(),
           style.size, style.bold ? "true" : "false", style.italic ? "true" : "false");
      lastStyle = style;
    }
    // Without text output only Font elements are written, and no Text element is ever opened.
    if (!(options & optText)) continue;
    for (int i = 0; i < w->length(); ++i) {
      if (chars) {
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        w->glyphBox(i, &x0, &y0, &x1, &y1);
        putEol();
        putf("\t\t\t<Char Code=\"%u\" BBox=\"%.0f %.0f %.0f %.0f\">", (unsigned)w->text[i], x0 + 0.5, y0 + 0.5,
             x1 + 0.5, y1 + 0.5);
        putCodePoint(w->text[i]);
        put("</Char>");
      } else {
        putCodePoint(w->text[i]);
      }
    }
    TextModelWord* next = w->next;
    // A run ends at the last word, or when the next baseline differs by at least half the font
    // size (5 units at size 10). Otherwise a gap wider than 0.115 of the size (1.15 at size 10)
    // writes a space.
    if (!next || std::fabs(next->baseline - w->baseline) >= 0.5 * w->fontSize) {
      if (chars) {
        putEol();
        put("\t\t\t");
      }
      put("</Text>");
      putEol();
      textOpen = false;
    } else if (next->xMin > w->xMax + 0.115 * w->fontSize) {
      if (chars) {
        putEol();
        // The space's box spans the gap, from this word's right edge and top to the next word's
        // left edge and bottom.
        putf("\t\t\t<Char Code=\"32\" BBox=\"%.0f %.0f %.0f %.0f\">", w->xMax + 0.5, w->yMin + 0.5, next->xMin + 0.5,
             next->yMax + 0.5);
        put(space);
        put("</Char>");
      } else {
        put(space);
      }
    }
  }
  put("\t</Page>");
  putEol();
  // Each page is flushed on its own; only the first failure sets result.
  if (!flushFile() && result == 0) result = -1;
}

void XmlOutputDev::colorText(GfxGraphicsState* state, bool fill) {
  GfxRGBValue rgb;
  if (fill) state->fillColorToRGB(rgb);
  else state->strokeColorToRGB(rgb);
  char* text = fill ? fillColor : strokeColor;
  // Six hex digits plus the terminator fill the 7-byte colour buffer, for example "ff8000".
  std::snprintf(text, 7, "%02x%02x%02x", componentByte(rgb.r), componentByte(rgb.g), componentByte(rgb.b));
}

void XmlOutputDev::onFillColorChange(GfxGraphicsState* state) {
  if (options & optGraphics) colorText(state, true);
}

void XmlOutputDev::onStrokeColorChange(GfxGraphicsState* state) {
  if (options & optGraphics) colorText(state, false);
}

void XmlOutputDev::onLineWidthChange(GfxGraphicsState* state) {
  // Kept in device units for the Stroke element.
  if (options & optGraphics) lineWidth = state->transformWidth(state->lineWidth);
}

void XmlOutputDev::onFontChange(GfxGraphicsState* state) {
  GfxFont* font = state->font;
  // Needs font-file output, an xref, an element folder, and an embedded font with a non-empty
  // name. The file name is the sanitized font name plus the extension for its program type.
  if ((options & optFontFiles) && font && xref && !folder.empty() && font->hasEmbeddedFont() &&
      font->embeddedFontName() && font->embeddedFontName()->length() > 0) {
    const GString* n = font->embeddedFontName();
    const std::string name = folder + pathSeparator + safeFileName(std::string(n->cString(), (size_t)n->length())) +
                             "." + fontFileExtension(font->type());
    // Each font file once per export; one left by an earlier export in
    // this (our own) folder is replaced, never written through.
    if (fontNames.insert(name).second) {
      int len = 0;
      uint8_t* data = font->readEmbeddedFontFile(xref, &len);
      if (data) {
        if (FILE* g = platform::replaceFile(name)) {
          // A write or close failure deletes the file. Its name stays in fontNames, so it is not
          // tried again.
          bool good = len <= 0 || std::fwrite(data, 1, (size_t)len, g) == (size_t)len;
          if (std::fclose(g) != 0) good = false;
          if (!good) std::remove(name.c_str());
        }
        delete[] data;
      }
    }
  }
  TextOutputDev::onFontChange(state);
}

void XmlOutputDev::writePath(GfxGraphicsState* state) {
  GfxDrawPath* path = state->getPath();
  if (!path) return;
  // Each subpath becomes its own Path element. Its points are transformed to device space and
  // printed rounded, and each carries its curve flag.
  for (int i = 0; i < path->subpathCount(); ++i) {
    GfxDrawSubpath* sub = path->subpath(i);
    putf("\t\t\t<Path Closed=\"%s\">\r\n", sub->isClosed() ? "true" : "false");
    for (int j = 0; j < sub->pointCount(); ++j) {
      double x, y;
      state->transform(sub->x(j), sub->y(j), x, y);
      putf("\t\t\t\t<Point Curve=\"%s\" x=\"%.0f\" y=\"%.0f\"/>\r\n", sub->curveFlag(j) ? "true" : "false", x, y);
    }
    put("\t\t\t</Path>\r\n");
  }
}

void XmlOutputDev::strokePath(GfxGraphicsState* state) {
  if (!(options & optGraphics)) return;
  // Width is rounded and at least 1: 0.3 gives 1 and 2.6 gives 3.
  putf("\t\t<Stroke LineWidth=\"%d\" Color=\"#%s\">\r\n", clampInt(truncSat(std::max(lineWidth + 0.5, 1.0))),
       strokeColor);
  writePath(state);
  put("\t\t</Stroke>\r\n");
}

void XmlOutputDev::fillPath(GfxGraphicsState* state) {
  if (!(options & optGraphics)) return;
  putf("\t\t<Fill Rule=\"Winding\" Color=\"#%s\">\r\n", fillColor);
  writePath(state);
  put("\t\t</Fill>\r\n");
}

void XmlOutputDev::fillPathEvenOdd(GfxGraphicsState* state) {
  if (!(options & optGraphics)) return;
  putf("\t\t<Fill Rule=\"EvenOdd\" Color=\"#%s\">\r\n", fillColor);
  writePath(state);
  put("\t\t</Fill>\r\n");
}

void XmlOutputDev::clipToPath(GfxGraphicsState* state) {
  if (!(options & optGraphics)) return;
  put("\t\t<Clip Rule=\"Winding\">\r\n");
  writePath(state);
  put("\t\t</Clip>\r\n");
}

void XmlOutputDev::clipToPathEvenOdd(GfxGraphicsState* state) {
  if (!(options & optGraphics)) return;
  put("\t\t<Clip Rule=\"EvenOdd\">\r\n");
  writePath(state);
  put("\t\t</Clip>\r\n");
}

std::string XmlOutputDev::imagePath(Stream* str) {
  char name[64];
  const unsigned long long position = (unsigned long long)str->position();
  std::snprintf(name, sizeof name, "Image%llX.bmp", position);
  // The name comes from the stream position in hex. Repeats get _2, _3 and so on, for example
  // "Image1A3F.bmp" and then "Image1A3F_2.bmp".
  for (int n = 2; !imageNames.insert(name).second; ++n)
    std::snprintf(name, sizeof name, "Image%llX_%d.bmp", position, n);
  return folder + pathSeparator + name;
}

bool XmlOutputDev::writeBmp(const std::string& path, const uint8_t* rows, int width, int height) const {
  const int64_t rowBytes = bmpRowBytes(width);
  const int64_t imageSize = rowBytes * height;
  uint8_t head[54] = {'B', 'M'};
  auto put32 = [&](int at, uint32_t v) {
    for (int i = 0; i < 4; ++i) head[at + i] = (uint8_t)(v >> (8 * i));
  };
  // The header gives the file size, pixel offset 54, a 40-byte info header, the width, a positive
  // height (rows bottom first), 1 plane and 24 bits. All other fields stay zero, meaning
  // uncompressed.
  put32(2, (uint32_t)(54 + imageSize));
  put32(10, 54);
  put32(14, 40);
  put32(18, (uint32_t)width);
  put32(22, (uint32_t)height);
  head[26] = 1;
  head[28] = 24;
  FILE* f = platform::replaceFile(path);
  if (!f) return false;
  bool good = std::fwrite(head, 1, sizeof head, f) == sizeof head &&
              std::fwrite(rows, 1, (size_t)imageSize, f) == (size_t)imageSize;
  if (std::fclose(f) != 0) good = false;
  // A failed write or close leaves no partial file behind.
  if (!good) std::remove(path.c_str());
  return good;
}

void XmlOutputDev::paintImage(GfxGraphicsState* state, PdfObject* ref, Stream* str, int width, int height,
                              GfxImageColorTable* colorTable, const int* maskColors, bool inlineImg) {
  ImagePlacement at;
  // Images that are not exported, have no colour table, are empty or cannot be placed go to the
  // base class.
  if (!(options & optImages) || !colorTable || width <= 0 || height <= 0 || !placeImage(state->ctm, &at)) {
    OutputDev::paintImage(state, ref, str, width, height, colorTable, maskColors, inlineImg);
    return;
  }
  if (at.sw < 1 || at.sh < 1) {
    OutputDev::paintImage(state, ref, str, width, height, colorTable, maskColors, inlineImg);
    return;
  }
  const std::string path = imagePath(str);
  const int comps = colorTable->componentCount();
  ImagePixelReader reader(str, width, comps, colorTable->bitsPerComponent());
  reader.reset();
  BoxStepper rows(height, at.sh), cols(width, at.sw);
  // The source rows of one output row must fit as well as the bitmap.
  const bool fits = reader.isOk() && at.sw * at.sh <= maxImagePixels &&
                    (rows.p + 1) * (int64_t)width <= maxImagePixels;
  int64_t rowsRead = 0;
  if (fits) {
    const int64_t bw = at.bitmapWidth, bh = at.bitmapHeight, rowBytes = bmpRowBytes(bw);
    // Output pixels that no box paints stay white.
    std::vector<uint8_t> bitmap((size_t)(rowBytes * bh), 255);
    const int64_t bufRows = rows.p + 1;
    std::vector<int32_t> rgb((size_t)(bufRows * width * 3));
    std::vector<uint8_t> key((size_t)(bufRows * width));
    auto readRow = [&](int64_t r, const uint8_t* line) {
      for (int64_t x = 0; x < width; ++x) {
        const uint8_t* px = line + x * comps;
        GfxRGBValue c;
        colorTable->pixelToRGB(px, c);
        int32_t* d = &rgb[(size_t)((r * width + x) * 3)];
        d[0] = c.r;
        d[1] = c.g;
        d[2] = c.b;
        bool keyed = maskColors != nullptr;
        // A pixel is colour-keyed when every component lies within its [min, max] pair in
        // maskColors.
        for (int k = 0; keyed && k < comps; ++k) keyed = px[k] >= maskColors[2 * k] && px[k] <= maskColors[2 * k + 1];
        key[(size_t)(r * width + x)] = keyed ? 1 : 0;
      }
    };
    auto paintBox = [&](int64_t x, int64_t y, int64_t boxRows, int64_t x0, int64_t boxCols) {
      double sum[3] = {0, 0, 0}, keys = 0;
      for (int64_t r = 0; r < boxRows; ++r)
        for (int64_t c = x0; c < x0 + boxCols; ++c) {
          const int32_t* s = &rgb[(size_t)((r * width + c) * 3)];
          sum[0] += s[0];
          sum[1] += s[1];
          sum[2] += s[2];
          keys += key[(size_t)(r * width + c)];
        }
      const double n = (double)(boxRows * boxCols);
      // Boxes that are at least three quarters keyed stay white, for example 3 of 4 pixels.
      if (keys / n >= 0.75) return;
      int64_t col, row;
      if (!at.place(x, y, &col, &row)) return;
      uint8_t* p = &bitmap[(size_t)(row * rowBytes + col * 3)];
      // BMP pixels are stored blue, green, red.
      p[0] = componentByte(sum[2] / n);
      p[1] = componentByte(sum[1] / n);
      p[2] = componentByte(sum[0] / n);
    };
    rowsRead = walkBoxes(reader, rows, cols, width, height, readRow, paintBox);
    writeBmp(path, bitmap.data(), (int)bw, (int)bh);
  }
  // For inline images, the rows left unread are consumed so the stream ends past the image data
  // before finish.
  if (inlineImg && reader.isOk())
    for (; rowsRead < height; ++rowsRead) reader.readLine();
  str->finish();
  // Resolution is source pixels over device extent, times the DPI. Example: 200 pixels across 100
  // units at 72 dpi give 144dpi.
  const double w = (double)at.right - at.left, h = (double)at.bottom - at.top;
  putf("\t\t<Image Source=\"%s\" Left=\"%d\" Top=\"%d\" Right=\"%d\" Bottom=\"%d\" HorzRes=\"%.0fdpi\" "
       "VertRes=\"%.0fdpi\"/>\r\n",
       attribute(path.c_str()).c_str(), at.left, at.top, at.right, at.bottom, width * state->hDPI / w,
       height * state->vDPI / h);
}

void XmlOutputDev::paintStencilMask(GfxGraphicsState* state, PdfObject* ref, Stream* str, int width, int height,
                                    bool invert, bool inlineImg) {
  ImagePlacement at;
  if (!(options & optImages) || width <= 0 || height <= 0 || !placeImage(state->ctm, &at) || at.sw < 1 ||
      at.sh < 1) {
    OutputDev::paintStencilMask(state, ref, str, width, height, invert, inlineImg);
    return;
  }
  const std::string path = imagePath(str);
  ImagePixelReader reader(str, width, 1, 1);
  reader.reset();
  BoxStepper rows(height, at.sh), cols(width, at.sw);
  const bool fits = reader.isOk() && at.sw * at.sh <= maxImagePixels &&
                    (rows.p + 1) * (int64_t)width <= maxImagePixels;
  int64_t rowsRead = 0;
  if (fits) {
    GfxRGBValue fill;
    state->fillColorToRGB(fill);
    // The fill colour in BMP order (blue, green, red) as 0 to 1 fractions.
    const double f[3] = {gfxClip01(gfxColorToDouble(fill.b)), gfxClip01(gfxColorToDouble(fill.g)),
                         gfxClip01(gfxColorToDouble(fill.r))};
    const int64_t bw = at.bitmapWidth, bh = at.bitmapHeight, rowBytes = bmpRowBytes(bw);
    std::vector<uint8_t> bitmap((size_t)(rowBytes * bh), 255);
    const int64_t bufRows = rows.p + 1;
    std::vector<uint8_t> samples((size_t)(bufRows * width));
    auto readRow = [&](int64_t r, const uint8_t* line) {
      // One bit per pixel, flipped when invert is set, so 1 marks where the background stays.
      for (int64_t x = 0; x < width; ++x) samples[(size_t)(r * width + x)] = (uint8_t)((line[x] & 1) ^ (invert ? 1 : 0));
    };
    auto paintBox = [&](int64_t x, int64_t y, int64_t boxRows, int64_t x0, int64_t boxCols) {
      int64_t set = 0;
      for (int64_t r = 0; r < boxRows; ++r)
        for (int64_t c = x0; c < x0 + boxCols; ++c) set += samples[(size_t)(r * width + c)];
      const double cover = (double)set / (double)(boxRows * boxCols);
      int64_t col, row;
      if (!at.place(x, y, &col, &row)) return;
      uint8_t* p = &bitmap[(size_t)(row * rowBytes + col * 3)];
      // Blends by cover, the share of set samples in the box. With a white background, a black
      // fill and cover 0.5, each byte becomes 128.
      for (int k = 0; k < 3; ++k) p[k] = (uint8_t)truncSat((cover * p[k] / 255.0 + (1 - cover) * f[k]) * 255 + 0.5);
    };
    rowsRead = walkBoxes(reader, rows, cols, width, height, readRow, paintBox);
    writeBmp(path, bitmap.data(), (int)bw, (int)bh);
  }
  if (inlineImg && reader.isOk())
    for (; rowsRead < height; ++rowsRead) reader.readLine();
  str->finish();
  // Mask images get no resolution attributes.
  putf("\t\t<Image Source=\"%s\" Left=\"%d\" Top=\"%d\" Right=\"%d\" Bottom=\"%d\"/>\r\n", attribute(path.c_str()).c_str(),
       at.left, at.top, at.right, at.bottom);
}
