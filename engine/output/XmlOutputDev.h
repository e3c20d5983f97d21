#pragma once
// Exports pages as one XML file: a header with the document's information,
// then per page its text (runs, optionally character by character with
// boxes and font changes) and, by option, its paths, its images (as BMP
// files) and its embedded font files, both in an element folder beside the
// XML file.

#include <cstdint>
#include <set>
#include <string>

#include "engine/output/TextOutputDev.h"

class XrefTable;
class UnicodeOutputMap;

class XmlOutputDev : public TextOutputDev {
public:
  // Option bits (EngineSettings::xmlOptions).
  static constexpr int optText = 0x01;
  static constexpr int optCharByChar = 0x02;
  static constexpr int optFont = 0x04;
  static constexpr int optGraphics = 0x08;
  static constexpr int optImages = 0x10;
  static constexpr int optFontFiles = 0x20;
  static constexpr int optNoTextPosition = 0x40;
  // Largest bitmap written for one image, in pixels; larger ones keep their
  // Image element but get no file.
  static constexpr int64_t maxImagePixels = int64_t(1) << 24;

  // info: 8 zero-terminated slots of 1024 bytes (Title, Subject, Keywords,
  // Producer, Author, CreationDate, Creator, ModifyDate), or null.
  XmlOutputDev(const char* path, const char* docFileName, const char* info);
  ~XmlOutputDev() override;

  void setDocument(XrefTable* xref) { this->xref = xref; }
  // Writes "</Document>" and flushes the file (the destructor does it when
  // it has not been done); false, and the result code -1, when the file
  // could not be written.
  bool closeDocument();
  bool wantsNonText() override { return true; }

  void beginPage(int pageNum, GfxGraphicsState* state) override;
  void finishPage() override;
  void onLineWidthChange(GfxGraphicsState* state) override;
  void onFillColorChange(GfxGraphicsState* state) override;
  void onStrokeColorChange(GfxGraphicsState* state) override;
  void onFontChange(GfxGraphicsState* state) override;
  void strokePath(GfxGraphicsState* state) override;
  void fillPath(GfxGraphicsState* state) override;
  void fillPathEvenOdd(GfxGraphicsState* state) override;
  void clipToPath(GfxGraphicsState* state) override;
  void clipToPathEvenOdd(GfxGraphicsState* state) override;
  void paintStencilMask(GfxGraphicsState* state, PdfObject* ref, Stream* str, int width, int height, bool invert,
                        bool inlineImg) override;
  void paintImage(GfxGraphicsState* state, PdfObject* ref, Stream* str, int width, int height,
                  GfxImageColorTable* colorTable, const int* maskColors, bool inlineImg) override;

  const std::string& elementFolder() const { return folder; }
  // The element folder of an export: beside the XML file (in the current
  // folder when the path has no folder), "ElementsOf." and the document's
  // file name without its extension.
  static std::string elementFolderFor(const char* exportPath, const char* docFileName);
  // A name from the document as a file name that stays inside its folder:
  // separators, drive colons and other characters a file system refuses
  // become "_", and a name of dots only or a Windows device name (CON,
  // NUL, COM1...) gets a "_" in front.
  static std::string safeFileName(const std::string& name);
  // The file extension of an embedded font program by its kind.
  static const char* fontFileExtension(int fontKind);

private:
  void put(const char* s, size_t n);
  void put(const std::string& s) { put(s.data(), s.size()); }
  void putf(const char* format, ...);
  // An attribute value with the five markup characters replaced; bytes that
  // XML does not allow (and, in UTF-8 mode, bytes of 0x80 and above) become
  // spaces.
  std::string attribute(const char* value) const;
  // One code point of the page's text, escaped when it is written as one
  // byte; code points XML does not allow are left out.
  void putCodePoint(uint32_t u);
  void putEol() { put(eol); }
  void writePath(GfxGraphicsState* state);
  void colorText(GfxGraphicsState* state, bool fill);
  // "Image<position>.bmp" in the element folder; a name already given in
  // this export gets "_2", "_3"... (inline images of one compressed content
  // stream share their stream's position).
  std::string imagePath(Stream* str);
  bool writeBmp(const std::string& path, const uint8_t* rows, int width, int height) const;

  struct Style {
    std::string name;
    bool hasName = false;
    double size = 0;
    bool bold = false, italic = false;
  };

  Style lastStyle;
  int options = 0;
  bool utf8 = true;
  UnicodeOutputMap* map = nullptr;  // one reference, when not utf8
  std::string eol, space;
  char strokeColor[7] = {0};
  char fillColor[7] = {0};
  double lineWidth = 0;
  XrefTable* xref = nullptr;
  std::string folder;
  bool textOpen = false;
  bool closed = false;
  std::set<std::string> imageNames;
  std::set<std::string> fontNames;  // font files written in this export
};
