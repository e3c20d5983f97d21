/*
 * Builds the colour set for each look identifier. lookColors maps 210 to 214 to fixed schemes and
 * 215 to 218 to the four Office 2007 styles through office2007. office2007 also serves any other
 * identifier, using the style passed in.
 */
#include "viewer/framework/Looks.h"

namespace fw {

namespace {
// Packs red in the low byte, so rgb(1, 2, 3) is 0x030201, matching the 0x00BBGGRR layout.
constexpr uint32_t rgb(int r, int g, int b) { return (uint32_t)r | (uint32_t)g << 8 | (uint32_t)b << 16; }

LookColors office2007(int id, int style) {
  LookColors c{};
  c.id = id;
  c.sheetListStyle = true;
  c.smartDocking = true;
  c.office2007Style = style;
  // Every case replaces the whole structure and stores the style number it built, so an
  // unrecognised style yields black with office2007Style 2.
  switch (style) {
    case 1:  // blue
      c = {id, "Office 2007 (Blue Style)", rgb(191, 219, 255), rgb(213, 228, 242), rgb(255, 255, 255), rgb(21, 66, 139),
           rgb(101, 147, 207), rgb(227, 239, 255), rgb(21, 66, 139), rgb(95, 133, 183), true, true, 1};
      break;
    case 3:  // silver
      c = {id, "Office 2007 (Silver Style)", rgb(208, 212, 221), rgb(225, 228, 234), rgb(255, 255, 255), rgb(76, 83, 92),
           rgb(145, 152, 165), rgb(235, 237, 241), rgb(76, 83, 92), rgb(157, 161, 170), true, true, 3};
      break;
    case 4:  // aqua
      c = {id, "Office 2007 (Aqua Style)", rgb(196, 208, 222), rgb(214, 224, 235), rgb(255, 255, 255), rgb(36, 54, 84),
           rgb(122, 141, 168), rgb(228, 235, 243), rgb(36, 54, 84), rgb(131, 140, 165), true, true, 4};
      break;
    default:  // black
      c = {id, "Office 2007 (Black Style)", rgb(83, 83, 83), rgb(120, 120, 120), rgb(235, 235, 235), rgb(0, 0, 0),
           rgb(40, 40, 40), rgb(70, 70, 70), rgb(255, 255, 255), rgb(58, 58, 58), true, true, 2};
      break;
  }
  return c;
}
}  // namespace

LookColors lookColors(int id, int previousStyle) {
  switch (id) {
    case 210:
      return {id, "Windows 2000", rgb(212, 208, 200), rgb(212, 208, 200), rgb(255, 255, 255), rgb(0, 0, 0),
              rgb(128, 128, 128), rgb(10, 36, 106), rgb(255, 255, 255), appWorkspace, false, false, 0};
    case 211:
      return {id, "Office XP", rgb(219, 216, 209), rgb(219, 216, 209), rgb(252, 252, 249), rgb(0, 0, 0),
              rgb(128, 128, 128), rgb(212, 213, 216), rgb(0, 0, 0), appWorkspace, false, false, 0};
    case 212:
      return {id, "Windows XP", rgb(236, 233, 216), rgb(236, 233, 216), rgb(255, 255, 255), rgb(0, 0, 0),
              rgb(145, 155, 156), rgb(0, 84, 227), rgb(255, 255, 255), appWorkspace, false, false, 0};
    case 213:
      return {id, "Office 2003", rgb(158, 190, 245), rgb(196, 218, 250), rgb(255, 255, 255), rgb(0, 0, 0),
              rgb(59, 97, 156), rgb(89, 135, 214), rgb(255, 255, 255), rgb(95, 133, 183), false, true, 0};
    case 214:
      return {id, "Visual Studio.NET 2005", rgb(229, 229, 215), rgb(236, 233, 216), rgb(252, 252, 254), rgb(0, 0, 0),
              rgb(172, 168, 153), rgb(204, 199, 186), rgb(0, 0, 0), appWorkspace, false, true, 0};
    case 215:
      return office2007(id, 1);
    case 216:
      return office2007(id, 2);
    case 217:
      return office2007(id, 3);
    case 218:
      return office2007(id, 4);
    default:
      // A previousStyle outside 1 to 4, including 0 from a pre-2007 look, gives black; id 999 with
      // style 3 gives silver and keeps id 999.
      return office2007(id, previousStyle >= 1 && previousStyle <= 4 ? previousStyle : 2);
  }
}

}  // namespace fw
