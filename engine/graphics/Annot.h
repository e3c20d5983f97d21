#pragma once
// A page's annotations: their rectangles, flags, borders and appearance
// streams, the kind-specific data the front door reads (a link's action, a
// file attachment's bytes, a widget's field type), the hit test, drawing
// through the interpreter, and generated appearances for form fields.

#include <cstdint>
#include <vector>

#include "engine/core/object/PdfObject.h"

class XrefTable;
class DocCatalog;
class GString;
class GfxFont;
class FontDictionary;
class ContentInterpreter;
class AnnotLinkAction;

// Kinds by "Subtype"; the bit of a device's annotation mask for kind k is
// 1 << k. No name gives 10, 13 or 20 to 24.
enum AnnotKind {
  annotText = 0,
  annotLink = 1,
  annotFreeText = 2,
  annotLine = 3,
  annotSquare = 4,
  annotCircle = 5,
  annotPolygon = 6,
  annotPolyLine = 7,
  annotHighlight = 8,
  annotUnderline = 9,
  annotStrikeOut = 11,
  annotStamp = 12,
  annotInk = 14,
  annotPopup = 15,
  annotFileAttachment = 16,
  annotSound = 17,
  annotMovie = 18,
  annotWidget = 19,
  annotUnknown = 25,
};

class AnnotSubtype {
public:
  AnnotSubtype() = default;
  AnnotSubtype(const AnnotSubtype&) = delete;
  AnnotSubtype& operator=(const AnnotSubtype&) = delete;
  virtual ~AnnotSubtype() = default;
  virtual bool isOk() { return true; }
  virtual int kind() = 0;
  virtual int dataLength() { return 0; }
  virtual void copyData(uint8_t* buffer, int size) {
    (void)buffer;
    (void)size;
  }
};

class AnnotText : public AnnotSubtype {
public:
  int kind() override { return annotText; }
};

class AnnotLink : public AnnotSubtype {
public:
  explicit AnnotLink(const PdfObject* dict);
  ~AnnotLink() override;
  bool isOk() override { return action_ != nullptr; }
  int kind() override { return annotLink; }
  AnnotLinkAction* action() const { return action_; }

private:
  AnnotLinkAction* action_ = nullptr;
};

// The markup kinds and the kinds drawn only from their appearance.
class AnnotTextMarkup : public AnnotSubtype {
public:
  explicit AnnotTextMarkup(int kind) : kind_(kind) {}
  int kind() override { return kind_; }

private:
  int kind_;
};

class AnnotReadOnlyForm : public AnnotSubtype {
public:
  explicit AnnotReadOnlyForm(int kind) : kind_(kind) {}
  int kind() override { return kind_; }

private:
  int kind_;
};

class AnnotFileAttachment : public AnnotSubtype {
public:
  explicit AnnotFileAttachment(const PdfObject* dict);
  ~AnnotFileAttachment() override;
  bool isOk() override { return ok_; }
  int kind() override { return annotFileAttachment; }
  int dataLength() override { return length_; }
  // The first min(length, size) bytes.
  void copyData(uint8_t* buffer, int size) override;

private:
  uint8_t* data_ = nullptr;
  int length_ = 0;
  bool ok_ = false;
};

class AnnotSound : public AnnotSubtype {
public:
  int kind() override { return annotSound; }
};

class AnnotMovie : public AnnotSubtype {
public:
  int kind() override { return annotMovie; }
};

enum AnnotFieldType { fieldButton = 0, fieldText = 1, fieldChoice = 2, fieldSignature = 3, fieldOther = 4 };

class AnnotWidget : public AnnotSubtype {
public:
  // Reads only the widget dictionary itself (nothing inherited).
  explicit AnnotWidget(const PdfObject* dict);
  bool isOk() override { return ok_; }
  int kind() override { return annotWidget; }
  int fieldType() const { return fieldType_; }
  int fieldFlags() const { return fieldFlags_; }

private:
  int fieldType_ = fieldOther;
  int fieldFlags_ = 0;
  bool ok_ = false;
};

class AnnotUnknown : public AnnotSubtype {
public:
  int kind() override { return annotUnknown; }
};

// The subtype for an annotation dictionary, or null when its "Subtype" is
// not a name.
AnnotSubtype* makeAnnotSubtype(const PdfObject* dict);

struct AnnotBorderStyle {
  enum Type { solid = 0, dashed = 1, beveled = 2, inset = 3, underline = 4 };
  int type = solid;
  double width = 1;
  std::vector<double> dash;
  double color[3] = {-1, -1, -1};
};

class Annotation {
public:
  static constexpr int flagInvisible = 0x1;
  static constexpr int flagHidden = 0x2;
  static constexpr int flagPrint = 0x4;
  static constexpr int flagNoZoom = 0x8;
  static constexpr int flagNoRotate = 0x10;
  static constexpr int flagNoView = 0x20;

