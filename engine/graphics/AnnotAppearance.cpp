// Appearance streams for form fields: the field tree walk and the content
// of text fields, check boxes, radio buttons and choice fields, written
// from the field's value and its default appearance string.
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/base/GString.h"
#include "engine/core/object/XrefTable.h"
#include "engine/core/stream/Stream.h"
#include "engine/graphics/Annot.h"
#include "engine/graphics/GfxObjectUtil.h"
#include "engine/graphics/font/GfxFont.h"

namespace {

constexpr int flagMultiline = 0x1000;
constexpr int flagRadio = 0x8000;
constexpr int flagPushButton = 0x10000;
constexpr int flagCombo = 0x20000;
constexpr int flagComb = 0x1000000;

constexpr int quadLeft = 0;
constexpr int quadCentred = 1;
constexpr int quadRight = 2;

// Bezier control distance of a quarter circle.
constexpr double kappa = 0.55228475;

bool isDaSeparator(char c) { return c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32; }

// The decimal value at the start of s (sign, digits, one point); 0 when
// there is none. Independent of the C locale.
double decimalValue(const std::string& s) {
  size_t i = 0;
  bool neg = false;
  // A sign counts only as the very first byte; "+" leaves neg false.
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
  double v = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') v = v * 10 + (s[i++] - '0');
  if (i < s.size() && s[i] == '.') {
    ++i;
    double scale = 0.1;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
      v += (s[i++] - '0') * scale;
      scale *= 0.1;
    }
  }
  return neg ? -v : v;
}

// Two decimals through GString's formatter, the same form the content writers use for their own
// numbers; 12 becomes "12.00".
std::string formatted2(double v) {
  GString s;
  s.appendFormat("{0:.2f}", v);
  return std::string(s.cString(), s.length());
}

// The tokens of a default appearance string and where its font and
// matrix operands sit (-1 when absent).
// A check box is on when its value is a name other than Off: the on-state
// name is the producer's choice (/Yes, /On, /1). Where the widget's normal
// appearances name on-states, the value must be one of them (boxes of one
// field that share its value, each with an on-state of its own).
bool checkBoxIsOn(const PdfObject* v, PdfObject* widgetObj) {
  // Off, or a value that is not a name, is never on.
  if (!v->isName() || !std::strcmp(v->nameValue(), "Off")) return false;
  ScopedObject ap, n;
  // With no dictionary of normal appearances there is nothing to check against, so any name other
  // than Off counts as on.
  if (!widgetObj->dictLookup("AP", ap.get())->isDict() || !ap->dictLookup("N", n.get())->isDict()) return true;
  bool anyOn = false;
  // Trace: keys Off and Yes with value /Yes return true, and value /On returns false because Yes
  // is an on-state. Keys holding only Off leave anyOn false and return true.
  for (int i = 0; i < n->dictCount(); ++i) {
    const char* key = n->dictKeyAt(i);
    if (!std::strcmp(key, "Off")) continue;
    anyOn = true;
    if (!std::strcmp(key, v->nameValue())) return true;
  }
  return !anyOn;
}

// Keeps the split DA string so that the Tf size and the Tm position can be rewritten in place
// before the tokens are replayed into the generated content.
struct DaTokens {
  std::vector<std::string> tok;
  int font = -1;
  int matrix = -1;

  // A null da leaves tok empty and both indices at -1.
  explicit DaTokens(const GString* da) {
    if (da) {
      const char* p = da->cString();
      const int n = da->length();
      int i = 0;
      while (i < n) {
        while (i < n && isDaSeparator(p[i])) ++i;
        int j = i;
        while (j < n && !isDaSeparator(p[j])) ++j;
        if (j > i) tok.emplace_back(p + i, j - i);
        i = j;
      }
    }
    // Scanning from the end picks the last Tf, whose name and size are the two tokens before it.
    // With "/Helv 0 Tf 0 g", font is 0 and the size token is 1.
    for (int i = (int)tok.size() - 1; i >= 2 && font < 0; --i)
      if (tok[i] == "Tf") font = i - 2;
    // Likewise the last Tm with its six operands; tokens matrix+4 and matrix+5 are its x and y
    // translation.
    for (int i = (int)tok.size() - 1; i >= 6 && matrix < 0; --i)
      if (tok[i] == "Tm") matrix = i - 6;
  }

  // Does nothing when there is no Tf. It runs after an automatic size (0 in DA) has been chosen,
  // so the replayed Tf carries that size.
  void setSize(double size) {
    if (font >= 0) tok[font + 1] = formatted2(size);
  }
  // Rewrites only a Tm already in DA; callers write their own Tm when matrix is -1.
  void setMatrixPosition(const std::string& x, const std::string& y) {
    if (matrix < 0) return;
    tok[matrix + 4] = x;
    tok[matrix + 5] = y;
  }
  // Each token is followed by one space, so what the caller appends next starts a new token.
  void appendTo(GString* out) const {
    for (const std::string& t : tok) {
      out->appendBytes(t.data(), (int)t.size());
      out->appendChar(' ');
    }
  }
};

// Width of a byte at unit size: half an em without a font or for a
// CID font, else the font's width.
double byteWidth(GfxFont* font, uint8_t b) {
  // A CID font has no per-byte widths here. Every other font is read as an 8-bit font.
  if (!font || font->isCIDFont()) return 0.5;
  return static_cast<Gfx8BitFont*>(font)->width(b);
}

// The sum of byte widths at size 1, which callers scale by the font size. With no font, "abcd"
// gives 2.0.
double unitWidth(GfxFont* font, const char* p, int n) {
  double w = 0;
  for (int i = 0; i < n; ++i) w += byteWidth(font, static_cast<uint8_t>(p[i]));
  return w;
}

