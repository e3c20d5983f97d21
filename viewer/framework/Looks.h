// The visual looks of the frame: colour schemes for the frame, the
// document tabs, the panes and the ribbon, the background of the views,
// and the style of property sheets. The identifiers are the preference's
// look commands 210 to 218.
#pragma once

#include <cstdint>

namespace fw {

// 0x00BBGGRR like a Windows colour value; appWorkspace stands for the
// system colour of that name, resolved where the colour is used.
constexpr uint32_t appWorkspace = 0xFF000000u;

struct LookColors {
  int id = 216;
  const char* name = "";
  uint32_t frame;          // bar rows, tab row, ribbon background
  uint32_t tab;            // inactive document tab
  uint32_t activeTab;      // active document tab
  uint32_t tabText;
  uint32_t border;
  uint32_t paneCaption;    // docking pane caption
  uint32_t paneCaptionText;
  uint32_t viewBackground; // what a view shows behind its pages
  bool sheetListStyle;     // property sheets as a list of pages
  bool smartDocking;
  int office2007Style;     // 0 none, 1 blue, 2 black, 3 silver, 4 aqua
};

constexpr int firstLook = 210;
constexpr int lastLook = 218;

// The look of an identifier. Any other identifier gives the Office 2007
// scheme in the style last chosen (previousStyle: 1 to 4).
LookColors lookColors(int id, int previousStyle = 2);

}  // namespace fw