  // dict is the fetched annotation dictionary; ref is (-1, -1) for a
  // direct one. Not ok without a usable "Rect".
  Annotation(XrefTable* xref, PdfDict* acroForm, const PdfObject* dict, PdfRef ref);
  ~Annotation();
  Annotation(const Annotation&) = delete;
  Annotation& operator=(const Annotation&) = delete;

  bool isOk() const { return ok_; }
  PdfRef ref() const { return ref_; }
  bool isDirect() const { return ref_.num < 0; }
  double xMin() const { return rect_[0]; }
  double yMin() const { return rect_[1]; }
  double xMax() const { return rect_[2]; }
  double yMax() const { return rect_[3]; }
  int flags() const { return flags_; }
  bool isInvisible() const { return (flags_ & flagInvisible) != 0; }
  bool isHidden() const { return (flags_ & flagHidden) != 0; }
  bool isPrintable() const { return (flags_ & flagPrint) != 0; }
  bool isNoView() const { return (flags_ & flagNoView) != 0; }
  // Never null: a "Subtype" that is not a name reads as the unknown kind.
  AnnotSubtype* subtype() const { return subtype_; }
  int kind() const { return subtype_->kind(); }
  const GString* contents() const { return contents_; }
  const AnnotBorderStyle& borderStyle() const { return border_; }
  const double* color() const { return color_; }
  // A reference to the normal appearance, a generated stream, or none.
  const PdfObject* appearance() const { return &appearance_; }
  // The "OC" entry as it stands (none when absent): the annotation's
  // optional-content group or membership dictionary.
  const PdfObject* optionalContent() const { return &oc_; }
  // The content of the generated appearance, or null.
  const GString* generatedContent() const { return generated_; }

  // Draws the appearance (and a link's border) through interp.
  void drawAppearance(ContentInterpreter* interp);

  // Writes and installs the appearance of a widget from its field's value;
  // does nothing for other kinds.
  void generateFieldAppearance(PdfDict* field, PdfDict* widget, PdfDict* acroForm);

  // key in dict or, when null there, up its "Parent" chain (bounded, so a
  // looping chain ends); out is null when no level has it.
  static PdfObject* lookupInheritable(PdfDict* dict, const char* key, PdfObject* out);

  // Content writers of generated appearances (public for tests).
  void setColor(const PdfObject* array, bool fill, int adjust);
  void drawCircle(double cx, double cy, double r, bool fill);
  void drawCircleTopLeft(double cx, double cy, double r);
  void drawCircleBottomRight(double cx, double cy, double r);
  void drawFieldText(const GString* text, const GString* da, FontDictionary* fonts, bool multiline, int comb,
                     int quadding, bool markedContent, bool forceZapfDingbats);
  // One line of text from start: the end of its bytes, its width and where
  // the next line starts.
  static void layoutTextLine(const GString* text, int start, GfxFont* font, double size, double wMax, int* end,
                             double* width, int* next);
  void drawListBox(const std::vector<GString*>& options, const std::vector<bool>& selected, int topIndex,
                   const GString* da, FontDictionary* fonts, int quadding);
  // Starts an empty generated content with the given rectangle (tests).
  GString* beginGeneratedContent();

private:
  void appendEscaped(const char* bytes, int n);
  void installGeneratedStream(PdfDict* acroForm);

  XrefTable* xref_;
  PdfRef ref_;
  bool ok_ = true;
  PdfObject appearance_;
  PdfObject oc_;
  AnnotSubtype* subtype_ = nullptr;
  GString* contents_ = nullptr;
  GString* generated_ = nullptr;
  double rect_[4] = {0, 0, 0, 0};
  int flags_ = 0;
  AnnotBorderStyle border_;
  double color_[3] = {-1, -1, -1};
};

class AnnotList {
public:
  // Field trees deeper than this are not walked further.
  static constexpr int maxFieldDepth = 64;

  // annots is the page's fetched "Annots" value; catalog may be null.
  AnnotList(XrefTable* xref, const DocCatalog* catalog, const PdfObject* annots);
  ~AnnotList();
  AnnotList(const AnnotList&) = delete;
  AnnotList& operator=(const AnnotList&) = delete;

  int count() const { return (int)annots_.size(); }
  Annotation* at(int i) const { return (i >= 0 && i < count()) ? annots_[i] : nullptr; }

  // The subtype of the first annotation whose rectangle holds the point
  // (edges included); null when none does or that one is of unknown kind.
  AnnotSubtype* subtypeAt(double x, double y) const;
  // The first annotation with that reference; null for a direct one's
  // (-1, -1), which names no object.
  Annotation* findByRef(int num, int gen) const;

  // Generates the appearances of this page's widgets from the form's
  // field tree.
  void addFormFields(PdfDict* acroForm);

private:
  struct WalkState;
  // Generates this page's widgets found up their Parent chains; false,
  // having generated none, when the chains leave any in doubt.
  bool addPageWidgets(PdfObject* fields, PdfDict* acroForm);
  void walkFieldKids(PdfDict* field, PdfRef ref, PdfDict* parent, PdfDict* acroForm, WalkState* walk, int depth);

  XrefTable* xref_;
  std::vector<Annotation*> annots_;
};