// The font and size a default appearance names.
void daFont(DaTokens* da, FontDictionary* fonts, GfxFont** font, double* size) {
  *font = nullptr;
  *size = 0;
  // Without a Tf, font stays null and size stays 0, which the writers treat as an automatic size.
  if (da->font < 0) return;
  const std::string& name = da->tok[da->font];
  // Only a name token is looked up, with its slash dropped, in the form's fonts. A miss leaves
  // font null, so widths fall back to half an em.
  if (name.size() > 1 && name[0] == '/' && fonts) *font = fonts->find(name.c_str() + 1);
  *size = decimalValue(da->tok[da->font + 1]);
}

// x of a line of the given width in a box of width w with border bw.
double alignedX(int quadding, double w, double bw, double lineWidth) {
  // Left and right alignment keep 2 units of padding inside the border, while centring ignores the
  // border. For width 100, border 1 and a line of 40: left gives 3, centred 30, right 57.
  if (quadding == quadCentred) return (w - lineWidth) / 2;
  if (quadding == quadRight) return w - bw - 2 - lineWidth;
  return bw + 2;
}

// The automatic size of one line, kept finite when the text has no width
// (an empty value) or the box none.
double autoLineSize(double h, double w, double bw, double unit) {
  // Height 20, width 100, border 1 and unit width 3 give byHeight 18 and byWidth (100-4-2)/3 =
  // 31.33, so the size is floor 18.
  double byHeight = h - 2 * bw;
  // The test !(unit > 0) also catches NaN; an empty value has unit 0 and would otherwise be
  // divided by.
  if (!(unit > 0)) return std::floor(byHeight);
  double byWidth = (w - 4 - 2 * bw) / unit;
  return std::floor(byHeight < byWidth ? byHeight : byWidth);
}

int quaddingOf(PdfDict* field) {
  // Q may sit on any ancestor field, so it is looked up up the Parent chain.
  ScopedObject q;
  Annotation::lookupInheritable(field, "Q", q.get());
  if (q->isInt() && (q->intValue() == quadCentred || q->intValue() == quadRight)) return q->intValue();
  return quadLeft;
}

// An MK colour array with no components counts as no colour, so nothing is drawn with it.
bool nonEmptyArray(const PdfObject* o) { return o->isArray() && o->arrayCount() >= 1; }

// The bytes to show for a field's text string. Text strings may be UTF-16BE
// after the marker FE FF, while the appearance shows single bytes in the
// field's simple font: characters below 256 become their byte, others '?'
// (a surrogate pair is one character), and the marker itself is not shown
// (an empty UTF-16 value showed as "þÿ").
GString shownText(const GString* text) {
  // Trace: FE FF 00 41 00 E9 gives "A" followed by byte E9, FE FF 4E 2D gives "?", and a bare FE
  // FF gives an empty string.
  const int n = text->length();
  const char* p = text->cString();
  if (n < 2 || (uint8_t)p[0] != 0xfe || (uint8_t)p[1] != 0xff) return GString(*text);
  GString out;
  // The test i + 1 < n drops a trailing odd byte.
  for (int i = 2; i + 1 < n; i += 2) {
    const unsigned unit = ((uint8_t)p[i] << 8) | (uint8_t)p[i + 1];
    if (unit < 0x100) {
      out.appendChar((char)unit);
    } else {
      out.appendChar('?');
      // A high surrogate followed by a unit whose first byte marks a low surrogate gives one '?',
      // and the low unit is skipped.
      const bool pair = unit >= 0xd800 && unit < 0xdc00 && i + 3 < n && ((uint8_t)p[i + 2] & 0xfc) == 0xdc;
      if (pair) i += 2;
    }
  }
  return out;
}

}  // namespace

// ------------------------------------------------------------ inheritance

PdfObject* Annotation::lookupInheritable(PdfDict* dict, const char* key, PdfObject* out) {
  // level starts as a wrap of dict; each round, the fetched parent is moved into it.
  ScopedObject level;
  level->wrapDict(dict);
  // At most maxFieldDepth + 1 levels are read, so a Parent loop ends with null.
  for (int depth = 0; depth <= AnnotList::maxFieldDepth; ++depth) {
    level->dictLookup(key, out);
    // A nearer level that has the key wins over its ancestors; an explicit null counts as absent.
    if (!out->isNull()) return out;
    // out is emptied before the next dictLookup writes into it.
    out->release();
    ScopedObject parent;
    // A Parent that is missing or not a dictionary ends the search.
    if (!level->dictLookup("Parent", parent.get())->isDict()) break;
    level.reset();
    parent->moveTo(level.get());
  }
  // out always holds an object on return, so callers can test its type directly.
  return out->makeNull();
}

// --------------------------------------------------------- content writers

GString* Annotation::beginGeneratedContent() {
  // A stream generated before reads the old bytes in place: drop it first.
  if (appearance_.isStream()) {
    appearance_.release();
    appearance_.makeNull();
  }
  // Earlier generated bytes are discarded; the new string belongs to the annotation.
  delete generated_;
  generated_ = new GString();
  return generated_;
}

// Writes bytes for a literal string. Control and high bytes become three-digit octal (0xE9 becomes
// \351), and parentheses and backslash get a backslash, so any byte value fits the string syntax.
void Annotation::appendEscaped(const char* bytes, int n) {
  for (int i = 0; i < n; ++i) {
    const uint8_t b = static_cast<uint8_t>(bytes[i]);
    if (b < 32 || b >= 128) {
      const char oct[4] = {'\\', char('0' + (b >> 6)), char('0' + ((b >> 3) & 7)), char('0' + (b & 7))};
      generated_->appendBytes(oct, 4);
    } else {
      if (b == '(' || b == ')' || b == '\\') generated_->appendChar('\\');
      generated_->appendChar(char(b));
    }
  }
}

