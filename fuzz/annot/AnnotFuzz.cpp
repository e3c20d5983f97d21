// Annotation and form-field dictionaries: the input is object text of the
// form "objects ; annots ; acroform", where objects is a list of numbered
// definitions "N << ... >>" separated by '|'. The list is built, its form
// fields' appearances generated, the hit test asked and every appearance
// drawn into a device that draws nothing.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/graphics/Annot.h"
#include "engine/graphics/ContentInterpreter.h"
#include "tests/graphics/ObjectText.h"

namespace {

class NullOutputDev : public OutputDev {
public:
  bool isTopDown() override { return true; }
  bool wantsCharByChar() override { return true; }
  bool runsType3Glyphs() override { return true; }
};

std::string field(const std::string& s, size_t* pos) {
  size_t end = s.find(';', *pos);
  if (end == std::string::npos) end = s.size();
  std::string out = s.substr(*pos, end - *pos);
  *pos = end < s.size() ? end + 1 : s.size();
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1 << 16)) return 0;
  const std::string in(reinterpret_cast<const char*>(data), size);
  size_t pos = 0;
  const std::string objects = field(in, &pos);
  const std::string annotsText = field(in, &pos);
  const std::string formText = field(in, &pos);

  ObjectTextXref xref;
  size_t o = 0;
  while (o < objects.size()) {
    size_t end = objects.find('|', o);
    if (end == std::string::npos) end = objects.size();
    const std::string def = objects.substr(o, end - o);
    char* rest = nullptr;
    const long num = strtol(def.c_str(), &rest, 10);
    if (rest && num > 0 && num < 100000) xref.define((int)num, rest);
    o = end + 1;
  }
  PdfObject annots, form;
  parseObjectText(annotsText, &annots, &xref);
  parseObjectText(formText, &form, &xref);
  {
    AnnotList list(&xref, nullptr, &annots);
    list.addFormFields(form.dictValue());
    for (double p : {0.0, 5.0, 50.0, 500.0}) list.subtypeAt(p, p);
    NullOutputDev dev;
    const PdfRect box{0, 0, 612, 792};
    ContentInterpreter ci(&xref, &dev, 1, nullptr, 72, 72, &box, &box, 0, 7, nullptr, nullptr);
    for (int i = 0; i < list.count(); ++i) {
      Annotation* a = list.at(i);
      AnnotSubtype* s = a->subtype();
      if (s->dataLength() > 0) {
        uint8_t buf[16];
        s->copyData(buf, sizeof buf);
      }
      ci.pushGraphicsState();
      a->drawAppearance(&ci);
      ci.popGraphicsState();
    }
  }
  annots.release();
  form.release();
  return 0;
}
