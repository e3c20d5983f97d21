// Content streams drawn by the raster device on a small page, with
// resources that hold image XObjects of every mask kind, forms with
// transparency groups and soft masks in graphics-state dictionaries; the
// input's inline images reach the image step with any dictionary and data.
// The first byte picks the bitmap mode.

#include <cstdint>
#include <string>

#include "engine/graphics/ContentInterpreter.h"
#include "engine/raster/SplashOutputDev.h"
#include "tests/graphics/ObjectText.h"

namespace {

const char* const kObjects[] = {
    // 1: resources
    "<< /XObject << /Im 2 0 R /Key 3 0 R /Soft 4 0 R /Stencil 5 0 R /Fine 6 0 R /Grp 7 0 R /Mask 9 0 R "
    "/Self 10 0 R >> "
    "/ExtGState << /Lum << /SMask << /S /Luminosity /G 8 0 R /BC [0.2 0.4 0.6] /TR << /FunctionType 2 "
    "/Domain [0 1] /N 2 >> >> >> /Alpha << /SMask << /S /Alpha /G 8 0 R >> >> /Off << /SMask /None >> "
    "/Mul << /BM /Multiply /ca 0.5 >> /Hue << /BM /Hue >> /Soft << /BM /SoftLight /CA 0.3 >> >> "
    "/ColorSpace << /Pal [/Indexed /DeviceRGB 2 <ff0000 00ff00 0000ff>] >> >>",
    // 2: RGB image
    "<< /Subtype /Image /Width 3 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8 >> "
    "stream <ff000000ff000000ff808080ffffff000000>",
    // 3: colour-keyed indexed image
    "<< /Subtype /Image /Width 4 /Height 2 /ColorSpace /Pal /BitsPerComponent 2 /Mask [1 1] >> stream <1b6c>",
    // 4: soft-masked grey image
    "<< /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8 /SMask 11 0 R >> "
    "stream <004080ff>",
    // 5: image with a stencil mask of its size
    "<< /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 4 /Mask 12 0 R >> "
    "stream <1234>",
    // 6: image with a finer stencil mask
    "<< /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceCMYK /BitsPerComponent 16 /Mask 13 0 R >> "
    "stream <1111222233334444>",
    // 7: transparency group form, not isolated
    "<< /Subtype /Form /BBox [-5 -5 70 70] /Group << /S /Transparency /CS /DeviceRGB >> /Resources 1 0 R >> "
    "rawstream (/Mul gs 1 0 0 rg 0 0 40 40 re f /Hue gs 0 0 1 rg 20 20 40 40 re f)",
    // 8: soft-mask group
    "<< /Subtype /Form /BBox [0 0 64 64] /Group << /S /Transparency /CS /DeviceGray /I true >> >> "
    "rawstream (0.7 g 10 10 40 40 re f)",
    // 9: image mask
    "<< /Subtype /Image /Width 8 /Height 2 /ImageMask true /Decode [1 0] >> stream <a55a>",
    // 10: a form that draws itself
    "<< /Subtype /Form /BBox [0 0 64 64] /Matrix [0.9 0 0 0.9 1 1] /Resources 1 0 R >> "
    "rawstream (0 0 1 rg 0 0 5 5 re f /Self Do)",
    // 11: soft mask of image 4
    "<< /Subtype /Image /Width 4 /Height 4 /ColorSpace /DeviceGray /BitsPerComponent 8 >> "
    "stream <00102030405060708090a0b0c0d0e0f0>",
    // 12, 13: stencil masks
    "<< /Subtype /Image /Width 2 /Height 2 /ImageMask true >> stream <4080>",
    "<< /Subtype /Image /Width 3 /Height 3 /ImageMask true /Decode [1 0] >> stream <a04020>",
};

class Objects {
public:
  Objects() {
    for (int i = 0; i < (int)(sizeof kObjects / sizeof kObjects[0]); ++i) xref.define(i + 1, kObjects[i]);
  }
  ObjectTextXref xref;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1 << 16)) return 0;
  static Objects* objects = new Objects();
  PdfObject content, resources;
  if (!parseContentStream(std::string(reinterpret_cast<const char*>(data) + 1, size - 1), &content)) return 0;
  objects->xref.fetch(1, 0, &resources);
  const uint8_t paper[3] = {255, 255, 255};
  SplashOutputDev dev(data[0] & 3, 1, false, paper, true, (data[0] & 4) != 0, outputPurposeView);
  const PdfRect box{0, 0, 64, 64};
  {
    ContentInterpreter ci(&objects->xref, &dev, 1, resources.dictValue(), 72, 72, &box, nullptr, 0, 7, nullptr,
                          nullptr);
    ci.runContents(&content, true);
  }
  content.release();
  resources.release();
  return 0;
}