// The component count picks the operator: 4 writes k/K, 3 writes rg/RG, and any other count writes
// a gray from the first component.
void Annotation::setColor(const PdfObject* array, bool fill, int adjust) {
  int n = array->arrayCount();
  // Components past the fourth are ignored, and non-numbers read as 0.
  if (n > 4) n = 4;
  double v[4] = {0, 0, 0, 0};
  for (int i = 0; i < n; ++i) {
    ScopedObject o;
    array->arrayGet(i, o.get());
    if (o->isNumber()) v[i] = o->numberValue();
  }
  // Four components are CMYK, where darker means more ink.
  if (n == 4) adjust = -adjust;
  for (int i = 0; i < 4; ++i) {
    // adjust 1 moves halfway to 1 and -1 halves: gray 0.4 becomes 0.70 or 0.20. For CMYK the sign
    // was flipped above, so lightening removes ink.
    if (adjust > 0) v[i] = 0.5 * v[i] + 0.5;
    else if (adjust < 0) v[i] = 0.5 * v[i];
  }
  if (n == 4) {
    generated_->appendFormat("{0:.2f} {1:.2f} {2:.2f} {3:.2f} {4:c}\n", v[0], v[1], v[2], v[3], fill ? 'k' : 'K');
  } else if (n == 3) {
    generated_->appendFormat("{0:.2f} {1:.2f} {2:.2f} {3:s}\n", v[0], v[1], v[2], fill ? "rg" : "RG");
  } else {
    generated_->appendFormat("{0:.2f} {1:c}\n", v[0], fill ? 'g' : 'G');
  }
}

// Four Bezier quarter arcs, counter-clockwise from the rightmost point, each with control points
// kappa*r along the tangent. The path ends with f to fill, or with s to close and stroke.
void Annotation::drawCircle(double cx, double cy, double r, bool fill) {
  const double k = kappa * r;
  generated_->appendFormat("{0:.2f} {1:.2f} m\n", cx + r, cy);
  generated_->appendFormat("{0:.2f} {1:.2f} {2:.2f} {3:.2f} {4:.2f} {5:.2f} c\n", cx + r, cy + k, cx + k, cy + r, cx,
                           cy + r);
  generated_->appendFormat("{0:.2f} {1:.2f} {2:.2f} {3:.2f} {4:.2f} {5:.2f} c\n", cx - k, cy + r, cx - r, cy + k,
                           cx - r, cy);
  generated_->appendFormat("{0:.2f} {1:.2f} {2:.2f} {3:.2f} {4:.2f} {5:.2f} c\n", cx - r, cy - k, cx - k, cy - r, cx,
                           cy - r);
  generated_->appendFormat("{0:.2f} {1:.2f} {2:.2f} {3:.2f} {4:.2f} {5:.2f} c\n", cx + k, cy - r, cx + r, cy - k,
                           cx + r, cy);
  generated_->appendCStr(fill ? "f\n" : "s\n");
}

// The upper-left half of the circle, from 45 to 225 degrees, as two Bezier arcs, left open by S.
void Annotation::drawCircleTopLeft(double cx, double cy, double r) {
  const double r2 = r / std::sqrt(2.0);
  // a and b are (1 - kappa) and (1 + kappa) times r2, which place the control points of each
  // 90-degree arc.
  const double a = 0.44771525 * r2, b = 1.55228475 * r2;
  generated_->appendFormat("{0:.2f} {1:.2f} m\n", cx + r2, cy + r2);
  generated_->appendFormat("{0:.2f} {1:.2f} {2:.2f} {3:.2f} {4:.2f} {5:.2f} c\n", cx + a, cy + b, cx - a, cy + b,
                           cx - r2, cy + r2);
  generated_->appendFormat("{0:.2f} {1:.2f} {2:.2f} {3:.2f} {4:.2f} {5:.2f} c\n", cx - b, cy + a, cx - b, cy - a,
                           cx - r2, cy - r2);
  generated_->appendCStr("S\n");
}

// The mirror of drawCircleTopLeft, from 225 through 315 to 45 degrees, so that the two halves can
// take opposite shades.
void Annotation::drawCircleBottomRight(double cx, double cy, double r) {
  const double r2 = r / std::sqrt(2.0);
  const double a = 0.44771525 * r2, b = 1.55228475 * r2;
  generated_->appendFormat("{0:.2f} {1:.2f} m\n", cx - r2, cy - r2);
  generated_->appendFormat("{0:.2f} {1:.2f} {2:.2f} {3:.2f} {4:.2f} {5:.2f} c\n", cx - a, cy - b, cx + a, cy - b,
                           cx + r2, cy - r2);
  generated_->appendFormat("{0:.2f} {1:.2f} {2:.2f} {3:.2f} {4:.2f} {5:.2f} c\n", cx + b, cy - a, cx + b, cy + a,
                           cx + r2, cy + r2);
  generated_->appendCStr("S\n");
}

