// Content streams run into a device that draws nothing, with resources that
// reach the ExtGState, colour-space and pattern lookups.

#include <cstdint>
#include <string>

#include "engine/graphics/ContentInterpreter.h"
#include "tests/graphics/ObjectText.h"

namespace {

// Only these three queries are overridden; every other device call keeps its default.
class NullOutputDev : public OutputDev {
public:
  bool isTopDown() override { return true; }
  bool wantsCharByChar() override { return true; }
  bool runsType3Glyphs() override { return true; }
};

// Fixed resources give the content ExtGState names G0 and G1, colour spaces CS0 and CS1, and
// pattern P0.
const char* kResources =
    "<< /ExtGState << /G0 << /BM /Multiply /ca 0.5 /CA 0.5 /op true /OP false /SA true "
    "/TR [/Identity /Identity /Identity /Identity] /SMask /None >> /G1 << /TR2 << /FunctionType 2 "
    "/Domain [0 1] /C0 [0] /C1 [1] /N 2 >> >> >> "
    "/ColorSpace << /CS0 [/Pattern /DeviceRGB] /CS1 [/Indexed /DeviceRGB 1 <000000ffffff>] >> "
    "/Pattern << /P0 << /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceRGB "
    "/Coords [0 0 1 0] /Function << /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 1 1] /N 1 >> >> >> >> >>";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Inputs over 1 MiB are skipped.
  if (size > (1 << 20)) return 0;
  PdfObject content, resources;
  // Both objects are released on failure too, since either parse may have filled one of them.
  if (!parseContentStream(std::string(reinterpret_cast<const char*>(data), size), &content) ||
      !parseObjectText(kResources, &resources)) {
    content.release();
    resources.release();
    return 0;
  }
  NullOutputDev dev;
  const PdfRect box{0, 0, 612, 792};
  {
    // ci lives in an inner block so that it is destroyed before content and resources are released
    // below.
    ContentInterpreter ci(nullptr, &dev, 1, resources.dictValue(), 72, 72, &box, &box, 0, 7, nullptr, nullptr);
    // Runs the content at top level first, then runs the same content again through runNested.
    ci.runContents(&content, true);
    // The same content nested inside itself, as a form would run.
    ci.runNested(&content, resources.dictValue());
  }
  content.release();
  resources.release();
  return 0;
}