void Annotation::layoutTextLine(const GString* text, int start, GfxFont* font, double size, double wMax, int* end,
                                double* width, int* next) {
  const char* p = text->cString();
  const int n = text->length();
  double w = 0;
  int j = start;
  bool exceeded = false;
  // Bytes are counted until a line break, or until the running width passes wMax. The overflowing
  // byte is already included in j.
  while (j < n && p[j] != '\r' && p[j] != '\n') {
    w += size * byteWidth(font, static_cast<uint8_t>(p[j]));
    ++j;
    if (w > wMax) {
      exceeded = true;
      break;
    }
  }
  int e = j;
  // Trace with one-unit bytes and wMax 5: "ab cd ef" overflows at j 6 and the last space is at 5.
  // So end is 5 ("ab cd"), and next skips the space to 6.
  if (exceeded) {
    // Break before the last run of spaces, when a word precedes it.
    int k = j - 1;
    while (k >= start && p[k] != ' ') --k;
    // When the overflowing stretch has no space, or only leading spaces, the line breaks at the
    // overflow point.
    if (k >= start) {
      int m = k;
      while (m > start && p[m - 1] == ' ') --m;
      if (m > start) e = m;
    }
  }
  // At least one byte goes on each line when any were scanned, so a byte wider than wMax still
  // advances.
  if (e <= start && j > start) e = start + 1;
  double lw = 0;
  for (int i = start; i < e; ++i) lw += size * byteWidth(font, static_cast<uint8_t>(p[i]));
  // Spaces after the break are skipped, then one CR, LF or CRLF.
  int nx = e;
  while (nx < n && p[nx] == ' ') ++nx;
  if (nx < n && p[nx] == '\r') ++nx;
  if (nx < n && p[nx] == '\n') ++nx;
  *end = e;
  *width = lw;
  *next = nx;
}

void Annotation::drawFieldText(const GString* text, const GString* da, FontDictionary* fonts, bool multiline,
                               int comb, int quadding, bool markedContent, bool forceZapfDingbats) {
  DaTokens tokens(da);
  if (forceZapfDingbats && tokens.font >= 0) {
    // The form's resources may hold ZapfDingbats under any key (/ZaDi is
    // common): the generated Tf must name that key, or it finds no font.
    std::string key = "/ZaDb";
    for (int i = 0; fonts && i < fonts->count(); ++i) {
      GfxFont* f = fonts->font(i);
      if (!f || !f->name()) continue;
      const char* name = f->name()->cString();
      // A subset tag (six capitals and "+") is not part of the name.
      const char* plus = std::strchr(name, '+');
      if (plus && plus - name == 6) name = plus + 1;
      if (!std::strcmp(name, "ZapfDingbats")) {
        key = std::string("/") + f->tag()->cString();
        break;
      }
    }
    // The key replaces the DA font token, so daFont below also measures with the ZapfDingbats
    // font.
    tokens.tok[tokens.font] = key;
  }
  GfxFont* font;
  double size;
  daFont(&tokens, fonts, &font, &size);

  // Positions are in the appearance's own box, with the origin at the rectangle's lower left,
  // matching the BBox installed later.
  const double width = rect_[2] - rect_[0], height = rect_[3] - rect_[1];
  const double bw = border_.width;
  const char* bytes = text->cString();
  const int len = text->length();

  // Text and choice fields wrap their text in /Tx BMC … EMC; buttons pass false.
  if (markedContent) generated_->appendCStr("/Tx BMC\n");
  generated_->appendCStr("q\nBT\n");

  if (multiline) {
    // Each line may use the inner width less 2 units of padding on each side.
    const double wMax = width - 2 * bw - 4;
    // Size 0 in DA means automatic. Whole sizes from 20 down to 2 are tried, and the first whose
    // lines leave at least a third of a size free is taken; if none fits, size stays 1.
    if (size == 0) {
      size = 1;
      for (int s = 20; s >= 2; --s) {
        int lines = 0;
        for (int i = 0; i < len; ++lines) {
          int end, next;
          double lw;
          layoutTextLine(text, i, font, s, wMax, &end, &lw, &next);
          // The loop always advances at least one byte, so the line count ends.
          i = next > i ? next : i + 1;
        }
        // For example, height 50 with 3 lines at size 12 leaves 14, which is at least 3.96, so 12
        // is taken.
        if (height - lines * s >= 0.33 * s) {
          size = s;
          break;
        }
      }
      tokens.setSize(size);
    }
    // Text starts at the top of the box, and each Td below moves down one size before its line is
    // drawn.
    tokens.setMatrixPosition("0", formatted2(height));
    tokens.appendTo(generated_);
    if (tokens.matrix < 0) generated_->appendFormat("1 0 0 1 0 {0:.2f} Tm\n", height);
    double prevX = 0;
    for (int i = 0; i < len;) {
      int end, next;
      double lw;
      layoutTextLine(text, i, font, size, wMax, &end, &lw, &next);
      const double x = alignedX(quadding, width, bw, lw);
      // Td is relative, so x is written as its change from the previous line's x.
      generated_->appendFormat("{0:.2f} {1:.2f} Td\n", x - prevX, -size);
      generated_->appendChar('(');
      appendEscaped(bytes + i, end - i);
      generated_->appendCStr(") Tj\n");
      prevX = x;
      i = next > i ? next : i + 1;
    }
  } else if (comb >= 1) {
    // Each comb cell gets an equal share of the inner width: MaxLen 10 in a 102-wide box with
    // border 1 gives cells of 10.
    const double cell = (width - 2 * bw) / comb;
    if (size == 0) {
      const double byHeight = height - 2 * bw;
      // The automatic size is the smaller of the cell width and the inner height, rounded down.
      size = std::floor(cell < byHeight ? cell : byHeight);
      tokens.setSize(size);
    }
    double x = bw + 2;
    // Unused cells shift the text: 4 bytes in 10 cells start 3 cells right when centred, or 6 when
    // right-aligned.
    if (quadding == quadCentred) x += 0.5 * (comb - len) * cell;
    else if (quadding == quadRight) x += (comb - len) * cell;
    // The baseline sits 0.4 of a size below the middle: height 20 at size 12 gives y 5.2.
    const double y = 0.5 * height - 0.4 * size;
    tokens.setMatrixPosition(formatted2(x), formatted2(y));
    tokens.appendTo(generated_);
    if (tokens.matrix < 0) generated_->appendFormat("1 0 0 1 {0:.2f} {1:.2f} Tm\n", x, y);
    for (int i = 0; i < len; ++i) {
      // One byte per cell; each later byte moves one cell to the right.
      if (i > 0) generated_->appendFormat("{0:.2f} 0 Td\n", cell);
      generated_->appendChar('(');
      appendEscaped(bytes + i, 1);
      generated_->appendCStr(") Tj\n");
    }
  } else {
    const double w = unitWidth(font, bytes, len);
    if (size == 0) {
      size = autoLineSize(height, width, bw, w);
      tokens.setSize(size);
    }
    // The width of the whole value at the chosen size sets the alignment; the value is not
    // wrapped.
    const double x = alignedX(quadding, width, bw, size * w);
    const double y = 0.5 * height - 0.4 * size;
    tokens.setMatrixPosition(formatted2(x), formatted2(y));
    tokens.appendTo(generated_);
    if (tokens.matrix < 0) generated_->appendFormat("1 0 0 1 {0:.2f} {1:.2f} Tm\n", x, y);
    generated_->appendChar('(');
    appendEscaped(bytes, len);
    generated_->appendCStr(") Tj\n");
  }

  // Closes the text object and restores the state saved by the q written before the branch.
  generated_->appendCStr("ET\nQ\n");
  if (markedContent) generated_->appendCStr("EMC\n");
}

void Annotation::drawListBox(const std::vector<GString*>& options, const std::vector<bool>& selected, int topIndex,
                             const GString* da, FontDictionary* fonts, int quadding) {
  DaTokens tokens(da);
  GfxFont* font;
  double size;
  daFont(&tokens, fonts, &font, &size);
  const double width = rect_[2] - rect_[0], height = rect_[3] - rect_[1];
  const double bw = border_.width;
  const int count = (int)options.size();

  // The automatic size uses the widest option and the full inner height, as for one line of text.
  if (size == 0) {
    double widest = 0;
    for (const GString* o : options) {
      const double w = unitWidth(font, o->cString(), o->length());
      if (w > widest) widest = w;
    }
    size = autoLineSize(height, width, bw, widest);
    tokens.setSize(size);
  }

  // Rows are 1.1 sizes apart, with the first baseline one row below the top.
  double y = height - 1.1 * size;
  // A negative TI starts at the first option; options before topIndex are not drawn.
  for (int i = topIndex < 0 ? 0 : topIndex; i < count; ++i) {
    const GString* o = options[i];
    const bool sel = selected[i];
    generated_->appendCStr("q\n");
    // A selected row gets a black band from 0.2 of a size below its baseline, one row high, and
    // its text is then set to white.
    if (sel) {
      generated_->appendCStr("0 g f\n");
      generated_->appendFormat("{0:.2f} {1:.2f} {2:.2f} {3:.2f} re f\n", bw, y - 0.2 * size, width - 2 * bw,
                               1.1 * size);
    }
    generated_->appendCStr("BT\n");
    const double x = alignedX(quadding, width, bw, size * unitWidth(font, o->cString(), o->length()));
    tokens.setMatrixPosition(formatted2(x), formatted2(y));
    tokens.appendTo(generated_);
    if (tokens.matrix < 0) generated_->appendFormat("1 0 0 1 {0:.2f} {1:.2f} Tm\n", x, y);
    if (sel) generated_->appendCStr("1 g\n");
    generated_->appendChar('(');
    appendEscaped(o->cString(), o->length());
    generated_->appendCStr(") Tj\nET\nQ\n");
    y -= 1.1 * size;
  }
}

// ------------------------------------------------------- one widget

void Annotation::generateFieldAppearance(PdfDict* field, PdfDict* widget, PdfDict* acroForm) {
  // Other kinds return before the content is reset, so their appearance is left as it was.
  if (kind() != annotWidget) return;
  // Drops any earlier generated stream. The steps below then append in order: background, border
  // and clip, then the value.
  beginGeneratedContent();
  const double width = rect_[2] - rect_[0], height = rect_[3] - rect_[1];
  const double bw = border_.width;

  ScopedObject widgetObj, formObj, mk;
  widgetObj->wrapDict(widget);
  // Without an AcroForm, the DR and DA lookups on formObj find nothing.
  if (acroForm) formObj->wrapDict(acroForm);
  else formObj->makeNull();
  widgetObj->dictLookup("MK", mk.get());
  const bool haveMK = mk->isDict();

  ScopedObject bg, bc, ca;
  // BG, BC and CA come only from the widget's MK; without MK, no border is drawn.
  if (haveMK) {
    mk->dictLookup("BG", bg.get());
    mk->dictLookup("BC", bc.get());
    mk->dictLookup("CA", ca.get());
  }
  // The background fills the whole box before the border, so the border is drawn on top.
  if (nonEmptyArray(bg.get())) {
    setColor(bg.get(), true, 0);
    generated_->appendFormat("0 0 {0:.2f} {1:.2f} re f\n", width, height);
  }

  ScopedObject ft, ff;
  // FT and Ff may come from any ancestor field.
  lookupInheritable(field, "FT", ft.get());
  lookupInheritable(field, "Ff", ff.get());
  const int flags = ff->isInt() ? ff->intValue() : 0;
  const bool isButton = ft->isNameEqual("Btn");

  // The border uses BC, falling back to BG.
  const PdfObject* borderColor = nonEmptyArray(bc.get()) ? bc.get() : nonEmptyArray(bg.get()) ? bg.get() : nullptr;
  if (haveMK && bw > 0 && borderColor) {
    const double dx = width, dy = height;
    const int type = border_.type;
    auto dashLine = [&] {
      generated_->appendCStr("[");
      for (double d : border_.dash) generated_->appendFormat(" {0:.2f}", d);
      generated_->appendCStr("] 0 d\n");
    };
    // A radio button without a caption gets a round border with radius half the shorter side;
    // every other widget gets a rectangle.
    if (isButton && (flags & flagRadio) && !ca->isString()) {
      const double r = 0.5 * (dx < dy ? dx : dy);
      switch (type) {
        case AnnotBorderStyle::dashed:
        case AnnotBorderStyle::solid:
        case AnnotBorderStyle::underline:
          if (type == AnnotBorderStyle::dashed) dashLine();
          generated_->appendFormat("{0:.2f} w\n", bw);
          setColor(borderColor, false, 0);
          // The circle is inset by half the line width so that the stroke stays inside the box.
          drawCircle(0.5 * dx, 0.5 * dy, r - 0.5 * bw, false);
          break;
        case AnnotBorderStyle::beveled:
        case AnnotBorderStyle::inset: {
          // Beveled lightens the upper left and darkens the lower right, and inset swaps them.
          // Both are drawn inside a half-width outer ring.
          const int light = type == AnnotBorderStyle::beveled ? 1 : -1;
          generated_->appendFormat("{0:.2f} w\n", 0.5 * bw);
          setColor(borderColor, false, 0);
          drawCircle(0.5 * dx, 0.5 * dy, r - 0.25 * bw, false);
          setColor(borderColor, false, light);
          drawCircleTopLeft(0.5 * dx, 0.5 * dy, r - 0.75 * bw);
          setColor(borderColor, false, -light);
          drawCircleBottomRight(0.5 * dx, 0.5 * dy, r - 0.75 * bw);
          break;
        }
        default:
          break;
      }
    } else {
      switch (type) {
        case AnnotBorderStyle::dashed:
        case AnnotBorderStyle::solid:
          if (type == AnnotBorderStyle::dashed) dashLine();
          generated_->appendFormat("{0:.2f} w\n", bw);
          setColor(borderColor, false, 0);
          // The inset of half the line width keeps the stroke in the box: width 100, height 20 and
          // border 2 give 1 1 98 18 re.
          generated_->appendFormat("{0:.2f} {0:.2f} {1:.2f} {2:.2f} re s\n", 0.5 * bw, dx - bw, dy - bw);
          break;
        case AnnotBorderStyle::underline:
          generated_->appendFormat("{0:.2f} w\n", bw);
          setColor(borderColor, false, 0);
          generated_->appendFormat("0 0 m {0:.2f} 0 l s\n", dx);
          break;
        case AnnotBorderStyle::beveled:
        case AnnotBorderStyle::inset: {
          const int light = type == AnnotBorderStyle::beveled ? 1 : -1;
          // Two filled bands, each bw wide. The left and top edges take one adjustment, then the
          // bottom and right edges take the opposite one.
          setColor(borderColor, true, light);
          generated_->appendCStr("0 0 m\n");
          generated_->appendFormat("0 {0:.2f} l\n", dy);
          generated_->appendFormat("{0:.2f} {1:.2f} l\n", dx, dy);
          generated_->appendFormat("{0:.2f} {1:.2f} l\n", dx - bw, dy - bw);
          generated_->appendFormat("{0:.2f} {1:.2f} l\n", bw, dy - bw);
          generated_->appendFormat("{0:.2f} {0:.2f} l\n", bw);
          generated_->appendCStr("f\n");
          setColor(borderColor, true, -light);
          generated_->appendCStr("0 0 m\n");
          generated_->appendFormat("{0:.2f} 0 l\n", dx);
          generated_->appendFormat("{0:.2f} {1:.2f} l\n", dx, dy);
          generated_->appendFormat("{0:.2f} {1:.2f} l\n", dx - bw, dy - bw);
          generated_->appendFormat("{0:.2f} {1:.2f} l\n", dx - bw, bw);
          generated_->appendFormat("{0:.2f} {0:.2f} l\n", bw);
          generated_->appendCStr("f\n");
          break;
        }
        default:
          break;
      }
      // Clips the value drawn later to the area inside a rectangular border.
      generated_->appendFormat("{0:.2f} {0:.2f} {1:.2f} {2:.2f} re W n\n", bw, dx - 2 * bw, dy - 2 * bw);
    }
  }

  // Fonts of the form's default resources.
  ScopedObject dr, drFonts;
  formObj->dictLookup("DR", dr.get());
  FontDictionary* fonts = nullptr;
  // These fonts exist only while the value is drawn. Without DR fonts, widths fall back to half an
  // em.
  if (dr->isDict() && dr->dictLookup("Font", drFonts.get())->isDict())
    fonts = new FontDictionary(xref_, nullptr, drFonts->dictValue());

  ScopedObject daObj;
  lookupInheritable(field, "DA", daObj.get());
  // A DA found on no level of the field falls back to the form's DA.
  if (daObj->isNull()) {
    daObj.reset();
    formObj->dictLookup("DA", daObj.get());
  }
  const GString* da = daObj->stringValue();

  ScopedObject v;
  lookupInheritable(field, "V", v.get());
  // Buttons: a radio is drawn only when the widget's AS equals V, a push button shows only its
  // caption, and anything else is a check box.
  if (isButton) {
    const GString* caption = ca->stringValue();
    if (flags & flagRadio) {
      ScopedObject as;
      widgetObj->dictLookup("AS", as.get());
      // V is inherited but AS is the widget's own, so among the widgets of one radio field only
      // the one whose state matches is marked.
      if (v->isName() && as->isName() && !strcmp(v->nameValue(), as->nameValue())) {
        if (caption) {
          const GString shown = shownText(caption);
          // Without a caption, a dot with radius a fifth of the shorter side is filled in BC.
          drawFieldText(&shown, da, fonts, false, 0, quadCentred, false, true);
        } else if (nonEmptyArray(bc.get())) {
          setColor(bc.get(), true, 0);
          drawCircle(0.5 * width, 0.5 * height, 0.2 * (width < height ? width : height), true);
        }
      }
    } else if (flags & flagPushButton) {
      if (caption) {
        const GString shown = shownText(caption);
        drawFieldText(&shown, da, fonts, false, 0, quadCentred, false, false);
      }
    } else if (checkBoxIsOn(v.get(), widgetObj.get())) {
      // A check box shows its caption, or "3" when MK has none, in the ZapfDingbats key.
      const GString check = caption ? shownText(caption) : GString("3");
      drawFieldText(&check, da, fonts, false, 0, quadCentred, false, true);
    }
  } else if (ft->isNameEqual("Tx")) {
    // Only a string V is drawn; otherwise just the background and border remain.
    if (v->isString()) {
      int comb = 0;
      if (flags & flagComb) {
        ScopedObject maxLen;
        lookupInheritable(field, "MaxLen", maxLen.get());
        // Comb needs an integer MaxLen; otherwise comb stays 0. Multiline takes precedence over
        // comb in drawFieldText.
        if (maxLen->isInt()) comb = maxLen->intValue();
      }
      const GString shown = shownText(v->stringValue());
      drawFieldText(&shown, da, fonts, (flags & flagMultiline) != 0, comb, quaddingOf(field), true, false);
    }
  } else if (ft->isNameEqual("Ch")) {
    const int quadding = quaddingOf(field);
    // A combo box shows its value like a one-line text field; other choice fields are drawn as a
    // list from Opt.
    if (flags & flagCombo) {
      if (v->isString()) {
        const GString shown = shownText(v->stringValue());
        drawFieldText(&shown, da, fonts, false, 0, quadding, true, false);
      }
    } else {
      ScopedObject fieldObj, opt;
      fieldObj->wrapDict(field);
      // Opt is read from this field level only, not inherited.
      if (fieldObj->dictLookup("Opt", opt.get())->isArray()) {
        std::vector<GString*> options;
        std::vector<bool> selected;
        const int n = opt->arrayCount();
        for (int i = 0; i < n; ++i) {
          ScopedObject item;
          opt->arrayGet(i, item.get());
          GString* s = nullptr;
          if (item->isString()) {
            s = new GString(*item->stringValue());
          } else if (item->isArray() && item->arrayCount() == 2) {
            ScopedObject shown;
            if (item->arrayGet(1, shown.get())->isString()) s = new GString(*shown->stringValue());
          }
          if (!s) s = new GString();
          bool sel = false;
          if (v->isString()) {
            // V is either one string or an array of strings; compare returns 0 on equality.
            sel = !v->stringValue()->compare(s);
          } else if (v->isArray()) {
            const int m = v->arrayCount();
            for (int j = 0; j < m && !sel; ++j) {
              ScopedObject e;
              if (v->arrayGet(j, e.get())->isString()) sel = !e->stringValue()->compare(s);
            }
          }
          // Selection compares the stored strings; the list shows their text.
          GString* shown = new GString(shownText(s));
          delete s;
          s = shown;
          options.push_back(s);
          selected.push_back(sel);
        }
        ScopedObject ti;
        fieldObj->dictLookup("TI", ti.get());
        // TI gives the first option drawn. The option strings are owned here and freed after
        // drawing.
        drawListBox(options, selected, ti->isInt() ? ti->intValue() : 0, da, fonts, quadding);
        for (GString* s : options) delete s;
      }
    }
  }
  delete fonts;
  // The stream is installed even when only the background and border were written, replacing the
  // widget's previous appearance.
  installGeneratedStream(acroForm);
}

void Annotation::installGeneratedStream(PdfDict* acroForm) {
  // Builds a Form XObject whose BBox is the rectangle's size at the origin, with the form's DR as
  // Resources when present.
  const double width = rect_[2] - rect_[0], height = rect_[3] - rect_[1];
  PdfObject dict, o;
  dict.makeDict(xref_);
  dict.dictAppend("Length", o.makeInt(generated_->length()));
  dict.dictAppend("Subtype", o.makeName("Form"));
  o.makeArray(xref_);
  const double box[4] = {0, 0, width, height};
  for (double b : box) {
    PdfObject e;
    o.arrayAppend(e.makeReal(b));
  }
  dict.dictAppend("BBox", &o);
  ScopedObject dr;
  if (acroForm) {
    ScopedObject formObj;
    formObj->wrapDict(acroForm);
    if (formObj->dictLookup("DR", dr.get())->isDict()) dict.dictAppend("Resources", dr.get());
  }
  // The stream reads the generated bytes in place; both live as long as
  // this annotation.
  Stream* s = new MemStream(reinterpret_cast<const uint8_t*>(generated_->cString()), 0, generated_->length(), &dict);
  // The previous appearance, whether a reference or none, is released before the new stream takes
  // its place.
  appearance_.release();
  appearance_.makeStream(s);
}

// ------------------------------------------------------------- field walk

struct AnnotList::WalkState {
  // Field objects already walked: a Kids array that names an object twice,
  // or a loop back up the tree, is walked once.
  std::set<std::pair<int, int>> visited;
};

void AnnotList::addFormFields(PdfDict* acroForm) {
  // Without an AcroForm or a Fields array, nothing is generated.
  if (!acroForm) return;
  ScopedObject form, fields;
  form->wrapDict(acroForm);
  if (!form->dictLookup("Fields", fields.get())->isArray()) return;
  // The per-page trace is tried first; the whole tree is walked only when the trace cannot account
  // for every widget.
  if (addPageWidgets(fields.get(), acroForm)) return;
  WalkState walk;
  const int n = fields->arrayCount();
  for (int i = 0; i < n; ++i) {
    ScopedObject raw, item;
    fields->arrayGetRaw(i, raw.get());
    // A direct field carries (-1, -1): it is never tracked as visited and matches no annotation.
    const PdfRef ref = raw->isRef() ? raw->refValue() : PdfRef{-1, -1};
    if (fields->arrayGet(i, item.get())->isDict()) walkFieldKids(item->dictValue(), ref, nullptr, acroForm, &walk, 0);
  }
}

bool AnnotList::addPageWidgets(PdfObject* fields, PdfDict* acroForm) {
  // The whole field tree would be fetched for every page, though a page
  // holds few of its widgets: each of this page's annotations is traced up
  // its Parent chain to a root field instead, each link checked against the
  // parent's Kids. Any link that does not agree leaves it to the walk.
  std::set<std::pair<int, int>> roots;
  const int n = fields->arrayCount();
  for (int i = 0; i < n; ++i) {
    ScopedObject raw;
    // A root given directly cannot be matched by reference, so the walk has to decide.
    if (!fields->arrayGetRaw(i, raw.get())->isRef()) return false;
    roots.insert({raw->refValue().num, raw->refValue().gen});
  }
  struct Found {
    Annotation* annot;
    PdfObject dict;
  };
  std::vector<Found> found;
  bool agree = true;
  for (Annotation* a : annots_) {
    const PdfRef ref = a->ref();
    // Only widgets get an appearance from their field.
    if (a->kind() != annotWidget || ref.num < 0 || findByRef(ref.num, ref.gen) != a) continue;
    PdfObject dict;
    xref_->fetch(ref.num, ref.gen, &dict);
    ScopedObject kids;
    // Non-dictionaries and dictionaries that have Kids are not traced.
    if (!dict.isDict() || dict.dictLookup("Kids", kids.get())->isArray()) {
      dict.release();
      continue;
    }
    // Up to a root, no deeper than the walk goes.
    PdfRef at = ref;
    PdfObject level;
    // level holds its own copy, so dict, kept for generation, stays valid when level is replaced.
    dict.copyTo(&level);
    bool reached = false;
    for (int depth = 0; depth <= maxFieldDepth && !reached; ++depth) {
      // Reaching an entry of Fields ends the climb; the widget itself may be a root.
      if (roots.count({at.num, at.gen})) {
        reached = true;
        break;
      }
      ScopedObject up, parent, parentKids;
      // Parent must be a reference so that the parent's Kids can be checked for this object by
      // number.
      if (!level.dictLookupRaw("Parent", up.get())->isRef()) break;
      const PdfRef upRef = up->refValue();
      if (!xref_->fetch(upRef.num, upRef.gen, parent.get())->isDict() ||
          !parent->dictLookup("Kids", parentKids.get())->isArray())
        break;
      bool listed = false;
      for (int i = 0; i < parentKids->arrayCount() && !listed; ++i) {
        ScopedObject kid;
        listed = parentKids->arrayGetRaw(i, kid.get())->isRef() && kid->refValue().num == at.num &&
                 kid->refValue().gen == at.gen;
      }
      // A parent whose Kids does not list this reference stops the climb with reached false.
      if (!listed) break;
      level.release();
      parent->copyTo(&level);
      at = upRef;
    }
    level.release();
    if (!reached) {
      // Not found this way: it may still be reached down another path,
      // or be no field at all, which only the walk can tell.
      dict.release();
      agree = false;
      // One widget in doubt abandons the trace for the whole page, before any appearance is
      // generated.
      break;
    }
    found.push_back({a, dict});
  }
  if (agree)
    for (Found& f : found) f.annot->generateFieldAppearance(f.dict.dictValue(), f.dict.dictValue(), acroForm);
  // found owns the fetched dictionaries and releases them whether or not they were used.
  for (Found& f : found) f.dict.release();
  return agree;
}

void AnnotList::walkFieldKids(PdfDict* field, PdfRef ref, PdfDict* parent, PdfDict* acroForm, WalkState* walk,
                              int depth) {
  // A subtree beyond maxFieldDepth is skipped.
  if (depth > maxFieldDepth) return;
  // A referenced field seen before returns at once.
  if (ref.num >= 0 && !walk->visited.insert({ref.num, ref.gen}).second) return;
  ScopedObject fieldObj, kids;
  fieldObj->wrapDict(field);
  // A field with Kids is an inner node: each dictionary kid is walked with this field as parent,
  // and the node itself gets no appearance.
  if (fieldObj->dictLookup("Kids", kids.get())->isArray()) {
    const int n = kids->arrayCount();
    for (int i = 0; i < n; ++i) {
      ScopedObject raw, kid;
      kids->arrayGetRaw(i, raw.get());
      const PdfRef kidRef = raw->isRef() ? raw->refValue() : PdfRef{-1, -1};
      if (kids->arrayGet(i, kid.get())->isDict())
        walkFieldKids(kid->dictValue(), kidRef, field, acroForm, walk, depth + 1);
    }
    return;
  }
  Annotation* annot = findByRef(ref.num, ref.gen);
  // A leaf that matches none of this page's annotations is skipped.
  if (!annot) return;
  // A leaf with its own Parent is looked up from itself. A leaf without Parent reached under a
  // parent passes that parent as the field, while a root leaf passes itself.
  const bool hasParent = field->find("Parent") != nullptr;
  annot->generateFieldAppearance(!parent || hasParent ? field : parent, field, acroForm);
}
